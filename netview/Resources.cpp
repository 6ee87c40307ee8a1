// The library's tool-bar, bitmap and menu resources.
#include "Resources.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/resource.h>

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace nodrel {

namespace {

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;

// Version, image width and height, item count, then the items' commands.
const uint16_t kToolbar[] = {1, kImageWidth, kImageHeight, 9, 58624, 58625, 58626, 58627, 58628, 58631, 58630, 58632, 58633};

const KvMenuItem kCellMenu[] = {
    {MF_POPUP | MF_END, 0, u"Ячейка"},
    {MF_POPUP, 0, u"Разбить по горизонтали"},
    {MF_STRING, ID_SPLIT_NEW_LEFT, u"Новая слева"},
    {MF_STRING | MF_END, ID_SPLIT_NEW_RIGHT, u"Новая справа"},
    {MF_POPUP, 0, u"Разбить по вертикали"},
    {MF_STRING, ID_SPLIT_NEW_TOP, u"Новая сверху"},
    {MF_STRING | MF_END, ID_SPLIT_NEW_BOTTOM, u"Новая снизу"},
    {MF_STRING | MF_END, ID_CELL_DELETE, u"Удалить"},
};

// The strip of nine images as a packed 24-bit DIB (bottom-up rows): each a
// grey frame on the button face, the fifth an arrow pointing right.
std::vector<uint8_t> DrawToolbarBitmap()
{
    constexpr int count = 9;
    constexpr int width = kImageWidth * count;
    constexpr int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * kImageHeight, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = kImageHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib.data(), &header, sizeof header);
    uint8_t* pixels = dib.data() + sizeof header;
    const auto put = [&](int x, int y, uint8_t grey) {
        uint8_t* p = pixels + size_t(kImageHeight - 1 - y) * stride + size_t(x) * 3;
        p[0] = p[1] = p[2] = grey;
    };
    for (int image = 0; image < count; ++image) {
        const int left = image * kImageWidth;
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x) {
                const bool frame = x == 2 || x == 13 || y == 2 || y == 12;
                put(left + x, y, frame && x >= 2 && x <= 13 && y >= 2 && y <= 12 ? 0x80 : 0xC0);
            }
        if (image != 4)
            continue;
        // The jump: a shaft and a head.
        for (int x = 4; x <= 11; ++x)
            put(left + x, 7, 0);
        for (int d = 0; d <= 3; ++d) {
            put(left + 11 - d, 7 - d, 0);
            put(left + 11 - d, 7 + d, 0);
        }
    }
    return dib;
}

// The view's accelerators: Delete, Ctrl+Home, Page Down and Up, Ctrl+Page Up
// and Down, Ctrl+Add and Ctrl+Subtract.
const ACCEL kNetAccelerators[] = {
    {FVIRTKEY, VK_DELETE, 33005},
    {FVIRTKEY | FCONTROL, VK_HOME, 33017},
    {FVIRTKEY, VK_NEXT, 33016},
    {FVIRTKEY, VK_PRIOR, 33015},
    {FVIRTKEY | FCONTROL, VK_PRIOR, 33027},
    {FVIRTKEY | FCONTROL, VK_NEXT, 33028},
    {FVIRTKEY | FCONTROL, VK_ADD, 33029},
    {FVIRTKEY | FCONTROL, VK_SUBTRACT, 33030},
};

// A 16 x 16 picture as a packed 24-bit DIB from rows of characters: '.' the
// button face, '#' black, 'g' grey, 'w' white; the character blueInk (none
// when zero) in blue instead: a hot picture is its plain one outlined in blue.
std::vector<uint8_t> PictureBits(const char* const rows[16], char blueInk = 0)
{
    constexpr int size = 16;
    constexpr int stride = size * 3;
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * size, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    header.biHeight = size;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib.data(), &header, sizeof header);
    uint8_t* pixels = dib.data() + sizeof header;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = pixels + size_t(size - 1 - y) * stride + size_t(x) * 3;  // blue, green, red
            uint8_t b = 0xC0, g = 0xC0, r = 0xC0;
            const char ink = rows[y][x];
            if (blueInk && ink == blueInk) {
                b = 0xC0;
                g = 0x40;
                r = 0x00;
            } else {
                switch (ink) {
                case '#': b = g = r = 0; break;
                case 'g': b = g = r = 0x80; break;
                case 'w': b = g = r = 0xFF; break;
                default: break;
                }
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return dib;
}

// The link handle: an arrow pointing right (the hot one: '#' in blue).
const char* const kLinkHandle[16] = {
    "................", "................", "................", "................",
    "........#.......", "........##......", "........###.....", "..###########...",
    "..############..", "........###.....", "........##......", "........#.......",
    "................", "................", "................", "................"};
