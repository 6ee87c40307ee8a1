/*
 * Builds bitmap bytes in memory, field by field, and writes them out as plain files or resource
 * containers. PackedDib makes the core that BmpFile and WriteContainer wrap.
 */
#include "support/PictureFiles.h"

#include <kvwin/resource.h>

#include <unistd.h>

#include <fstream>

namespace gui::test {

namespace {

// Little-endian whatever the machine: 40 in 4 bytes becomes 28 00 00 00.
void Put(std::vector<char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<char> PackedDib(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and gets a stride of
    // 16.
    int stride = (width * 3 + 3) / 4 * 4;
    std::vector<char> dib;
    Put(dib, 40, 4);
    Put(dib, uint32_t(width), 4);
    Put(dib, uint32_t(height), 4);
    Put(dib, 1, 2);
    Put(dib, 24, 2);
    Put(dib, 0, 4);
    Put(dib, uint32_t(stride * height), 4);
    dib.resize(dib.size() + 16, 0);
    // A positive height means the bottom row is stored first.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour(x, row);
            // A COLORREF keeps red in its low byte, while the DIB wants blue first.
            dib.push_back(char((c >> 16) & 0xFF));
            dib.push_back(char((c >> 8) & 0xFF));
            dib.push_back(char(c & 0xFF));
        }
        dib.resize(dib.size() + size_t(stride - width * 3), 0);
    }
    return dib;
}

std::vector<char> BmpFile(const std::vector<char>& dib)
{
    std::vector<char> file{'B', 'M'};
    Put(file, uint32_t(14 + dib.size()), 4);
    Put(file, 0, 4);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    Put(file, 54, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

bool WriteContainer(const std::string& path, const char16_t* name, const std::vector<char>& dib)
{
    KvResource resource{RT_BITMAP, name, dib.data(), DWORD(dib.size())};
    return KvWriteResourceContainer(path.c_str(), &resource, 1) != FALSE;
}

std::string ScratchPath(const std::string& name)
{
    return "/tmp/kvgui_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace gui::test
