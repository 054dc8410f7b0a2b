// A unit's picture, decoded once from the engine's XPM text and shared by
// every unit that shows the same text: the units of one module show one
// decoded image and one bitmap between them, however many there are.
#ifndef KELVANOR_GRAPH_CQELPICTURE_H
#define KELVANOR_GRAPH_CQELPICTURE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/image.h>

class CQelPicture
{
public:
    // The picture of this XPM text, or null when it makes no valid image.
    // A picture already decoded from the same address is shared while its
    // text is still the same; a text that changed in place decodes anew
    // (units that still show the old picture keep it).
    static std::shared_ptr<const CQelPicture> Get(const char* const* xpm);

    const wxImage& GetImage() const { return m_image; }
    int GetWidth() const { return m_image.GetWidth(); }
    int GetHeight() const { return m_image.GetHeight(); }
    // The image as a bitmap, made on the first call (drawing is GUI-only:
    // a bitmap needs the running toolkit).
    const wxBitmap& GetBitmap() const;

    CQelPicture(const wxImage& image, std::vector<std::string> lines);

private:
    bool HasText(const char* const* xpm) const;

    wxImage m_image;
    // The text the image was decoded from, line by line.
    std::vector<std::string> m_lines;
    mutable std::mutex m_bitmapMutex;
    mutable wxBitmap m_bitmap;
};

#endif
