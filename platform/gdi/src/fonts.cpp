// Fonts: face names resolve to the DejaVu files through a fontconfig
// configuration that holds only those files, and text is measured from the
// unhinted advances of the font files, so the same text measures the same on
// every machine. Sizes follow LOGFONT: a negative height is the character
// height (em), a positive one the cell height.
#include "gdi_impl.h"

#include <kvcom/text.h>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace kvg {

// One loaded font file with its metrics in font units, which callers scale by em / upem. Ascents
// and descents are both stored as positive distances from the baseline. If the file could not be
// loaded, ft and cairo stay null: Layout then uses half an em per character and DrawGlyphs paints
// nothing.
struct FontFace {
    std::string file;
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
    // Never 0, because scale factors divide by it; the default also serves a face that failed to
    // load.
    double upem = 2048;
    double winAscent = 0, winDescent = 0, hheaAscent = 0, hheaDescent = 0, lineGap = 0;
    double avgWidth = 0, maxWidth = 0;
    double underlinePos = 0, underlineThickness = 0, strikePos = 0;
    bool fixedPitch = false;
    bool synthBold = false;
    struct Glyph {
        unsigned long index;
        double advance;  // font units
    };
    // Filled by GlyphOf on first use of a character and not trimmed. Advances are independent of
    // size, so one entry serves all font sizes.
    std::unordered_map<char32_t, Glyph> glyphs;
    std::map<double, cairo_scaled_font_t*> scaled;  // by em in device units (x scale folded in)

    // Needs a non-null ft, which Layout checks before calling. A character the font lacks gets
    // index 0 and the advance of the font's missing-glyph shape; a failed load is cached with
    // advance 0.
    Glyph GlyphOf(char32_t c)
    {
        auto it = glyphs.find(c);
        if (it != glyphs.end())
            return it->second;
        Glyph g{FT_Get_Char_Index(ft, c), 0};
        // The face is shared with cairo, which leaves the transform of the
        // last text it drew set on it: a turned font's transform would turn
        // the advance too (0 for a label turned by 90 degrees), and the wrong
        // width would stay cached for every later text.
        if (FT_Load_Glyph(ft, (FT_UInt)g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) == 0)
            g.advance = (double)ft->glyph->advance.x;
        glyphs.emplace(c, g);
        return g;
    }
};

namespace {

// Initialised once, on first use. LoadFace treats a null library like a file that cannot be
// opened.
FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Only the DejaVu files take part, whatever the machine has installed.
FcConfig* PinnedConfig()
{
    static FcConfig* config = [] {
        static const char xml[] =
            "<?xml version=\"1.0\"?><fontconfig>"
            "<dir>/usr/share/fonts/truetype/dejavu</dir><dir>/usr/share/fonts/dejavu</dir>"
            "<cachedir prefix=\"xdg\">fontconfig</cachedir><cachedir>/tmp/kv-fontconfig</cachedir>"
            "</fontconfig>";
        FcConfig* c = FcConfigCreate();
        if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(xml), FcFalse) ||
            !FcConfigBuildFonts(c)) {
            FcConfigDestroy(c);
            return FcInitLoadConfigAndFonts();
        }
        // An empty font set is not an error to fontconfig, so it has to be tested separately.
        FcFontSet* fonts = FcConfigGetFonts(c, FcSetSystem);
        if (!fonts || fonts->nfont == 0) {
            FcConfigDestroy(c);
            return FcInitLoadConfigAndFonts();
        }
        return c;
    }();
    return config;
}

// The fontconfig request for a face name. When bold is set, the result is bold whatever weight the
// LOGFONT asks for.
struct FaceChoice {
    const char* family;
    int width;  // FC_WIDTH
    bool bold;
};

