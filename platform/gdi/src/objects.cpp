// The handle table, stock objects, pens, brushes, bitmaps and the calls that
// select, describe and delete objects.
#include "gdi_impl.h"

#include <kvcom/text.h>

#include <algorithm>
#include <utility>
#include <cstring>
#include <unordered_set>

namespace kvg {
namespace {

// Tracks which GDI objects and device contexts exist, and creates, selects, describes and deletes
// the objects. New objects are entered in Live() and DCs in LiveDcs(), and handles are looked up
// there before being dereferenced. Selecting stores a bare pointer in the DC's state, so
// DeleteObject refuses an object that a current or saved state still holds. Stock and
// system-colour objects are made on first request and kept. Bitmaps need more: SelectObject counts
// their use, redirects the DC's drawing to them and brings DIB section pixels into step.
std::unordered_set<const void*>& Live()
{
    static auto* s = new std::unordered_set<const void*>();
    return *s;
}
}  // namespace

// Kept apart from Live(), since a KvDeviceContext is no KvGdiObject and must not have its type
// field read as one.
std::unordered_set<const void*>& LiveDcs()
{
    static auto* s = new std::unordered_set<const void*>();
    return *s;
}

namespace {

}  // namespace

void Register(KvGdiObject* obj) { Live().insert(obj); }
// Only the address is compared, so a freed pointer can be tested without being read. Once a new
// object reuses the address, the old handle counts as live again.
bool IsLive(const void* obj) { return obj && Live().count(obj) != 0; }
bool IsLiveDc(HDC dc) { return dc && LiveDcs().count(dc) != 0; }
void RegisterDc(HDC dc) { LiveDcs().insert(dc); }
void UnregisterDc(HDC dc) { LiveDcs().erase(dc); }

cairo_surface_t* NewSurface(int width, int height)
{
    // Sizes below 1 are raised to 1, so the surface always has a pixel.
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
}

void FillSurface(cairo_surface_t* s, COLORREF c)
{
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Brush::~Brush()
{
    if (pattern)
        cairo_surface_destroy(pattern);
}
Bitmap::~Bitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
}
Region::~Region()
{
    if (rgn)
        cairo_region_destroy(rgn);
}
Metafile::~Metafile()
{
    if (recording)
        cairo_surface_destroy(recording);
}

// Returns null for sizes outside 1 to 32767. The surface is RGB24 whatever bpp says; bpp only
// records the format the bitmap reports.
Bitmap* NewBitmap(int width, int height, int bpp)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    auto* b = new Bitmap();
    b->surface = NewSurface(width, height);
    // Cairo reports failure through an error surface, never a null pointer, so the status has to
    // be checked.
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
        delete b;
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    // New bitmaps are black, as on Windows (monochrome ones too).
    FillSurface(b->surface, 0);
    // Registered last, so a bitmap that failed above never enters the table and can simply be
    // deleted.
    Register(b);
    return b;
}

static Brush* MakeSolid(COLORREF c, bool stock)
{
    auto* b = new Brush();
    b->color = c & 0xFFFFFF;
    b->stock = stock;
    Register(b);
    return b;
}

// Returns null for an index that is no brush, which lets GetStockObject go on to pens and fonts.
Brush* StockBrush(int index)
{
    static Brush* brushes[19] = {};
    static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    // DC_BRUSH is 18, so this check also keeps the index inside the table.
    if (index < 0 || index > DC_BRUSH)
        return nullptr;
    if (!brushes[index]) {
        if (index <= BLACK_BRUSH) {
            brushes[index] = MakeSolid(colors[index], true);
        } else if (index == NULL_BRUSH) {
            brushes[index] = MakeSolid(0, true);
            brushes[index]->style = BS_NULL;
        } else if (index == DC_BRUSH) {
            brushes[index] = MakeSolid(0xFFFFFF, true);
            brushes[index]->dcBrush = true;
        } else {
            return nullptr;
        }
    }
    return brushes[index];
}

Pen* StockPen(int index)
{
    static Pen* pens[20] = {};
    // The pens are named one by one because their indices are not contiguous: DC_PEN is 19, far
    // from the others.
    if (index != WHITE_PEN && index != BLACK_PEN && index != NULL_PEN && index != DC_PEN)
        return nullptr;
    if (!pens[index]) {
        auto* p = new Pen();
        p->stock = true;
        p->color = index == WHITE_PEN ? 0xFFFFFF : 0;
        p->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
        p->dcPen = index == DC_PEN;
        Register(p);
        pens[index] = p;
    }
    return pens[index];
}

