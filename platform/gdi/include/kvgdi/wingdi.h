// The drawing calls the system relies on, with their Windows names, records
// and constant values: device contexts (window, memory, printer, metafile),
// pens, brushes, fonts, text, shapes, regions and clipping, mapping modes,
// bitmaps and blits, printing, and the user-interface drawing helpers
// (FillRect, DrawText, DrawEdge ...). Served over cairo; fonts are the
// DejaVu faces at fixed metrics (96 dpi, no hinting) so that the same text
// always measures the same.
#pragma once

#include <kvwin/windows.h>

#ifndef KV_LOGFONT_DEFINED
#define KV_LOGFONT_DEFINED
// Sets out a C drawing interface with Windows layouts and values, so that callers and stored
// records written for Windows fit it. Nearly all drawing goes through a device context, which
// holds the selected objects, colours, current position, clipping and mapping, so a call's result
// depends on what was set before it. The usual order is to create an object, select it and keep
// the one it replaces, draw, select the old one back, then delete the new one. The unsuffixed
// names at the end stand for the wide-character forms.
#define LF_FACESIZE 32
struct LOGFONTW {
    // Negative asks for a character height, positive for a cell height that includes internal
    // leading, and 0 for the default. A 10-point font at 96 dpi is -MulDiv(10, 96, 72), which is
    // -13.
    LONG lfHeight;
    LONG lfWidth;
    // Escapement and orientation count tenths of a degree, anticlockwise: 900 makes the text run
    // upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The 32 units include the terminating null, which leaves 31 for the name.
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;
#endif

typedef SIZE* LPSIZE;
typedef int* LPINT;

// The ANSI form is the 60-byte record that documents store byte for byte.
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTA* LPLOGFONTA;
// Five 4-byte LONGs, eight BYTEs and the name make 20 + 8 + 32 = 60 here, and 20 + 8 + 64 = 92 in
// the wide record. The checks fail to compile if LONG is not 32 bits or WCHAR not 16.
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA keeps its stored size");
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW keeps its Windows size");

struct TEXTMETRICW {
    // Height is ascent plus descent, and internal leading lies inside it. External leading does
    // not, so lines of text are normally spaced by tmHeight + tmExternalLeading.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;

struct LOGPEN {
    UINT lopnStyle;
    // A POINT by Windows layout, of which x is the width and y is ignored.
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN,
    // and nothing for BS_SOLID. It is pointer-sized so that a handle fits.
    ULONG_PTR lbHatch;
};
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. Rows of a device bitmap are padded to 2
    // bytes and rows of a DIB to 4: three 24-bit pixels take 9 bytes, stored as 10 or 12.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct RGBQUAD {
    // Blue comes first, the reverse of a COLORREF, whose lowest byte is red. RGB(255, 128, 0) is
    // 0x000080FF, but its RGBQUAD bytes are 00 80 FF 00, so copying one over the other swaps red
    // and blue.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the rows are stored bottom-up, negative means top-down. Take the absolute
    // value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // For 8 bits per pixel or fewer, 0 stands for a full table: 2 to the power biBitCount entries,
    // so 256 at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER keeps its stored size");
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Open-ended like the table it heads. A 16-colour bitmap needs 40 + 16 * 4 = 104 bytes, so
    // sizeof(BITMAPINFO) is too small a buffer for it.
    RGBQUAD bmiColors[1];
};
#pragma pack(push, 2)
// Packed to 2 bytes because the record is stored in files without gaps. With natural alignment,
// two bytes of padding would precede bfSize and the size would be 16 instead of 14.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file, not from the info header: with a full 8-bit colour table
    // that is 14 + 40 + 1024 = 1078.
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER keeps its stored size");
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// By the Windows contract the caller sets lStructSize, leaves unwanted array pointers null and
// puts the arrays' capacity in nGlyphs, which comes back as the number used.
struct GCP_RESULTSW {
    DWORD lStructSize;
    LPWSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    LPWSTR lpGlyphs;
    UINT nGlyphs;
    int nMaxFit;
};
struct GCP_RESULTSA {
    DWORD lStructSize;
    LPSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    // Wide even in the ANSI record, since glyph indices are 16-bit numbers rather than characters.
    LPWSTR lpGlyphs;
    UINT nGlyphs;
    int nMaxFit;
};
struct DRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;
    int iLeftMargin;
    int iRightMargin;
    // The one output here: how many characters were processed. The other fields are set by the
    // caller, cbSize included.
    UINT uiLengthDrawn;
};
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;  // the PDF file the pages go to
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
// ---------------------------------------------------------------------------
// Colours.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
// The cast keeps the low byte. RGB(18, 52, 86) is 0x00563412, and the three macros take it apart
// again as 0x12, 0x34 and 0x56.
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF
// Same value as CLR_INVALID, so the context has to tell them apart. RGB leaves the top byte zero,
// so neither these nor CLR_DEFAULT can equal a colour it builds.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// Stock objects and object types.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
// SelectObject reports failure this way for a region and with null for other objects. The cast
// through LONG_PTR widens -1 to the full pointer size.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// A pen style packs separate fields, and the masks pick them out: PS_GEOMETRIC | PS_JOIN_MITER |
// PS_ENDCAP_FLAT | PS_DASH is 0x00012201, and masking gives 1 for the dash. PS_SOLID and the round
// forms are zero, so compare after masking instead of testing a bit.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Raster operations (blits) and mix modes (pens).
#define SRCCOPY 0x00CC0020
// The third byte from the right is a truth table over pattern, source and destination, with bit
// number 4P + 2S + D. SRCPAINT has 0xEE: all bits but 0 and 4 are set, which is source OR
// destination. An operation whose table ignores the source needs no source context.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
// Subtract one to get a truth table over pen and destination, with bit number 2P + D. R2_COPYPEN
// is 13 - 1 = 12, binary 1100, which is the pen alone; R2_XORPEN is 6, binary 0110.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define ALTERNATE 1
#define WINDING 2
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Text.
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_NOUPDATECP 0
// Text is then placed at the current position, which moves along with it, and the x and y
// arguments are ignored.
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, just as TA_BASELINE (24) contains TA_BOTTOM (8). Mask with TA_CENTER
// or TA_BASELINE and compare the result, or centred text passes for right-aligned.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
// The spacing array then holds an x and y pair for each character, so it needs twice count
// entries.
#define ETO_PDY 0x2000
#define GCP_DBCS 0x0001
#define GCP_REORDER 0x0002
#define GCP_USEKERNING 0x0008
#define GCP_GLYPHSHAPE 0x0010
#define GCP_LIGATE 0x0020
#define GCP_DIACRITIC 0x0100
#define GCP_KASHIDA 0x0400
#define GCP_ERROR 0x8000
#define GCP_JUSTIFY 0x00010000
#define GCP_CLASSIN 0x00080000
#define GCP_MAXEXTENT 0x00100000
#define GCP_JUSTIFYIN 0x00200000
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// By the Windows contract this and DT_BOTTOM take effect together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures instead of drawing and writes the needed size back into the rectangle.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// Writes the shortened text back into the caller's string, so the buffer must be writable.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define PROOF_QUALITY 2
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// The sense is inverted, as in Windows: the bit is set for a variable-pitch font and clear for a
// fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

