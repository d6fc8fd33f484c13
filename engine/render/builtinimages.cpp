/*
 * Draws a fixed set of pictures in memory, pixel by pixel. Each one starts as a canvas filled with
 * a single colour, is built up from rectangles, rings, lines and triangles, and is then moved out
 * under its id. Later shapes overwrite earlier ones without blending, so shapes in the background
 * colour serve as erasers and the order of the drawing calls matters. Colours are 0xAARRGGBB
 * numbers, stored as B, G, R, A bytes.
 */
#include "engine/render/builtinimages.h"

#include "engine/render/textdraw.h"

#include <algorithm>
#include <cmath>

namespace pellumar {

namespace {

struct Canvas {
    int w, h;
    std::vector<std::uint8_t> px;
    Canvas(int width, int height, std::uint32_t fill) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4)
    {
        for (int i = 0; i < w * h; ++i)
            set(i % w, i / w, fill);
    }
    // Drops points outside the canvas, so shapes may overhang its edges. The low byte goes first:
    // 0xFF7EC8F0 is stored as F0 C8 7E FF.
    void set(int x, int y, std::uint32_t c)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = c & 0xFF;
        p[1] = (c >> 8) & 0xFF;
        p[2] = (c >> 16) & 0xFF;
        p[3] = c >> 24;
    }
    // The right and bottom bounds are exclusive: rect(1, 1, 9, 9) covers 8 by 8 pixels.
    void rect(int x0, int y0, int x1, int y1, std::uint32_t c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    // Ring between radii r0 and r1 about (cx, cy); r0 = 0 fills a disc.
    void ring(float cx, float cy, float r0, float r1, std::uint32_t c)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                if (d >= r0 && d <= r1)
                    set(x, y, c);
            }
    }
    void line(float x0, float y0, float x1, float y1, float width, std::uint32_t c)
    {
        const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float px_ = x + 0.5f, py = y + 0.5f;
                // t is where the pixel's nearest point lies along the segment, 0 at the start and
                // 1 at the end. The clamp rounds off the ends, and a zero-length line becomes a
                // dot instead of dividing by zero.
                float t = len2 > 0 ? ((px_ - x0) * dx + (py - y0) * dy) / len2 : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                if (std::hypot(px_ - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2)
                    set(x, y, c);
            }
    }
    void triangle(float ax, float ay, float bx, float by, float cx, float cy, std::uint32_t c)
    {
        auto side = [](float x, float y, float x0, float y0, float x1, float y1) {
            return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float px_ = x + 0.5f, py = y + 0.5f;
                const float s0 = side(px_, py, ax, ay, bx, by), s1 = side(px_, py, bx, by, cx, cy),
                            s2 = side(px_, py, cx, cy, ax, ay);
                // A point inside has the same sign against all three edges; accepting both signs
                // lets the corners be given in either turning direction.
                if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
                    set(x, y, c);
            }
    }
    // Matches exact opaque black alone; 0xFF303030, for one, stays opaque.
    void colorKeyBlack()
    {
        for (std::size_t i = 0; i < px.size(); i += 4)
            if (px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0 && px[i + 3] == 0xFF)
                px[i + 3] = 0;
    }
    // Moves the pixels out while w and h stay set, so the canvas must not be drawn on afterwards.
    BuiltinPicture take(int id)
    {
        return BuiltinPicture{id, w, h, std::move(px)};
    }
};

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

void speaker(Canvas& c)
{
    c.rect(3, 8, 7, 14, kWhite);
    c.triangle(6, 11, 12, 4, 12, 18, kWhite);
}

} // namespace

