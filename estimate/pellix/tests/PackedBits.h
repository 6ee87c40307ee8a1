// Test data for the block LZW codec: packed forms written code by code, and
// sample inputs of the kinds the codec meets.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace pellix::test {

// Writes a packed form by hand: the header, then codes as the codec writes
// them (a 4-bit width, then the code's bits), most significant bit first.
class PackedBits {
public:
    explicit PackedBits(uint32_t fullChunks)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            Put(fullChunks >> shift, 8);
    }
    PackedBits& Codes(std::initializer_list<uint32_t> codes)
    {
        for (uint32_t code : codes) {
            // The position of the highest set bit, 0 for the codes 0 and 1.
            const int width = code < 2 ? 0 : int(std::bit_width(code)) - 1;
            Put(uint32_t(width), 4);
            Put(code, width + 1);
        }
        return *this;
    }
    // The complete bytes; the bits of an incomplete last byte are dropped.
    std::vector<uint8_t> Bytes() const { return m_bytes; }

private:
    void Put(uint32_t value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit) {
            m_acc = uint8_t(m_acc << 1 | (value >> bit & 1));
            if (++m_bits == 8) {
                m_bytes.push_back(m_acc);
                m_acc = 0;
                m_bits = 0;
            }
        }
    }
    std::vector<uint8_t> m_bytes;
    uint8_t m_acc = 0;
    int m_bits = 0;
};

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Bytes like serialised table lines: records of a few fields with repeating
// indices, small numbers and texts.
inline std::vector<uint8_t> LineLikeBytes(size_t n, uint32_t seed = 11)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(n);
    while (bytes.size() < n) {
        const uint8_t record[] = {0x03, 0x00, uint8_t(random() % 8), 0x00, 0x40, uint8_t(random() % 4), 0x00, 0x00,
                                  'C', 0, 'T', 0, uint8_t('0' + random() % 10), 0, 0x00, 0x00};
        for (uint8_t b : record)
            if (bytes.size() < n)
                bytes.push_back(b);
    }
    return bytes;
}

}  // namespace pellix::test
