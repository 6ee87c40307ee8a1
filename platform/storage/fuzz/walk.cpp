/*
 * Opens the same bytes as a compound file in three ways and sums up what is found, so that the
 * results can be compared. Each entry point prepares its own source, opens the root storage and
 * hands it to Walk, which goes through the tree and reads the streams to their end. Open errors
 * and errors met during the walk are kept apart in the result.
 */
#include "walk.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/variant.h>
#include <kvstorage/image.h>

#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace kv::storage_fuzz {

namespace {

// Bounds the recursion, and with it the stack used on deeply nested input. Deeper storages are
// left out without an error, in the same way for all three sources.
constexpr int kMaxWalkDepth = 300;

// Keeps the first failure; later ones do not replace it.
void Note(WalkResult& r, HRESULT hr)
{
    if (FAILED(hr) && SUCCEEDED(r.walk))
        r.walk = hr;
}

void Walk(IStorage* stg, WalkResult& r, int depth)
{
    if (depth > kMaxWalkDepth)
        return;
    STATSTG self{};
    HRESULT hr = stg->Stat(&self, STATFLAG_DEFAULT);
    Note(r, hr);
    // STATFLAG_DEFAULT makes Stat allocate the name, which the caller must free.
    if (SUCCEEDED(hr))
        CoTaskMemFree(self.pwcsName);
    ComPtr<IEnumSTATSTG> en;
    hr = stg->EnumElements(0, nullptr, 0, &en);
    Note(r, hr);
    if (FAILED(hr))
        return;
    STATSTG st{};
    ULONG got = 0;
    while (en->Next(1, &st, &got) == S_OK && got == 1) {
        if (st.type == STGTY_STORAGE) {
            ComPtr<IStorage> sub;
            // Compound files require exclusive sharing when an element is opened inside its
            // parent. A failure is noted and the walk goes on with the next element.
            hr = stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
            Note(r, hr);
            if (SUCCEEDED(hr)) {
                ++r.storages;
                Walk(sub.Get(), r, depth + 1);
            }
        } else if (st.type == STGTY_STREAM) {
            ComPtr<IStream> stm;
            hr = stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stm);
            Note(r, hr);
            if (SUCCEEDED(hr)) {
                ++r.streams;
                uint8_t buf[4096];
                ULONG n = 0;
                uint64_t total = 0;
                while (SUCCEEDED(stm->Read(buf, sizeof buf, &n)) && n > 0)
                    total += n;
                r.bytes += total;
                // The read loop just stops on an error; this comparison with the size in the
                // directory entry is what makes a short read show up.
                if (total != st.cbSize.QuadPart)
                    Note(r, STG_E_READFAULT);
            }
        }
        CoTaskMemFree(st.pwcsName);
        st.pwcsName = nullptr;
    }
}

}  // namespace

WalkResult WalkImage(const uint8_t* data, size_t size) noexcept
{
    WalkResult r;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) {
        r.open = E_OUTOFMEMORY;
        return r;
    }
    // An empty block may not lock to a usable pointer, so nothing is copied.
    if (size)
        std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    ComPtr<ILockBytes> lb;
    // TRUE hands the memory to the lock bytes object, which frees it on release. It is freed by
    // hand only if that object was not created.
    r.open = CreateILockBytesOnHGlobal(h, TRUE, &lb);
    if (FAILED(r.open)) {
        GlobalFree(h);
        return r;
    }
    ComPtr<IStorage> root;
    r.open = StgOpenStorageOnILockBytes(lb.Get(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root);
    if (SUCCEEDED(r.open))
        Walk(root.Get(), r, 0);
    return r;
}

WalkResult WalkOwnedImage(const uint8_t* data, size_t size) noexcept
{
    WalkResult r;
    ComPtr<IStorage> root;
    // Copying the input may run out of memory, and an exception must not leave a noexcept
    // function.
    try {
        std::vector<uint8_t> image(data, data + size);
        r.open = kv::StgOpenStorageOnImage(std::move(image), STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, &root);
    } catch (const std::bad_alloc&) {
        r.open = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(r.open))
        Walk(root.Get(), r, 0);
    return r;
}

WalkResult WalkFileImage(const uint8_t* data, size_t size) noexcept
{
    WalkResult r;
    const int fd = ::memfd_create("walk", MFD_CLOEXEC);
    bool written = fd >= 0;
    // write may take fewer bytes than asked for, so it is repeated from where it stopped. Empty
    // input needs no write and counts as written.
    for (size_t at = 0; written && at < size;) {
        const ssize_t n = ::write(fd, data + at, size - at);
        written = n > 0;
        at += written ? size_t(n) : 0;
    }
    if (!written) {
        r.open = STG_E_WRITEFAULT;
    } else {
        ComPtr<IStorage> root;
        r.open = kv::StgOpenStorageOnFile(fd, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, &root);
        if (SUCCEEDED(r.open))
            Walk(root.Get(), r, 0);
    }
    if (fd >= 0)
        ::close(fd);  // the storage, released by now, kept a descriptor of its own
    return r;
}

// Error codes are compared too: two ways that both refuse the input, but with different codes, do
// not match.
bool SameWalk(const WalkResult& a, const WalkResult& b) noexcept
{
    return a.open == b.open && a.walk == b.walk && a.storages == b.storages && a.streams == b.streams &&
           a.bytes == b.bytes;
}

}  // namespace kv::storage_fuzz
