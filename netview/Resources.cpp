// The library's tool-bar, bitmap and menu resources.
#include "Resources.h"

#include <kvgdi/wingdi.h>
#include <kvwin/resource.h>

#include <cstring>
#include <iterator>
#include <mutex>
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

}  // namespace

HINSTANCE ResourceModule() noexcept
{
    static std::once_flag registered;
    static std::vector<uint8_t> bitmap;
    static KvResource table[3];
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
        KvRegisterResources(module, table, std::size(table));
    });
    return module;
}

}  // namespace nodrel
