// The compressed block stream over a memory stream: the blocks a writer
// leaves, what a reader accepts and refuses, and the calls that do nothing;
// and the heap stream's growth and short reads.
#include "StreamCompressor.h"
#include "StreamOnHeap.h"
#include "model/BlockLzw.h"

#include "PackedBits.h"

#include "common/testing/MemoryStreams.h"

#include <gtest/gtest.h>

namespace pellix::test {
namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

// Drives the stream compressor over memory streams, and the heap stream by itself. Data usually
// goes through a writer into an inner stream, whose raw bytes are then checked in two ways: by
// unpacking the blocks directly with the LZW codec, and by reading them back through a second
// compressor in read mode. Damaged streams are built by hand or cut from good ones. The fixture
// compares the count of live objects before and after each of its tests, while the heap stream
// tests use plain stack objects and need no fixture.
class BlockStreamTest : public ::testing::Test {
protected:
    void SetUp() override { m_live = kv::LiveObjectCount(); }
    // The locals of a test body are destroyed before this runs, so an object still counted here
    // has a reference that nobody gave back.
    void TearDown() override { EXPECT_EQ(kv::LiveObjectCount(), m_live) << "an object was not released"; }

    // A compressor in front of `inner` in `mode`; its IStream, or null.
    static kv::ComPtr<IStream> Open(IStream* inner, CompressorMode mode)
    {
        // This pointer is released on return, so the returned IStream is what keeps the compressor
        // alive. Dropping that stream ends the writer.
        kv::ComPtr<CStreamCompressor> compressor;
        kv::ComPtr<IStream> stream;
        if (FAILED(kv::CreateObject(&compressor)) || FAILED(compressor->Init(inner, &stream, int(mode))))
            return nullptr;
        return stream;
    }

    // The inner stream's bytes after `data` went through a writer in pieces
    // of `piece` bytes and the writer was committed.
    static std::vector<uint8_t> Written(const std::vector<uint8_t>& data, size_t piece = 0x10000)
    {
        auto inner = StreamOf({});
        auto writer = Open(inner, CompressorMode::Write);
        for (size_t at = 0; at < data.size(); at += piece) {
            // The last piece is whatever remains: 40000 bytes in pieces of 777 end with one of
            // 373.
            const ULONG n = ULONG(std::min(piece, data.size() - at));
            ULONG written = 0;
            EXPECT_EQ(writer->Write(data.data() + at, n, &written), S_OK);
            EXPECT_EQ(written, n);
        }
        // The writer is still alive when the inner bytes are collected, so without this call a
        // partly filled last block would be missing from them. For empty data the loop does not
        // run and the commit alone produces the output.
        EXPECT_EQ(writer->Commit(0), S_OK);
        return AllBytes(inner);
    }

    // The unpacked length of each block of a block stream, or nothing when
    // one does not unpack.
    static std::optional<std::vector<size_t>> BlockLengths(const std::vector<uint8_t>& bytes)
    {
        std::vector<size_t> lengths;
        // Skips the single header byte. After it each block is a four-byte little-endian length
        // followed by that many packed bytes.
        size_t at = 1;
        std::vector<uint8_t> data(kBlockDataSize);
        while (at + 4 <= bytes.size()) {
            // The top byte is widened before its shift, because a value of 0x80 or more shifted by
            // 24 would reach the sign bit of an int. The lower three bytes fit as they are.
            const size_t n = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | size_t(bytes[at + 3]) << 24;
            at += 4;
            // Compared with what remains instead of adding n to the offset, so a huge length
            // cannot wrap around. The loop condition guarantees that the subtraction does not go
            // below zero.
            if (n > bytes.size() - at)
                return std::nullopt;
            // The output has room for one block's data only, so a block that unpacks to more is
            // reported as a failure too.
            const auto unpacked = LzwDecompress({bytes.data() + at, n}, data);
            if (!unpacked)
                return std::nullopt;
            lengths.push_back(*unpacked);
            at += n;
        }
        return lengths;
    }

    // Reads `n` bytes through a reader over `bytes`.
    static HRESULT ReadBack(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, size_t n)
    {
        auto reader = Open(StreamOf(bytes), CompressorMode::Read);
        out.assign(n, 0);
        ULONG got = 0;
        const HRESULT hr = reader->Read(out.data(), ULONG(n), &got);
        // The count is checked only on success; what a failing read reports as delivered is left
        // open.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(got, n);
        }
        return hr;
    }

