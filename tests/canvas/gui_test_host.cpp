// The canvas without the editor's application: a program that links only the
// canvas and the layers below it installs a host of its own, and the view
// and canvas reach their child frame, canvas and unit dialog through it
// alone. Without a host no document window opens.
#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "canvas/ICanvasHost.h"
#include "canvas/Ids.h"
#include "canvas_probe.h"
#include "engine/kvr_testctl.h"
#include "graph/DrawingDocument.h"
#include "support/kvtest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <wx/docmdi.h>
#include <wx/docview.h>

namespace
{

// Makes the frames as the editor's host does, inside a parent frame of the
// test's own, and writes down each call with what it was given.
class RecordingHost : public ICanvasHost
{
public:
    explicit RecordingHost(wxDocMDIParentFrame* parent) : m_parent(parent) {}

    // Keeps the document and view so that CreateCanvas can check that it was handed the same view
    // and the frame made here. The frame's parent is the test's own parent frame.
    wxDocMDIChildFrame* CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView) override
    {
        m_calls.push_back(std::string("child frame") + (canvasView ? " for a canvas" : ""));
        m_doc = doc;
        m_view = view;
        m_child = new wxDocMDIChildFrame(doc, view, m_parent, wxID_ANY, "child");
        return m_child;
    }

    // Each suffix is added only when the argument matches what the last CreateChildFrame recorded.
    // A full label therefore proves the canvas was built for that view, inside that frame, after
    // it.
    Canvas* CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent) override
    {
        m_calls.push_back(std::string("canvas") + (view == m_view ? " of that view" : "") +
                          (parent == m_child ? " in that frame" : ""));
        // The canvas starts at the frame's origin and takes its whole client size.
        m_canvas = new Canvas(view, parent, wxPoint(0, 0), parent->GetClientSize(), 0);
        return m_canvas;
    }

    // Only the unit handle goes into the log. The parent and engine are kept so the test can check
    // them after the event loop.
    void ShowUnitProperties(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit) override
    {
        m_calls.push_back("properties of " + std::to_string(unit));
        m_dialogParent = parent;
        m_dialogEngine = engine;
    }

    std::vector<std::string> m_calls;
    wxDocument* m_doc = nullptr;
    wxView* m_view = nullptr;
    wxDocMDIChildFrame* m_child = nullptr;
    Canvas* m_canvas = nullptr;
    wxWindow* m_dialogParent = nullptr;
    KVR_HANDLE m_dialogEngine = nullptr;

private:
    // This pointer is not owned here. TearDown destroys the frame after the host has been
    // uninstalled.
    wxDocMDIParentFrame* m_parent;
};

class CanvasHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvrt::Reset();
        m_manager.reset(new wxDocManager(0, true));
        // The template's constructor registers it with the manager, so CreateDocument builds a
        // DrawingDocument with a DrawingView for it.
        new wxDocTemplate(m_manager.get(), "Kelvanor Editor", "*.kvn", "", "kvn", "Kelvanor Editor Doc",
                          "Kelvanor Editor View", CLASSINFO(DrawingDocument), CLASSINFO(DrawingView),
                          wxTEMPLATE_VISIBLE);
        m_parent = new wxDocMDIParentFrame(m_manager.get(), nullptr, wxID_ANY, "host test");
        m_parent->Show();
        m_host.reset(new RecordingHost(m_parent));
        // The host is installed last, once the parent frame it builds into exists.
        SetCanvasHost(m_host.get());
    }

    void TearDown() override
    {
        // Front is read again each pass because CloseDocument takes the document off the list.
        // Modify(false) keeps the close from asking to save.
        while (!m_manager->GetDocuments().empty())
        {
            wxDocument* doc = static_cast<wxDocument*>(m_manager->GetDocuments().front());
            doc->Modify(false);
            m_manager->CloseDocument(doc, true);
        }
        // Pending events run first, so the closed windows are gone before the host is uninstalled
        // and the parent is destroyed.
        kvtest::PumpEvents();
        SetCanvasHost(nullptr);
        m_parent->Destroy();
        kvtest::PumpEvents();
        m_manager.reset();
        kvrt::Reset();
    }

    // Returns null when creation fails or yields some other document type; the no-host test
    // depends on that.
    DrawingDocument* NewDocument()
    {
        wxDocument* doc = m_manager->CreateDocument("", wxDOC_NEW);
        kvtest::PumpEvents();
        return dynamic_cast<DrawingDocument*>(doc);
    }

    std::unique_ptr<wxDocManager> m_manager;
    wxDocMDIParentFrame* m_parent = nullptr;
    std::unique_ptr<RecordingHost> m_host;
};

TEST_F(CanvasHostTest, NewDocumentWindowIsBuiltByTheHostChildFrameFirst)
{
    DrawingDocument* doc = NewDocument();
    ASSERT_NE(nullptr, doc);
    DrawingView* view = dynamic_cast<DrawingView*>(doc->GetFirstView());
    ASSERT_NE(nullptr, view);

    EXPECT_EQ((std::vector<std::string>{"child frame for a canvas", "canvas of that view in that frame"}),
              m_host->m_calls);
    EXPECT_EQ(doc, m_host->m_doc);
    EXPECT_EQ(m_host->m_child, view->GetChildFrame());
    EXPECT_EQ(m_host->m_canvas, view->GetCanvas());
    // The host's frame gets a drop target even though the host never set one.
    EXPECT_NE(nullptr, m_host->m_child->GetDropTarget());
}

TEST_F(CanvasHostTest, WithoutHostNoDocumentWindowOpens)
{
    // Without a host, document creation fails outright. The manager keeps no half-made document,
    // and the recording host is never called.
    SetCanvasHost(nullptr);
    EXPECT_EQ(nullptr, NewDocument());
    EXPECT_TRUE(m_manager->GetDocuments().empty());
    EXPECT_TRUE(m_host->m_calls.empty());
}

TEST_F(CanvasHostTest, UnitPropertiesAreTheHostsForThePopupUnit)
{
    DrawingDocument* doc = NewDocument();
    ASSERT_NE(nullptr, doc);
    Canvas* canvas = dynamic_cast<DrawingView*>(doc->GetFirstView())->GetCanvas();
    // This clears the two calls made while the window was built, so only the menu command's calls
    // are compared.
    m_host->m_calls.clear();

    struct Case
    {
        QEL_HANDLE popupUnit;
        std::vector<std::string> calls;
    };
    // A popup unit of 0 opens no dialog. The current unit is set to 3, so the expected "properties
    // of 7" shows the dialog takes the popup unit, not the current one.
    const Case cases[] = {
        {0, {}},
        {7, {"properties of 7"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.popupUnit);
        m_host->m_calls.clear();
        CanvasProbe(canvas).CurrentUnit() = 3;
        CanvasProbe(canvas).PopupUnit() = c.popupUnit;
        wxCommandEvent event(wxEVT_MENU, ID_QEL_PROPERTIES);
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
        EXPECT_EQ(c.calls, m_host->m_calls);
    }
    // Parent and engine are set only by the case with unit 7, and that case runs last.
    EXPECT_EQ(canvas, m_host->m_dialogParent);
    EXPECT_EQ(doc->GetEngine(), m_host->m_dialogEngine);
}

}  // namespace
