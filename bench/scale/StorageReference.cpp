/*
 * Reads a compound file through kvstorage, rebuilds its tree as a new one in memory, and moves
 * whole files with plain POSIX calls. Reading goes from a file descriptor to the root storage and
 * then down by recursion: StorageReadAll drops the bytes as it goes, while ReadStorageTree keeps
 * them in a StorageTree. WriteStorageImage walks such a tree into an in-memory storage, which has
 * to be committed before its image is laid out. Failures that are checked for leave as
 * std::runtime_error, past destructors that release what is still open.
 */
#include "StorageReference.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace scalebench {

namespace {

// Storages and streams inside a compound file have to be opened with exclusive sharing, so both
// modes carry that flag and serve the root and its elements alike.
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Calls `each(st)` for every element of `dir`, in the storage's order.
template <typename Each>
void ForEachElement(IStorage* dir, Each&& each)
{
    kv::ComPtr<IEnumSTATSTG> elements;
    if (FAILED(dir->EnumElements(0, nullptr, 0, &elements)) || !elements)
        throw std::runtime_error("kvstorage cannot list a storage of the plan file");
    STATSTG st{};
    ULONG got = 0;
    // Asks for one element at a time; the first call that does not deliver one ends the loop, so
    // an empty storage never reaches `each`.
    while (elements->Next(1, &st, &got) == S_OK && got == 1) {
        try {
            each(st);
        } catch (...) {
            // The name comes from Next as task memory that the caller owns, so it is freed on both
            // ways out. It is gone after `each` returns: a callback that needs it longer must copy
            // it, as ReadTree does.
            CoTaskMemFree(st.pwcsName);
            throw;
        }
        CoTaskMemFree(st.pwcsName);
    }
}

kv::ComPtr<IStream> OpenStream(IStorage* dir, const OLECHAR* name)
{
    kv::ComPtr<IStream> stream;
    if (FAILED(dir->OpenStream(name, nullptr, kRead, 0, &stream)) || !stream)
        throw std::runtime_error("kvstorage cannot open a stream of the plan file");
    return stream;
}

kv::ComPtr<IStorage> OpenStorage(IStorage* dir, const OLECHAR* name)
{
    kv::ComPtr<IStorage> sub;
    if (FAILED(dir->OpenStorage(name, nullptr, kRead, nullptr, 0, &sub)) || !sub)
        throw std::runtime_error("kvstorage cannot open a storage of the plan file");
    return sub;
}

// Reads every stream below `dir` whole into `buffer`, storages depth first.
void ReadAll(IStorage* dir, std::vector<uint8_t>& buffer)
{
    ForEachElement(dir, [&](const STATSTG& st) {
        if (st.type == STGTY_STORAGE) {
            // The temporary pointer lives to the end of the statement, which keeps the sub-storage
            // open for the whole recursion. All levels share one buffer, since its contents are
            // not used after a read.
            ReadAll(OpenStorage(dir, st.pwcsName).Get(), buffer);
            return;
        }
        const kv::ComPtr<IStream> stream = OpenStream(dir, st.pwcsName);
        // A read that does not fill the buffer marks the end. With the 65536 bytes of
        // StorageReadAll, a stream of 65536 bytes takes two reads, the second returning 0, and an
        // empty stream takes one. The buffer must not be empty, or the loop would not end.
        for (;;) {
            ULONG got = 0;
            if (FAILED(stream->Read(buffer.data(), ULONG(buffer.size()), &got)))
                throw std::runtime_error("kvstorage cannot read a stream of the plan file");
            if (got < buffer.size())
                break;
        }
    });
}

void ReadTree(IStorage* dir, StorageTree& tree)
{
    STATSTG self{};
    // STATFLAG_NONAME leaves the name out, so there is no string to free here.
    if (FAILED(dir->Stat(&self, STATFLAG_NONAME)))
        throw std::runtime_error("kvstorage cannot read a storage's class");
    tree.clsid = self.clsid;
    ForEachElement(dir, [&](const STATSTG& st) {
        StorageTree::Element e;
        e.name = st.pwcsName;
        if (st.type == STGTY_STORAGE) {
            e.below = std::make_unique<StorageTree>();
            ReadTree(OpenStorage(dir, st.pwcsName).Get(), *e.below);
        } else {
            // The size from the enumeration lets one read fetch the whole stream, and a count that
            // differs from it is an error. An empty stream ends up with no bytes and a null
            // `below`.
            e.bytes.resize(size_t(st.cbSize.QuadPart));
            ULONG got = 0;
            if (FAILED(OpenStream(dir, st.pwcsName)->Read(e.bytes.data(), ULONG(e.bytes.size()), &got)) ||
                got != e.bytes.size())
                throw std::runtime_error("kvstorage cannot read a stream of the plan file");
        }
        tree.elements.push_back(std::move(e));
    });
}

void WriteTree(const StorageTree& tree, IStorage* dir)
{
    if (FAILED(dir->SetClass(tree.clsid)))
        throw std::runtime_error("kvstorage cannot set a storage's class");
    for (const StorageTree::Element& e : tree.elements) {
        // `below` alone tells the kinds apart: set for a storage, even one without elements, and
        // null for a stream, even one without bytes.
        if (e.below) {
            kv::ComPtr<IStorage> sub;
            if (FAILED(dir->CreateStorage(e.name.c_str(), kWrite, 0, 0, &sub)) || !sub)
                throw std::runtime_error("kvstorage cannot create a storage");
            WriteTree(*e.below, sub.Get());
            // Committed only once everything beneath it is written; the root is left to
            // WriteStorageImage.
            if (FAILED(sub->Commit(STGC_DEFAULT)))
                throw std::runtime_error("kvstorage cannot commit a storage");
            continue;
        }
        kv::ComPtr<IStream> stream;
        ULONG put = 0;
        // The tests run left to right, so the stream is written only if it was created, and `put`
        // is compared only after the write.
        if (FAILED(dir->CreateStream(e.name.c_str(), kWrite, 0, 0, &stream)) || !stream ||
            FAILED(stream->Write(e.bytes.data(), ULONG(e.bytes.size()), &put)) || put != e.bytes.size())
            throw std::runtime_error("kvstorage cannot write a stream");
    }
}

kv::ComPtr<IStorage> OpenFileRoot(int fd)
{
    kv::ComPtr<IStorage> root;
    if (FAILED(kv::StgOpenStorageOnFile(fd, kRead, nullptr, &root)) || !root)
        throw std::runtime_error("kvstorage does not read the plan file as a compound file");
    return root;
}

// Owns one file descriptor. The constructor throws when open fails, so the destructor never sees a
// negative descriptor, and copying is barred because two owners would close it twice.
class CFile {
public:
    explicit CFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + path);
    }
    ~CFile() { ::close(m_fd); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    int Fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

}  // namespace