// Mapping modes and device capabilities.
#define MM_TEXT 1
// From here to MM_TWIPS the unit is fixed: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch and 1/1440 inch.
// In these modes y grows upwards, so positions down the page are negative, unlike in MM_TEXT.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
// The two extents scale each axis on its own here, while MM_ISOTROPIC adjusts the viewport to keep
// both scales equal. In the other modes setting extents has no effect.
#define MM_ANISOTROPIC 8
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
// The physical values cover the whole sheet in device units, while HORZRES and VERTRES cover the
// printable area. The offsets lead from the sheet's corner to that area.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define DT_PLOTTER 0
// These answers to TECHNOLOGY share a prefix with the DrawText flags but not a meaning:
// DT_RASPRINTER and DT_RIGHT are both 2.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5
#define RC_BITBLT 1
#define RC_STRETCHBLT 0x0800
#define RC_DI_BITMAP 0x0080

// Regions.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
// An empty region is a success with a nonzero code, so test region calls against ERROR (0), not
// against NULLREGION.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Bitmaps.
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define OBM_CHECK 32760
#define OBM_MNARROW 32739
#define OBM_CHECKBOXES 32759

// Edges, frames (user-interface drawing).
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
// One outer and one inner bit make an edge: sunken outside and raised inside reads as a groove,
// and EDGE_BUMP is its opposite.
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// Printing.
#define SP_ERROR (-1)