Font* StockFont(int index)
{
    static Font* fonts[18] = {};
    // DEFAULT_PALETTE lies between the font indices but is no font.
    if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == DEFAULT_PALETTE)
        return nullptr;
    if (!fonts[index]) {
        LOGFONTW lf{};
        const char16_t* face = u"MS Shell Dlg";
        // A negative height gives the character height, a positive one the cell height, which
        // includes internal leading.
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        switch (index) {
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            face = u"System";
            lf.lfHeight = 16;
            lf.lfWeight = FW_BOLD;
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            face = u"Courier New";
            lf.lfHeight = -13;
            lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            break;
        case ANSI_VAR_FONT:
            face = u"MS Sans Serif";
            break;
        default:
            break;
        }
        // The terminator is not copied; it comes from lf being zeroed, so a face name must be
        // shorter than LF_FACESIZE.
        std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
        auto* f = new Font();
        f->lf = lf;
        f->stock = true;
        Register(f);
        fonts[index] = f;
    }
    return fonts[index];
}

Bitmap* StockBitmap()
{
    static Bitmap* b = nullptr;
    if (!b) {
        b = NewBitmap(1, 1, 1);
        // The stock mark lets SelectObject put this one bitmap into several DCs at once and makes
        // DeleteObject leave it alone.
        b->stock = true;
    }
    return b;
}

Brush* AsBrush(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    // Real objects are tried first; only a value that is not in the table is read as a number.
    if (IsLive(h))
        return h->type == OBJ_BRUSH ? static_cast<Brush*>(h) : nullptr;
    // FillRect and class backgrounds take COLOR_xxx + 1 and GetSysColorBrush tokens.
    auto v = reinterpret_cast<uintptr_t>(h);
    int index = -1;
    // For example 6 gives index 5, COLOR_WINDOW.
    if (v >= 1 && v <= 31)
        index = (int)v - 1;
    else {
        // The tokens are taken as a run starting at the one for index 0, so base + 5 also gives
        // index 5.
        auto base = reinterpret_cast<uintptr_t>(GetSysColorBrush(0));
        if (base && v >= base && v < base + 32)
            index = (int)(v - base);
    }
    if (index < 0)
        return nullptr;
    // One brush per system colour, reused from then on. Its colour is refreshed whenever a token
    // is resolved, which also changes it for DCs that already have it selected.
    static Brush* sys[32] = {};
    COLORREF c = GetSysColor(index) & 0xFFFFFF;
    if (!sys[index])
        sys[index] = MakeSolid(c, true);
    sys[index]->color = c;
    return sys[index];
}

std::u16string Wide(LPCSTR text, int count)
{
    if (!text)
        return {};
    // A negative count means the text ends at its null character.
    size_t n = count < 0 ? std::strlen(text) : (size_t)count;
    return kv::FromAnsi(std::string_view(text, n));
}

}  // namespace kvg

using namespace kvg;

extern "C" {

HGDIOBJ GetStockObject(int index) noexcept
{
    try {
        // At most one of the three answers for a given index: 7, BLACK_PEN, is refused by
        // StockBrush and found by StockPen.
        if (HGDIOBJ b = StockBrush(index))
            return b;
        if (HGDIOBJ p = StockPen(index))
            return p;
        if (HGDIOBJ f = StockFont(index))
            return f;
    } catch (...) {
    }
    return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) noexcept
{
    // PS_USERSTYLE lies above PS_INSIDEFRAME and is refused, as dash lengths can only be given to
    // ExtCreatePen.
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME)
        return nullptr;
    try {
        auto* p = new Pen();
        p->style = (UINT)style;
        // A negative width becomes 0, the pen of one device pixel.
        p->width = std::max(width, 0);
        p->color = color & 0xFFFFFF;
        // Windows draws styled cosmetic pens only at width 1; wider ones come out solid.
        if (p->width > 1 && (style & PS_STYLE_MASK) >= PS_DASH && (style & PS_STYLE_MASK) <= PS_DASHDOTDOT)
            p->style = PS_SOLID;
        Register(p);
        return p;
    } catch (...) {
        return nullptr;
    }
}

