// The block LZW codec: exact packed forms, round trips of the sizes around
// its chunks, and damaged or oversized packed data that fail without writing
// past the output.
#include "model/BlockLzw.h"

#include "PackedBits.h"

#include <gtest/gtest.h>

#include <string>

namespace pellix::test {
namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& input)
{
    std::vector<uint8_t> out(input.size() * 2 + 64);
    const auto n = LzwCompress(input, out);
    EXPECT_TRUE(n.has_value());
    out.resize(n.value_or(0));
    return out;
}

// The output is exactly `capacity` bytes, so that AddressSanitizer sees a
// write past it.
std::optional<std::vector<uint8_t>> Unpack(const std::vector<uint8_t>& packed, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    const auto n = LzwDecompress(packed, out);
    if (!n)
        return std::nullopt;
    out.resize(*n);
    return out;
}

uint32_t Header(const std::vector<uint8_t>& packed)
{
    return uint32_t(packed[0]) << 24 | uint32_t(packed[1]) << 16 | uint32_t(packed[2]) << 8 | packed[3];
}

TEST(BlockLzw, SmallInputsPackToTheirExactBits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        std::vector<uint8_t> packed;
    };
    const Case cases[] = {
        // 256 twice (1000 100000000), the filler 255 (0111 11111111), the
        // last incomplete byte dropped.
        {"empty", {}, {0, 0, 0, 0, 0x88, 0x04, 0x40, 0x1F}},
        // The code 0 is five zero bits, then 256 and the filler.
        {"zero byte", {0}, {0, 0, 0, 0, 0x04, 0x40, 0x1F}},
        // The code 1 is four zero bits and a one bit.
        {"one byte", {1}, {0, 0, 0, 0, 0x0C, 0x40, 0x1F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pack(c.input), c.packed);
        EXPECT_EQ(Unpack(c.packed, 0x4000), c.input);
    }
}

TEST(BlockLzw, RoundTripsKeepEveryByteAndCountTheFullChunks)
{
    std::vector<uint8_t> textLike;
    for (const char* s = "земляные работы, фундаменты, кровля; "; textLike.size() < 5000;)
        textLike.insert(textLike.end(), s, s + std::char_traits<char>::length(s));
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        uint32_t fullChunks;
    };
    const Case cases[] = {
        {"1 byte", {0xAB}, 0},
        // Every second code equals the next new one.
        {"run of one byte", std::vector<uint8_t>(5000, 'x'), 0},
        {"text", textLike, 0},
        {"29,999 bytes", LineLikeBytes(29999), 0},
        {"30,000 bytes: an empty last chunk", LineLikeBytes(30000), 1},
        {"30,001 bytes: a last chunk of one byte", LineLikeBytes(30001), 1},
        {"60,001 bytes", LineLikeBytes(60001), 2},
        {"random bytes", RandomBytes(40000), 1},
        {"every byte value", [] {
             std::vector<uint8_t> v(256 * 3);
             for (size_t i = 0; i < v.size(); ++i)
                 v[i] = uint8_t(i);
             return v;
         }(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto packed = Pack(c.input);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_EQ(Header(packed), c.fullChunks);
        EXPECT_EQ(Unpack(packed, c.input.size()), c.input);
    }
}

TEST(BlockLzw, ABlockOfRandomBytesFitsThePackedBuffer)
{
    const auto input = RandomBytes(16384, 3);
    std::vector<uint8_t> out(32768);
    const auto n = LzwCompress(input, out);
    ASSERT_TRUE(n.has_value());
    EXPECT_LE(*n, 32768u);
}

TEST(BlockLzw, CompressFailsWhenItsOutputIsTooSmall)
{
    const auto input = LineLikeBytes(5000);
    const size_t needed = Pack(input).size();
    std::vector<uint8_t> out(needed - 1);
    EXPECT_FALSE(LzwCompress(input, out).has_value());
    std::vector<uint8_t> none;
    EXPECT_FALSE(LzwCompress({}, none).has_value());
}

TEST(BlockLzw, DataBeyondTheCapacityFail)
{
    const auto input = LineLikeBytes(30001);
    const auto packed = Pack(input);
    EXPECT_EQ(Unpack(packed, input.size() - 1), std::nullopt);
    EXPECT_EQ(Unpack(packed, 29999), std::nullopt);  // the header alone is too much
    EXPECT_EQ(Unpack(packed, 0), std::nullopt);
    EXPECT_EQ(Unpack(Pack({1, 2, 3}), 2), std::nullopt);
}

TEST(BlockLzw, APackedFormCutShortFails)
{
    const auto input = LineLikeBytes(1000);
    const auto packed = Pack(input);
    // The last byte may hold nothing but filler bits; every shorter cut
    // loses part of the last end code.
    for (size_t cut = 0; cut + 2 <= packed.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Unpack({packed.begin(), packed.begin() + ptrdiff_t(cut)}, input.size()), std::nullopt);
    }
    const auto lastCut = Unpack({packed.begin(), packed.end() - 1}, input.size());
    if (lastCut) {
        EXPECT_EQ(*lastCut, input);
    }
}

TEST(BlockLzw, CodesTheDictionaryDoesNotHoldFail)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packed;
        std::optional<std::vector<uint8_t>> unpacked;
        size_t capacity = 64;
    };
    const Case cases[] = {
        {"a code equal to the next new one", PackedBits(0).Codes({'a', 257, 256, 255}).Bytes(),
         std::vector<uint8_t>{'a', 'a', 'a'}},
        {"a code beyond the next new one", PackedBits(0).Codes({'a', 258, 256, 255}).Bytes(), std::nullopt},
        {"a code far beyond", PackedBits(0).Codes({'a', 65535, 256, 255}).Bytes(), std::nullopt},
        {"a chunk that starts with a string", PackedBits(0).Codes({257, 256, 255}).Bytes(), std::nullopt},
        {"no end code", PackedBits(0).Codes({'a', 'b'}).Bytes(), std::nullopt},
        {"a second chunk missing", PackedBits(1).Codes({'a', 256, 255}).Bytes(), std::nullopt, 60000},
        {"a header beyond any capacity", PackedBits(0xFFFFFFFF).Codes({256, 256, 255}).Bytes(), std::nullopt},
        {"no header", {0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unpack(c.packed, c.capacity), c.unpacked);
    }
}

}  // namespace
}  // namespace pellix::test
