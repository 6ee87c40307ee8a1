// JPEG files from bitmaps through libjpeg.
#include "bitmap_impl.h"

#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace {

// Encodes a bitmap into memory with libjpeg and then puts the result in place of the file. A fatal
// libjpeg error calls error_exit, which must not return, so OnError jumps back into
// KvSaveBitmapJpeg, where success and failure share the same cleanup. The jump target travels
// beside libjpeg's error record; pub must stay the first member, because OnError casts its address
// back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

}  // namespace

extern "C" BOOL KvSaveBitmapJpeg(HBITMAP bitmap, const char* path, int quality) noexcept
{
    if (!path)
        return FALSE;
    cairo_surface_t* s = kvg::SurfaceOf(bitmap);
    if (!s)
        return FALSE;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Created before setjmp, so a jump out of libjpeg does not skip its destructor.
    std::vector<unsigned char> row((size_t)w * 3);
    jpeg_compress_struct c;
    ErrorManager err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    // Volatile, so that its value is reliable after a longjmp.
    volatile bool ok = false;
    // Compressed in memory, then written as a file that replaces the old one whole.
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    if (setjmp(err.jump) == 0) {
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &encoded, &encodedSize);
        c.image_width = (JDIMENSION)w;
        c.image_height = (JDIMENSION)h;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, quality > 0 && quality <= 100 ? quality : 75, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = 0; y < h; ++y) {
            // A pixel is 0x00RRGGBB in a native integer: 0x00112233 becomes the bytes 11, 22, 33.
            auto* in = reinterpret_cast<const uint32_t*>(data + (size_t)y * stride);
            for (int x = 0; x < w; ++x) {
                row[(size_t)x * 3] = (in[x] >> 16) & 0xFF;
                row[(size_t)x * 3 + 1] = (in[x] >> 8) & 0xFF;
                row[(size_t)x * 3 + 2] = in[x] & 0xFF;
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        ok = true;
    }
    jpeg_destroy_compress(&c);
    cairo_surface_destroy(s);
    const bool written = ok && !common::ReplaceFile(path, encoded, encodedSize);
    std::free(encoded);
    return written;
}
