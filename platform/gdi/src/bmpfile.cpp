// Bitmaps from bytes (BMP files, packed DIBs of resources, PNG files), the
// system bitmaps, LoadBitmap/LoadImage over resources and files, and PNG and
// BMP files out. Every field is read with its bounds checked next to the read.
#include "bitmap_impl.h"

#include <kvcom/text.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kvg {
namespace {

constexpr DWORD kErrorInvalidData = 13;

// Little-endian reads from a block of known size. A read past the end gives 0 and clears ok, which
// stays cleared, so a caller can read several fields and test once. ReadPng uses p and size as a
// moving stream position instead.
struct Reader {
    const unsigned char* p;
    size_t size;
    bool ok = true;
    uint32_t U32(size_t at)
    {
        // The first test keeps size - at from wrapping round to a huge number when at lies past
        // the end.
        if (at > size || size - at < 4) {
            ok = false;
            return 0;
        }
        return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | ((uint32_t)p[at + 3] << 24);
    }
    uint16_t U16(size_t at)
    {
        if (at > size || size - at < 2) {
            ok = false;
            return 0;
        }
        return (uint16_t)(p[at] | (p[at + 1] << 8));
    }
};

// The position of the lowest set bit, 5 for 0x03E0. A zero mask gives 0 instead of looping for
// ever.
int MaskShift(uint32_t m)
{
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Picks out one colour channel and stretches it to 0..255. With mask 0x7C00 the value 0x4000 gives
// 16 out of 31, so 16 * 255 / 31 = 131. An absent channel gives 0.
uint32_t MaskValue(uint32_t v, uint32_t mask)
{
    if (!mask)
        return 0;
    uint32_t bits = mask >> MaskShift(mask);
    uint32_t x = (v & mask) >> MaskShift(mask);
    return bits ? x * 255 / bits : 0;
}

// Lets a decoder set the error code and return null in one statement.
Bitmap* Fail()
{
    SetLastError(kErrorInvalidData);
    return nullptr;
}

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<Reader*>(closure);
    // A request is met whole or refused; a cut-off file thus ends as a cairo error rather than as
    // missing rows.
    if (r->size < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->p, length);
    r->p += length;
    r->size -= length;
    return CAIRO_STATUS_SUCCESS;
}

Bitmap* DecodePng(const unsigned char* data, size_t size)
{
    Reader r{data, size};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &r);
    // Cairo reports failure through the surface's status, not with a null pointer, and the failed
    // surface still has to be destroyed.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return Fail();
    }
    Bitmap* b = NewBitmap(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png), 32);
    if (b) {
        // Transparent parts come out white, the colour bitmaps are drawn on.
        FillSurface(b->surface, 0xFFFFFF);
        cairo_t* cr = cairo_create(b->surface);
        cairo_set_source_surface(cr, png, 0, 0);
        // Painting blends by alpha over the white ground, so half-transparent black comes out as a
        // middle grey and the bitmap needs no alpha.
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(png);
    return b;
}

}  // namespace

