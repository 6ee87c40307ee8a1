// GDI+ as far as the system uses it: a bitmap copied from a GDI bitmap and
// saved through the encoder its class ID names.
#include "bitmap_impl.h"

#include <kvcom/text.h>
#include <kvgdi/gdiplus.h>

#include <cstring>
#include <utility>

namespace Gdiplus {
namespace {

// Copies GDI bitmaps and writes the copies to image files behind the GDI+ classes. A Bitmap built
// from an HBITMAP paints the source into a new 32-bit kvg bitmap and keeps it in m_bitmap, which
// the Image methods then measure, save and finally delete. Save compares the caller's CLSID with
// the constants here to choose the KvSaveBitmap function. Failures of the constructor and of Save
// stay in m_status until GetLastStatus reads them.
constexpr CLSID kBmp = kv::MakeGuid("{557CF400-1A04-11D3-9A73-0000F81EF32E}");
constexpr CLSID kJpeg = kv::MakeGuid("{557CF401-1A04-11D3-9A73-0000F81EF32E}");
constexpr CLSID kPng = kv::MakeGuid("{557CF406-1A04-11D3-9A73-0000F81EF32E}");
constexpr GUID kFormatBmp = kv::MakeGuid("{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}");
constexpr GUID kFormatJpeg = kv::MakeGuid("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}");
constexpr GUID kFormatPng = kv::MakeGuid("{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}");

// GetImageEncoders copies this table as raw bytes, so the strings a caller receives are these
// literals, which stay valid for the whole run.
const ImageCodecInfo kEncoders[] = {
    {kBmp, kFormatBmp, u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 7, 1, 0, 0, nullptr, nullptr},
    {kJpeg, kFormatJpeg, u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", 7, 1, 0, 0,
     nullptr, nullptr},
    {kPng, kFormatPng, u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png", 7, 1, 0, 0, nullptr, nullptr},
};

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) noexcept
{
    // There is no state to start: the token is a constant that GdiplusShutdown ignores.
    if (!token || !input || input->GdiplusVersion != 1)
        return InvalidParameter;
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) noexcept {}

Status GetImageEncodersSize(UINT* count, UINT* size) noexcept
{
    if (!count || !size)
        return InvalidParameter;
    *count = sizeof kEncoders / sizeof kEncoders[0];
    *size = sizeof kEncoders;
    return Ok;
}

Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) noexcept
{
    // The count must match exactly, while the buffer may be larger than needed;
    // GetImageEncodersSize supplies both values.
    if (!encoders || count != sizeof kEncoders / sizeof kEncoders[0] || size < sizeof kEncoders)
        return InvalidParameter;
    std::memcpy(encoders, kEncoders, sizeof kEncoders);
    return Ok;
}

Image::~Image()
{
    // The image owns m_bitmap, which is the private copy and not the caller's handle.
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

UINT Image::GetWidth() noexcept
{
    BITMAP bm{};
    // GetObjectW returns 0 for a handle that is no longer live, so the width is then 0, just as
    // with no bitmap.
    return m_bitmap && GetObjectW(m_bitmap, sizeof bm, &bm) ? (UINT)bm.bmWidth : 0;
}

UINT Image::GetHeight() noexcept
{
    BITMAP bm{};
    return m_bitmap && GetObjectW(m_bitmap, sizeof bm, &bm) ? (UINT)bm.bmHeight : 0;
}

// Reading the status resets it, so a second call in a row returns Ok.
Status Image::GetLastStatus() noexcept { return std::exchange(m_status, Ok); }

Status Image::Save(const WCHAR* fileName, const CLSID* encoder, const EncoderParameters* params) noexcept
{
    if (!m_bitmap || !fileName || !encoder)
        return m_status = InvalidParameter;
    try {
        std::string path = kv::ToUtf8(fileName);
        // 0 stands for no quality given; KvSaveBitmapJpeg turns it into 75.
        int quality = 0;
        // A later quality entry overrides an earlier one, and entries without a value are passed
        // over.
        if (params)
            for (UINT i = 0; i < params->Count; ++i)
                if (params->Parameter[i].Guid == EncoderQuality && params->Parameter[i].NumberOfValues >= 1 &&
                    params->Parameter[i].Value)
                    quality = (int)*static_cast<const ULONG*>(params->Parameter[i].Value);
        BOOL ok;
        if (*encoder == kJpeg)
            ok = KvSaveBitmapJpeg(m_bitmap, path.c_str(), quality);
        else if (*encoder == kPng)
            ok = KvSaveBitmapPng(m_bitmap, path.c_str());
        else if (*encoder == kBmp)
            ok = KvSaveBitmapBmp(m_bitmap, path.c_str());
        else
            return m_status = UnknownImageFormat;
        return m_status = ok ? Ok : Win32Error;
    } catch (...) {
        return m_status = OutOfMemory;
    }
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) noexcept
{
    // GDI+ takes its own copy of the pixels, so the GDI bitmap may go on being used.
    cairo_surface_t* s = kvg::SurfaceOf(bitmap);
    if (!s) {
        m_status = InvalidParameter;
        return;
    }
    // From here on s has to be destroyed on each way out, since this constructor holds a reference
    // to it.
    kvg::Bitmap* b = kvg::NewBitmap(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), 32);
    if (!b) {
        cairo_surface_destroy(s);
        m_status = OutOfMemory;
        return;
    }
    cairo_t* cr = cairo_create(b->surface);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    m_bitmap = b;
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) noexcept
{
    try {
        // A bitmap that cannot be copied still yields an object, with the reason in its status.
        // Null comes back only when an exception is caught here.
        return new Bitmap(bitmap, palette);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace Gdiplus