// The group buttons: a minus (expanded) and a plus (collapsed) in a box (the
// hot ones: the box, 'g', in blue).
const char* const kExpanded[16] = {
    "................", "................", "..ggggggggggg...", "..gwwwwwwwwwg...",
    "..gwwwwwwwwwg...", "..gwwwwwwwwwg...", "..gwwwwwwwwwg...", "..gww#####wwg...",
    "..gwwwwwwwwwg...", "..gwwwwwwwwwg...", "..gwwwwwwwwwg...", "..gwwwwwwwwwg...",
    "..ggggggggggg...", "................", "................", "................"};
const char* const kCollapsed[16] = {
    "................", "................", "..ggggggggggg...", "..gwwwwwwwwwg...",
    "..gwwwwwwwwwg...", "..gwwww#wwwwg...", "..gwwww#wwwwg...", "..gww#####wwg...",
    "..gwwww#wwwwg...", "..gwwww#wwwwg...", "..gwwwwwwwwwg...", "..gwwwwwwwwwg...",
    "..ggggggggggg...", "................", "................", "................"};

// The link cursor: a 32 x 32 monochrome thin cross, arms of 7 pixels, the
// centre clear, hot spot (15, 15). The hot spot's two 16-bit values, then
// the AND mask and the XOR mask, one bit per pixel, rows top down.
std::vector<uint8_t> DrawLinkCursor()
{
    constexpr int size = 32;
    std::vector<uint8_t> cursor(4 + 2 * size * size / 8, 0);
    cursor[0] = 15;
    cursor[2] = 15;
    uint8_t* andMask = cursor.data() + 4;
    uint8_t* xorMask = andMask + size * size / 8;
    std::memset(andMask, 0xFF, size * size / 8);
    const auto black = [&](int x, int y) {
        andMask[y * 4 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    };
    for (int d = 1; d <= 7; ++d) {
        black(15 - d, 15);
        black(15 + d, 15);
        black(15, 15 - d);
        black(15, 15 + d);
    }
    (void)xorMask;
    return cursor;
}

}  // namespace

HINSTANCE ResourceModule() noexcept
{
    static std::once_flag registered;
    static std::vector<uint8_t> bitmap;
    static std::vector<uint8_t> pictures[6];
    static std::vector<uint8_t> cursor;
    static KvResource table[12];
    static std::string profile;
    HINSTANCE module = KvModuleInstance(reinterpret_cast<const void*>(&ResourceModule));
    std::call_once(registered, [module] {
        try {
            bitmap = DrawToolbarBitmap();
        } catch (...) {
            bitmap.clear();
        }
        table[0] = {RT_TOOLBAR, MAKEINTRESOURCEW(IDR_PAGE_TOOLBAR), kToolbar, DWORD(sizeof kToolbar)};
        table[1] = {RT_BITMAP, MAKEINTRESOURCEW(IDR_PAGE_TOOLBAR), bitmap.data(), DWORD(bitmap.size())};
        table[2] = {RT_MENU, MAKEINTRESOURCEW(IDR_CELL_MENU), kCellMenu, DWORD(sizeof kCellMenu)};
        table[3] = {RT_ACCELERATOR, MAKEINTRESOURCEW(IDR_NET_ACCELERATORS), kNetAccelerators,
                    DWORD(sizeof kNetAccelerators)};
        const struct {
            int id;
            const char* const* rows;
            char blueInk;
        } kPictures[] = {{IDB_LINK_HANDLE, kLinkHandle, 0},   {IDB_LINK_HANDLE_HOT, kLinkHandle, '#'},
                         {IDB_GROUP_EXPANDED, kExpanded, 0},  {IDB_GROUP_EXPANDED_HOT, kExpanded, 'g'},
                         {IDB_GROUP_COLLAPSED, kCollapsed, 0}, {IDB_GROUP_COLLAPSED_HOT, kCollapsed, 'g'}};
        try {
            for (int i = 0; i < 6; ++i)
                pictures[i] = PictureBits(kPictures[i].rows, kPictures[i].blueInk);
            cursor = DrawLinkCursor();
        } catch (...) {
        }
        for (int i = 0; i < 6; ++i)
            table[4 + i] = {RT_BITMAP, MAKEINTRESOURCEW(kPictures[i].id), pictures[i].data(),
                            DWORD(pictures[i].size())};
        table[10] = {RT_CURSOR, MAKEINTRESOURCEW(IDC_LINK_CURSOR), cursor.data(), DWORD(cursor.size())};
        // The GUI profile in code page 1251, as the GUI framework reads it.
        try {
            profile = kv::ToAnsi(kv::FromUtf8(NetViewProfileXml()));
        } catch (...) {
            profile.clear();
        }
        table[11] = {u"XMLDATA", MAKEINTRESOURCEW(IDR_NET_PROFILE), profile.data(), DWORD(profile.size())};
        KvRegisterResources(module, table, std::size(table));
    });
    return module;
}

}  // namespace nodrel
