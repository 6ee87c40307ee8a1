#include "model/BlockLzw.h"

#include <algorithm>
#include <vector>

namespace pellix {

namespace {

constexpr uint32_t kEndCode = 256;      // ends a chunk
constexpr uint32_t kFillerCode = 255;   // pushes the last real bits out; never read
constexpr uint32_t kFirstCode = 257;    // the first dictionary string
constexpr uint32_t kLastCode = 65535;   // no string is made after this one
constexpr int kEncoderSlots = 65537;    // a prime: every probe step reaches every slot
constexpr size_t kLongestString = 65537;

// Bits, most significant first, into complete bytes of `out`; the bits of an
// incomplete last byte are dropped.
class BitWriter {
public:
    explicit BitWriter(std::span<uint8_t> out) noexcept : m_out(out) {}

    void Put(uint32_t value, int count) noexcept
    {
        m_acc = (m_acc << count) | (value & ((1u << count) - 1));
        m_bits += count;
        while (m_bits >= 8) {
            m_bits -= 8;
            if (m_pos == m_out.size())
                m_full = true;
            else
                m_out[m_pos++] = uint8_t(m_acc >> m_bits);
        }
        m_acc &= (1u << m_bits) - 1;
    }
    // A 4-bit width w (the highest set bit of the code, 0 for 0 and 1), then
    // the w + 1 lowest bits of the code.
    void Code(uint32_t code) noexcept
    {
        int width = 0;
        for (int bit = 15; bit >= 1; --bit)
            if (code >> bit & 1) {
                width = bit;
                break;
            }
        Put(uint32_t(width), 4);
        Put(code, width + 1);
    }
    bool Overflowed() const noexcept { return m_full; }
    size_t Length() const noexcept { return m_pos; }

private:
    std::span<uint8_t> m_out;
    size_t m_pos = 0;
    uint64_t m_acc = 0;
    int m_bits = 0;
    bool m_full = false;
};

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> in) noexcept : m_in(in) {}

