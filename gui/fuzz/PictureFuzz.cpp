// libFuzzer entry: any bytes read as an element picture's bitmap file and
// as a picture container (opened as data, its "StdBtn" bitmap read), with
// tile numbers taken from the first bytes.
#include "pictures/ElementPicture.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/windows.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string ScratchFile()
{
    // Made anew on every call: the exit handler below must not reach a
    // static that is gone by then.
    return "/tmp/kvgui_picture_fuzz_" + std::to_string(getpid()) + ".bin";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KvGdiInstall();
    std::atexit([] { ::unlink(ScratchFile().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFile();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::u16string file = kv::FromUtf8(path);
    std::u16string index = size > 0 ? kv::FromUtf8(std::to_string(int(data[0]) - 16)) : u"0";
    std::u16string width = size > 1 ? kv::FromUtf8(std::to_string(int(data[1]))) : u"16";
    for (const char16_t* location : {u"FILE", u"RES"}) {
        dwnd::PictureParameterTable table;
        dwnd::AddPictureParameter(table, u"Location", location);
        dwnd::AddPictureParameter(table, u"FileName", file);
        dwnd::AddPictureParameter(table, u"ResName", u"StdBtn");
        dwnd::AddPictureParameter(table, u"IndexX", index);
        dwnd::AddPictureParameter(table, u"Width", width);
        dwnd::CElementPicture picture;
        picture.Read(table);
        if (picture.HasPixels()) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
            HGDIOBJ old = SelectObject(dc, target);
            picture.Draw(dc, 0, 0);
            picture.DrawEmbossed(dc, 0, 0);
            SelectObject(dc, old);
            DeleteObject(target);
            DeleteDC(dc);
        }
    }
    return 0;
}
