// Copies kept drawings (premultiplied 32-bit images) onto the pixels of an
// in-memory paint surface. Each cairo fill with an image as its source
// costs microseconds of set-up before its first pixel, which a crowded
// view pays thousands of times; here the pixels are composited directly,
// with the arithmetic the pixel library uses for OVER (per channel
// d = s + d * (255 - alpha) / 255, rounded as it rounds), so the result is
// the same as the fill's. Only a context drawing on a 32-bit image surface
// at device scale 1, whose clip is one rectangle, is served; anything else
// (a printer, a window) is left to cairo. GUI thread only.
#ifndef KELVANOR_CANVAS_SURFACEBLIT_H
#define KELVANOR_CANVAS_SURFACEBLIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

class wxDC;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// A premultiplied ARGB32 image read once into runs of pixels: per row, the
// runs of opaque pixels (copied as they are) and of partly clear ones
// (composited); clear pixels take no time at all.
class BlitImage
{
public:
    explicit BlitImage(cairo_surface_t* image);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    friend class SurfaceBlit;
    struct Run
    {
        int y, x, length;
        bool opaque;
        std::size_t first;  // index of its first pixel in m_pixels
    };

    int m_width = 0, m_height = 0;
    std::vector<Run> m_runs;  // by row, then by column
    std::vector<uint32_t> m_pixels;
};

// An 8-bit coverage image (A8) read once into runs: per row, the runs of
// full coverage and of partial coverage; uncovered pixels take no time.
class CoverageImage
{
public:
    explicit CoverageImage(cairo_surface_t* image);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Bytes held.
    std::size_t GetSize() const { return m_coverage.size() + m_runs.size() * sizeof(Run); }

private:
    friend class SurfaceBlit;
    struct Run
    {
        int y, x, length;
        bool full;
        std::size_t first;  // index of its first pixel in m_coverage
    };

    int m_width = 0, m_height = 0;
    std::vector<Run> m_runs;  // by row, then by column
    std::vector<uint8_t> m_coverage;
};

class SurfaceBlit
{
public:
    // Takes up the DC's target as it is now: its pixels, size and clip. The
    // clip must stay as it is while the blit is used.
    explicit SurfaceBlit(wxDC& dc);
    // The same for a cairo context (null: none).
    explicit SurfaceBlit(cairo_t* context);
    SurfaceBlit(const SurfaceBlit&) = delete;
    SurfaceBlit& operator=(const SurfaceBlit&) = delete;

    // Whether the target's pixels can be written directly.
    bool IsOk() const { return m_data != nullptr; }
    // The context taken up; null when the DC has none.
    cairo_t* GetContext() const { return m_context; }

    // Composites the image OVER the target with its top-left corner at
    // device pixel (x, y), within the clip, as a cairo fill of the image's
    // rectangle would.
    void Over(const BlitImage& image, int x, int y);

    // Paints an opaque colour (0xRRGGBB) through the coverage with its
    // top-left corner at device pixel (x, y), within the clip, as cairo
    // paints a stroke of an opaque colour: full coverage takes the colour,
    // partial coverage a blends it over the pixel.
    void Paint(const CoverageImage& coverage, int x, int y, uint32_t colour);

private:
    // The part of a w x h image at (x, y) within the clip; false if none.
    bool Within(int x, int y, int width, int height, int* left, int* top, int* right, int* bottom) const;

    cairo_t* m_context = nullptr;
    cairo_surface_t* m_surface = nullptr;
    unsigned char* m_data = nullptr;
    int m_stride = 0;
    // The clip, in device pixels: [left, right) x [top, bottom).
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

#endif
