/*
 * Turns a string into a one-line bitmap, four bytes per pixel in the order blue, green, red,
 * alpha. Fontconfig finds a font file for the family and FreeType opens it; characters the open
 * faces lack bring in further faces, which the font keeps for later calls. Rendering first
 * measures the line glyph by glyph, then allocates the bitmap and draws into it. One process-wide
 * lock covers creation, rendering and destruction.
 */
#include "engine/render/textdraw.h"

#include "engine/base/log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pellumar {

namespace {
// matchFont and faceFor expect their caller to hold this; it is not recursive, so locking again
// inside them would deadlock.
std::mutex g_ftMutex;

// Fontconfig answers with the closest font, not necessarily the family asked for or one that has
// the wanted character. Empty when nothing matches.
std::string matchFont(const char* family, const char* lang, FcChar32 needs = 0)
{
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (lang)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    if (needs) {
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, needs);
        FcPatternAddCharSet(pat, FC_CHARSET, cs);
        FcCharSetDestroy(cs);
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}
} // namespace

struct TextFont::Impl {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces; // primary first, then fallbacks
    int pixelHeight = 0;
    std::string family;

    // Glyph index 0 means the face lacks the character. When the fallback lacks it too, the
    // primary face is returned and its missing-glyph shape gets drawn.
    FT_Face faceFor(char32_t ch)
    {
        for (FT_Face f : faces)
            if (FT_Get_Char_Index(f, ch))
                return f;
        std::string path = matchFont(family.c_str(), nullptr, ch);
        if (!path.empty()) {
            FT_Face f = nullptr;
            if (FT_New_Face(library, path.c_str(), 0, &f) == 0) {
                FT_Set_Pixel_Sizes(f, 0, pixelHeight);
                faces.push_back(f);
                if (FT_Get_Char_Index(f, ch))
                    return f;
            }
        }
        return faces.front();
    }
};

// Null when FreeType does not start or no font file opens. A returned font has at least its
// primary face, which rendering takes unchecked.
std::unique_ptr<TextFont> TextFont::create(const char* family, int pixelHeight)
{
    std::lock_guard lock(g_ftMutex);
    FcInit();
    std::unique_ptr<TextFont> font(new TextFont());
    font->impl_ = std::make_unique<Impl>();
    font->impl_->pixelHeight = pixelHeight;
    font->impl_->family = family;
    if (FT_Init_FreeType(&font->impl_->library) != 0)
        return nullptr;
    font->path_ = matchFont(family, nullptr);
    FT_Face face = nullptr;
    if (font->path_.empty() || FT_New_Face(font->impl_->library, font->path_.c_str(), 0, &face) != 0) {
        writeLog("TextFont: no face for \"%s\"", family);
        FT_Done_FreeType(font->impl_->library);
        // The font is destroyed while the lock is still held here; a null library makes the
        // destructor return before it would lock again.
        font->impl_->library = nullptr;
        return nullptr;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelHeight);
    font->impl_->faces.push_back(face);
    return font;
}

TextFont::~TextFont()
{
    if (!impl_ || !impl_->library)
        return;
    std::lock_guard lock(g_ftMutex);
    for (FT_Face f : impl_->faces)
        FT_Done_Face(f);
    FT_Done_FreeType(impl_->library);
}

// Rows run from the top without padding. Empty text still gives a transparent bitmap one pixel
// wide and a full line high.
std::vector<std::uint8_t> TextFont::render(const std::u16string& text, std::uint32_t argb, int* width, int* height)
{
    std::lock_guard lock(g_ftMutex);
    // Decode UTF-16.
    std::u32string chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
            // passes through as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        chars.push_back(c);
    }
    FT_Face primary = impl_->faces.front();
    // FreeType metrics are in 64ths of a pixel and the descender is negative below the baseline:
    // 1187 and -300 give 19 and 5, a line of 24.
    const int ascent = static_cast<int>(std::ceil(primary->size->metrics.ascender / 64.0));
    const int descent = static_cast<int>(std::ceil(-primary->size->metrics.descender / 64.0));
    const int lineHeight = std::max(ascent + descent, 1);

    struct Glyph {
        FT_Face face;
        FT_UInt index;
        int x;
    };
    std::vector<Glyph> glyphs;
    int pen = 0;
    for (char32_t c : chars) {
        FT_Face f = impl_->faceFor(c);
        FT_UInt gi = FT_Get_Char_Index(f, c);
        // A glyph that fails to load takes no width.
        if (FT_Load_Glyph(f, gi, FT_LOAD_DEFAULT) != 0)
            continue;
        glyphs.push_back({f, gi, pen});
        pen += static_cast<int>(std::lround(f->glyph->advance.x / 64.0));
    }
    const int w = std::max(pen, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * lineHeight * 4, 0);
    for (const Glyph& g : glyphs) {
        // A face holds only one loaded glyph at a time, so each is loaded again for drawing.
        if (FT_Load_Glyph(g.face, g.index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = g.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r) {
            // bitmap_top counts upwards from the baseline: with an ascent of 19 and a top of 12,
            // the glyph starts in row 7.
            const int y = ascent - slot->bitmap_top + static_cast<int>(r);
            if (y < 0 || y >= lineHeight)
                continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = g.x + slot->bitmap_left + static_cast<int>(col);
                // Glyphs may reach left of their pen position or past the last advance; those
                // pixels are cut off.
                if (x < 0 || x >= w)
                    continue;
                const std::uint8_t cov = bm.buffer[r * bm.pitch + col];
                std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
                const std::uint8_t a = static_cast<std::uint8_t>(((argb >> 24) & 0xFF) * cov / 255);
                // Where glyphs overlap the stronger alpha stays, without adding up. Colour is
                // stored unscaled by alpha.
                if (a >= p[3]) {
                    p[0] = argb & 0xFF;
                    p[1] = (argb >> 8) & 0xFF;
                    p[2] = (argb >> 16) & 0xFF;
                    p[3] = a;
                }
            }
        }
    }
    *width = w;
    *height = lineHeight;
    return out;
}

} // namespace pellumar
