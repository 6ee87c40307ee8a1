// The stream compressor: what is written comes back whole, the inner stream
// holds zlib blocks that zlib itself unpacks, the last block arrives when
// the written stream goes, and damaged or cut blocks fail every later read.
#include "HostStreamFuzz.h"
#include "StreamCompressor.h"

#include "common/ByteIO.h"
#include "common/testing/MemoryStreams.h"
#include "idl/FormView.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>

namespace kvhost::test {

using common::testing::Contents;
using common::testing::Position;
using common::testing::Rewind;
using common::testing::StreamOf;
using Bytes = std::vector<uint8_t>;

// The compressor object is released on return while the stream it handed out lives on, so that
// stream must not depend on the caller keeping the compressor. With `answer` given, the result of
// Init goes to the caller unchecked, and the stream may then be null.
kv::ComPtr<IStream> Open(IStream* inner, int mode, HRESULT* answer = nullptr)
{
    kv::ComPtr<IStreamCompressor> compressor;
    EXPECT_EQ(kv::CreateInstance<CStreamCompressor>(IID_IStreamCompressor, compressor.PutVoid()), S_OK);
    kv::ComPtr<IStream> out;
    HRESULT hr = compressor->Init(inner, &out, mode);
    if (answer)
        *answer = hr;
    else
        EXPECT_EQ(hr, S_OK);
    return out;
}

// Writes `data` in pieces of `piece` bytes through a compressor over a new
// stream and answers that stream's bytes.
Bytes Packed(const Bytes& data, size_t piece)
{
    auto inner = StreamOf({});
    {
        // The inner scope releases `out` before the inner stream is looked at. The last block and
        // the end mark are written only on that release, so reading the contents earlier would
        // give a cut stream.
        auto out = Open(inner.Get(), SCM_WRITE);
        // `piece` must not be zero, or the loop would never advance. The last piece is whatever
        // remains: 5 bytes in pieces of 2 go out as 2, 2 and 1, and empty data makes no Write
        // call.
        for (size_t at = 0; at < data.size(); at += piece)
            EXPECT_EQ(out->Write(data.data() + at, ULONG(std::min(piece, data.size() - at)), nullptr), S_OK);
    }
    return Contents(inner.Get());
}

// Everything a compressor over these bytes reads, and the last answer.
Bytes Unpacked(const Bytes& packed, HRESULT& last)
{
    auto inner = StreamOf(packed);
    auto in = Open(inner.Get(), SCM_READ, &last);
    Bytes out;
    // A refused Init may leave `in` null, so this must return before the first Read.
    if (FAILED(last))
        return out;
    // 7000 does not divide the block size of 0x10000 (9 * 7000 = 63000, remainder 2536), so block
    // ends fall inside the buffer and not at its edge.
    uint8_t buffer[7000];
    ULONG got = 0;
    // A successful read of no bytes ends the loop with S_OK in `last`; a failing read ends it with
    // its error. Bytes that came along with a failing read are not added.
    while (SUCCEEDED(last = in->Read(buffer, sizeof buffer, &got)) && got)
        out.insert(out.end(), buffer, buffer + got);
    return out;
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    // The first term repeats every 256 bytes, so the second one changes the pattern every 512:
    // b[0] is 0, b[512] is 1 and b[0x10000] is 0x80. Neighbouring blocks therefore differ, and a
    // swapped or repeated block shows up in the comparison.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 7) ^ (i >> 9));
    return b;
}

TEST(StreamCompressor, WhatIsWrittenReadsBackWholeWhateverThePieces)
{
    // The lengths sit around the block size: nothing at all, less than a block, exactly one block,
    // one byte more in a single write, and 200000 bytes, which is three full blocks and 3392 bytes
    // in pieces that do not line up with them.
    struct Case {
        size_t length, piece;
    } cases[] = {{0, 1}, {1, 1}, {5, 2}, {0x10000, 4096}, {0x10001, 0x10001}, {200000, 999}};
    for (const Case& c : cases) {
        const Bytes data = Pattern(c.length);
        HRESULT last = E_FAIL;
        EXPECT_EQ(Unpacked(Packed(data, c.piece), last), data) << c.length;
        EXPECT_EQ(last, S_OK) << c.length;
    }
}

TEST(StreamCompressor, TheInnerStreamHoldsZlibBlocksAndAnEndMark)
{
    const Bytes data = Pattern(0x10000 + 100);
    // Thirteen writes of 5000 bytes reach 65000. The last write, of 636 bytes, then crosses the
    // block end: 536 bytes complete the first block and 100 start the second.
    const Bytes packed = Packed(data, 5000);
    common::ByteReader in(packed);
    uint8_t version = 0;
    ASSERT_TRUE(in.U8(version));
    EXPECT_EQ(version, 1);
    Bytes joined;
    const uint32_t lengths[] = {0x10000, 100};
    for (uint32_t expected : lengths) {
        // Each block starts with two numbers, the plain length and the packed size, followed by
        // that many packed bytes.
        uint32_t length = 0, size = 0;
        ASSERT_TRUE(in.U32(length) && in.U32(size));
        EXPECT_EQ(length, expected);
        Bytes block(size);
        ASSERT_TRUE(in.Raw(block.data(), size));
        Bytes plain(length);
        // zlib takes the room available in `plainSize` and puts the real size back there. A block
        // that unpacks to more than `length` fails the call, and one that unpacks to less is
        // caught by the comparison after it.
        uLongf plainSize = length;
        ASSERT_EQ(uncompress(plain.data(), &plainSize, block.data(), size), Z_OK);
        EXPECT_EQ(plainSize, length);
        joined.insert(joined.end(), plain.begin(), plain.end());
    }
    // Starts at 1 so that the zero must come from the stream. The end mark is a lone zero length
    // with no packed size after it, which is why the reader must be at its end straight
    // afterwards.
    uint32_t end = 1;
    ASSERT_TRUE(in.U32(end));
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(joined, data);
}

TEST(StreamCompressor, TheLastBlockArrivesWhenTheWrittenStreamGoesOrIsCommitted)
{
    auto inner = StreamOf({});
    auto out = Open(inner.Get(), SCM_WRITE);  // the compressor itself is already gone
    ASSERT_EQ(out->Write("abc", 3, nullptr), S_OK);
    EXPECT_EQ(Contents(inner.Get()).size(), 1u) << "the version byte only";
    ASSERT_EQ(out->Commit(STGC_DEFAULT), S_OK);
    const size_t committed = Contents(inner.Get()).size();
    // The version byte and the two block numbers take 1 + 4 + 4 = 9 bytes, so more than 9 means
    // that packed data has arrived too.
    EXPECT_GT(committed, 9u);
    ASSERT_EQ(out->Write("def", 3, nullptr), S_OK);
    out = nullptr;
    // The end mark alone would add 4 bytes; anything beyond that is the block holding "def".
    // Reading all six letters back below also shows that Commit closes a block without writing an
    // end mark, since a reader would stop there.
    EXPECT_GT(Contents(inner.Get()).size(), committed + 4);
    HRESULT last = E_FAIL;
    EXPECT_EQ(Unpacked(Contents(inner.Get()), last), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST(StreamCompressor, ReadingStopsAtTheEndMarkAndLeavesWhatFollows)
{
    Bytes packed = Packed({'x', 'y'}, 2);
    // The position just behind the end mark, taken before the foreign bytes are added.
    const size_t end = packed.size();
    packed.insert(packed.end(), {'T', 'A', 'I', 'L'});
    auto inner = StreamOf(packed);
    auto in = Open(inner.Get(), SCM_READ);
    uint8_t buffer[16];
    ULONG got = 0;
    // The read asks for 16 bytes and gets 2 with S_OK. It has gone on to take the end mark as
    // well, but nothing of the tail, so the owner of the inner stream can carry on reading from
    // there.
    ASSERT_EQ(in->Read(buffer, sizeof buffer, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(Position(inner.Get()), end);
    // A seek by zero from the current place only asks for the position, which counts plain bytes
    // and not packed ones.
    ULARGE_INTEGER at{};
    ASSERT_EQ(in->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 2u);
    STATSTG st{};
    EXPECT_EQ(in->Stat(&st, STATFLAG_NONAME), STG_E_INVALIDFUNCTION) << "no length to tell before the end";
}

TEST(StreamCompressor, DamagedOrCutStreamsFailAndKeepFailing)
{
    // 3000 bytes fit in one block, so the offsets used below are fixed: version at 0, plain length
    // at 1, packed size at 5, packed bytes from 9.
    const Bytes good = Packed(Pattern(3000), 3000);
    // Overwrites bytes in a copy of `good` without changing its size, so `at` plus the number of
    // new bytes must stay within it.
    auto with = [&](size_t at, Bytes bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // Numbers are stored low byte first: 01 00 01 00 is 0x10001, one more than a block holds, and
    // B7 0B turns the length 3000 into 2999. Wrong content answers STG_E_DOCFILECORRUPT, while
    // bytes that run out answer STG_E_READFAULT. The cut at 20 leaves 11 packed bytes behind the 9
    // bytes before them.
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"version 2", with(0, {2}), STG_E_DOCFILECORRUPT},
        {"block longer than a block", with(1, {0x01, 0x00, 0x01, 0x00}), STG_E_DOCFILECORRUPT},
        {"no packed bytes", with(5, {0, 0, 0, 0}), STG_E_DOCFILECORRUPT},
        {"more packed bytes than a block takes", with(5, {0, 0, 0x10, 0}), STG_E_DOCFILECORRUPT},
        {"packed bytes damaged", with(9, {0xFF, 0xFF, 0xFF, 0xFF}), STG_E_DOCFILECORRUPT},
        {"length differs from the data", with(1, {0xB7, 0x0B}), STG_E_DOCFILECORRUPT},
        {"cut inside the block", Bytes(good.begin(), good.begin() + 20), STG_E_READFAULT},
        {"no end mark", Bytes(good.begin(), good.end() - 4), STG_E_READFAULT},
        {"nothing", {}, STG_E_READFAULT},
    };
    for (const Case& c : cases) {
        HRESULT last = S_OK;
        Unpacked(c.bytes, last);
        EXPECT_EQ(last, c.expected) << c.name;
        // The same bytes also go through the fuzz entry, which must take the empty case too, where
        // the pointer may be null and the size is 0.
        EXPECT_EQ(FuzzHostStreams(c.bytes.data(), c.bytes.size()), 0) << c.name;
    }
    auto inner = StreamOf(with(9, {0xFF, 0xFF}));
    // Open expects Init to succeed here: damage in the packed bytes shows only once a read unpacks
    // the block.
    auto in = Open(inner.Get(), SCM_READ);
    uint8_t b = 0;
    EXPECT_EQ(in->Read(&b, 1, nullptr), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(in->Read(&b, 1, nullptr), STG_E_DOCFILECORRUPT) << "the failure stays";
}

TEST(StreamCompressor, InitTakesOneInnerStreamOnceInAKnownMode)
{
    kv::ComPtr<IStreamCompressor> compressor;
    ASSERT_EQ(kv::CreateInstance<CStreamCompressor>(IID_IStreamCompressor, compressor.PutVoid()), S_OK);
    auto inner = StreamOf({});
    kv::ComPtr<IStream> out;
    // The three refused calls must leave the compressor unused, because the valid Init on the same
    // object still has to succeed after them. Only that success uses up its single turn.
    EXPECT_EQ(compressor->Init(nullptr, &out, SCM_WRITE), E_INVALIDARG);
    EXPECT_EQ(compressor->Init(inner.Get(), nullptr, SCM_WRITE), E_POINTER);
    EXPECT_EQ(compressor->Init(inner.Get(), &out, 3), E_INVALIDARG);
    ASSERT_EQ(compressor->Init(inner.Get(), &out, SCM_WRITE), S_OK);
    kv::ComPtr<IStream> second;
    EXPECT_EQ(compressor->Init(inner.Get(), &second, SCM_WRITE), E_UNEXPECTED);
    uint8_t b = 0;
    EXPECT_EQ(out->Read(&b, 1, nullptr), STG_E_ACCESSDENIED);
}

TEST(StreamCompressor, TheRegisteredClassesAnswerTheirInterfaces)
{
    kv::ComPtr<IStreamCompressor> compressor;
    // Creation by class ID goes through the class registration, which the other tests pass by when
    // they create CStreamCompressor directly.
    EXPECT_EQ(CoCreateInstance(CLSID_StreamCompressor, nullptr, CLSCTX_ALL, IID_IStreamCompressor,
                               compressor.PutVoid()),
              S_OK);
    kv::ComPtr<IPrintEngine> engine;
    EXPECT_EQ(CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IID_IPrintEngine, engine.PutVoid()), S_OK);
    kv::ComPtr<IPersistUndo> undo;
    // If the engine was not created, E_FAIL stands in for the answer, so the test reports a
    // failure and does not call through a null pointer.
    EXPECT_EQ(engine ? engine->QueryInterface(IID_IPersistUndo, undo.PutVoid()) : E_FAIL, S_OK);
}

}  // namespace kvhost::test
