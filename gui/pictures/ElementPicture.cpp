/*
 * Loads bitmaps from files or module resources, turns them into 32-bit pixel grids and draws them
 * plain, masked or embossed. CElementPicture::Read takes a source from the parameters,
 * LoadPictureStrip looks for it along the search paths, and the tile cut from that strip is what
 * the picture keeps. No GDI object is held between draws, as GridDc builds a bitmap and a DC for
 * one blit and frees them. A load that fails ends as an empty grid, which the drawing methods
 * skip.
 */
#include "pictures/ElementPicture.h"

#include "common/files/SafeFile.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/resource.h>
#include <kvwin/windows.h>

#include <cerrno>
#include <iterator>

namespace dwnd {

namespace {

constexpr size_t kBitmapFileHeaderSize = 14;
// 16 times 1,048,576 bytes, that is 16 MiB.
constexpr size_t kMaxPictureFileSize = 16u << 20;

// A 32-bit DIB description, top row first, as the pixel grids keep their rows.
BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height asks GDI for the top row first; a positive one would turn the picture
    // upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

// Copies the pixels and leaves the bitmap to the caller, who still has to delete it. A null
// handle, a bitmap without area or a short read gives an empty grid.
PixelGrid GridOfBitmap(HBITMAP bitmap) noexcept
try {
    PixelGrid grid;
    BITMAP description{};
    if (!bitmap || !GetObjectW(bitmap, sizeof description, &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return grid;
    BITMAPINFO info = TopDown32(description.bmWidth, description.bmHeight);
    // Rows of 32-bit pixels need no padding, so width times height values are enough: 16 by 16
    // takes 256.
    std::vector<uint32_t> pixels(size_t(description.bmWidth) * size_t(description.bmHeight));
    HDC screen = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(screen, bitmap, 0, UINT(description.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(screen);
    if (lines != description.bmHeight)
        return grid;
    grid.width = description.bmWidth;
    grid.height = description.bmHeight;
    grid.pixels = std::move(pixels);
    return grid;
} catch (...) {
    return PixelGrid{};
}

namespace {

std::u16string OwnFile()
{
    char16_t path[4096];
    // The address of a function in this module leads to the module's own file, which is not the
    // program's file when the code sits in a library.
    DWORD n = GetModuleFileNameW(KvModuleInstance(reinterpret_cast<const void*>(&LoadPictureStrip)), path, 4096);
    // A result equal to the buffer size means the path was cut off, so it is dropped rather than
    // used.
    return n && n < 4096 ? std::u16string(path, n) : std::u16string();
}

std::u16string ProgramFile()
{
    char16_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    return n && n < 4096 ? std::u16string(path, n) : std::u16string();
}

PixelGrid FromResource(const std::u16string& path, const std::u16string& resName)
{
    // Opened as data: the module's resources can be read but none of its code runs.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!library)
        return PixelGrid{};
    PixelGrid grid;
    // Resource names travel through the ANSI code page, as the profile's texts do.
    std::u16string name = kv::FromAnsi(kv::ToAnsi(resName));
    if (HRSRC resource = FindResourceW(library, name.c_str(), RT_BITMAP)) {
        const void* bytes = LockResource(LoadResource(library, resource));
        DWORD size = SizeofResource(library, resource);
        // Bitmap resources carry no file header, so the bytes go in whole, unlike those in
        // FromFile.
        HBITMAP bitmap = bytes ? KvLoadBitmapFromMemory(bytes, size) : nullptr;
        grid = GridOfBitmap(bitmap);
        if (bitmap)
            DeleteObject(bitmap);
    }
    // The resource bytes go away with the library, but grid holds its own copy by now.
    FreeLibrary(library);
    return grid;
}

// Whether the file opens; its DIB (after the file header) is read when it does.
bool FromFile(const std::u16string& path, PixelGrid& grid)
{
    // Only a regular file opens: a pipe at the name is refused, never waited on.
    common::FileFault fault;
    const auto read = common::ReadWholeFile(kv::ToUtf8(path), kMaxPictureFileSize, &fault);
    // A file over the size limit counts as opened, so the search in LoadPictureStrip stops at it
    // with an empty grid.
    if (!read)
        return fault.error == EFBIG;
    const std::vector<uint8_t>& bytes = *read;
    // The DIB follows the 14-byte file header; the header's pixel offset is not used.
    if (bytes.size() <= kBitmapFileHeaderSize)
        return true;
    HBITMAP bitmap =
        KvLoadBitmapFromMemory(bytes.data() + kBitmapFileHeaderSize, bytes.size() - kBitmapFileHeaderSize);
    grid = GridOfBitmap(bitmap);
    if (bitmap)
        DeleteObject(bitmap);
    // True even when the bytes could not be decoded; the grid is empty then.
    return true;
}

// A 32-bit DIB section holding grid, selected into a memory DC for blits.
class GridDc {
public:
    // When the section cannot be made m_dc stays null, so callers check Dc() before a blit.
    GridDc(HDC like, const PixelGrid& grid)
    {
        BITMAPINFO info = TopDown32(grid.width, grid.height);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!m_bitmap || !bits)
            return;
        // The section has the grid's row order and no padding, so one flat copy fills it.
        std::copy(grid.pixels.begin(), grid.pixels.end(), static_cast<uint32_t*>(bits));
        m_dc = CreateCompatibleDC(like);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~GridDc()
    {
        if (m_dc) {
            // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
            // first.
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }
    // A copy would free the same handles twice.
    GridDc(const GridDc&) = delete;
    GridDc& operator=(const GridDc&) = delete;
    HDC Dc() const { return m_dc; }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

}  // namespace

PixelGrid LoadPictureStrip(const PictureSource& source) noexcept
{
    try {
        if (source.location == PictureLocation::None)
            return PixelGrid{};
        for (const std::u16string& path : PictureSearchPaths(source.fileName, OwnFile(), ProgramFile())) {
            if (source.location == PictureLocation::Resource) {
                PixelGrid grid = FromResource(path, source.resName);
                // A module that lacks the resource or holds an unreadable one is passed over,
                // whereas the file search ends at the first file that opens.
                if (grid.HasPixels())
                    return grid;
                continue;
            }
            PixelGrid grid;
            if (FromFile(path, grid))
                return grid;
        }
    } catch (...) {
    }
    return PixelGrid{};
}

void CElementPicture::Read(const ElementParameters& parameters) noexcept
{
    // Cleared first, so parameters that name no picture leave none behind from an earlier read.
    Clear();
    try {
        PictureParameterTable table;
        for (const auto& [name, value, key] : parameters)
            AddPictureParameter(table, name, value);
        if (!table.empty())
            Read(table);
    } catch (...) {
        Clear();
    }
}

void CElementPicture::Read(const PictureParameterTable& table) noexcept
{
    Clear();
    try {
        PixelGrid strip = LoadPictureStrip(ReadPictureSource(table));
        if (!strip.HasPixels())
            return;
        // The cut is worked out from the strip's size, so the strip has to be loaded first.
        PictureCut cut = ReadPictureCut(table, strip.width, strip.height);
        m_tile = CutTile(strip, cut);
        m_maskColour = cut.maskColour;
        m_useMask = cut.useMask;
    } catch (...) {
        // An exception on the way must not leave a half-read picture, such as a tile without its
        // mask settings.
        Clear();
    }
}

void DrawDarkPixels(HDC dc, const PixelGrid& shapes, int x, int y, COLORREF colour) noexcept
{
    if (!dc || !shapes.HasPixels())
        return;
    try {
        // The shapes in colour on a key colour that the blit leaves out.
        uint32_t paint = colour & 0xFFFFFF;
        // Flipping all 24 bits gives a key that differs from the paint for any colour: 0x808080
        // gives 0x7F7F7F.
        uint32_t key = paint ^ 0xFFFFFF;
        PixelGrid coloured = shapes;
        for (uint32_t& pixel : coloured.pixels)
            pixel = IsDarkForEmboss(pixel) ? PixelOfColour(paint) : PixelOfColour(key);
        GridDc source(dc, coloured);
        if (source.Dc())
            TransparentBlt(dc, x, y, coloured.width, coloured.height, source.Dc(), 0, 0, coloured.width,
                           coloured.height, key);
    } catch (...) {
    }
}

void CElementPicture::Draw(HDC dc, int x, int y) const noexcept
{
    if (!dc || !HasPixels())
        return;
    GridDc tile(dc, m_tile);
    if (!tile.Dc())
        return;
    // With a mask, pixels of m_maskColour are left out and the background shows through.
    if (m_useMask)
        TransparentBlt(dc, x, y, m_tile.width, m_tile.height, tile.Dc(), 0, 0, m_tile.width, m_tile.height,
                       m_maskColour);
    else
        BitBlt(dc, x, y, m_tile.width, m_tile.height, tile.Dc(), 0, 0, SRCCOPY);
}

void CElementPicture::DrawEmbossed(HDC dc, int x, int y) const noexcept
{
    if (!dc || !HasPixels())
        return;
    try {
        RECT cell{x, y, x + m_tile.width, y + m_tile.height};
        FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
        // The light copy goes down first, one pixel right and down, and the shadow copy then
        // covers most of it, leaving a light edge. For a 16 by 16 tile at 10, 10 the filled cell
        // spans 10 to 26 and the light copy 11 to 27, one pixel beyond the cell.
        DrawDarkPixels(dc, m_tile, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawDarkPixels(dc, m_tile, x, y, GetSysColor(COLOR_BTNSHADOW));
    } catch (...) {
    }
}

}  // namespace dwnd
