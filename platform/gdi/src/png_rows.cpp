// PNG rows through libpng, as cairo writes an RGB24 surface: 8 bits per
// channel, RGB, no interlace, default filters and compression, a white bKGD.
// A large picture (a whole network diagram: rows of empty grid, mostly) is
// filtered by the row above alone and compressed at zlib's fastest level:
// the same pixels in half the time, in a larger file.
#include "png_rows.h"

#include <csetjmp>
#include <vector>

#include <png.h>

namespace kvg {

struct PngRowWriter::State {
    cairo_write_func_t write = nullptr;
    void* closure = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0, height = 0, rows = 0;
    bool failed = false;
    std::vector<png_byte> bytes;  // one row as RGB
};

namespace {

void OnError(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size)
{
    auto* s = static_cast<PngRowWriter::State*>(png_get_io_ptr(png));
    // Chunks are smaller than 4 GB: libpng hands over at most one at a time.
    if (s->write(s->closure, data, static_cast<unsigned int>(size)) != CAIRO_STATUS_SUCCESS)
        png_error(png, "write failed");
}

void OnFlush(png_structp) {}

// The steps below hold no object with a destructor across libpng's
// longjmp: each one only calls libpng between its setjmp and its return.
bool Start(PngRowWriter::State* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_set_write_fn(s->png, s, OnWrite, OnFlush);
    png_set_IHDR(s->png, s->info, png_uint_32(s->width), png_uint_32(s->height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white{};
    white.gray = white.red = white.green = white.blue = 0xFF;
    png_set_bKGD(s->png, s->info, &white);
    if (int64_t(s->width) * s->height > kLargePicturePixels) {
        png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(s->png, 1);
    }
    png_write_info(s->png, s->info);
    return true;
}

bool WriteRow(PngRowWriter::State* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_row(s->png, s->bytes.data());
    return true;
}

bool End(PngRowWriter::State* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_end(s->png, s->info);
    return true;
}

}  // namespace

PngRowWriter::PngRowWriter(cairo_write_func_t write, void* closure, int width, int height)
    : m_state(std::make_unique<State>())
{
    State* s = m_state.get();
    s->write = write;
    s->closure = closure;
    s->width = width;
    s->height = height;
    s->bytes.resize(size_t(width > 0 ? width : 0) * 3);
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    s->info = s->png ? png_create_info_struct(s->png) : nullptr;
    s->failed = !write || !s->info || width <= 0 || height <= 0 || !Start(s);
}

PngRowWriter::~PngRowWriter()
{
    if (m_state->png)
        png_destroy_write_struct(&m_state->png, m_state->info ? &m_state->info : nullptr);
}

bool PngRowWriter::Row(const uint32_t* pixels)
{
    State* s = m_state.get();
    if (s->rows >= s->height)
        s->failed = true;  // more rows than the picture has
    if (s->failed)
        return false;
    png_byte* out = s->bytes.data();
    for (int x = 0; x < s->width; ++x, out += 3) {
        out[0] = png_byte(pixels[x] >> 16);
        out[1] = png_byte(pixels[x] >> 8);
        out[2] = png_byte(pixels[x]);
    }
    ++s->rows;
    return !(s->failed = !WriteRow(s));
}

bool PngRowWriter::Finish()
{
    State* s = m_state.get();
    if (s->failed || s->rows != s->height)
        return false;
    s->failed = !End(s);
    return !s->failed;
}

}  // namespace kvg