void StorageReadAll(const std::string& planPath)
{
    std::vector<uint8_t> buffer(1 << 16);
    const CFile file(planPath);
    // The root is a temporary released at the end of this statement, before `file` closes the
    // descriptor it was opened on.
    ReadAll(OpenFileRoot(file.Fd()).Get(), buffer);
}

std::unique_ptr<StorageTree> ReadStorageTree(const std::string& planPath)
{
    const CFile file(planPath);
    auto tree = std::make_unique<StorageTree>();
    ReadTree(OpenFileRoot(file.Fd()).Get(), *tree);
    return tree;
}

std::unique_ptr<StorageImage> WriteStorageImage(const StorageTree& tree)
{
    auto image = std::make_unique<StorageImage>();
    if (FAILED(kv::StgCreateDocfileInMemory(kWrite, &image->root)) || !image->root)
        throw std::runtime_error("kvstorage cannot create a storage in memory");
    WriteTree(tree, image->root.Get());
    // The layout runs only if the commit succeeded. The root stays in the result together with the
    // head and runs made from it.
    if (FAILED(image->root->Commit(STGC_DEFAULT)) ||
        FAILED(kv::StgWriteImageRuns(image->root.Get(), image->head, image->runs)))
        throw std::runtime_error("kvstorage cannot lay out the file image");
    return image;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // O_EXCL makes the call fail if the path already exists, so no existing file is overwritten.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    constexpr size_t kPiece = 64 * 1024;
    // Advances by what was really written, so a short write is continued from where it stopped.
    // 150000 bytes go out as 65536, 65536 and 18928; an empty vector leaves an empty file.
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        const ssize_t put = ::pwrite(fd, bytes.data() + at, n, off_t(at));
        // Zero counts as failure too, because `at` would otherwise stand still and the loop would
        // repeat forever.
        if (put <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        at += size_t(put);
    }
    // Some file systems report a delayed write error only on close, so its result counts here.
    if (::close(fd) != 0)
        throw std::runtime_error("cannot close " + path);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        if (got == 0)
            break;
        // Appends only the `got` bytes of this read, as a read may return less than a full piece
        // before the end of the file.
        bytes.insert(bytes.end(), piece, piece + got);
    }
    ::close(fd);
    return bytes;
}

}  // namespace scalebench
