#include "SurfaceBlit.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <wx/dc.h>
#include <wx/graphics.h>

namespace
{

// x * a / 255 for the red and blue (or alpha and green) bytes of a pixel at
// once, rounded as the pixel library rounds.
inline uint32_t MultiplyPair(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ffu) * a + 0x800080u;
    t = (t + ((t >> 8) & 0xff00ffu)) >> 8;
    return t & 0xff00ffu;
}

// x + y for two byte pairs, each byte saturated at 255.
inline uint32_t AddPairSaturated(uint32_t x, uint32_t y)
{
    uint32_t t = x + y;
    t |= 0x1000100u - ((t >> 8) & 0xff00ffu);
    return t & 0xff00ffu;
}

// OVER of one premultiplied pixel s onto d.
inline uint32_t OverPixel(uint32_t s, uint32_t d)
{
    const uint32_t inverse = ~s >> 24;
    const uint32_t low = AddPairSaturated(MultiplyPair(d, inverse), s & 0xff00ffu);
    const uint32_t high = AddPairSaturated(MultiplyPair(d >> 8, inverse), (s >> 8) & 0xff00ffu);
    return low | (high << 8);
}

// The toolkit's blend of an opaque colour s over d at coverage a:
// s * a + d * (255 - a), each product rounded as above.
inline uint32_t Lerp(uint32_t s, uint32_t a, uint32_t d)
{
    const uint32_t low = MultiplyPair(s, a) + MultiplyPair(d, 255 - a);
    const uint32_t high = MultiplyPair(s >> 8, a) + MultiplyPair(d >> 8, 255 - a);
    return (low & 0xff00ffu) | ((high & 0xff00ffu) << 8);
}

// A rectangle of whole pixels, or none.
bool WholePixels(double left, double top, double right, double bottom, int* x0, int* y0, int* x1, int* y1)
{
    if (left != std::floor(left) || top != std::floor(top) || right != std::floor(right) ||
        bottom != std::floor(bottom))
        return false;
    *x0 = static_cast<int>(left);
    *y0 = static_cast<int>(top);
    *x1 = static_cast<int>(right);
    *y1 = static_cast<int>(bottom);
    return true;
}

}  // namespace

namespace
{

cairo_t* ContextOf(wxDC& dc)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    return gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
}

// Calls add(y, row, start, end, full) for each run of the image's pixels
// that are not clear, row by row, left to right; a run ends where `full`
// of its pixels changes. Clear pixels add nothing and are skipped.
template <typename Pixel, typename Full, typename Add>
void ForEachRun(cairo_surface_t* image, Full full, Add add)
{
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y)
    {
        const Pixel* row = reinterpret_cast<const Pixel*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width;)
        {
            if (row[x] == 0)
            {
                ++x;
                continue;
            }
            const bool isFull = full(row[x]);
            const int start = x;
            while (x < width && row[x] != 0 && full(row[x]) == isFull)
                ++x;
            add(y, row, start, x, isFull);
        }
    }
}

// Calls each(run, d, from, to) for each run placed at (x, y) with its part
// inside the columns [left, right) and rows [top, bottom): `d` is the
// surface's pixel at column `from` of the run's row, `to` the column past
// its end there.
template <typename Runs, typename Each>
void ForEachClippedRun(const Runs& runs, unsigned char* data, int stride, int x, int y, int left, int top, int right,
                       int bottom, Each each)
{
    for (const auto& run : runs)
    {
        const int row = y + run.y;
        if (row < top || row >= bottom)
            continue;
        const int from = std::max(x + run.x, left);
        const int to = std::min(x + run.x + run.length, right);
        if (from >= to)
            continue;
        each(run, reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride) + from, from, to);
    }
}

}  // namespace

SurfaceBlit::SurfaceBlit(wxDC& dc) : SurfaceBlit(ContextOf(dc))
{
}