// Looks up the name without regard to case, then falls back on pitch and family. An empty or
// unknown name therefore still gets a usable choice.
FaceChoice Choose(const LOGFONTW& lf)
{
    std::u16string name = kv::ToLower(std::u16string_view(lf.lfFaceName, kv::StrLen(lf.lfFaceName)));
    struct Map {
        const char16_t* face;
        FaceChoice choice;
    };
    // Keys must be lower case, because they are compared with the lowered name.
    static const Map table[] = {
        {u"tahoma", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"ms shell dlg", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"ms shell dlg 2", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"ms sans serif", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"microsoft sans serif", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"segoe ui", {"DejaVu Sans", FC_WIDTH_CONDENSED, false}},
        {u"system", {"DejaVu Sans", FC_WIDTH_NORMAL, false}},
        {u"arial", {"DejaVu Sans", FC_WIDTH_NORMAL, false}},
        {u"verdana", {"DejaVu Sans", FC_WIDTH_NORMAL, false}},
        {u"times new roman", {"DejaVu Serif", FC_WIDTH_CONDENSED, false}},
        {u"times", {"DejaVu Serif", FC_WIDTH_CONDENSED, false}},
        {u"georgia", {"DejaVu Serif", FC_WIDTH_NORMAL, false}},
        {u"haettenschweiler", {"DejaVu Sans", FC_WIDTH_CONDENSED, true}},
        {u"courier new", {"DejaVu Sans Mono", FC_WIDTH_NORMAL, false}},
        {u"courier", {"DejaVu Sans Mono", FC_WIDTH_NORMAL, false}},
        {u"lucida console", {"DejaVu Sans Mono", FC_WIDTH_NORMAL, false}},
        {u"consolas", {"DejaVu Sans Mono", FC_WIDTH_NORMAL, false}},
    };
    for (const Map& m : table)
        if (name == m.face)
            return m.choice;
    // The high four bits hold the family and the low two the pitch, so each is masked out before
    // comparing.
    int family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
        return {"DejaVu Sans Mono", FC_WIDTH_NORMAL, false};
    if (family == FF_ROMAN)
        return {"DejaVu Serif", FC_WIDTH_NORMAL, false};
    return {"DejaVu Sans", FC_WIDTH_NORMAL, false};
}

// Returns the path of the best match, or an empty string if there is none, which LoadFace turns
// into a face without glyphs.
std::string MatchFileUncached(const FaceChoice& c, bool bold, bool italic)
{
    FcConfig* config = PinnedConfig();
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.family));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcPatternAddInteger(p, FC_WIDTH, c.width);
    // Both substitutions must run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(config, p, &result);
    std::string file;
    FcChar8* f = nullptr;
    // The string belongs to the matched pattern, so it is copied before that pattern is destroyed.
    if (m && FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch)
        file = reinterpret_cast<const char*>(f);
    if (m)
        FcPatternDestroy(m);
    FcPatternDestroy(p);
    return file;
}

// Fonts are created per cell and per line (tens of thousands of times for a
// large plan) from a handful of choices: fontconfig matches each choice once.
// The choices come from the fixed table above, so the cache stays small.
std::mutex& FaceMutex()
{
    // Allocated once and not deleted, so it stays valid during static destruction at exit. It
    // guards the maps in MatchFile and LoadFace.
    static auto* m = new std::mutex();
    return *m;
}

// The caller must hold FaceMutex. The family is stored as a std::string so that keys compare by
// content and not by pointer. An empty result is cached as well and is not tried again.
std::string MatchFile(const FaceChoice& c, bool bold, bool italic)
{
    using Key = std::tuple<std::string, int, bool, bool>;
    static auto* files = new std::map<Key, std::string>();
    Key key{c.family, c.width, bold, italic};
    auto it = files->find(key);
    if (it != files->end())
        return it->second;
    return files->emplace(std::move(key), MatchFileUncached(c, bold, italic)).first->second;
}

