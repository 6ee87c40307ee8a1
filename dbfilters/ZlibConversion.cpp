#include "ZlibConversion.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace dbfilters {

namespace {

constexpr std::size_t kWindow = 65535;

// Ends the stream however the conversion leaves it.
class StreamEnd {
public:
    StreamEnd(z_stream& stream, ZlibDirection direction) : m_stream(stream), m_direction(direction) {}
    ~StreamEnd()
    {
        if (m_direction == ZlibDirection::Deflate)
            deflateEnd(&m_stream);
        else
            inflateEnd(&m_stream);
    }

private:
    z_stream& m_stream;
    ZlibDirection m_direction;
};

}  // namespace

bool ConvertWithZlib(ZlibDirection direction, const std::vector<unsigned char>& input, std::size_t maxOutput,
                     std::vector<unsigned char>& output)
{
    output.clear();
    if (input.size() > UINT_MAX)
        return false;
    z_stream stream{};
    int started = direction == ZlibDirection::Deflate ? deflateInit(&stream, Z_DEFAULT_COMPRESSION)
                                                      : inflateInit(&stream);
    if (started != Z_OK)
        return false;
    StreamEnd end(stream, direction);

    // The whole input is offered at once (zlib reads it, never writes it).
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
        std::size_t window = std::min(kWindow, maxOutput - output.size());
        // At the limit a one-byte window tells whether the stream ends there: a byte written into it is too many.
        unsigned char probe = 0;
        std::size_t before = output.size();
        output.resize(before + window);
        stream.next_out = window != 0 ? output.data() + before : &probe;
        stream.avail_out = static_cast<uInt>(window != 0 ? window : 1);
        int result = direction == ZlibDirection::Deflate ? deflate(&stream, Z_FINISH) : inflate(&stream, Z_NO_FLUSH);
        if (window == 0)
            return result == Z_STREAM_END && stream.avail_out == 1;
        output.resize(before + (window - stream.avail_out));
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK)
            return false;  // Z_NEED_DICT, or an error: the stream is damaged, cut short or absent
    }
}

}  // namespace dbfilters
