/*
 * Feeds one byte string separately to the print settings reader and to the decompressing stream,
 * and aborts when something they accepted does not survive a round trip. Input that a reader
 * refuses is a normal result and ends that check quietly. Settings must be written back byte for
 * byte, while compressed data need only unpack to the same content.
 */
#include "HostStreamFuzz.h"

#include "PrintEngine.h"
#include "StreamCompressor.h"

#include "common/testing/MemoryStreams.h"

#include <cstdlib>
#include <vector>

namespace kvhost::test {

namespace {

// Everything a compressed stream over `packed` reads; false when it fails.
bool ReadAll(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out)
{
    auto inner = common::testing::StreamOf(packed);
    kv::ComPtr<IStreamCompressor> compressor;
    kv::ComPtr<IStream> in;
    if (FAILED(kv::CreateInstance<CStreamCompressor>(IID_IStreamCompressor, compressor.PutVoid())) ||
        FAILED(compressor->Init(inner.Get(), &in, SCM_READ)))
        return false;
    uint8_t buffer[4096];
    ULONG got = 0;
    HRESULT hr;
    // A successful read of zero bytes marks the end; a failure ends the loop too and is told apart
    // below.
    while (SUCCEEDED(hr = in->Read(buffer, sizeof buffer, &got)) && got)
        out.insert(out.end(), buffer, buffer + got);
    return SUCCEEDED(hr);
}

void CheckSettings(const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IPrintEngine> engine;
    if (FAILED(kv::CreateInstance<CPrintEngine>(IID_IPrintEngine, engine.PutVoid())))
        return;
    auto in = common::testing::StreamOf(bytes);
    if (FAILED(engine->LoadSettings(in.Get())))
        return;
    // The position after loading is the number of bytes the reader used, so input behind the block
    // is left out of the comparison.
    const uint64_t read = common::testing::Position(in.Get());
    auto out = common::testing::StreamOf({});
    if (FAILED(engine->SaveSettings(out.Get())))
        std::abort();
    const std::vector<uint8_t> written = common::testing::Contents(out.Get());
    if (written.size() != read || !std::equal(written.begin(), written.end(), bytes.begin()))
        std::abort();
}

void CheckCompressed(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> data;
    if (!ReadAll(bytes, data))
        return;
    auto inner = common::testing::StreamOf({});
    {
        // Compressor and stream are released at the end of this block, before the packed bytes are
        // read from inner.
        kv::ComPtr<IStreamCompressor> compressor;
        kv::ComPtr<IStream> out;
        if (FAILED(kv::CreateInstance<CStreamCompressor>(IID_IStreamCompressor, compressor.PutVoid())) ||
            FAILED(compressor->Init(inner.Get(), &out, SCM_WRITE)) ||
            FAILED(out->Write(data.data(), ULONG(data.size()), nullptr)))
            std::abort();
    }
    std::vector<uint8_t> again;
    // The unpacked data is compared, not the packed bytes, because different packings can hold the
    // same data.
    if (!ReadAll(common::testing::Contents(inner.Get()), again) || again != data)
        std::abort();
}

}  // namespace

int FuzzHostStreams(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    CheckSettings(bytes);
    CheckCompressed(bytes);
    return 0;
}

}  // namespace kvhost::test

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kvhost::test::FuzzHostStreams(data, size);
}
#endif