// The caller must hold FaceMutex. Different choices that match the same file share one FontFace,
// and with it the glyph and scaled font caches. The map keeps a reference, so a loaded face stays
// alive after the last Font that uses it.
std::shared_ptr<FontFace> LoadFace(const std::string& file)
{
    static auto* faces = new std::map<std::string, std::shared_ptr<FontFace>>();
    auto it = faces->find(file);
    if (it != faces->end())
        return it->second;
    auto face = std::make_shared<FontFace>();
    face->file = file;
    if (file.empty() || !Library() || FT_New_Face(Library(), file.c_str(), 0, &face->ft) != 0) {
        face->ft = nullptr;
        // The failure is cached too, so a bad path is opened only once. The result is still a
        // non-null FontFace.
        faces->emplace(file, face);
        return face;
    }
    FT_Face ft = face->ft;
    face->upem = ft->units_per_EM ? ft->units_per_EM : 2048;
    face->hheaAscent = ft->ascender;
    // FreeType gives the descender as a negative number below the baseline; here it becomes a
    // positive distance.
    face->hheaDescent = -ft->descender;
    // What the line height has beyond ascent and descent: height 2450, ascender 1900 and descender
    // -500 leave 50.
    face->lineGap = std::max(0, ft->height - ft->ascender + ft->descender);
    face->winAscent = face->hheaAscent;
    face->winDescent = face->hheaDescent;
    face->avgWidth = face->upem / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        if (os2->usWinAscent || os2->usWinDescent) {
            face->winAscent = os2->usWinAscent;
            face->winDescent = os2->usWinDescent;
        }
        face->avgWidth = os2->xAvgCharWidth;
        face->strikePos = os2->yStrikeoutPosition;
    }
    face->maxWidth = (double)(ft->bbox.xMax - ft->bbox.xMin);
    // FreeType measures upward and cairo's y axis points down, so the sign is turned here and
    // DrawGlyphs can use the value directly.
    face->underlinePos = -ft->underline_position;
    face->underlineThickness = std::max<double>(ft->underline_thickness, 1);
    face->fixedPitch = FT_IS_FIXED_WIDTH(ft);
    // The cairo face uses ft without owning it, so ft must stay open as long as the cairo face can
    // be used.
    face->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    faces->emplace(file, face);
    return face;
}

// Returns the em in device units, at least 1. A height of 0 counts as -12. A positive height is a
// cell height: 24 with upem 2048 and ascent plus descent 2400 gives 24 * 2048 / 2400 = 20.48.
double EmOf(const FontFace& f, const LOGFONTW& lf, double scaleY)
{
    double h = lf.lfHeight == 0 ? -12 : lf.lfHeight;
    double dev = std::fabs(h * scaleY);
    if (h > 0)
        dev = dev * f.upem / std::max(1.0, f.winAscent + f.winDescent);
    return std::max(dev, 1.0);
}

// Returns a font owned by the cache. The caller must not destroy it, and should take its own
// reference before another call, since a later one may empty the cache.
cairo_scaled_font_t* Scaled(FontFace& f, double em, double xscale)
{
    // Packs both sizes into one number: em 12 at x scale 1 gives 768 * 4096 + 1000 = 3146728. Ems
    // that round to the same 64th of a unit share an entry.
    double key = std::round(em * 64) * 4096 + std::round(xscale * 1000);
    auto it = f.scaled.find(key);
    if (it != f.scaled.end())
        return it->second;
    cairo_matrix_t fm, ctm;
    // Only the horizontal axis takes xscale, so a width set in the LOGFONT stretches glyphs
    // without changing their height.
    cairo_matrix_init_scale(&fm, em * xscale, em);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* o = cairo_font_options_create();
    // Hinting stays off for outlines and metrics, so the drawn glyphs agree with the unhinted
    // advances that Layout adds up.
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_scaled_font_t* s = cairo_scaled_font_create(f.cairo, &fm, &ctm, o);
    cairo_font_options_destroy(o);
    // Emptied before the new font is added, so the pointer returned now is not among those
    // released. A cairo context that still uses an old font holds its own reference.
    if (f.scaled.size() > 64) {
        for (auto& e : f.scaled)
            cairo_scaled_font_destroy(e.second);
        f.scaled.clear();
    }
    f.scaled.emplace(key, s);
    return s;
}

}  // namespace

