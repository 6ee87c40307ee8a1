// Packing and unpacking 4 MiB of line-like data through the compressed block
// stream over a memory stream, beside zlib's deflate and inflate of the same
// bytes in the same run. Reports bytes per second of unpacked data and the
// packed size as a counter.
#include "StreamCompressor.h"

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using namespace pellix;

// LineData makes the test bytes, and all four benchmarks work from them. Through puts a
// CStreamCompressor in front of a stream for writing or reading, and Packed sends the data through
// it piece by piece and returns the inner stream with the packed bytes. BlockStreamPack times that
// whole path; BlockStreamUnpack packs once beforehand and times the reading. The zlib pair handles
// the buffer in a single call each way.
constexpr size_t kDataSize = 4 << 20;
// kDataSize must stay a multiple of this: 4,194,304 bytes are exactly 1,024 pieces. Packed writes
// a full piece each time, so a remainder would make it read past the end of the data.
constexpr ULONG kPiece = 4096;

// Records of a few fields as serialised table lines carry them: small
// integers, repeated 16-bit cache indices, reals and short texts.
const std::vector<uint8_t>& LineData()
{
    static const std::vector<uint8_t> data = [] {
        // A fixed seed and plain remainders, with no library distribution, give the same bytes
        // under any standard library.
        std::mt19937 random(5);
        std::vector<uint8_t> bytes;
        bytes.reserve(kDataSize);
        while (bytes.size() < kDataSize) {
            const double quantity = double(random() % 10000) / 100;
            const uint8_t* q = reinterpret_cast<const uint8_t*>(&quantity);
            // Six bytes of head, eight of the real, then the text as 16-bit units, low byte first,
            // with a two-byte terminator. A record with the seven-letter first text takes 6 + 8 +
            // 14 + 2 = 30 bytes.
            const uint8_t head[] = {0x03, 0x00, uint8_t(random() % 40), 0x00, 0x01, uint8_t(random() % 3)};
            bytes.insert(bytes.end(), std::begin(head), std::end(head));
            bytes.insert(bytes.end(), q, q + 8);
            const char16_t* texts[] = {u"Рабочий", u"Машинист", u"Бетон В15", u"Арматура"};
            const char16_t* t = texts[random() % 4];
            for (; *t; ++t) {
                bytes.push_back(uint8_t(*t));
                bytes.push_back(uint8_t(*t >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
        }
        // The last record usually runs past the target size, so it is cut off here.
        bytes.resize(kDataSize);
        return bytes;
    }();
    return data;
}

kv::ComPtr<IStream> Through(IStream* inner, CompressorMode mode)
{
    kv::ComPtr<CStreamCompressor> compressor;
    kv::ComPtr<IStream> stream;
    // Null tells the caller of a failure. On success the caller gets just the stream from Init,
    // since the local compressor reference ends here.
    if (FAILED(kv::CreateObject(&compressor)) || FAILED(compressor->Init(inner, &stream, int(mode))))
        return nullptr;
    return stream;
}

kv::ComPtr<IStream> Packed(uint64_t& packedSize)
{
    const auto& data = LineData();
    kv::ComPtr<IStream> inner;
    CreateStreamOnHGlobal(nullptr, TRUE, &inner);
    auto writer = Through(inner, CompressorMode::Write);
    for (size_t at = 0; at < data.size(); at += kPiece)
        writer->Write(data.data() + at, kPiece, nullptr);
    // The writer is committed before the size is taken, so that Stat sees the finished stream.
    writer->Commit(0);
    STATSTG st{};
    // STATFLAG_NONAME leaves the name out, so there is no string to free.
    inner->Stat(&st, STATFLAG_NONAME);
    packedSize = st.cbSize.QuadPart;
    return inner;
}

void BlockStreamPack(benchmark::State& state)
{
    uint64_t packedSize = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Packed(packedSize));
    state.SetBytesProcessed(int64_t(state.iterations() * kDataSize));
    state.counters["packed"] = double(packedSize);
}

void BlockStreamUnpack(benchmark::State& state)
{
    uint64_t packedSize = 0;
    auto inner = Packed(packedSize);
    std::vector<uint8_t> out(kPiece);
    for (auto _ : state) {
        // Packing, or the previous iteration, has left the position further on, so the stream is
        // rewound before a new reader starts on it.
        inner->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        auto reader = Through(inner, CompressorMode::Read);
        for (size_t at = 0; at < kDataSize; at += kPiece)
            if (FAILED(reader->Read(out.data(), kPiece, nullptr)))
                state.SkipWithError("the block stream did not read back");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kDataSize));
    state.counters["packed"] = double(packedSize);
}

std::vector<uint8_t> Deflated()
{
    const auto& data = LineData();
    // compressBound gives the worst case for the buffer. compress2 takes size as the capacity and
    // replaces it with the length written, to which the buffer is then cut.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

void ZlibDeflate(benchmark::State& state)
{
    size_t packedSize = 0;
    for (auto _ : state)
        packedSize = Deflated().size();
    state.SetBytesProcessed(int64_t(state.iterations() * kDataSize));
    state.counters["packed"] = double(packedSize);
}

void ZlibInflate(benchmark::State& state)
{
    const auto packed = Deflated();
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state) {
        // uncompress overwrites size with the length produced, so the capacity is set afresh for
        // each call.
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, packed.data(), uLong(packed.size())) != Z_OK)
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kDataSize));
    state.counters["packed"] = double(packed.size());
}

BENCHMARK(BlockStreamPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockStreamUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