Bitmap* DecodeDib(const unsigned char* info, size_t infoSize, const unsigned char* bits, size_t bitsSize)
{
    Reader h{info, infoSize};
    uint32_t headerSize = h.U32(0);
    // The whole header must lie inside the block before its size is used as an offset.
    if (!h.ok || headerSize > infoSize)
        return Fail();
    int64_t width, height;
    int bpp, planes;
    uint32_t compression = BI_RGB, colorsUsed = 0;
    size_t entrySize = 4;
    // The 12-byte header has 16-bit sizes, no compression field and colour entries of 3 bytes;
    // headers from 40 bytes on use 32-bit sizes and 4-byte entries.
    if (headerSize == 12) {
        width = h.U16(4);
        height = (int16_t)h.U16(6);
        planes = h.U16(8);
        bpp = h.U16(10);
        entrySize = 3;
    } else if (headerSize >= 40) {
        width = (int32_t)h.U32(4);
        height = (int32_t)h.U32(8);
        planes = h.U16(12);
        bpp = h.U16(14);
        compression = h.U32(16);
        colorsUsed = h.U32(32);
    } else {
        return Fail();
    }
    // A negative height means rows from the top down. The limits keep later casts to int in range
    // and the size of the rows well within 64 bits.
    if (!h.ok || planes != 1 || width <= 0 || height == 0 || width > 32767 || height > 32767 || height < -32767)
        return Fail();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail();
    bool bitfields = compression == BI_BITFIELDS;
    // Run-length and other packed forms are refused; channel masks are accepted only at 16 and 32
    // bits.
    if (compression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
        return Fail();
    size_t at = headerSize;
    // Masks for pixels without their own: five bits a channel at 16 bits, replaced by whole bytes
    // at 32.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (bitfields) {
        // Headers of 52 bytes or more hold the masks at offset 40. With shorter ones they follow
        // the header and push the colour table back by 12 bytes.
        size_t m = headerSize >= 52 ? 40 : headerSize;
        for (int i = 0; i < 3; ++i)
            masks[i] = h.U32(m + 4 * i);
        if (headerSize < 52)
            at += 12;
        if (!h.ok)
            return Fail();
    }
    size_t colors = 0;
    if (bpp <= 8) {
        // A count of 0 stands for the full table, 256 entries at 8 bits. More entries than the
        // pixels can index is taken as damage.
        colors = colorsUsed ? colorsUsed : (1u << bpp);
        if (colors > (1u << bpp))
            return Fail();
    }
    // Dividing the space left, rather than multiplying the count, leaves nothing to overflow.
    if (at > infoSize || (infoSize - at) / entrySize < colors)
        return Fail();
    std::vector<uint32_t> palette(colors);
    for (size_t i = 0; i < colors; ++i) {
        const unsigned char* e = info + at + i * entrySize;
        palette[i] = e[0] | (e[1] << 8) | (e[2] << 16);
    }
    // Rows are padded to 4 bytes: 10 pixels at 4 bits make 71 / 32 = 2 words, so 8 bytes.
    uint64_t stride = ((uint64_t)width * bpp + 31) / 32 * 4;
    uint64_t rows = (uint64_t)(height < 0 ? -height : height);
    if (!bits || stride * rows > bitsSize)
        return Fail();
    // Only a black and white table in that order makes a monochrome bitmap. Blits recolour
    // monochrome sources with the text and background colours, so a table of two other colours has
    // to stay a colour bitmap.
    bool mono = bpp == 1 && colors == 2 && ((palette[0] == 0 && palette[1] == 0xFFFFFF));
    Bitmap* b = NewBitmap((int)width, (int)rows, mono ? 1 : 32);
    if (!b)
        return Fail();
    cairo_surface_flush(b->surface);
    unsigned char* data = cairo_image_surface_get_data(b->surface);
    int sstride = cairo_image_surface_get_stride(b->surface);
    for (uint64_t y = 0; y < rows; ++y) {
        // Bottom-up rows are turned over here, so surface row 0 is the top of the picture.
        const unsigned char* in = bits + (height < 0 ? y : rows - 1 - y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(data + y * sstride);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                int per = 8 / bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
                unsigned idx = (in[x / per] >> ((per - 1 - x % per) * bpp)) & ((1u << bpp) - 1);
                // An index past a short colour table is black, never a read past it.
                v = idx < colors ? palette[idx] : 0;
                break;
            }
            case 16: {
                uint32_t px = in[x * 2] | (in[x * 2 + 1] << 8);
                v = (MaskValue(px, masks[0]) << 16) | (MaskValue(px, masks[1]) << 8) | MaskValue(px, masks[2]);
                break;
            }
            case 24: v = in[x * 3] | (in[x * 3 + 1] << 8) | (in[x * 3 + 2] << 16); break;
            case 32: {
                uint32_t px = in[x * 4] | (in[x * 4 + 1] << 8) | (in[x * 4 + 2] << 16) | ((uint32_t)in[x * 4 + 3] << 24);
                // Without masks the fourth byte carries no colour and is dropped.
                v = bitfields ? (MaskValue(px, masks[0]) << 16) | (MaskValue(px, masks[1]) << 8) | MaskValue(px, masks[2])
                              : px & 0xFFFFFF;
                break;
            }
            }
            out[x] = v;
        }
    }
    cairo_surface_mark_dirty(b->surface);
    return b;
}

// Works out from the header how large both blocks must be and passes those sizes to DecodeDib,
// which then applies its usual checks. The caller answers for the memory really being that large.
Bitmap* DecodeDibUnchecked(const BITMAPINFO* bmi, const void* bits)
{
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    size_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : 0;
    size_t infoSize = h.biSize + (h.biCompression == BI_BITFIELDS && h.biSize < 52 ? 12 : 0) + colors * 4;
    // A negative width counts as 0 here and is then refused by DecodeDib. The height below is
    // widened before abs, so that the lowest 32-bit value does not overflow.
    uint64_t stride = ((uint64_t)std::max<LONG>(h.biWidth, 0) * h.biBitCount + 31) / 32 * 4;
    uint64_t rows = (uint64_t)std::abs((int64_t)h.biHeight);
    return DecodeDib(reinterpret_cast<const unsigned char*>(bmi), infoSize, static_cast<const unsigned char*>(bits),
                     (size_t)(stride * rows));
}