    bool Get(int count, uint32_t& value) noexcept
    {
        while (m_bits < count) {
            if (m_pos == m_in.size())
                return false;
            m_acc = (m_acc << 8) | m_in[m_pos++];
            m_bits += 8;
        }
        m_bits -= count;
        value = uint32_t(m_acc >> m_bits) & ((1u << count) - 1);
        m_acc &= (uint64_t(1) << m_bits) - 1;
        return true;
    }
    bool Code(uint32_t& code) noexcept
    {
        uint32_t width = 0;
        return Get(4, width) && Get(int(width) + 1, code);
    }

private:
    std::span<const uint8_t> m_in;
    size_t m_pos = 0;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

// One slot of the encoder's open-addressing table: the string (prefix, byte)
// under its code.
struct EncoderSlot {
    int32_t code;
    int32_t prefix;
    uint8_t byte;
};

void EncodeChunk(std::span<const uint8_t> chunk, std::vector<EncoderSlot>& table, BitWriter& out)
{
    std::fill(table.begin(), table.end(), EncoderSlot{-1, 0, 0});
    uint32_t next = kFirstCode;
    int32_t prefix = chunk.empty() ? int32_t(kEndCode) : chunk[0];
    for (size_t i = 1; i < chunk.size(); ++i) {
        const uint8_t b = chunk[i];
        int h = prefix ^ (b << 8);
        const int step = h == 0 ? 1 : kEncoderSlots - h;
        bool found = false;
        while (table[size_t(h)].code != -1) {
            if (table[size_t(h)].prefix == prefix && table[size_t(h)].byte == b) {
                found = true;
                break;
            }
            h -= step;
            if (h < 0)
                h += kEncoderSlots;
        }
        if (found) {
            prefix = table[size_t(h)].code;
            continue;
        }
        if (next <= kLastCode)
            table[size_t(h)] = EncoderSlot{int32_t(next++), prefix, b};
        out.Code(uint32_t(prefix));
        prefix = b;
    }
    out.Code(uint32_t(prefix));
    out.Code(kEndCode);
}

// The decoder's dictionary: for each code from 257 on its prefix code and
// appended byte, and room for one string built last byte first.
struct DecoderTables {
    std::vector<uint16_t> prefix = std::vector<uint16_t>(kLastCode + 1);
    std::vector<uint8_t> append = std::vector<uint8_t>(kLastCode + 1);
    std::vector<uint8_t> string = std::vector<uint8_t>(kLongestString);
};

class ByteSink {
public:
    explicit ByteSink(std::span<uint8_t> out) noexcept : m_out(out) {}
    bool Put(const uint8_t* p, size_t n) noexcept
    {
        if (n > m_out.size() - m_pos)
            return false;
        std::copy(p, p + n, m_out.begin() + ptrdiff_t(m_pos));
        m_pos += n;
        return true;
    }
    size_t Length() const noexcept { return m_pos; }

private:
    std::span<uint8_t> m_out;
    size_t m_pos = 0;
};

bool DecodeChunk(BitReader& in, DecoderTables& t, ByteSink& out)
{
    uint32_t code = 0;
    if (!in.Code(code))
        return false;
    if (code == kEndCode)
        return true;
    if (code > 0xFF)
        return false;  // a chunk starts with a byte value
    uint8_t first = uint8_t(code);
    if (!out.Put(&first, 1))
        return false;
    uint32_t prev = code;
    uint32_t next = kFirstCode;
    for (;;) {
        if (!in.Code(code))
            return false;
        if (code == kEndCode)
            return true;
        if (code > next || (code == next && next > kLastCode))
            return false;
        // The string is built from its end: a code not made yet (equal to
        // the next one) is the previous string and its own first byte.
        size_t top = t.string.size();
        uint32_t walk = code;
        if (code == next) {
            t.string[--top] = first;
            walk = prev;
        }
        while (walk > kEndCode) {
            t.string[--top] = t.append[walk];
            walk = t.prefix[walk];
        }
        if (walk == kEndCode)
            return false;
        t.string[--top] = uint8_t(walk);
        first = t.string[top];
        if (!out.Put(t.string.data() + top, t.string.size() - top))
            return false;
        if (next <= kLastCode) {
            t.prefix[next] = uint16_t(prev);
            t.append[next] = first;
            ++next;
        }
        prev = code;
    }
}

}  // namespace

std::optional<size_t> LzwCompress(std::span<const uint8_t> input, std::span<uint8_t> output)
{
    const uint64_t fullChunks = input.size() / kLzwChunkSize;
    if (fullChunks > UINT32_MAX)
        return std::nullopt;
    BitWriter out(output);
    out.Put(uint32_t(fullChunks >> 16), 16);
    out.Put(uint32_t(fullChunks), 16);
    std::vector<EncoderSlot> table(kEncoderSlots);
    for (uint64_t i = 0; i <= fullChunks; ++i) {
        const size_t from = size_t(i) * kLzwChunkSize;
        EncodeChunk(input.subspan(from, std::min(kLzwChunkSize, input.size() - from)), table, out);
        if (out.Overflowed())
            return std::nullopt;
    }
    out.Code(kFillerCode);
    if (out.Overflowed())
        return std::nullopt;
    return out.Length();
}

std::optional<size_t> LzwDecompress(std::span<const uint8_t> packed, std::span<uint8_t> output)
{
    BitReader in(packed);
    uint32_t high = 0, low = 0;
    if (!in.Get(16, high) || !in.Get(16, low))
        return std::nullopt;
    const uint64_t fullChunks = uint64_t(high) << 16 | low;
    // Every chunk but the last holds a whole chunk of data.
    if (fullChunks > output.size() / kLzwChunkSize)
        return std::nullopt;
    DecoderTables tables;
    ByteSink out(output);
    for (uint64_t i = 0; i <= fullChunks; ++i)
        if (!DecodeChunk(in, tables, out))
            return std::nullopt;
    return out.Length();
}

}  // namespace pellix