    // A block stream of one block whose stored length is `length` (the
    // packed length when not given): a packed form of `data` with zero bytes
    // after it up to that length.
    static std::vector<uint8_t> OneBlock(const std::vector<uint8_t>& data, std::optional<uint32_t> stored = {})
    {
        std::vector<uint8_t> packed(0x10000);
        packed.resize(LzwCompress(data, packed).value());
        const uint32_t length = stored.value_or(uint32_t(packed.size()));
        std::vector<uint8_t> bytes = {0, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                      uint8_t(length >> 24)};
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        // The 5 is the header byte and the four length bytes, so a length of 0x8000 gives 32773
        // bytes in all. Lengths below the packed size leave the data whole, and the upper limit
        // keeps a length such as 0xFFFFFFFF from asking for gigabytes of padding.
        if (length >= packed.size() && length < 0x100000)
            bytes.resize(5 + length, 0);
        return bytes;
    }

private:
    long m_live = 0;
};

TEST_F(BlockStreamTest, AWriterLeavesTheHeaderAndBlocksOfAtMostOneBufferEach)
{
    struct Case {
        const char* what;
        size_t length;
        size_t piece;
        std::vector<size_t> blocks;
    };
    // Blocks are cut by the buffer and not by the size of the writes: 40000 is 2 * 16384 + 7232
    // whatever the pieces. A buffer filled exactly must not be followed by an empty block,
    // although a writer that got nothing does leave one.
    const Case cases[] = {
        {"nothing written: one block of nothing", 0, 1, {0}},
        {"one byte", 1, 1, {1}},
        {"exactly one buffer", 16384, 0x10000, {16384}},
        {"one buffer filled by pieces", 16384, 1000, {16384}},
        {"one byte more", 16385, 0x10000, {16384, 1}},
        {"in odd pieces", 40000, 777, {16384, 16384, 7232}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = LineLikeBytes(c.length);
        const auto bytes = Written(data, c.piece);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(BlockLengths(bytes), c.blocks);
        // An empty stream has nothing to compare; reading from one is tested separately.
        if (c.length) {
            std::vector<uint8_t> back;
            EXPECT_EQ(ReadBack(bytes, back, c.length), S_OK);
            EXPECT_EQ(back, data);
        }
    }
}

TEST_F(BlockStreamTest, ReadingFromAStreamOfNothingFails)
{
    std::vector<uint8_t> out;
    // The stream is well formed and holds one block of no data, yet asking for a byte is an error
    // here and not a successful read of zero bytes.
    EXPECT_EQ(ReadBack(Written({}), out, 1), E_FAIL);
}

TEST_F(BlockStreamTest, ReadingPastTheWrittenDataFails)
{
    const auto data = LineLikeBytes(20000);
    std::vector<uint8_t> out;
    // The 20000 bytes span two blocks. Asking for one more fails the whole call, where the heap
    // stream would hand out a short count.
    EXPECT_EQ(ReadBack(Written(data), out, data.size() + 1), E_FAIL);
}

TEST_F(BlockStreamTest, TheStoredBlockLengthIsChecked)
{
    const auto data = LineLikeBytes(100);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    };
    // The limit on a stored length is 0x8000, twice the 16384 data bytes of a block. The first
    // case also shows that zero bytes after the packed data's end are tolerated. The data limit is
    // separate: 16385 bytes in one block are refused for what they unpack to.
    const Case cases[] = {
        {"the largest packed block", OneBlock(data, 0x8000), S_OK},
        {"one byte larger", OneBlock(data, 0x8001), E_FAIL},
        {"negative", OneBlock(data, 0xFFFFFFFF), E_FAIL},
        {"zero", OneBlock({}, 0), E_FAIL},
        {"a whole block", OneBlock(LineLikeBytes(16384)), S_OK},
        {"data beyond one buffer", OneBlock(LineLikeBytes(16385)), E_FAIL},
        {"a length cut short", {0, 0x10, 0}, E_FAIL},
        {"no length at all", {0}, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        // One byte is enough, since it makes the reader load and check the whole first block.
        EXPECT_EQ(ReadBack(c.bytes, out, 1), c.expected);
    }
}

TEST_F(BlockStreamTest, ABlockStreamCutAnywhereFailsCleanly)
{
    // One byte more than a buffer gives two blocks, so the cuts also fall inside the second length
    // and its data.
    const auto data = LineLikeBytes(16385);
    const auto bytes = Written(data);
    // Steps by one through the header, the first length and the start of the packed data, then by
    // 97 to keep the test quick, and by one again once a cut lands with fewer than 16 bytes left.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 16 || cut + 16 > bytes.size()) ? 1 : 97) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> out;
        // All the data is requested, so a cut in the second block fails as well although the first
        // is intact. At cut 0 even the header byte is gone, but opening must still succeed,
        // because ReadBack calls the reader without a null check.
        EXPECT_EQ(ReadBack({bytes.begin(), bytes.begin() + ptrdiff_t(cut)}, out, data.size()), E_FAIL);
    }
}