// Returns a further reference to the bitmap's own surface, with DIB bytes brought in first. The
// pixels are shared, so later drawing shows in it, and the caller must destroy the reference.
cairo_surface_t* SurfaceOf(HBITMAP bitmap)
{
    Bitmap* b = AsBitmap(bitmap);
    if (!b)
        return nullptr;
    b->SyncFromDib();
    return cairo_surface_reference(b->surface);
}

namespace {

// The system bitmaps are drawn here: black marks on white, as monochrome bitmaps.
Bitmap* SystemBitmap(UINT id)
{
    static const char* const check[] = {"..........", ".........#", "........##", ".#.....###", ".##...###.",
                                        ".###.###..", "..#####...", "...###....", "....#....."};
    static const char* const arrow[] = {"...#....", "...##...", "...###..", "...####.", "...###..", "...##...",
                                        "...#...."};
    // w and h must match the string tables above, because the loop below indexes the strings by
    // them.
    const char* const* rows = nullptr;
    int w = 0, h = 0;
    if (id == OBM_CHECK) {
        rows = check, w = 10, h = 9;
    } else if (id == OBM_MNARROW) {
        rows = arrow, w = 8, h = 7;
    } else {
        return nullptr;
    }
    Bitmap* b = NewBitmap(w, h, 1);
    if (!b)
        return nullptr;
    FillSurface(b->surface, 0xFFFFFF);
    cairo_surface_flush(b->surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface) +
                                                y * cairo_image_surface_get_stride(b->surface));
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                row[x] = 0;
    }
    cairo_surface_mark_dirty(b->surface);
    return b;
}

// Only a regular file is read: a pipe at the name is refused, never waited on.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out)
{
    auto bytes = common::ReadWholeFile(path, UINT64_MAX);
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

}  // namespace

// Cairo's write callback; a failed write is passed on as a status and makes the PNG writer give
// up.
cairo_status_t WriteToOutput(void* output, const unsigned char* data, unsigned int length)
{
    return static_cast<common::OutputFile*>(output)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                         : CAIRO_STATUS_WRITE_ERROR;
}

bool WritePngFile(cairo_surface_t* surface, const char* path)
{
    common::OutputFile out(path);
    // Commit is reached only when the whole picture was written without error.
    return cairo_surface_write_to_png_stream(surface, WriteToOutput, &out) == CAIRO_STATUS_SUCCESS && out.Commit();
}

}  // namespace kvg

using namespace kvg;

