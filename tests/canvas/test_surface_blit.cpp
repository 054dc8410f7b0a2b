// Kept drawings composited directly onto a paint surface's pixels give the
// very pixels a cairo fill with the drawing as source gives: on both pixel
// formats of a paint buffer, for every alpha, at the surface's edges and
// within a clip; and contexts it cannot serve are left to cairo.
#include "canvas/SurfaceBlit.h"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace
{

// A premultiplied image with every alpha and random colours, plus rows of
// fully clear, fully opaque and half-clear pixels.
cairo_surface_t* RandomImage(int width, int height, std::mt19937& random)
{
    // The image is created as ARGB32 and flushed before its bytes are written directly. The
    // matching cairo_surface_mark_dirty at the end tells cairo that the pixels changed outside its
    // own drawing calls.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Alpha is random for each pixel, except that row 0 is forced fully clear and row 1
            // fully opaque, so both extremes appear in every image.
            uint32_t a = random() & 0xff;
            if (y == 0)
                a = 0;
            else if (y == 1)
                a = 0xff;
            // Each colour channel is drawn from 0 to a inclusive, which keeps the premultiplied
            // rule that no channel exceeds alpha. For example, a = 0x80 gives channels from 0 to
            // 128. With a = 0 the lambda returns 0 without drawing a number.
            auto channel = [&]() { return a == 0 ? 0u : static_cast<uint32_t>(random() % (a + 1)); };
            // The pixel is packed as one native 32-bit word with alpha in the top byte, which is
            // cairo's ARGB32 layout. memcpy stores it without an aligned uint32_t access into the
            // byte buffer.
            const uint32_t pixel = a << 24 | channel() << 16 | channel() << 8 | channel();
            std::memcpy(data + y * stride + 4 * x, &pixel, 4);
        }
    cairo_surface_mark_dirty(image);
    return image;
}

// The seed alone fixes the pixels, so two targets made with the same seed start byte for byte the
// same.
cairo_surface_t* RandomTarget(cairo_format_t format, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    cairo_surface_t* target = cairo_image_surface_create(format, width, height);
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // For RGB24 the top byte is left random, because that format does not use it.
            // CountDiffering masks it out.
            uint32_t pixel = random();
            if (format == CAIRO_FORMAT_ARGB32)
            {
                // Premultiplied: no channel above the alpha.
                const uint32_t a = pixel >> 24;
                // This scales each channel down to the alpha to keep the target premultiplied. For
                // example, a = 0x40 and red 0xff gives 0xff*0x40/255 = 0x40.
                pixel = a << 24 | (((pixel >> 16) & 0xff) * a / 255) << 16 | (((pixel >> 8) & 0xff) * a / 255) << 8 |
                        ((pixel & 0xff) * a / 255);
            }
            std::memcpy(data + y * stride + 4 * x, &pixel, 4);
        }
    cairo_surface_mark_dirty(target);
    return target;
}

// The colour channels (and alpha where the format has one) differing.
int CountDiffering(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    // The top byte of an RGB24 pixel carries no meaning, so only the low 24 bits are compared
    // there. ARGB32 compares all 32 bits.
    const uint32_t mask = cairo_image_surface_get_format(a) == CAIRO_FORMAT_ARGB32 ? 0xffffffffu : 0xffffffu;
    int differing = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x)
        {
            uint32_t pa, pb;
            std::memcpy(&pa, cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + 4 * x, 4);
            std::memcpy(&pb, cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b) + 4 * x, 4);
            // The count is of pixels whose masked words differ, not of channels.
            differing += (pa & mask) != (pb & mask);
        }
    return differing;
}

struct Case
{
    const char* what;
    cairo_format_t format;
    int x, y;        // where the image goes
    int clip[4];     // x, y, width, height; width 0: no clip
};

}  // namespace