TEST_F(BlockStreamTest, AReaderLoadsTheNextBlockOnlyWhenItNeedsIt)
{
    const auto data = LineLikeBytes(16385);
    auto inner = StreamOf(Written(data));
    auto reader = Open(inner, CompressorMode::Read);
    // A seek by zero from the current place reports the inner stream's position without moving it.
    auto position = [&] {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        inner->Seek(zero, STREAM_SEEK_CUR, &at);
        return at.QuadPart;
    };
    std::vector<uint8_t> out(16384);
    // Takes exactly the first block's data, so a reader that loaded ahead would already have
    // consumed the second block.
    ASSERT_EQ(reader->Read(out.data(), 16384, nullptr), S_OK);
    const auto afterFirst = position();
    EXPECT_LT(afterFirst, AllBytes(inner).size());  // AllBytes moves the position: read it first
    // Puts the position back, since the reader goes on from wherever the inner stream stands.
    inner->Seek(LARGE_INTEGER{.QuadPart = int64_t(afterFirst)}, STREAM_SEEK_SET, nullptr);
    uint8_t last = 0;
    ASSERT_EQ(reader->Read(&last, 1, nullptr), S_OK);
    EXPECT_EQ(last, data.back());
    EXPECT_GT(position(), afterFirst);
}

TEST_F(BlockStreamTest, InitChecksItsArgumentsAndRunsOnce)
{
    kv::ComPtr<CStreamCompressor> compressor;
    ASSERT_EQ(kv::CreateObject(&compressor), S_OK);
    auto inner = StreamOf({});
    kv::ComPtr<IStream> stream;
    EXPECT_EQ(compressor->Init(nullptr, &stream, 2), E_INVALIDARG);
    EXPECT_EQ(compressor->Init(inner, nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(compressor->Init(inner, &stream, 3), E_INVALIDARG);
    EXPECT_EQ(compressor->Init(inner, &stream, 0), E_INVALIDARG);
    // The refused calls must leave no trace: no stream handed out, and no header byte written to
    // the inner stream.
    EXPECT_EQ(stream.Get(), nullptr);
    EXPECT_TRUE(AllBytes(inner).empty());
    // Succeeds on the same object, so failed attempts do not use up its one initialisation.
    ASSERT_EQ(compressor->Init(inner, &stream, 2), S_OK);
    kv::ComPtr<IStream> again;
    EXPECT_EQ(compressor->Init(inner, &again, 2), E_FAIL);
    EXPECT_EQ(stream->Commit(0), S_OK);
    // A commit does not make the object reusable, not even in the other mode.
    EXPECT_EQ(compressor->Init(inner, &again, 1), E_FAIL);

    kv::ComPtr<IStreamCompressor> byPrivateId;
    EXPECT_EQ(stream->QueryInterface(&byPrivateId), S_OK);
}

TEST_F(BlockStreamTest, CallsOutsideTheModeOrAfterCommitFail)
{
    auto writer = Open(StreamOf({}), CompressorMode::Write);
    auto reader = Open(StreamOf(Written({1, 2, 3})), CompressorMode::Read);
    uint8_t b = 0;
    EXPECT_EQ(writer->Read(&b, 1, nullptr), E_FAIL);
    EXPECT_EQ(reader->Write(&b, 1, nullptr), E_FAIL);
    // A null buffer with a nonzero count is a bad argument and gets its own code, unlike a call in
    // the wrong mode.
    EXPECT_EQ(writer->Write(nullptr, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(reader->Read(nullptr, 1, nullptr), E_INVALIDARG);

    ULARGE_INTEGER size{};
    STATSTG stat{};
    kv::ComPtr<IStream> clone;
    // These calls are refused in both modes, and before any commit, so the failures do not come
    // from a finished stream.
    for (IStream* s : {writer.Get(), reader.Get()}) {
        EXPECT_EQ(s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), E_FAIL);
        EXPECT_EQ(s->SetSize(size), E_FAIL);
        EXPECT_EQ(s->CopyTo(writer, size, nullptr, nullptr), E_FAIL);
        EXPECT_EQ(s->Revert(), E_FAIL);
        EXPECT_EQ(s->LockRegion(size, size, 0), E_FAIL);
        EXPECT_EQ(s->UnlockRegion(size, size, 0), E_FAIL);
        EXPECT_EQ(s->Stat(&stat, STATFLAG_NONAME), E_FAIL);
        EXPECT_EQ(s->Clone(&clone), E_FAIL);
    }

    EXPECT_EQ(writer->Commit(0), S_OK);
    EXPECT_EQ(writer->Write(&b, 1, nullptr), E_FAIL);
    EXPECT_EQ(writer->Commit(0), E_FAIL);
    // A reader accepts a commit too, and it ends the reading: the next call fails although the
    // three bytes were never read.
    EXPECT_EQ(reader->Commit(0), S_OK);
    EXPECT_EQ(reader->Read(&b, 1, nullptr), E_FAIL);
}

TEST_F(BlockStreamTest, ReleasingAnUncommittedWriterWritesItsLastBlock)
{
    const auto data = LineLikeBytes(20000);
    auto inner = StreamOf({});
    {
        // The inner scope releases the writer without a commit. At that point the first 16384
        // bytes fill a block and the other 3616 still have to be written by the release.
        auto writer = Open(inner, CompressorMode::Write);
        ASSERT_EQ(writer->Write(data.data(), ULONG(data.size()), nullptr), S_OK);
    }
    const auto bytes = AllBytes(inner);
    EXPECT_EQ(BlockLengths(bytes), (std::vector<size_t>{16384, 20000 - 16384}));
    std::vector<uint8_t> back;
    EXPECT_EQ(ReadBack(bytes, back, data.size()), S_OK);
    EXPECT_EQ(back, data);
}

TEST(StreamOnHeap, WritingBeyondTheBlockGrowsItAndKeepsTheContents)
{
    CStreamOnHeap heap(10);
    ASSERT_TRUE(heap.IsValid());
    EXPECT_EQ(heap.Size(), 10u);
    const auto data = RandomBytes(11);
    ULONG n = 0;
    ASSERT_EQ(heap.Write(data.data(), 10, &n), S_OK);
    // The block of 10 is full, so this one byte doubles it to 20.
    ASSERT_EQ(heap.Write(data.data() + 10, 1, &n), S_OK);
    EXPECT_EQ(heap.Size(), 20u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), heap.Data()));
    // Index 11 is the first byte not written, and shows that the grown part reads as zero.
    EXPECT_EQ(heap.Data()[11], 0);

    // A write larger than twice the block grows it as often as it takes.
    const auto large = RandomBytes(100000);
    // Starts at position 11, so 100011 bytes are needed; a single doubling from 20 to 40 would not
    // do.
    ASSERT_EQ(heap.Write(large.data(), ULONG(large.size()), &n), S_OK);
    EXPECT_EQ(n, large.size());
    EXPECT_GE(heap.Size(), 100011u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), heap.Data()));
    EXPECT_TRUE(std::equal(large.begin(), large.end(), heap.Data() + 11));
}