// The result is not null even if no file was found. The lock spans both the match and the load,
// because each reads and fills a shared map.
std::shared_ptr<FontFace> ResolveFace(const LOGFONTW& lf)
{
    FaceChoice c = Choose(lf);
    bool bold = c.bold || lf.lfWeight >= FW_SEMIBOLD;
    std::lock_guard<std::mutex> lock(FaceMutex());
    return LoadFace(MatchFile(c, bold, lf.lfItalic != 0));
}

std::string FaceFile(const FontFace& f) { return f.file; }

// A DC without a selected font uses the stock system font. The face is resolved on first use and
// kept in the Font, so later calls skip the lock and the lookups.
Font* CurrentFont(HDC dc)
{
    Font* f = dc->s.font ? dc->s.font : StockFont(SYSTEM_FONT);
    if (!f->face)
        f->face = ResolveFace(f->lf);
    return f;
}

DevMetrics Metrics(HDC dc, Font* f)
{
    if (!f->face)
        f->face = ResolveFace(f->lf);
    FontFace& face = *f->face;
    DevMetrics m;
    // Without a DC the scale is 1, so logical and device units coincide.
    m.em = EmOf(face, f->lf, dc ? ScaleY(dc) : 1);
    double k = m.em / face.upem;
    double natural = face.avgWidth * k;
    // lfWidth asks for an average character width; the stretch is its ratio to the natural one, so
    // 6 against a natural 8 gives 0.75.
    if (f->lf.lfWidth != 0 && natural > 0)
        m.xscale = std::fabs(f->lf.lfWidth * (dc ? ScaleX(dc) : 1)) / natural;
    m.ascent = std::round(face.winAscent * k);
    m.descent = std::round(face.winDescent * k);
    // The sum of the rounded parts, not the rounded sum: 14.4 and 3.4 give 14 + 3 = 17, where
    // rounding 17.8 would give 18. Baseline and cell bottom thus agree.
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0.0, m.height - std::round(m.em));
    // The part of the hhea line height that the win ascent and descent do not cover, and 0 when
    // they cover more.
    m.externalLeading =
        std::max(0.0, std::round((face.hheaAscent + face.hheaDescent + face.lineGap - face.winAscent - face.winDescent) * k));
    m.aveWidth = std::round(natural * m.xscale);
    m.maxWidth = std::round(face.maxWidth * k * m.xscale);
    m.underlinePos = std::max(1.0, std::round(face.underlinePos * k));
    m.underlineThickness = std::max(1.0, std::round(face.underlineThickness * k));
    // A strikeout position of 0 means that the font gave none; a third of the ascent takes its
    // place.
    m.strikePos = std::round((face.strikePos ? face.strikePos : face.winAscent / 3) * k);
    return m;
}

// Yields one glyph and one advance per UTF-16 unit, so callers can index the result by position in
// their string. Widths stay fractional and are not rounded.
TextLayout Layout(HDC dc, Font* f, std::u16string_view text, bool kerning)
{
    TextLayout out;
    DevMetrics m = Metrics(dc, f);
    FontFace& face = *f->face;
    double k = m.em / face.upem * m.xscale;
    double extra = dc ? dc->s.charExtra * std::fabs(ScaleX(dc)) : 0;
    out.glyphs.reserve(text.size());
    out.advances.reserve(text.size());
    unsigned long prev = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Surrogate pairs stand for one character; the low half gets no width.
        bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (pair)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        FontFace::Glyph g = face.ft ? face.GlyphOf(c) : FontFace::Glyph{0, face.upem / 2};
        double adv = g.advance * k + extra;
        if (kerning && face.ft && prev && g.index && FT_HAS_KERNING(face.ft)) {
            FT_Vector kv;
            if (FT_Get_Kerning(face.ft, (FT_UInt)prev, (FT_UInt)g.index, FT_KERNING_UNSCALED, &kv) == 0 &&
                !out.advances.empty()) {
                // Kerning moves the current glyph by changing the advance before it, and width
                // changes by the same amount so that it remains the sum of the advances.
                out.advances.back() += kv.x * k;
                out.width += kv.x * k;
            }
        }
        prev = g.index;
        out.glyphs.push_back(g.index);
        out.advances.push_back(adv);
        out.width += adv;
        if (pair) {
            // Skips the low half but still adds an empty entry for it, which keeps the arrays in
            // step with the text.
            ++i;
            out.glyphs.push_back(0);
            out.advances.push_back(0);
        }
    }
    return out;
}