extern "C" {
// Device contexts.
KV_EXPORT HDC CreateCompatibleDC(HDC hdc) noexcept;
KV_EXPORT HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode) noexcept;
KV_EXPORT HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode) noexcept;
KV_EXPORT BOOL DeleteDC(HDC hdc) noexcept;
KV_EXPORT int SaveDC(HDC hdc) noexcept;
// A positive number names a level returned by SaveDC, a negative one counts back from the latest,
// so -1 undoes the last save. Levels saved after the restored one are discarded.
KV_EXPORT BOOL RestoreDC(HDC hdc, int savedDC) noexcept;
KV_EXPORT int GetDeviceCaps(HDC hdc, int index) noexcept;
// Stock objects are shared and need no DeleteObject.
KV_EXPORT HGDIOBJ GetStockObject(int index) noexcept;
// Returns the object that was replaced, or for a region a complexity code. Keep the old object and
// select it back before deleting the new one, since an object should not be deleted while
// selected.
KV_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) noexcept;
KV_EXPORT HGDIOBJ GetCurrentObject(HDC hdc, UINT type) noexcept;
KV_EXPORT BOOL DeleteObject(HGDIOBJ obj) noexcept;
KV_EXPORT DWORD GetObjectType(HGDIOBJ obj) noexcept;
// With a null buffer the result is the size needed. For a DIB section the size passed chooses the
// answer: sizeof(BITMAP) gives the short record, sizeof(DIBSECTION) the full one.
KV_EXPORT int GetObjectW(HGDIOBJ obj, int size, LPVOID out) noexcept;
KV_EXPORT int GetObjectA(HGDIOBJ obj, int size, LPVOID out) noexcept;
KV_EXPORT BOOL GdiFlush() noexcept;

// Attributes.
KV_EXPORT COLORREF SetTextColor(HDC hdc, COLORREF color) noexcept;
KV_EXPORT COLORREF GetTextColor(HDC hdc) noexcept;
KV_EXPORT COLORREF SetBkColor(HDC hdc, COLORREF color) noexcept;
KV_EXPORT COLORREF GetBkColor(HDC hdc) noexcept;
KV_EXPORT int SetBkMode(HDC hdc, int mode) noexcept;
KV_EXPORT int GetBkMode(HDC hdc) noexcept;
KV_EXPORT UINT SetTextAlign(HDC hdc, UINT align) noexcept;
KV_EXPORT UINT GetTextAlign(HDC hdc) noexcept;
KV_EXPORT int SetROP2(HDC hdc, int mode) noexcept;
KV_EXPORT int GetROP2(HDC hdc) noexcept;
KV_EXPORT int SetStretchBltMode(HDC hdc, int mode) noexcept;
KV_EXPORT int SetPolyFillMode(HDC hdc, int mode) noexcept;
KV_EXPORT int SetArcDirection(HDC hdc, int dir) noexcept;
KV_EXPORT BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept;
KV_EXPORT COLORREF SetDCBrushColor(HDC hdc, COLORREF color) noexcept;
KV_EXPORT COLORREF SetDCPenColor(HDC hdc, COLORREF color) noexcept;
KV_EXPORT int SetTextCharacterExtra(HDC hdc, int extra) noexcept;

// Mapping modes.
KV_EXPORT int SetMapMode(HDC hdc, int mode) noexcept;
KV_EXPORT int GetMapMode(HDC hdc) noexcept;
// Device = (logical - window origin) * viewport extent / window extent + viewport origin. With
// extents 1000 and 500, window origin 0 and viewport origin 10, logical 200 lands on 200 * 500 /
// 1000 + 10 = 110.
KV_EXPORT BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) noexcept;
KV_EXPORT BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) noexcept;
KV_EXPORT BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept;
KV_EXPORT BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept;
KV_EXPORT BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) noexcept;
KV_EXPORT BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) noexcept;
KV_EXPORT BOOL GetWindowExtEx(HDC hdc, LPSIZE out) noexcept;
KV_EXPORT BOOL GetViewportExtEx(HDC hdc, LPSIZE out) noexcept;
KV_EXPORT BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) noexcept;
KV_EXPORT BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) noexcept;
KV_EXPORT BOOL LPtoDP(HDC hdc, LPPOINT pts, int count) noexcept;
KV_EXPORT BOOL DPtoLP(HDC hdc, LPPOINT pts, int count) noexcept;
// By the Windows contract the product is formed in 64 bits and the quotient rounded to nearest; a
// zero denominator gives -1, which a true result can equal too.
KV_EXPORT int MulDiv(int number, int numerator, int denominator) noexcept;