TEST(StreamOnHeap, ReadsHandOutOnlyWhatTheBlockHolds)
{
    CStreamOnHeap heap(16);
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(heap.Write(data, 5, nullptr), S_OK);
    // Moves only the position. The end of the data stays at 5, so 3 of the 8 bytes asked for are
    // left, and the short read still succeeds.
    heap.SetPosition(2);
    uint8_t out[8] = {};
    ULONG n = 0;
    EXPECT_EQ(heap.Read(out, 8, &n), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[0], 3);
    // At the end of the data a read succeeds with a count of zero, so callers must look at the
    // count and not only at the result.
    EXPECT_EQ(heap.Read(out, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);

    // An owner that fills the block directly says how much it holds.
    heap.Data()[5] = 6;
    // The end must be moved by hand, because a byte stored through Data() does not count as
    // content by itself.
    heap.SetDataEnd(6);
    heap.SetPosition(5);
    EXPECT_EQ(heap.Read(out, 8, &n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(out[0], 6);
}

TEST(StreamOnHeap, ItIsNotCountedAndDoesOnlyReadAndWrite)
{
    CStreamOnHeap heap(4);
    // Preset to something other than null, so the check below proves that the failing call cleared
    // it.
    void* other = &heap;
    EXPECT_EQ(heap.QueryInterface(IStream::iid, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The counts stay at 1 and Release destroys nothing, so the owner must keep the object alive
    // for as long as anyone uses it.
    EXPECT_EQ(heap.AddRef(), 1u);
    EXPECT_EQ(heap.Release(), 1u);
    ULARGE_INTEGER size{};
    EXPECT_EQ(heap.Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), E_NOTIMPL);
    EXPECT_EQ(heap.SetSize(size), E_NOTIMPL);
    EXPECT_EQ(heap.Commit(0), E_NOTIMPL);
    EXPECT_EQ(heap.Stat(nullptr, 0), E_NOTIMPL);
}

}  // namespace
}  // namespace pellix::test
