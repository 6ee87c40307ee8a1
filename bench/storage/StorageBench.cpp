// Writing and reading back a compound file of about 50 MB: a thousand
// storages of small streams (most in the mini stream) and a few large
// streams. Reports bytes per second of stream content.
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// STGM_CREATE replaces a file that is already there, which lets each iteration of BM_WriteTree
// write to the same path again.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr int kStorages = 1000;
constexpr int kSmallPerStorage = 10;
// Compound files keep streams below 4096 bytes in the mini stream; a size at or above that would
// move these to ordinary sectors and change what is measured.
constexpr size_t kSmallSize = 1500;   // mini stream
constexpr int kLarge = 4;
constexpr size_t kLargeSize = 9 * 1024 * 1024;

// Stream content alone, without names or directory: 15,000,000 small bytes plus 37,748,736 large
// ones make 52,748,736. It is both the basis of the reported rate and the size that BM_ReadTree
// expects back.
const size_t kTotal = size_t(kStorages) * kSmallPerStorage * kSmallSize + size_t(kLarge) * kLargeSize;

// The process id keeps benchmark processes running at the same time off each other's file. Both
// benchmarks of one process use the same path.
std::string FilePath()
{
    return (std::filesystem::temp_directory_path() / ("kvstorage-bench-" + std::to_string(::getpid()) + ".kvt"))
        .string();
}

// Builds the whole file and returns false at the first failed call. ReadTree opens everything by
// name, so the names and counts here must match those there: Storage0 to Storage999 with Stream0
// to Stream9 in each, and Large0 to Large3 in the root.
bool WriteTree(const std::u16string& path)
{
    std::vector<uint8_t> small(kSmallSize, 0x5A), large(kLargeSize, 0xA5);
    kv::ComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(path.c_str(), kCreate, 0, &root)))
        return false;
    for (int s = 0; s < kStorages; ++s) {
        kv::ComPtr<IStorage> stg;
        std::u16string name = u"Storage" + kv::FromUtf8(std::to_string(s));
        if (FAILED(root->CreateStorage(name.c_str(), kCreate, 0, 0, &stg)))
            return false;
        for (int k = 0; k < kSmallPerStorage; ++k) {
            kv::ComPtr<IStream> stm;
            std::u16string sn = u"Stream" + kv::FromUtf8(std::to_string(k));
            if (FAILED(stg->CreateStream(sn.c_str(), kCreate, 0, 0, &stm)) ||
                FAILED(stm->Write(small.data(), ULONG(small.size()), nullptr)))
                return false;
        }
    }
    for (int l = 0; l < kLarge; ++l) {
        kv::ComPtr<IStream> stm;
        std::u16string name = u"Large" + kv::FromUtf8(std::to_string(l));
        if (FAILED(root->CreateStream(name.c_str(), kCreate, 0, 0, &stm)) ||
            FAILED(stm->Write(large.data(), ULONG(large.size()), nullptr)))
            return false;
    }
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

// Returns the number of content bytes read, or 0 if something does not open, which can never equal
// kTotal.
size_t ReadTree(const std::u16string& path)
{
    kv::ComPtr<IStorage> root;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root)))
        return 0;
    std::vector<uint8_t> buf(1 << 20);
    size_t total = 0;
    // Reads until a call delivers nothing. A large stream takes nine full reads of 1 MB and a
    // tenth that returns 0. A failed read also ends the loop, leaving the total short for the
    // caller to notice.
    auto drain = [&](IStream* s) {
        ULONG n = 0;
        while (SUCCEEDED(s->Read(buf.data(), ULONG(buf.size()), &n)) && n > 0)
            total += n;
    };
    for (int s = 0; s < kStorages; ++s) {
        kv::ComPtr<IStorage> stg;
        std::u16string name = u"Storage" + kv::FromUtf8(std::to_string(s));
        if (FAILED(root->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, &stg)))
            return 0;
        for (int k = 0; k < kSmallPerStorage; ++k) {
            kv::ComPtr<IStream> stm;
            std::u16string sn = u"Stream" + kv::FromUtf8(std::to_string(k));
            if (FAILED(stg->OpenStream(sn.c_str(), nullptr, kRead, 0, &stm)))
                return 0;
            drain(stm.Get());
        }
    }
    for (int l = 0; l < kLarge; ++l) {
        kv::ComPtr<IStream> stm;
        std::u16string name = u"Large" + kv::FromUtf8(std::to_string(l));
        if (FAILED(root->OpenStream(name.c_str(), nullptr, kRead, 0, &stm)))
            return 0;
        drain(stm.Get());
    }
    return total;
}

void BM_WriteTree(benchmark::State& state)
{
    std::string path = FilePath();
    std::u16string wpath = kv::FromUtf8(path);
    for (auto _ : state) {
        if (!WriteTree(wpath)) {
            state.SkipWithError("write failed");
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
    }
    // Outside the loop, so deleting the file is not timed.
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
// Rates are taken from wall time, so waiting for the disk counts as well as CPU work.
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTree(benchmark::State& state)
{
    std::string path = FilePath();
    std::u16string wpath = kv::FromUtf8(path);
    // The file is written once before the loop, so only opening and reading it are timed.
    if (!WriteTree(wpath)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        // The size check catches both a failed open, reported as 0, and a stream that came back
        // short.
        if (ReadTree(wpath) != kTotal) {
            state.SkipWithError("read back a different size");
            break;
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
