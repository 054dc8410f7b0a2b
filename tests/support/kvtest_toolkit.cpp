// The toolkit's own view of the windows: its log, notebook tabs, list box
// scrolling and the screen, read through GTK itself.
#include "support/kvtest_toolkit.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/listbox.h>
#include <wx/stopwatch.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "support/kvtest.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kvtest
{

namespace
{

// s_mutex guards the three values below, since GLib may call the log writer from whichever thread
// logs.
std::mutex s_mutex;
// True between BeginToolkitTests and EndToolkitTests; it decides whether a complaint fails the
// running test or is kept in s_late for main to report.
bool s_inTests = false;
// Every complaint, in arrival order.
std::vector<std::string> s_all;
// Only the complaints written while no test was running.
std::vector<std::string> s_late;

// The toolkit's own domains; other libraries' messages (the desktop bus, the
// accessibility bridge) say something about the machine, not the program.
bool IsWatchedDomain(const char* domain)
{
    // A message with no domain is never counted.
    if (domain == nullptr)
        return false;
    return std::strncmp(domain, "Gtk", 3) == 0 || std::strncmp(domain, "Gdk", 3) == 0 ||
           std::strcmp(domain, "GLib") == 0 || std::strcmp(domain, "GLib-GObject") == 0;
}

// A GLogField length below zero means a NUL-terminated string; otherwise exactly `length` bytes,
// which need not be terminated. A null value gives an empty string.
std::string FieldText(const GLogField& field)
{
    if (field.value == nullptr)
        return std::string();
    const char* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(field.length));
}

// The texts are recorded under the lock, but the gtest failure is raised after it is released.
// ADD_FAILURE is nonfatal, so the test goes on.
void Complain(const std::string& text)
{
    bool inTests = false;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_all.push_back(text);
        inTests = s_inTests;
        if (!inTests)
            s_late.push_back(text);
    }
    if (inTests)
        ADD_FAILURE() << "the toolkit complained: " << text;
}

// Only warning and critical messages are examined. Domain "Gtk" at critical level with message "m"
// becomes "Gtk-CRITICAL: m".
GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0)
    {
        std::string domain, message;
        bool hasDomain = false;
        for (gsize i = 0; i < count; ++i)
        {
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
            {
                domain = FieldText(fields[i]);
                hasDomain = true;
            }
            else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
                message = FieldText(fields[i]);
        }
        // A message without a GLIB_DOMAIN field is not counted.
        if (hasDomain && IsWatchedDomain(domain.c_str()))
            Complain(domain + ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ") + message);
    }
    // Every message, counted or not, still reaches the default writer, so it shows on standard
    // error as before.
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void WatchToolkitLog()
{
    // wx installs a writer of its own when asked to by this variable; a
    // second writer would end the process.
    unsetenv("WXSUPPRESS_GTK_DIAGNOSTICS");
    // GLib accepts a writer only once per process, so this must be the only call.
    g_log_set_writer_func(WriteLog, nullptr, nullptr);
}

void BeginToolkitTests()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_inTests = true;
}

void EndToolkitTests()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_inTests = false;
}

const std::vector<std::string>& LateToolkitComplaints()
{
    return s_late;
}

const std::vector<std::string>& ToolkitComplaints()
{
    return s_all;
}

// A tab counts as shown only when all of these hold: its label is mapped, child-visible and
// translatable into the notebook's coordinates, it lies within the notebook's width, and it is
// allocated at least its natural width. With a notebook width of 300, a label at x 250 that is 80
// wide ends at 330, so it is hidden.
std::vector<std::string> HiddenTabs(wxBookCtrlBase* book)
{
    std::vector<std::string> hidden;
    GtkWidget* notebook = static_cast<GtkWidget*>(book->GetHandle());
    // A failure is recorded here because the empty list returned would otherwise read as "every
    // tab shows".
    if (!GTK_IS_NOTEBOOK(notebook))
    {
        ADD_FAILURE() << "not a native notebook";
        return hidden;
    }
    const int width = gtk_widget_get_allocated_width(notebook);
    for (size_t i = 0; i < book->GetPageCount(); ++i)
    {
        GtkWidget* page = static_cast<GtkWidget*>(book->GetPage(i)->GetHandle());
        GtkWidget* label = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook), page);
        int x = 0, y = 0, natural = 0, minimum = 0;
        // A tab scrolled behind the notebook's arrows is not child-visible.
        bool shown = label != nullptr && gtk_widget_get_mapped(label) && gtk_widget_get_child_visible(label) &&
                     gtk_widget_translate_coordinates(label, notebook, 0, 0, &x, &y);
        if (shown)
        {
            gtk_widget_get_preferred_width(label, &minimum, &natural);
            const int labelWidth = gtk_widget_get_allocated_width(label);
            shown = x >= 0 && x + labelWidth <= width && labelWidth >= natural;
        }
        if (!shown)
            hidden.push_back(book->GetPageText(i).utf8_string());
    }
    return hidden;
}

wxSize HiddenListText(wxListBox* list)
{
    GtkWidget* scrolled = static_cast<GtkWidget*>(list->GetHandle());
    if (!GTK_IS_SCROLLED_WINDOW(scrolled))
    {
        ADD_FAILURE() << "not a native scrolled list";
        return wxSize(0, 0);
    }
    // upper - lower - page_size is the content beyond the view. With upper 250, lower 0 and page
    // 200, the result is 50. The value is rounded to the nearest pixel, and zero or a negative
    // extent gives 0.
    auto beyond = [](GtkAdjustment* adjustment) {
        const double extra = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment) -
                             gtk_adjustment_get_page_size(adjustment);
        return extra > 0 ? static_cast<int>(extra + 0.5) : 0;
    };
    return wxSize(beyond(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled))),
                  beyond(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled))));
}

bool MakeActive(wxTopLevelWindow* window)
{
    wxStopWatch watch;
    // Raises again every 20 ms while pumping events, for up to 3000 ms.
    while (!gtk_window_is_active(GTK_WINDOW(window->GetHandle())) && watch.Time() < 3000)
    {
        window->Raise();
        PumpEvents(20);
    }
    // The state is checked again after the loop, so a timeout returns whatever the window reached.
    return gtk_window_is_active(GTK_WINDOW(window->GetHandle()));
}

wxImage ScreenImage(const wxRect& area)
{
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
    if (pixbuf == nullptr)
    {
        ADD_FAILURE() << "cannot read the screen";
        return wxImage();
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are addressed by rowstride, since pixbuf rows may be padded. Only the first
            // three channels are taken, so any alpha is ignored.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    // The wxImage owns its own copy, so the pixbuf can be released.
    g_object_unref(pixbuf);
    return image;
}

}  // namespace kvtest