extern "C" {

// Tells the format by the first bytes: the PNG signature, then the letters BM, and otherwise a DIB
// without a file header, as resources hold it.
HBITMAP KvLoadBitmapFromMemory(const void* data, size_t size) noexcept
{
    if (!data || size < 4)
        return Fail();
    try {
        auto* p = static_cast<const unsigned char*>(data);
        static const unsigned char pngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (size >= 8 && std::memcmp(p, pngSig, 8) == 0)
            return DecodePng(p, size);
        if (p[0] == 'B' && p[1] == 'M') {
            Reader r{p, size};
            uint32_t off = r.U32(10);
            // The rows' offset must leave room for the 14-byte file header and at least the
            // smallest info header, and must not pass the end.
            if (!r.ok || off < 14 + 12 || off > size)
                return Fail();
            // The info block ends where the rows begin, so a colour table that would run into the
            // rows is refused by DecodeDib.
            return DecodeDib(p + 14, off - 14, p + off, size - off);
        }
        // A packed DIB: header, masks, colour table, then the rows.
        Reader r{p, size};
        uint32_t hs = r.U32(0);
        // A packed DIB has no signature, so the header size is the only sign of its format and is
        // held to a narrow range.
        if (hs != 12 && (hs < 40 || hs > 124))
            return Fail();
        int bpp = hs == 12 ? r.U16(10) : r.U16(14);
        uint32_t compression = hs == 12 ? 0 : r.U32(16);
        uint32_t used = hs == 12 ? 0 : r.U32(32);
        size_t entry = hs == 12 ? 3 : 4;
        size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
        // This one test covers all the header reads above, and the limit of 256 keeps the sum
        // below small.
        if (!r.ok || colors > 256)
            return Fail();
        // Nothing in a packed DIB says where the rows start, so it is added up: a 40-byte header
        // at 8 bits with a full table gives 40 + 256 * 4 = 1064.
        size_t off = hs + (compression == BI_BITFIELDS && hs < 52 ? 12 : 0) + colors * entry;
        if (off > size)
            return Fail();
        return DecodeDib(p, off, p + off, size - off);
    } catch (...) {
        return nullptr;
    }
}

HBITMAP KvLoadBitmapFromFile(const char* path) noexcept
{
    if (!path)
        return nullptr;
    try {
        std::vector<unsigned char> bytes;
        if (!ReadFile(path, bytes)) {
            // A file that cannot be read gets this code, while one that is read but damaged gets
            // the code set by Fail.
            SetLastError(2 /*ERROR_FILE_NOT_FOUND*/);
            return nullptr;
        }
        return KvLoadBitmapFromMemory(bytes.data(), bytes.size());
    } catch (...) {
        return nullptr;
    }
}

HBITMAP KvLoadBitmapW(HINSTANCE instance, LPCWSTR name) noexcept
{
    // A size of 0 by 0 asks for the bitmap's own size.
    return static_cast<HBITMAP>(KvLoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE KvLoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept
{
    // Cursors and icons go to their own loaders; size and flags play no part for them.
    if (type == IMAGE_CURSOR)
        return LoadCursorW(instance, name);
    if (type == IMAGE_ICON)
        return LoadIconW(instance, name);
    if (type != IMAGE_BITMAP || !name)
        return nullptr;
    try {
        Bitmap* b = nullptr;
        if (flags & LR_LOADFROMFILE) {
            // A resource number is not a pointer to text, so it must not reach the conversion to a
            // path.
            if (IS_INTRESOURCE(name))
                return nullptr;
            b = AsBitmap(KvLoadBitmapFromFile(kv::ToUtf8(name).c_str()));
        } else if (!instance && IS_INTRESOURCE(name)) {
            // A number without a module means one of the system bitmaps; any other name is looked
            // up in the module's resources.
            b = SystemBitmap((UINT)(ULONG_PTR)name);
        } else {
            HRSRC r = FindResourceW(instance, name, RT_BITMAP);
            if (!r)
                return nullptr;
            b = AsBitmap(KvLoadBitmapFromMemory(LockResource(LoadResource(instance, r)), SizeofResource(instance, r)));
        }
        // Scaling needs both sizes to be positive; if either is 0 the bitmap keeps its own size.
        if (b && cx > 0 && cy > 0 && (cx != b->width || cy != b->height)) {
            // The copy keeps the kind of the original, so a monochrome bitmap is not recoloured by
            // the blit.
            Bitmap* scaled = AsBitmap(CreateBitmap(cx, cy, 1, b->bpp == 1 ? 1 : 32, nullptr));
            // If no scaled copy can be made, the caller still gets the bitmap at its own size.
            if (!scaled)
                return b;
            HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
            HGDIOBJ o1 = SelectObject(from, b), o2 = SelectObject(to, scaled);
            StretchBlt(to, 0, 0, cx, cy, from, 0, 0, b->width, b->height, SRCCOPY);
            // Both bitmaps must be out of their DCs before the original is deleted and the scaled
            // one handed to the caller.
            SelectObject(from, o1);
            SelectObject(to, o2);
            DeleteDC(from);
            DeleteDC(to);
            DeleteObject(b);
            b = scaled;
        }
        return b;
    } catch (...) {
        return nullptr;
    }
}

BOOL KvSaveBitmapPng(HBITMAP bitmap, const char* path) noexcept
{
    if (!path)
        return FALSE;
    cairo_surface_t* s = SurfaceOf(bitmap);
    if (!s)
        return FALSE;
    bool ok = WritePngFile(s, path);
    // Gives back the reference taken by SurfaceOf; the bitmap keeps its surface.
    cairo_surface_destroy(s);
    return ok;
}

BOOL KvSaveBitmapBmp(HBITMAP bitmap, const char* path) noexcept
{
    Bitmap* b = AsBitmap(bitmap);
    if (!b || !path)
        return FALSE;
    try {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = b->width;
        // A positive height makes GetDIBits deliver the rows bottom-up, the usual order in a BMP
        // file.
        bmi.bmiHeader.biHeight = b->height;
        bmi.bmiHeader.biPlanes = 1;
        // At 24 bits there is no colour table, so the rows follow straight after the two headers.
        bmi.bmiHeader.biBitCount = 24;
        // Has to agree with the stride GetDIBits uses, or the rows would not fit the buffer.
        int stride = ((b->width * 24 + 31) / 32) * 4;
        std::vector<unsigned char> rows((size_t)stride * b->height);
        if (GetDIBits(nullptr, bitmap, 0, (UINT)b->height, rows.data(), &bmi, DIB_RGB_COLORS) != b->height)
            return FALSE;
        bmi.bmiHeader.biSizeImage = (DWORD)rows.size();
        // The rows start at 14 + 40 = 54. A bitmap of 10 by 2 has rows of 32 bytes, so the file
        // size is 54 + 64 = 118.
        BITMAPFILEHEADER fh{0x4D42, (DWORD)(14 + 40 + rows.size()), 0, 0, 14 + 40};
        common::OutputFile out(path);
        out.Write(&fh, sizeof fh);
        out.Write(&bmi.bmiHeader, sizeof bmi.bmiHeader);
        out.Write(rows.data(), rows.size());
        return out.Commit();
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"
