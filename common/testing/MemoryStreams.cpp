/*
 * Builds streams and compound files over memory and reads their bytes back. The makers record a
 * failed creation as a test failure and go on, so a caller may still be handed a null pointer. A
 * stream has one position, shared by the readers here: Rest goes on from it, AllBytes rewinds
 * first, and Contents wraps AllBytes between saving the position and putting it back.
 */
#include "common/testing/MemoryStreams.h"

#include <gtest/gtest.h>

namespace common::testing {

kv::ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    if (!s)
        return s;
    ULONG written = 0;
    // An empty vector may have a null data(), so nothing is written for it.
    if (!bytes.empty()) {
        EXPECT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    }
    // Write left the position behind the last byte; without the rewind a reader would find
    // nothing.
    Rewind(s);
    return s;
}

kv::ComPtr<IStream> LendingStreamOf(std::vector<uint8_t> bytes)
{
    kv::ComPtr<CLendingStream> s;
    EXPECT_EQ(kv::CreateObject(s.ReleaseAndGetAddressOf(), std::move(bytes)), S_OK);
    return kv::ComPtr<IStream>(s.Get());
}

std::vector<uint8_t> Rest(IStream* stream)
{
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    ULONG got = 0;
    // A short read does not end the loop, a read of zero bytes or a failure does: 5000 bytes come
    // as 4096, then 904, then 0. Bytes read before a failure are kept.
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got)
        out.insert(out.end(), buf, buf + got);
    return out;
}

std::vector<uint8_t> AllBytes(IStream* stream)
{
    Rewind(stream);
    return Rest(stream);
}

void Rewind(IStream* stream)
{
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

uint64_t Position(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
    return at.QuadPart;
}

std::vector<uint8_t> Contents(IStream* stream)
{
    // Taken before AllBytes, which moves the position to the end.
    const uint64_t at = Position(stream);
    std::vector<uint8_t> all = AllBytes(stream);
    LARGE_INTEGER back{};
    back.QuadPart = int64_t(at);
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return all;
}

kv::ComPtr<IStorage> NewMemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           &storage),
              S_OK);
    return storage;
}

}  // namespace common::testing
