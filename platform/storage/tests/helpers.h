// Small helpers of the storage tests: a scratch folder, building and
// reading trees through the public interfaces.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvtest {

// Gives the storage tests repeatable data, ways to store and read it back, and byte-level access
// to raw images. PutStream, GetStream and List go through the storage interfaces, while the Get
// and Put field helpers work on plain vectors, so a test can inspect or damage an image without
// the reader. The fixture surrounds a test with a scratch folder and a live-object count. These
// open modes are shared by the helpers and the tests.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A fresh folder per test, removed afterwards; also checks that every
// object a test made has been released.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_live = kv::LiveObjectCount();
        m_dir = std::filesystem::temp_directory_path() /
                ("kvstorage-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name may have left behind.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_dir);
        // Fixture members are destroyed only after TearDown, so a derived fixture that keeps
        // interface pointers as members must release them before this check.
        EXPECT_EQ(kv::LiveObjectCount(), m_live) << "objects left alive";
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::u16string WPath(const std::string& name) const { return kv::FromUtf8(Path(name)); }

    std::filesystem::path m_dir;
    long m_live = 0;
};

// A linear congruential generator: the same seed gives the same bytes, and a shorter result is a
// prefix of a longer one. With seed 0, x starts at 1, becomes 1103527590, and the first byte is
// 0xC6.
inline std::vector<uint8_t> Pattern(size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps, so the byte is taken from
        // bits 16 to 23.
        b = uint8_t(x >> 16);
    }
    return v;
}

// Little-endian fields of an image.
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened before shifting, since a promoted int would overflow for a top byte of
    // 0x80 or more. Bytes D0 CF 11 E0 give 0xE011CFD0. The index is unchecked: the caller ensures
    // at + 3 is inside the vector.
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators take raw characters; formatted ones would skip whitespace bytes.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline HRESULT PutStream(IStorage* stg, const std::u16string& name, const std::vector<uint8_t>& data)
{
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->CreateStream(name.c_str(), kCreate, 0, 0, &s);
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    hr = s->Write(data.data(), ULONG(data.size()), &written);
    // A short write that still reports success is turned into a failure, so S_OK means all the
    // data went in.
    if (SUCCEEDED(hr) && written != data.size())
        hr = E_FAIL;
    return hr;
}

inline HRESULT GetStream(IStorage* stg, const std::u16string& name, std::vector<uint8_t>& out)
{
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->OpenStream(name.c_str(), nullptr, kOpenRead, 0, &s);
    if (FAILED(hr))
        return hr;
    STATSTG st{};
    // Without the name there is no string for the caller to free.
    hr = s->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    out.assign(size_t(st.cbSize.QuadPart), 0);
    ULONG got = 0;
    hr = s->Read(out.data(), ULONG(out.size()), &got);
    if (SUCCEEDED(hr) && got != out.size())
        return E_FAIL;
    // Folds other success codes, such as S_FALSE, into S_OK so tests can compare exactly.
    return SUCCEEDED(hr) ? S_OK : hr;
}

struct Element {
    std::u16string name;
    DWORD type;
    uint64_t size;
    bool operator==(const Element&) const = default;
};

inline std::vector<Element> List(IStorage* stg)
{
    std::vector<Element> out;
    kv::ComPtr<IEnumSTATSTG> en;
    if (FAILED(stg->EnumElements(0, nullptr, 0, &en)))
        return out;
    STATSTG st{};
    // Anything but S_OK ends the loop, so an error midway yields a shorter list, not a failure.
    while (en->Next(1, &st, nullptr) == S_OK) {
        out.push_back({st.pwcsName, st.type, st.cbSize.QuadPart});
        // The name is allocated for the caller; the element already holds its own copy.
        CoTaskMemFree(st.pwcsName);
    }
    return out;
}

// Opens a copy of a file image from memory, read-only.
inline HRESULT OpenImage(const std::vector<uint8_t>& bytes, IStorage** root)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty())
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    kv::ComPtr<ILockBytes> lb;
    // TRUE hands the memory block to the lock bytes object, which frees it on its last release, so
    // there is no GlobalFree here.
    HRESULT hr = CreateILockBytesOnHGlobal(h, TRUE, &lb);
    if (FAILED(hr))
        return hr;
    return StgOpenStorageOnILockBytes(lb.Get(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root);
}

inline std::string U8(const std::u16string& s) { return kv::ToUtf8(s); }

}  // namespace kvtest
