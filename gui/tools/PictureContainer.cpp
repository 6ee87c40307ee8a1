// The build step that writes a picture container: bitmap strips (BMP or PNG
// files) become RT_BITMAP resources, each a packed 24-bit DIB, in a resource
// container that the window layer opens as data only.
//
//   gui_picture_container OUT NAME=FILE [NAME=FILE ...]
#include <kvgdi/gdi.h>
#include <kvwin/resource.h>
#include <kvwin/windows.h>

#include <kvcom/text.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bitmap as a packed DIB: info header, no colour table, bottom-up rows.
bool PackedDib(const char* file, std::vector<unsigned char>& dib)
{
    HBITMAP bitmap = KvLoadBitmapFromFile(file);
    if (!bitmap)
        return false;
    BITMAP description{};
    GetObjectW(bitmap, sizeof description, &description);
    BITMAPINFO info{};
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = description.bmWidth;
    header.biHeight = description.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    size_t stride = (size_t(description.bmWidth) * 3 + 3) / 4 * 4;
    header.biSizeImage = DWORD(stride * size_t(description.bmHeight));
    dib.assign(sizeof header + header.biSizeImage, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, UINT(description.bmHeight), dib.data() + sizeof header, &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // The header field by field, little-endian, as the file stores it.
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib[at + size_t(i)] = (unsigned char)(value >> (8 * i));
    };
    put(0, 40, 4);
    put(4, uint32_t(header.biWidth), 4);
    put(8, uint32_t(header.biHeight), 4);
    put(12, 1, 2);
    put(14, 24, 2);
    put(16, BI_RGB, 4);
    put(20, header.biSizeImage, 4);
    for (size_t at = 24; at < 40; ++at)
        dib[at] = 0;
    return lines == description.bmHeight;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT NAME=FILE [NAME=FILE ...]\n", argv[0]);
        return 2;
    }
    KvGdiInstall();
    std::vector<std::u16string> names;
    std::vector<std::vector<unsigned char>> dibs;
    names.reserve(size_t(argc));
    dibs.reserve(size_t(argc));
    for (int i = 2; i < argc; ++i) {
        std::string item = argv[i];
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "%s: not NAME=FILE\n", argv[i]);
            return 2;
        }
        dibs.emplace_back();
        if (!PackedDib(item.c_str() + eq + 1, dibs.back())) {
            std::fprintf(stderr, "%s: no readable bitmap\n", item.c_str() + eq + 1);
            return 1;
        }
        names.push_back(kv::FromUtf8(item.substr(0, eq)));
    }
    std::vector<KvResource> table;
    for (size_t i = 0; i < names.size(); ++i)
        table.push_back(KvResource{RT_BITMAP, names[i].c_str(), dibs[i].data(), DWORD(dibs[i].size())});
    if (!KvWriteResourceContainer(argv[1], table.data(), table.size())) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