// Paints with the pen starting at (x, baseline). The font's face must already be resolved, since
// it is dereferenced before Metrics could do so. Non-null advances replace those of the layout;
// entries missing at their end count as 0.
void DrawGlyphs(HDC dc, Font* f, const TextLayout& layout, double x, double baseline, double angle,
                const std::vector<double>* advances)
{
    FontFace& face = *f->face;
    if (!face.cairo)
        return;
    DevMetrics m = Metrics(dc, f);
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_translate(cr, x, baseline);
    // With y pointing down, cairo turns clockwise for positive angles; the minus makes a positive
    // angle, in radians, turn counterclockwise.
    if (angle != 0)
        cairo_rotate(cr, -angle);
    cairo_set_scaled_font(cr, Scaled(face, m.em, m.xscale));
    const std::vector<double>& adv = advances ? *advances : layout.advances;
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(layout.glyphs.size());
    double pen = 0;
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
        // Glyph 0 without an advance is the filler for a low surrogate and is left out. Glyph 0
        // with an advance is a missing character and is drawn.
        if (layout.glyphs[i] || (i < adv.size() && adv[i] != 0))
            glyphs.push_back(cairo_glyph_t{layout.glyphs[i], pen, 0});
        pen += i < adv.size() ? adv[i] : 0;
    }
    cairo_show_glyphs(cr, glyphs.data(), (int)glyphs.size());
    // The bars lie in the rotated coordinates and are pen units long, so they follow turned text
    // and cover the advances actually used.
    if (f->lf.lfUnderline)
        cairo_rectangle(cr, 0, m.underlinePos, pen, m.underlineThickness);
    if (f->lf.lfStrikeOut)
        cairo_rectangle(cr, 0, -m.strikePos, pen, m.underlineThickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace kvg

using namespace kvg;

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* lf) noexcept
{
    if (!lf)
        return nullptr;
    try {
        auto* f = new Font();
        f->lf = *lf;
        // The name may arrive without a terminator, and Choose later searches for one.
        f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
        Register(f);
        return f;
    } catch (...) {
        return nullptr;
    }
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) noexcept
{
    if (!lf)
        return nullptr;
    LOGFONTW w{};
    // Both LOGFONT forms have the same layout up to the face name, so only the name needs
    // converting.
    std::memcpy(&w, lf, offsetof(LOGFONTA, lfFaceName));
    try {
        size_t n = 0;
        // A name that fills the whole array has no terminator, so the scan is bounded.
        while (n < LF_FACESIZE && lf->lfFaceName[n])
            ++n;
        std::u16string face = kv::FromAnsi(std::string_view(lf->lfFaceName, n));
        // At most LF_FACESIZE - 1 characters are copied into the zeroed struct, so a terminator
        // remains.
        std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), w.lfFaceName);
    } catch (...) {
        return nullptr;
    }
    return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) noexcept
{
    LOGFONTW lf{height, width, escapement, orientation, weight, (BYTE)italic, (BYTE)underline, (BYTE)strikeOut,
                (BYTE)charSet, (BYTE)outPrecision, (BYTE)clipPrecision, (BYTE)quality, (BYTE)pitchAndFamily, {}};
    // A null face leaves the name empty, and Choose then decides by pitch and family.
    if (face)
        for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i)
            lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// Returns the full length of the path even if the buffer was too small, so a result of size or
// more means truncation. A null path only asks for the length.
int KvFontFileOf(const LOGFONTW* lf, char* path, int size) noexcept
{
    if (!lf)
        return 0;
    try {
        std::string file = ResolveFace(*lf)->file;
        if (path && size > 0) {
            size_t n = std::min(file.size(), (size_t)size - 1);
            std::memcpy(path, file.data(), n);
            path[n] = 0;
        }
        return (int)file.size();
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