HPEN CreatePenIndirect(const LOGPEN* lp) noexcept
{
    // Only the x part of the width counts; y is ignored.
    return lp ? CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles) noexcept
{
    if (!lb)
        return nullptr;
    try {
        auto* p = new Pen();
        p->style = style;
        p->width = (int)width;
        p->color = lb->lbStyle == BS_NULL ? 0 : lb->lbColor & 0xFFFFFF;
        // A null brush makes a null pen; the end cap, join and type bits are kept.
        if (lb->lbStyle == BS_NULL)
            p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
        // At most 16 lengths are taken. Zeros are raised to 1, because cairo rejects a dash array
        // that is all zeros.
        if ((style & PS_STYLE_MASK) == 7 /*PS_USERSTYLE*/ && styles)
            for (DWORD i = 0; i < styleCount && i < 16; ++i)
                p->dashes.push_back(std::max<DWORD>(styles[i], 1));
        Register(p);
        return p;
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF color) noexcept
{
    try {
        return MakeSolid(color, false);
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) noexcept
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    try {
        // MakeSolid already registers the brush, so only its style and hatch are changed here.
        Brush* b = MakeSolid(color, false);
        b->style = BS_HATCHED;
        b->hatch = hatch;
        return b;
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept
{
    Bitmap* bm = AsBitmap(bitmap);
    if (!bm)
        return nullptr;
    try {
        bm->SyncFromDib();
        auto* b = new Brush();
        b->style = BS_PATTERN;
        // The brush gets its own copy, so the bitmap can be redrawn or deleted afterwards without
        // changing the brush.
        b->pattern = NewSurface(bm->width, bm->height);
        cairo_t* cr = cairo_create(b->pattern);
        cairo_set_source_surface(cr, bm->surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        b->monoPattern = bm->bpp == 1;
        Register(b);
        return b;
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) noexcept
{
    if (!lb)
        return nullptr;
    // lbHatch has two meanings: a hatch index for BS_HATCHED, a bitmap handle for BS_PATTERN.
    // Other styles are refused.
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    }
    return nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) noexcept
{
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    try {
        Bitmap* b = NewBitmap(width, height, (int)bitsPerPixel);
        // Without bits the bitmap stays black as NewBitmap made it; a refused size comes back as
        // null.
        if (!b || !bits)
            return b;
        // Device-dependent rows are padded to 16 bits; monochrome 1 is white.
        auto* src = static_cast<const unsigned char*>(bits);
        cairo_surface_flush(b->surface);
        unsigned char* data = cairo_image_surface_get_data(b->surface);
        int stride = cairo_image_surface_get_stride(b->surface);
        // Ten monochrome pixels take (10 + 15) / 16 * 2 = 2 bytes; three 24-bit pixels take 9
        // bytes padded to 10.
        int rowBytes = ((width * (int)bitsPerPixel + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + (size_t)y * stride);
            const unsigned char* s = src + (size_t)y * rowBytes;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. Colour
                // pixels are stored as blue, green, red.
                if (bitsPerPixel == 1)
                    row[x] = (s[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
                else if (bitsPerPixel == 24)
                    row[x] = s[x * 3] | (s[x * 3 + 1] << 8) | (s[x * 3 + 2] << 16);
                else
                    row[x] = s[x * 4] | (s[x * 4 + 1] << 8) | (s[x * 4 + 2] << 16);
            }
        }
        cairo_surface_mark_dirty(b->surface);
        return b;
    } catch (...) {
        return nullptr;
    }
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) noexcept
{
    // A memory DC's bitmap decides its format: a fresh memory DC gives monochrome.
    int bpp = 32;
    // Any other DC, and an invalid handle too, gives 32 bits.
    if (IsLiveDc(hdc) && hdc->kind == DcKind::Memory && hdc->s.bitmap && hdc->s.bitmap->bpp == 1)
        bpp = 1;
    try {
        return NewBitmap(width, height, bpp);
    } catch (...) {
        return nullptr;
    }
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) noexcept
{
    // No dimension is stored with a bitmap, so a valid one always reports 0 by 0, which is what
    // Windows gives when none was set.
    if (!AsBitmap(bitmap) || !size)
        return FALSE;
    *size = SIZE{0, 0};
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) noexcept
{
    if (!IsLiveDc(hdc) || !obj)
        return nullptr;
    DcState& s = hdc->s;
    // Brushes come first because AsBrush also takes tokens that are no pointers. Whatever is left
    // must pass IsLive before its type may be read.
    if (Brush* b = AsBrush(obj)) {
        Brush* old = s.brush;
        s.brush = b;
        return old;
    }
    if (!IsLive(obj))
        return nullptr;
    switch (obj->type) {
    case OBJ_PEN: {
        Pen* old = s.pen;
        s.pen = static_cast<Pen*>(obj);
        return old;
    }
    case OBJ_FONT: {
        Font* old = s.font;
        s.font = static_cast<Font*>(obj);
        return old;
    }
    case OBJ_BITMAP: {
        auto* bm = static_cast<Bitmap*>(obj);
        if (hdc->kind != DcKind::Memory)
            return nullptr;
        // Selecting the same bitmap again must return before the checks and counts below, which
        // would otherwise refuse it as already in use.
        if (bm == s.bitmap)
            return bm;
        // One bitmap lives in one memory DC at a time.
        if (bm->selected > 0 && !bm->stock)
            return nullptr;
        Bitmap* old = s.bitmap;
        // What was drawn goes back to the DIB pixels as the old bitmap leaves the DC, so its
        // caller can read them.
        if (old) {
            --old->selected;
            old->SyncToDib();
        }
        ++bm->selected;
        s.bitmap = bm;
        // The opposite direction for the new bitmap: changes its caller made to the DIB pixels
        // reach the surface before anything is drawn over them.
        bm->SyncFromDib();
        // Bounds, the monochrome mark and the target all follow the bitmap and have to change
        // together.
        hdc->bounds = RECT{0, 0, bm->width, bm->height};
        hdc->monoTarget = bm->bpp == 1;
        SetTarget(hdc, bm->surface);
        return old;
    }
    case OBJ_REGION:
        // The DC does not keep the region object. The result is SelectClipRgn's numeric code in
        // the form of a handle, so it must not be selected back.
        return reinterpret_cast<HGDIOBJ>((intptr_t)SelectClipRgn(hdc, static_cast<HRGN>(obj)));
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) noexcept
{
    if (!IsLiveDc(hdc))
        return nullptr;
    switch (type) {
    case OBJ_PEN: return hdc->s.pen;
    case OBJ_BRUSH: return hdc->s.brush;
    case OBJ_FONT: return hdc->s.font;
    case OBJ_BITMAP: return hdc->s.bitmap;
    }
    return nullptr;
}

static bool InUse(KvGdiObject* obj)
{
    // An object still selected into a device context (or kept by SaveDC) is
    // not deleted, so that no DC is left holding a dangling object.
    if (obj->type == OBJ_BITMAP)
        return static_cast<Bitmap*>(obj)->selected > 0;
    // Pens, brushes and fonts carry no use count, so each DC's current and saved states are
    // searched. A region is never found there and can be deleted at any time.
    auto holds = [obj](const DcState& s) { return s.pen == obj || s.brush == obj || s.font == obj; };
    for (const void* p : LiveDcs()) {
        auto* dc = static_cast<const KvDeviceContext*>(p);
        if (holds(dc->s) || std::any_of(dc->saved.begin(), dc->saved.end(), holds))
            return true;
    }
    return false;
}

BOOL DeleteObject(HGDIOBJ obj) noexcept
{
    if (!obj || !IsLive(obj))
        return FALSE;
    // Success is reported though nothing is freed, so callers may delete stock objects as they do
    // their own.
    if (obj->stock)
        return TRUE;
    if (InUse(obj))
        return FALSE;
    // The handle leaves the table before the memory is freed. The virtual destructor then releases
    // the cairo data of the actual type.
    Live().erase(obj);
    delete obj;
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) noexcept
{
    // The cast is harmless for other objects, since IsLiveDc only looks the address up.
    if (IsLiveDc(reinterpret_cast<HDC>(obj))) {
        HDC dc = reinterpret_cast<HDC>(obj);
        return dc->kind == DcKind::Memory ? OBJ_MEMDC : dc->kind == DcKind::Metafile ? OBJ_ENHMETADC : OBJ_DC;
    }
    // This also recognises system-colour tokens, which IsLive would reject.
    if (AsBrush(obj))
        return OBJ_BRUSH;
    return IsLive(obj) ? obj->type : 0;
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID out) noexcept
{
    // With a null buffer each kind reports the size it needs. A buffer too small for a brush, pen
    // or bitmap gives 0, whereas a font is cut to fit.
    if (Brush* b = AsBrush(obj)) {
        if (!out)
            return sizeof(LOGBRUSH);
        if (size < (int)sizeof(LOGBRUSH))
            return 0;
        *static_cast<LOGBRUSH*>(out) = LOGBRUSH{b->style, b->color, (ULONG_PTR)b->hatch};
        return sizeof(LOGBRUSH);
    }
    if (!IsLive(obj))
        return 0;
    switch (obj->type) {
    case OBJ_PEN: {
        auto* p = static_cast<Pen*>(obj);
        if (!out)
            return sizeof(LOGPEN);
        if (size < (int)sizeof(LOGPEN))
            return 0;
        *static_cast<LOGPEN*>(out) = LOGPEN{p->style, POINT{p->width, 0}, p->color};
        return sizeof(LOGPEN);
    }
    case OBJ_FONT: {
        auto* f = static_cast<Font*>(obj);
        int n = std::min<int>(size, sizeof(LOGFONTW));
        if (!out)
            return sizeof(LOGFONTW);
        std::memcpy(out, &f->lf, (size_t)std::max(n, 0));
        return n;
    }
    case OBJ_BITMAP: {
        auto* b = static_cast<Bitmap*>(obj);
        BITMAP bm{0, b->width, b->height, 0, 1, (WORD)b->bpp, nullptr};
        // Colour rows are reported padded to 32 bits: three 24-bit pixels give (72 + 31) / 32 * 4
        // = 12 bytes, not the 10 that CreateBitmap reads.
        bm.bmWidthBytes = b->bpp == 1 ? ((b->width + 15) / 16) * 2 : ((b->width * b->bpp + 31) / 32) * 4;
        if (!b->dib.empty())
            bm.bmBits = b->dib.data();
        if (!out)
            return b->dib.empty() ? (int)sizeof(BITMAP) : (int)sizeof(DIBSECTION);
        // A DIB section fills the larger struct only if the buffer has room; a smaller one gets
        // the BITMAP, whose bmBits still points to the pixels.
        if (size >= (int)sizeof(DIBSECTION) && !b->dib.empty()) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = b->dibHeader;
            *static_cast<DIBSECTION*>(out) = ds;
            return sizeof(DIBSECTION);
        }
        if (size < (int)sizeof(BITMAP))
            return 0;
        *static_cast<BITMAP*>(out) = bm;
        return sizeof(BITMAP);
    }
    }
    return 0;
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) noexcept
{
    Font* f = AsFont(obj);
    // Of the structs returned here only the font's holds text, so everything else goes to
    // GetObjectW.
    if (!f)
        return GetObjectW(obj, size, out);
    if (!out)
        return sizeof(LOGFONTA);
    LOGFONTA a{};
    // The fields before the face name are laid out alike in both structs and can be copied in one
    // go.
    std::memcpy(&a, &f->lf, offsetof(LOGFONTA, lfFaceName));
    try {
        std::string face = kv::ToAnsi(std::u16string_view(f->lf.lfFaceName, kv::StrLen(f->lf.lfFaceName)));
        // At most 31 bytes are copied, so the zeroed struct keeps its terminator. If the
        // conversion throws, the name stays empty and the other fields are still returned.
        std::memcpy(a.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
    } catch (...) {
    }
    int n = std::min<int>(size, sizeof(LOGFONTA));
    std::memcpy(out, &a, (size_t)std::max(n, 0));
    return n;
}

BOOL GdiFlush() noexcept
{
    // DIB sections show what was drawn into them once the drawing is flushed.
    for (const void* p : LiveDcs()) {
        // Selected bitmaps are enough, because SelectObject already syncs a bitmap when another
        // one replaces it.
        auto* dc = static_cast<const KvDeviceContext*>(p);
        if (dc->s.bitmap)
            dc->s.bitmap->SyncToDib();
    }
    return TRUE;
}

}  // extern "C"
