#include "CQelPicture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <wx/log.h>

namespace
{

// Pictures by the address of their text. Entries do not keep a picture
// alive: it lives as long as some unit shows it, so an address that a
// module unloaded and another module reused never finds a live entry.
struct PictureCache
{
    std::mutex mutex;
    std::unordered_map<const char* const*, std::weak_ptr<const CQelPicture>> entries;
    size_t sweepAt = 64;

    // Drops the entries of pictures no unit shows any more, now and then.
    void SweepIfLarge()
    {
        if (entries.size() < sweepAt)
            return;
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.expired() ? entries.erase(it) : std::next(it);
        sweepAt = std::max<size_t>(64, 2 * entries.size());
    }
};

// Never destroyed: units may let go of their pictures during exit.
PictureCache& Cache()
{
    static PictureCache* cache = new PictureCache;
    return *cache;
}

// The lines of an XPM text that decoded: the values line, the colour lines
// and the pixel rows. Empty when the values line does not say.
std::vector<std::string> TextLines(const char* const* xpm)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (xpm[0] == nullptr || std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        height <= 0 || colours <= 0)
        return std::vector<std::string>();
    const size_t count = 1 + static_cast<size_t>(colours) + static_cast<size_t>(height);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (xpm[i] == nullptr)
            return std::vector<std::string>();
        lines.push_back(xpm[i]);
    }
    return lines;
}

}  // namespace

CQelPicture::CQelPicture(const wxImage& image, std::vector<std::string> lines)
    : m_image(image), m_lines(std::move(lines))
{
}

std::shared_ptr<const CQelPicture> CQelPicture::Get(const char* const* xpm)
{
    if (xpm == nullptr)
        return nullptr;
    PictureCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    auto found = cache.entries.find(xpm);
    if (found != cache.entries.end())
    {
        // Alive, the picture's module is still loaded, so its text can be
        // read to check it.
        std::shared_ptr<const CQelPicture> shared = found->second.lock();
        if (shared && shared->HasText(xpm))
            return shared;
    }

    wxImage image;
    {
        // A malformed picture only means no picture: keep the decoder's
        // complaints out of the log window.
        wxLogNull quiet;
        image = wxImage(xpm);
    }
    if (!image.IsOk())
    {
        if (found != cache.entries.end())
            cache.entries.erase(found);
        return nullptr;
    }
    // Read only after a successful decode: the decoder has read as many
    // lines as the text promises.
    std::vector<std::string> lines = TextLines(xpm);
    const bool shareable = !lines.empty();
    std::shared_ptr<const CQelPicture> picture = std::make_shared<const CQelPicture>(image, std::move(lines));
    if (shareable)
    {
        cache.entries[xpm] = picture;
        cache.SweepIfLarge();
    }
    return picture;
}

bool CQelPicture::HasText(const char* const* xpm) const
{
    if (m_lines.empty())
        return false;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (xpm[i] == nullptr || std::strcmp(xpm[i], m_lines[i].c_str()) != 0)
            return false;
    return true;
}

const wxBitmap& CQelPicture::GetBitmap() const
{
    std::lock_guard<std::mutex> guard(m_bitmapMutex);
    if (!m_bitmap.IsOk())
        m_bitmap = wxBitmap(m_image);
    return m_bitmap;
}
