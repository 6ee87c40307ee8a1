// The drawing layer's objects and device contexts, shared by its sources.
// Everything is in device pixels once it leaves the mapping code: a DC keeps
// a cairo context whose user space is the DC's device space.
#pragma once

#include "common/files/SafeFile.h"

#include <kvgdi/gdi.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace kvg {
struct FontFace;

// A cairo write function into a common::OutputFile (the closure).
cairo_status_t WriteToOutput(void* output, const unsigned char* data, unsigned int length);
// Writes a surface as a PNG file that replaces `path` whole; false when it
// cannot (the path is no regular file, its folder is missing).
bool WritePngFile(cairo_surface_t* surface, const char* path);
}

struct KvGdiObject {
    explicit KvGdiObject(DWORD t) : type(t) {}
    virtual ~KvGdiObject() = default;
    DWORD type;
    bool stock = false;
};

namespace kvg {

struct Pen : KvGdiObject {
    Pen() : KvGdiObject(OBJ_PEN) {}
    UINT style = PS_SOLID;  // with end cap, join and geometric bits
    int width = 0;          // logical units; 0 is one device pixel
    COLORREF color = 0;
    std::vector<double> dashes;  // user styles of ExtCreatePen
    bool dcPen = false;
};

struct Brush : KvGdiObject {
    Brush() : KvGdiObject(OBJ_BRUSH) {}
    ~Brush() override;
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    cairo_surface_t* pattern = nullptr;  // BS_PATTERN: RGB24 copy of the bitmap
    bool monoPattern = false;            // monochrome pattern: text/background colours
    bool dcBrush = false;
};

struct Font : KvGdiObject {
    Font() : KvGdiObject(OBJ_FONT) {}
    LOGFONTW lf{};
    std::shared_ptr<FontFace> face;
};

struct Bitmap : KvGdiObject {
    Bitmap() : KvGdiObject(OBJ_BITMAP) {}
    ~Bitmap() override;
    cairo_surface_t* surface = nullptr;  // RGB24, top-down
    int width = 0, height = 0;
    int bpp = 32;         // 1 for monochrome bitmaps (pixels are black or white)
    int selected = 0;     // device contexts holding it
    // DIB sections: the caller's view of the pixels, kept in step with the surface.
    std::vector<unsigned char> dib;
    BITMAPINFOHEADER dibHeader{};
    void SyncFromDib();
    void SyncToDib();
};

struct Region : KvGdiObject {
    Region() : KvGdiObject(OBJ_REGION) {}
    ~Region() override;
    cairo_region_t* rgn = nullptr;
};

struct Metafile : KvGdiObject {
    Metafile() : KvGdiObject(OBJ_ENHMETAFILE) {}
    ~Metafile() override;
    cairo_surface_t* recording = nullptr;
    double width = 0, height = 0;  // device pixels of the reference device
};

enum class DcKind { Memory, Window, Printer, Metafile, Info };

struct DcState {
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    Bitmap* bitmap = nullptr;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT align = 0;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int fillMode = ALTERNATE;
    int arcDir = AD_COUNTERCLOCKWISE;
    int mapMode = MM_TEXT;
    POINT wOrg{0, 0}, vOrg{0, 0};
    SIZE wExt{1, 1}, vExt{1, 1};
    POINT cur{0, 0};
    POINT brushOrg{0, 0};
    COLORREF dcBrush = 0xFFFFFF, dcPen = 0;
    int charExtra = 0;
    cairo_region_t* clip = nullptr;  // device units; null: no clip region
};

}  // namespace kvg

struct KvDeviceContext {
    kvg::DcKind kind = kvg::DcKind::Memory;
    cairo_surface_t* target = nullptr;  // null: nothing to draw on (info DC, printer outside a page)
    cairo_t* cr = nullptr;
    double unit = 1;          // cairo units per device unit (PDF points per dot)
    POINT origin{0, 0};       // device origin inside the target (child windows)
    RECT bounds{0, 0, 0, 0};  // device area that may be drawn (relative to origin)
    cairo_region_t* sysClip = nullptr;  // narrower than bounds: children clipped out
    int dpiX = 96, dpiY = 96;
    kvg::DcState s;
    std::vector<kvg::DcState> saved;
    bool clipDirty = true;
    HWND hwnd = nullptr;
    bool monoTarget = false;
    // Printer.
    std::string pdfPath;
    std::unique_ptr<common::OutputFile> pdfOutput;  // the document being printed
    int paperW = 0, paperH = 0;  // 0.01 mm
    bool inDoc = false;
    // Metafile.
    double metaW = 0, metaH = 0;
};