// Regions and clipping (regions are in device units).
KV_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom) noexcept;
KV_EXPORT HRGN CreateRectRgnIndirect(const RECT* rc) noexcept;
// A polygon's region by the fill mode (ALTERNATE or WINDING): the pixels whose
// centres lie inside. Fewer than three points give an empty region.
KV_EXPORT HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) noexcept;
// The destination must be an existing region, whose old contents are replaced; it may also be one
// of the sources.
KV_EXPORT int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) noexcept;
KV_EXPORT int OffsetRgn(HRGN rgn, int dx, int dy) noexcept;
KV_EXPORT int GetRgnBox(HRGN rgn, LPRECT rc) noexcept;
KV_EXPORT BOOL PtInRegion(HRGN rgn, int x, int y) noexcept;
KV_EXPORT BOOL EqualRgn(HRGN a, HRGN b) noexcept;
KV_EXPORT BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) noexcept;
// A null region removes the clipping. The region is in device units, whereas IntersectClipRect and
// ExcludeClipRect take logical ones.
KV_EXPORT int SelectClipRgn(HDC hdc, HRGN rgn) noexcept;
KV_EXPORT int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) noexcept;
KV_EXPORT int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept;
KV_EXPORT int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept;
KV_EXPORT int GetClipBox(HDC hdc, LPRECT rc) noexcept;
// Answers 1 for a region copied, 0 for no clipping and -1 for an error, not a complexity code.
KV_EXPORT int GetClipRgn(HDC hdc, HRGN rgn) noexcept;
KV_EXPORT BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) noexcept;
KV_EXPORT BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) noexcept;
KV_EXPORT BOOL PaintRgn(HDC hdc, HRGN rgn) noexcept;
KV_EXPORT BOOL InvertRgn(HDC hdc, HRGN rgn) noexcept;

// Pens and brushes.
KV_EXPORT HPEN CreatePen(int style, int width, COLORREF color) noexcept;
KV_EXPORT HPEN CreatePenIndirect(const LOGPEN* lp) noexcept;
KV_EXPORT HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles) noexcept;
KV_EXPORT HBRUSH CreateSolidBrush(COLORREF color) noexcept;
KV_EXPORT HBRUSH CreateHatchBrush(int hatch, COLORREF color) noexcept;
KV_EXPORT HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept;
KV_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) noexcept;

// Lines and shapes (logical coordinates).
KV_EXPORT BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) noexcept;
KV_EXPORT BOOL LineTo(HDC hdc, int x, int y) noexcept;
KV_EXPORT BOOL GetCurrentPositionEx(HDC hdc, LPPOINT out) noexcept;
KV_EXPORT BOOL Polyline(HDC hdc, const POINT* pts, int count) noexcept;
// Starts at the current position and leaves it at the last point; Polyline neither uses nor moves
// it.
KV_EXPORT BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) noexcept;
KV_EXPORT BOOL Polygon(HDC hdc, const POINT* pts, int count) noexcept;
KV_EXPORT BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) noexcept;
KV_EXPORT BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) noexcept;
KV_EXPORT BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) noexcept;
KV_EXPORT BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) noexcept;
// The first four numbers bound the whole ellipse. The last two points give directions from its
// centre, where the curve starts and ends, and need not lie on it. SetArcDirection decides which
// way round it runs.
KV_EXPORT BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept;
KV_EXPORT BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept;
KV_EXPORT BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept;
KV_EXPORT COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) noexcept;
KV_EXPORT COLORREF GetPixel(HDC hdc, int x, int y) noexcept;

