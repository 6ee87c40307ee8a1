// Bitmap strips and picture containers written by the tests themselves:
// packed DIBs of known pixels, BMP files, and containers of our own format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gui::test {

// A 24-bit packed DIB of width x height whose pixel (x, y), top row first,
// is colour(x, y) as a COLORREF.
std::vector<char> PackedDib(int width, int height, const std::function<uint32_t(int x, int y)>& colour);
// The same DIB behind a 14-byte file header: a BMP file's bytes.
std::vector<char> BmpFile(const std::vector<char>& dib);
void WriteFile(const std::string& path, const std::vector<char>& bytes);
// A container with one bitmap resource named name holding dib.
bool WriteContainer(const std::string& path, const char16_t* name, const std::vector<char>& dib);
// A path of its own under /tmp for this process.
std::string ScratchPath(const std::string& name);

}  // namespace gui::test