namespace kvg {

// Object table: every live handle is known, so stale or foreign handles are refused.
void Register(KvGdiObject* obj);
bool IsLive(const void* obj);
bool IsLiveDc(HDC dc);
void RegisterDc(HDC dc);
void UnregisterDc(HDC dc);
template <class T>
T* As(HGDIOBJ h, DWORD type)
{
    return h && IsLive(h) && h->type == type ? static_cast<T*>(h) : nullptr;
}
inline Pen* AsPen(HGDIOBJ h) { return As<Pen>(h, OBJ_PEN); }
inline Font* AsFont(HGDIOBJ h) { return As<Font>(h, OBJ_FONT); }
inline Bitmap* AsBitmap(HGDIOBJ h) { return As<Bitmap>(h, OBJ_BITMAP); }
inline Region* AsRegion(HGDIOBJ h) { return As<Region>(h, OBJ_REGION); }
// Brushes also come as system-colour tokens and COLOR_xxx + 1 values.
Brush* AsBrush(HGDIOBJ h);
Brush* StockBrush(int index);
Pen* StockPen(int index);
Font* StockFont(int index);
Bitmap* StockBitmap();  // the 1 x 1 monochrome bitmap of a new memory DC
Bitmap* NewBitmap(int width, int height, int bpp);

// Device contexts.
HDC NewDc(DcKind kind);
void FreeDc(HDC dc);
void SetTarget(HDC dc, cairo_surface_t* target);
// Prepares the cairo context (clip, matrix) for drawing; false: nothing to draw on.
bool Ready(HDC dc);
void MarkClipDirty(HDC dc);
// The effective clip in device units (bounds and clip region), newly created.
cairo_region_t* EffectiveClip(HDC dc);

// Mapping.
double ScaleX(HDC dc);
double ScaleY(HDC dc);
double DevX(HDC dc, double x);
double DevY(HDC dc, double y);
double LogX(HDC dc, double x);
double LogY(HDC dc, double y);
RECT DevRect(HDC dc, const RECT& r);  // normalised, rounded

// Colours.
void SetColor(HDC dc, cairo_t* cr, COLORREF c);
COLORREF MonoOf(COLORREF c);
// Paints the current path (or rectangle) with a brush; false for the null brush.
bool SetBrushSource(HDC dc, Brush* b);
void ApplyPen(HDC dc, Pen* p);  // source, width, dash; false for the null pen
bool PenVisible(Pen* p);
double PenWidthDev(HDC dc, Pen* p);
void FillDevRect(HDC dc, double l, double t, double r, double b, Brush* brush);
void FillDevRectColor(HDC dc, double l, double t, double r, double b, COLORREF c);
// Raster operations on pixels of image targets.
bool IsImageTarget(HDC dc);
void InvertDevRegion(HDC dc, cairo_region_t* rgn);

// Surfaces.
cairo_surface_t* NewSurface(int width, int height);
void FillSurface(cairo_surface_t* s, COLORREF c);

// Fonts (fonts.cpp).
struct TextLayout {
    std::vector<unsigned long> glyphs;
    std::vector<double> advances;  // device units
    double width = 0;
};
struct DevMetrics {
    double em = 0, xscale = 1;
    double ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
    double aveWidth = 0, maxWidth = 0;
    double underlinePos = 0, underlineThickness = 1, strikePos = 0;
};
Font* CurrentFont(HDC dc);
DevMetrics Metrics(HDC dc, Font* f);
TextLayout Layout(HDC dc, Font* f, std::u16string_view text, bool kerning = false);
void DrawGlyphs(HDC dc, Font* f, const TextLayout& layout, double x, double baseline, double angle,
                const std::vector<double>* advances);
std::shared_ptr<FontFace> ResolveFace(const LOGFONTW& lf);
std::string FaceFile(const FontFace& f);

// Text conversions.
std::u16string Wide(LPCSTR text, int count);

}  // namespace kvg