// Fonts and text.
KV_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* lf) noexcept;
KV_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* lf) noexcept;
KV_EXPORT HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                            DWORD quality, DWORD pitchAndFamily, LPCWSTR face) noexcept;
KV_EXPORT BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) noexcept;
KV_EXPORT BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) noexcept;
KV_EXPORT BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                           const INT* dx) noexcept;
KV_EXPORT BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                           const INT* dx) noexcept;
KV_EXPORT BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) noexcept;
KV_EXPORT BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) noexcept;
// The dx results are running totals, not single widths: advances 7, 5 and 6 give 7, 12 and 18, and
// a maxExtent of 13 gives a fit of 2. The size covers the whole string, whatever fits.
KV_EXPORT BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                                     LPSIZE size) noexcept;
KV_EXPORT BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) noexcept;
KV_EXPORT int GetTextFaceW(HDC hdc, int count, LPWSTR face) noexcept;
// Both ends are included, so widths needs last - first + 1 entries.
KV_EXPORT BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) noexcept;
KV_EXPORT DWORD GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                                       DWORD flags) noexcept;
KV_EXPORT DWORD GetCharacterPlacementA(HDC hdc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results,
                                       DWORD flags) noexcept;
// Returns the text height; a count of -1 means the text is null-terminated.
KV_EXPORT int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) noexcept;
KV_EXPORT int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) noexcept;
KV_EXPORT int DrawTextExW(HDC hdc, LPWSTR text, int count, LPRECT rc, UINT format, DRAWTEXTPARAMS* params) noexcept;

// Rectangles and edges with brushes (user-interface drawing).
KV_EXPORT int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) noexcept;
KV_EXPORT int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) noexcept;
KV_EXPORT BOOL InvertRect(HDC hdc, const RECT* rc) noexcept;
// Drawn by XOR, so a second call with the same rectangle erases it.
KV_EXPORT BOOL DrawFocusRect(HDC hdc, const RECT* rc) noexcept;
// The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
KV_EXPORT BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) noexcept;

// Bitmaps and blits.
KV_EXPORT HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) noexcept;
KV_EXPORT HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) noexcept;
// The pointer stored through bits belongs to the bitmap: do not free it, nor use it after
// DeleteObject.
KV_EXPORT HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                                   DWORD offset) noexcept;
KV_EXPORT HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                 const BITMAPINFO* bmi, UINT usage) noexcept;
// With null bits the call fills in the header from the bitmap, which lets a caller size the buffer
// before a second call.
KV_EXPORT int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi,
                        UINT usage) noexcept;
KV_EXPORT int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                            int hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) noexcept;
KV_EXPORT BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) noexcept;
KV_EXPORT BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) noexcept;
KV_EXPORT BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                          DWORD rop) noexcept;
KV_EXPORT BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                              UINT transparent) noexcept;
KV_EXPORT BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) noexcept;

// Printing: the pages of a printer device context go to a PDF file.
KV_EXPORT int StartDocW(HDC hdc, const DOCINFOW* di) noexcept;
KV_EXPORT int EndDoc(HDC hdc) noexcept;
KV_EXPORT int AbortDoc(HDC hdc) noexcept;
// Pages go between StartDoc and EndDoc, each enclosed by StartPage and EndPage. AbortDoc ends the
// job in place of EndDoc.
KV_EXPORT int StartPage(HDC hdc) noexcept;
KV_EXPORT int EndPage(HDC hdc) noexcept;

// Enhanced metafiles: recorded in memory, played onto any device context.
KV_EXPORT HDC CreateEnhMetaFileW(HDC ref, LPCWSTR fileName, const RECT* frame, LPCWSTR description) noexcept;
// Ends the recording and its device context, which must not be used afterwards, and returns the
// picture, to be released with DeleteEnhMetaFile.
KV_EXPORT HENHMETAFILE CloseEnhMetaFile(HDC hdc) noexcept;
KV_EXPORT BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rc) noexcept;
KV_EXPORT BOOL DeleteEnhMetaFile(HENHMETAFILE emf) noexcept;
}

// These macros replace the bare word wherever it appears, so a class method called DrawText is
// renamed too. Its declaration and its callers must both see this header, or their names will
// differ.
#define CreateDC CreateDCW
#define CreateIC CreateICW
#define GetObject GetObjectW
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetTextMetrics GetTextMetricsW
#define GetTextFace GetTextFaceW
#define GetCharWidth32 GetCharWidth32W
#define GetCharacterPlacement GetCharacterPlacementW
#define GCP_RESULTS GCP_RESULTSW
#define DrawText DrawTextW
#define DrawTextEx DrawTextExW
#define TEXTMETRIC TEXTMETRICW
#define DOCINFO DOCINFOW
#define StartDoc StartDocW
#define CreateEnhMetaFile CreateEnhMetaFileW
#ifndef LOGFONT
// Guarded because another header may define the name first, as with the record itself.
#define LOGFONT LOGFONTW
#endif