TEST(SurfaceBlit, GivesThePixelsOfACairoFillWithTheImage)
{
    const int width = 64, height = 48;
    // Every case places a 31x23 image on a 64x48 target. At (50, 40) only 14 columns and 8 rows
    // land on the target, and at (-9, -5) the first 9 columns and 5 rows are cut off. At x = 70
    // nothing lands, because the target ends at 64.
    const Case cases[] = {
        {"24-bit target, inside", CAIRO_FORMAT_RGB24, 10, 7, {0, 0, 0, 0}},
        {"32-bit target, inside", CAIRO_FORMAT_ARGB32, 10, 7, {0, 0, 0, 0}},
        {"over the top-left edge", CAIRO_FORMAT_RGB24, -9, -5, {0, 0, 0, 0}},
        {"over the bottom-right edge", CAIRO_FORMAT_RGB24, 50, 40, {0, 0, 0, 0}},
        {"within a clip", CAIRO_FORMAT_RGB24, 3, 4, {8, 6, 20, 17}},
        {"wholly outside", CAIRO_FORMAT_ARGB32, 70, 2, {0, 0, 0, 0}},
    };
    // A single generator serves all the cases, so each case gets a different image but every run
    // is the same.
    std::mt19937 random(7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cairo_surface_t* image = RandomImage(31, 23, random);
        // Both targets use seed 11, so any difference found afterwards comes from the compositing
        // alone.
        cairo_surface_t* expected = RandomTarget(c.format, width, height, 11);
        cairo_surface_t* actual = RandomTarget(c.format, width, height, 11);
        cairo_t* byFill = cairo_create(expected);
        cairo_t* byBlit = cairo_create(actual);
        // The same clip goes on both contexts before anything is drawn, so the reference and the
        // blit see one region.
        for (cairo_t* cr : {byFill, byBlit})
            if (c.clip[2] > 0)
            {
                cairo_rectangle(cr, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
                cairo_clip(cr);
            }
        // This is the reference. The image is the source at its placement and is filled over
        // exactly its own rectangle with cairo's default operator.
        cairo_set_source_surface(byFill, image, c.x, c.y);
        cairo_rectangle(byFill, c.x, c.y, 31, 23);
        cairo_fill(byFill);
        {
            // The block ends the blit's lifetime before the target's pixels are read back.
            SurfaceBlit blit(byBlit);
            ASSERT_TRUE(blit.IsOk());
            blit.Over(BlitImage(image), c.x, c.y);
        }
        // The expectation is an exact match with no tolerance, on every pixel of the target,
        // inside and outside the image.
        EXPECT_EQ(0, CountDiffering(expected, actual));
        cairo_destroy(byFill);
        cairo_destroy(byBlit);
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
        cairo_surface_destroy(image);
    }
}

TEST(SurfaceBlit, LeavesToCairoWhatItCannotServe)
{
    cairo_surface_t* plain = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
    cairo_surface_t* alphaOnly = cairo_image_surface_create(CAIRO_FORMAT_A8, 16, 16);
    cairo_t* two = cairo_create(plain);
    // Two rectangles clip: not one rectangle.
    cairo_rectangle(two, 0, 0, 4, 4);
    // The clip is the union of two separate rectangles, which is not a single rectangle.
    cairo_rectangle(two, 8, 8, 4, 4);
    cairo_clip(two);
    cairo_t* fraction = cairo_create(plain);
    // The 0.5 offset puts the clip's left edge through the middle of a pixel column.
    cairo_rectangle(fraction, 0.5, 0, 4, 4);
    cairo_clip(fraction);
    cairo_t* mask = cairo_create(alphaOnly);
    cairo_t* scaled = cairo_create(plain);
    cairo_surface_set_device_offset(plain, 0, 0);
    EXPECT_FALSE(SurfaceBlit(two).IsOk()) << "two clip rectangles";
    EXPECT_FALSE(SurfaceBlit(fraction).IsOk()) << "a clip through pixels";
    EXPECT_FALSE(SurfaceBlit(mask).IsOk()) << "an 8-bit target";
    EXPECT_FALSE(SurfaceBlit(static_cast<cairo_t*>(nullptr)).IsOk()) << "no context";
    // `scaled` has no clip on the RGB24 surface, and it is accepted.
    EXPECT_TRUE(SurfaceBlit(scaled).IsOk());
    for (cairo_t* cr : {two, fraction, mask, scaled})
        cairo_destroy(cr);
    cairo_surface_destroy(plain);
    cairo_surface_destroy(alphaOnly);
}