SurfaceBlit::SurfaceBlit(cairo_t* context) : m_context(context)
{
    if (m_context == nullptr)
        return;
    cairo_surface_t* surface = cairo_get_target(m_context);
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return;
    double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    cairo_surface_get_device_offset(surface, &offsetX, &offsetY);
    cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
    if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1)
        return;

    // The clip in device pixels: with the identity matrix, user space is
    // device space. The list holds the surface's extents when nothing
    // clips.
    cairo_save(m_context);
    cairo_identity_matrix(m_context);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(m_context);
    cairo_restore(m_context);
    bool plain = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1;
    if (plain)
    {
        const cairo_rectangle_t& r = clip->rectangles[0];
        plain = WholePixels(r.x, r.y, r.x + r.width, r.y + r.height, &m_left, &m_top, &m_right, &m_bottom);
    }
    cairo_rectangle_list_destroy(clip);
    if (!plain)
        return;
    m_left = std::max(m_left, 0);
    m_top = std::max(m_top, 0);
    m_right = std::min(m_right, cairo_image_surface_get_width(surface));
    m_bottom = std::min(m_bottom, cairo_image_surface_get_height(surface));
    cairo_surface_flush(surface);
    m_data = cairo_image_surface_get_data(surface);
    m_stride = cairo_image_surface_get_stride(surface);
    m_surface = surface;
}

BlitImage::BlitImage(cairo_surface_t* image)
{
    if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(image);
    m_width = cairo_image_surface_get_width(image);
    m_height = cairo_image_surface_get_height(image);
    ForEachRun<uint32_t>(image, [](uint32_t pixel) { return pixel >> 24 == 0xffu; },
                         [this](int y, const uint32_t* row, int start, int end, bool opaque) {
                             m_runs.push_back(Run{y, start, end - start, opaque, m_pixels.size()});
                             m_pixels.insert(m_pixels.end(), row + start, row + end);
                         });
}

bool SurfaceBlit::Within(int x, int y, int width, int height, int* left, int* top, int* right, int* bottom) const
{
    if (m_data == nullptr)
        return false;
    *left = std::max(x, m_left);
    *top = std::max(y, m_top);
    *right = std::min(x + width, m_right);
    *bottom = std::min(y + height, m_bottom);
    return *left < *right && *top < *bottom;
}

CoverageImage::CoverageImage(cairo_surface_t* image)
{
    if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_A8)
        return;
    cairo_surface_flush(image);
    m_width = cairo_image_surface_get_width(image);
    m_height = cairo_image_surface_get_height(image);
    ForEachRun<uint8_t>(image, [](uint8_t pixel) { return pixel == 0xff; },
                        [this](int y, const uint8_t* row, int start, int end, bool full) {
                            m_runs.push_back(Run{y, start, end - start, full, m_coverage.size()});
                            if (!full)
                                m_coverage.insert(m_coverage.end(), row + start, row + end);
                        });
    m_runs.shrink_to_fit();
    m_coverage.shrink_to_fit();
}

void SurfaceBlit::Paint(const CoverageImage& coverage, int x, int y, uint32_t colour)
{
    int left, top, right, bottom;
    if (!Within(x, y, coverage.GetWidth(), coverage.GetHeight(), &left, &top, &right, &bottom))
        return;
    cairo_surface_flush(m_surface);
    const uint32_t pixel = 0xff000000u | (colour & 0xffffffu);
    ForEachClippedRun(coverage.m_runs, m_data, m_stride, x, y, left, top, right, bottom,
                      [&](const CoverageImage::Run& run, uint32_t* d, int from, int to) {
                          if (run.full)
                          {
                              std::fill(d, d + (to - from), pixel);
                              return;
                          }
                          const uint8_t* a = coverage.m_coverage.data() + run.first + (from - x - run.x);
                          for (int n = to - from; n > 0; --n, ++a, ++d)
                              *d = Lerp(pixel, *a, *d);
                      });
    cairo_surface_mark_dirty_rectangle(m_surface, left, top, right - left, bottom - top);
}

void SurfaceBlit::Over(const BlitImage& image, int x, int y)
{
    int left, top, right, bottom;
    if (!Within(x, y, image.GetWidth(), image.GetHeight(), &left, &top, &right, &bottom))
        return;
    // What cairo drew since the last blit is in the pixels already (an
    // image surface draws at once); it is told of the pixels written here.
    cairo_surface_flush(m_surface);
    ForEachClippedRun(image.m_runs, m_data, m_stride, x, y, left, top, right, bottom,
                      [&](const BlitImage::Run& run, uint32_t* d, int from, int to) {
                          const uint32_t* s = image.m_pixels.data() + run.first + (from - x - run.x);
                          if (run.opaque)
                          {
                              std::memcpy(d, s, static_cast<size_t>(to - from) * sizeof(uint32_t));
                              return;
                          }
                          for (int n = to - from; n > 0; --n, ++s, ++d)
                              *d = OverPixel(*s, *d);
                      });
    cairo_surface_mark_dirty_rectangle(m_surface, left, top, right - left, bottom - top);
}