// Results are told apart by id, not by position: they are not pushed in numerical order.
std::vector<BuiltinPicture> makeBuiltinPictures(TextFont* placardFont)
{
    std::vector<BuiltinPicture> out;
    {
        Canvas c(1024, 1024, 0xFF7EC8F0); // light blue
        c.ring(512, 520, 250, 300, kWhite);
        c.rect(180, 520, 844, 1024, 0xFF7EC8F0); // keep the upper arc only
        // The two bars cover the arc's cut ends, which span x 212 to 262 and 762 to 812 at y 520.
        c.rect(190, 500, 290, 760, kWhite);
        c.rect(734, 500, 834, 760, kWhite);
        out.push_back(c.take(213));
    }
    {
        Canvas c(1920, 1080, 0xFF303030);
        if (placardFont) {
            int tw = 0, th = 0;
            auto text = placardFont->render(u"媒体打开失败", 0xFFC8B4F0, &tw, &th);
            const int ox = (1920 - tw) / 2, oy = (1080 - th) / 2;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    const std::uint8_t* s = &text[(static_cast<std::size_t>(y) * tw + x) * 4];
                    if (s[3] == 0)
                        continue;
                    // Written straight into px, past the bounds check in set, so the text has to
                    // fit in 1920 by 1080.
                    std::uint8_t* d = &c.px[(static_cast<std::size_t>(oy + y) * 1920 + ox + x) * 4];
                    // Blends by the text's alpha and leaves the canvas alpha at 255. A byte of 240
                    // at alpha 128 over 48 gives (240 * 128 + 48 * 127) / 255 = 144.
                    for (int k = 0; k < 3; ++k)
                        d[k] = static_cast<std::uint8_t>((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
                }
        }
        c.colorKeyBlack();
        out.push_back(c.take(218));
    }
    {
        Canvas c(10, 10, 0xFF008080);
        c.rect(1, 1, 9, 9, kWhite);
        out.push_back(c.take(214));
    }
    {
        Canvas c(16, 16, 0x00000000);
        c.ring(8, 8, 5.5f, 7.5f, kWhite);
        c.ring(8, 8, 0, 2, kWhite);
        out.push_back(c.take(215));
    }
    {
        Canvas c(16, 16, 0x00000000);
        c.ring(8, 8, 5.5f, 7.5f, kWhite);
        c.line(4, 12, 12, 4, 1.5f, kWhite);
        out.push_back(c.take(216));
    }
    // Each id in the range needs a case of its own, or its picture comes out fully transparent.
    for (int id = 219; id <= 227; ++id) {
        Canvas c(22, 22, kBlack);
        switch (id) {
        case 219:
            speaker(c);
            c.ring(9, 11, 6, 7, kWhite);
            c.ring(9, 11, 9, 10, kWhite);
            // Erases columns 0 to 11, leaving the right-hand arcs of the rings; the speaker lies
            // there too, so it is drawn again.
            c.rect(0, 0, 12, 22, kBlack);
            speaker(c);
            break;
        case 220:
            speaker(c);
            c.line(14, 7, 20, 15, 1.5f, kWhite);
            c.line(14, 15, 20, 7, 1.5f, kWhite);
            break;
        case 221:
            c.rect(5, 4, 8, 18, kWhite);
            c.rect(14, 4, 17, 18, kWhite);
            c.line(6.5f, 4.5f, 15.5f, 17.5f, 3, kWhite);
            break;
        case 222:
            c.ring(11, 11, 8, 10, kWhite);
            c.rect(7, 7, 15, 15, kWhite);
            break;
        case 223:
            c.ring(9, 14, 6, 8, kWhite);
            // Cuts the ring to its upper half. The arrowhead reaches below y 14, so it must come
            // after this.
            c.rect(0, 14, 22, 22, kBlack);
            c.triangle(14, 9, 20, 14, 14, 19, kWhite);
            break;
        case 224:
            c.triangle(3, 5, 11, 11, 3, 17, kWhite);
            c.triangle(11, 5, 19, 11, 11, 17, kWhite);
            break;
        case 225:
            c.ring(11, 11, 8, 10, kWhite);
            c.rect(11, 0, 22, 6, kBlack);
            c.triangle(9, 7, 15, 11, 9, 15, kWhite);
            break;
        case 226:
            c.line(4, 8, 16, 8, 2, kWhite);
            c.triangle(15, 4, 20, 8, 15, 12, kWhite);
            c.line(6, 15, 18, 15, 2, kWhite);
            c.triangle(7, 11, 2, 15, 7, 19, kWhite);
            break;
        case 227:
            c.triangle(4, 5, 13, 11, 4, 17, kWhite);
            c.rect(15, 5, 18, 17, kWhite);
            break;
        }
        c.colorKeyBlack();
        out.push_back(c.take(id));
    }
    return out;
}

} // namespace pellumar
