// Compound files as one byte vector: opened without a copy, and built in
// memory and written as one image that is the same file the byte-array root
// writes for the same content.
#include "helpers.h"

#include <kvstorage/image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>

using namespace kvtest;

namespace {

class ImageTest : public StorageTest {};

// A tree with a small stream (mini stream), a stream of several regular
// sectors and one that grows past the size where its bytes get a mapping of
// their own, written in uneven pieces.
void FillTree(IStorage* root)
{
    ASSERT_EQ(PutStream(root, u"Small", Pattern(100, 1)), S_OK);
    ASSERT_EQ(PutStream(root, u"Sectors", Pattern(70000, 2)), S_OK);
    kv::ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
    ASSERT_EQ(sub->SetClass(kv::MakeGuid("0B7E43A1-6F2C-4D6E-9A51-3C8D2F1E7B90")), S_OK);
    kv::ComPtr<IStream> big;
    ASSERT_EQ(sub->CreateStream(u"Big", kCreate, 0, 0, &big), S_OK);
    const std::vector<uint8_t> bytes = Pattern(3 * 1024 * 1024 + 333, 3);
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 7) {
        const size_t n = std::min(piece, bytes.size() - at);
        ULONG put = 0;
        ASSERT_EQ(big->Write(bytes.data() + at, ULONG(n), &put), S_OK);
        ASSERT_EQ(put, n);
    }
    big = nullptr;
    ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
}

void ExpectTree(IStorage* root)
{
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(root, u"Small", got), S_OK);
    EXPECT_EQ(got, Pattern(100, 1));
    ASSERT_EQ(GetStream(root, u"Sectors", got), S_OK);
    EXPECT_EQ(got, Pattern(70000, 2));
    kv::ComPtr<IStorage> sub;
    ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kOpenRead, nullptr, 0, &sub), S_OK);
    STATSTG st{};
    ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.clsid, kv::MakeGuid("0B7E43A1-6F2C-4D6E-9A51-3C8D2F1E7B90"));
    ASSERT_EQ(GetStream(sub.Get(), u"Big", got), S_OK);
    EXPECT_EQ(got, Pattern(3 * 1024 * 1024 + 333, 3));
}

// The file the byte-array root writes for the tree.
std::vector<uint8_t> LockBytesImage()
{
    kv::ComPtr<ILockBytes> lb;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    {
        kv::ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.Get(), kCreate, 0, &root), S_OK);
        FillTree(root.Get());
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    STATSTG st{};
    EXPECT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    ULONG got = 0;
    EXPECT_EQ(lb->ReadAt(ULARGE_INTEGER{}, bytes.data(), ULONG(bytes.size()), &got), S_OK);
    return bytes;
}

// The tree built in a storage in memory and committed; its file image in `image`.
kv::ComPtr<IStorage> BuiltInMemory(std::vector<uint8_t>& image)
{
    kv::ComPtr<IStorage> root;
    EXPECT_EQ(kv::StgCreateDocfileInMemory(kCreate, &root), S_OK);
    if (!root)
        return root;
    FillTree(root.Get());
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(kv::StgWriteImage(root.Get(), image), S_OK);
    return root;
}

TEST_F(ImageTest, InMemoryRootWritesTheSameFileAsTheByteArrayRootAndOpensWithoutACopy)
{
    std::vector<uint8_t> image;
    {
        const kv::ComPtr<IStorage> root = BuiltInMemory(image);
        ASSERT_TRUE(root);
        // A child storage is no root: it has no file image of its own.
        kv::ComPtr<IStorage> sub;
        ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kOpenWrite, nullptr, 0, &sub), S_OK);
        std::vector<uint8_t> none;
        EXPECT_EQ(kv::StgWriteImage(sub.Get(), none), E_INVALIDARG);
    }
    // The same file as the byte-array root writes, but for the storages'
    // times: the same size, and the same tree read back.
    std::vector<uint8_t> onBytes = LockBytesImage();
    EXPECT_EQ(image.size(), onBytes.size());
    EXPECT_TRUE(kv::StgIsStorageImage(image));
    {
        kv::ComPtr<IStorage> byteArrayFile;
        ASSERT_EQ(kv::StgOpenStorageOnImage(std::move(onBytes), kOpenRead, nullptr, &byteArrayFile), S_OK);
        ExpectTree(byteArrayFile.Get());
    }

    kv::ComPtr<IStorage> opened;
    ASSERT_EQ(kv::StgOpenStorageOnImage(std::move(image), kOpenRead, nullptr, &opened), S_OK);
    EXPECT_TRUE(image.empty());
    ExpectTree(opened.Get());
}

// How many of the runs' bytes lie in the `size` bytes from `begin`.
size_t BytesIn(const std::vector<kv::ImageRun>& runs, const uint8_t* begin, size_t size)
{
    size_t n = 0;
    for (const kv::ImageRun& run : runs)
        if (run.data >= begin && run.data < begin + size)
            n += run.size;
    return n;
}

// The image in runs is the image in one vector, whether the large streams lie
// in the storage's own bytes (a storage built in memory) or in the image a
// storage was opened on; an image shared by two storages is read by both
// and copied by neither.
TEST_F(ImageTest, RunsGiveTheSameImageWithoutCopyingLargeStreams)
{
    std::vector<uint8_t> image;
    const kv::ComPtr<IStorage> built = BuiltInMemory(image);
    ASSERT_TRUE(built);
    std::vector<uint8_t> head;
    std::vector<kv::ImageRun> runs;
    ASSERT_EQ(kv::StgWriteImageRuns(built.Get(), head, runs), S_OK);
    EXPECT_EQ(kv::JoinRuns(runs), image);
    EXPECT_LT(head.size(), 64u * 1024);
    // The large streams (over 3 MB) are not in the head.
    EXPECT_LT(BytesIn(runs, head.data(), head.size()), image.size() - 3u * 1024 * 1024);

    const kv::SharedImage shared = std::make_shared<const std::vector<uint8_t>>(image);
    const uint8_t* const where = shared->data();
    kv::ComPtr<IStorage> first, second;
    ASSERT_EQ(kv::StgOpenStorageOnImage(shared, kOpenRead, nullptr, &first), S_OK);
    ASSERT_EQ(kv::StgOpenStorageOnImage(shared, kOpenRead, nullptr, &second), S_OK);
    ExpectTree(first.Get());
    ExpectTree(second.Get());
    EXPECT_EQ(shared->data(), where);
    EXPECT_EQ(*shared, image);
    std::vector<kv::ImageRun> again;
    ASSERT_EQ(kv::StgWriteImageRuns(first.Get(), head, again), S_OK);
    EXPECT_EQ(kv::JoinRuns(again), image);
    EXPECT_GT(BytesIn(again, where, shared->size()), 3u * 1024 * 1024);

    kv::ComPtr<IStorage> none;
    EXPECT_EQ(kv::StgOpenStorageOnImage(kv::SharedImage(), kOpenRead, nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ImageTest, TransactedInMemoryRootWritesOnlyWhatWasCommitted)
{
    kv::ComPtr<IStorage> root;
    ASSERT_EQ(kv::StgCreateDocfileInMemory(kCreate | STGM_TRANSACTED, &root), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Kept", Pattern(10, 4)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Later", Pattern(10, 5)), S_OK);
    std::vector<uint8_t> image;
    ASSERT_EQ(kv::StgWriteImage(root.Get(), image), S_OK);
    kv::ComPtr<IStorage> opened;
    ASSERT_EQ(kv::StgOpenStorageOnImage(std::move(image), kOpenRead, nullptr, &opened), S_OK);
    const std::vector<Element> expected = {{u"Kept", STGTY_STREAM, 10}};
    EXPECT_EQ(List(opened.Get()), expected);
}

// A descriptor of its own on `path`, the file's times set back a day so that
// any later write moves them.
int OpenAged(const std::string& path)
{
    timespec times[2] = {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// A file read where it lies gives the tree as the image does, copies and
// writes it whole, and keeps reading the file it opened when a new one is
// renamed over its name (as a plan saved over itself is).
TEST_F(ImageTest, AFileReadWhereItLiesKeepsTheFileItOpened)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuiltInMemory(image));
    const std::string path = Path("tree.cfb");
    WriteFileBytes(path, image);
    kv::ComPtr<IStorage> opened;
    {
        const int fd = OpenAged(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(kv::StgOpenStorageOnFile(fd, kOpenRead, nullptr, &opened), S_OK);
        ::close(fd);  // the storage holds a descriptor of its own
    }
    WriteFileBytes(Path("new.cfb"), LockBytesImage());
    ASSERT_EQ(::rename(Path("new.cfb").c_str(), path.c_str()), 0);
    ExpectTree(opened.Get());

    std::vector<uint8_t> head;
    std::vector<kv::ImageRun> runs;
    ASSERT_EQ(kv::StgWriteImageRuns(opened.Get(), head, runs), S_OK);
    EXPECT_EQ(kv::JoinRuns(runs), image);
    kv::ComPtr<IStorage> copy;
    ASSERT_EQ(kv::StgCreateDocfileInMemory(kCreate, &copy), S_OK);
    ASSERT_EQ(opened->CopyTo(0, nullptr, nullptr, copy.Get()), S_OK);
    ExpectTree(copy.Get());

    kv::ComPtr<IStorage> none;
    EXPECT_EQ(kv::StgOpenStorageOnFile(-1, kOpenRead, nullptr, &none), E_INVALIDARG);
    const int folder = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(kv::StgOpenStorageOnFile(folder, kOpenRead, nullptr, &none), STG_E_ACCESSDENIED);
    ::close(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(kv::StgOpenStorageOnFile(fd, kOpenWrite, nullptr, &none), STG_E_INVALIDFLAG);
    ::close(fd);
    EXPECT_EQ(none, nullptr);
}

// The runs written into the file `fd` (those that lie there already stay) and
// the file cut where the image ends; the image read back from the file.
std::vector<uint8_t> WriteRunsInto(int fd, const std::vector<kv::ImageRun>& runs)
{
    uint64_t at = 0;
    for (const kv::ImageRun& run : runs) {
        if (run.data)
            EXPECT_EQ(::pwrite(fd, run.data, run.size, off_t(at)), ssize_t(run.size));
        else
            EXPECT_TRUE(run.fd == fd && run.offset == at);
        at += run.size;
    }
    EXPECT_EQ(::ftruncate(fd, off_t(at)), 0);
    std::vector<uint8_t> bytes(at);
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(at));
    return bytes;
}

// The large streams of a file keep their places when the same tree is
// written again: placed there, their bytes go straight into the new file and
// their runs lie in that file. Placed anywhere else, with less room than they
// take before the next place, or in a file that refuses the writes, they come
// back and the image is the usual one. Either way the new root then tells
// the places its image gave them, as the old file told its own.
TEST_F(ImageTest, StreamsPlacedInTheNewFileStayThereWhenTheyKeepTheirPlaces)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuiltInMemory(image));
    WriteFileBytes(Path("old.cfb"), image);
    std::vector<kv::StreamPlace> places, large;
    {
        kv::ComPtr<IStorage> old;
        const int fd = ::open(Path("old.cfb").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(kv::StgOpenStorageOnFile(fd, kOpenRead, nullptr, &old), S_OK);
        ::close(fd);
        ASSERT_EQ(kv::StgListStreamPlaces(old.Get(), 1u << 20, large), S_OK);
        ASSERT_EQ(kv::StgListStreamPlaces(old.Get(), 4096, places), S_OK);
    }
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large[0].path, (std::vector<std::u16string>{u"Sub", u"Big"}));
    const std::vector<uint8_t> big = Pattern(3 * 1024 * 1024 + 333, 3);
    ASSERT_LE(large[0].offset + big.size(), image.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), image.begin() + ptrdiff_t(large[0].offset)));
    ASSERT_EQ(places.size(), 2u);
    const size_t sectors = places[0].path.size() == 1 ? 0 : 1;  // "Sectors", then "Sub/Big"
    ASSERT_EQ(places[sectors].path, std::vector<std::u16string>{u"Sectors"});
    const uint64_t bigAt = places[1 - sectors].offset;

    const struct {
        const char* what;
        uint64_t sectorsAt, bigAt;
        int flags;
        long inFile;
    } cases[] = {
        {"both in place", places[sectors].offset, bigAt, O_RDWR, 2},
        {"the large one moved", places[sectors].offset, bigAt + 512, O_RDWR, 1},
        {"the first one without room", bigAt - 1000, bigAt, O_RDWR, 1},
        {"a file that refuses", places[sectors].offset, bigAt, O_RDONLY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kv::StreamPlace> asked = places;
        asked[sectors].offset = c.sectorsAt;
        asked[1 - sectors].offset = c.bigAt;
        WriteFileBytes(Path("new.cfb"), {});
        const int fd = ::open(Path("new.cfb").c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        kv::ComPtr<IStorage> root;
        ASSERT_EQ(kv::StgCreateDocfileInMemory(kCreate, &root), S_OK);
        ASSERT_EQ(kv::StgPlaceStreams(root.Get(), fd, asked), S_OK);
        FillTree(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        std::vector<uint8_t> head;
        std::vector<kv::ImageRun> runs;
        ASSERT_EQ(kv::StgWriteImageRuns(root.Get(), head, runs), S_OK);
        EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const kv::ImageRun& r) { return !r.data; }), c.inFile);
        std::vector<kv::StreamPlace> laid;
        ASSERT_EQ(kv::StgListStreamPlaces(root.Get(), 4096, laid), S_OK);
        const auto byPath = [](const std::vector<kv::StreamPlace>& list) {
            std::map<std::vector<std::u16string>, uint64_t> offsets;
            for (const kv::StreamPlace& p : list)
                offsets[p.path] = p.offset;
            return offsets;
        };
        EXPECT_EQ(byPath(laid), byPath(places));
        const std::vector<uint8_t> joined = kv::JoinRuns(runs);
        EXPECT_EQ(joined.size(), image.size());
        if (c.flags == O_RDWR)
            EXPECT_EQ(WriteRunsInto(fd, runs), joined);
        ::close(fd);
        kv::ComPtr<IStorage> written;
        ASSERT_EQ(kv::StgOpenStorageOnImage(std::vector<uint8_t>(joined), kOpenRead, nullptr, &written), S_OK);
        ExpectTree(written.Get());
    }

    kv::ComPtr<IStorage> opened;
    ASSERT_EQ(kv::StgOpenStorageOnImage(std::vector<uint8_t>(image), kOpenRead, nullptr, &opened), S_OK);
    EXPECT_EQ(kv::StgPlaceStreams(opened.Get(), 0, places), E_INVALIDARG);
    kv::ComPtr<IStorage> root;
    ASSERT_EQ(kv::StgCreateDocfileInMemory(kCreate, &root), S_OK);
    EXPECT_EQ(kv::StgPlaceStreams(root.Get(), -1, places), E_INVALIDARG);
}

// A file changed under an open storage: every read that has to go to the
// file from then on fails, whatever the change, and nothing crashes.
TEST_F(ImageTest, AFileChangedWhileOpenFailsTheReadsThatFollow)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuiltInMemory(image));
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"written in place", [](const std::string& p) {
             std::vector<uint8_t> b = FileBytes(p);
             b[b.size() / 2] ^= 0xFF;
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(std::streamoff(b.size() / 2));
             f.put(char(b[b.size() / 2]));
         }},
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1024), 0); }},
        {"cut to nothing", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("tree.cfb");
        WriteFileBytes(path, image);
        const int fd = OpenAged(path);
        ASSERT_GE(fd, 0);
        kv::ComPtr<IStorage> opened;
        ASSERT_EQ(kv::StgOpenStorageOnFile(fd, kOpenRead, nullptr, &opened), S_OK);
        ::close(fd);
        std::vector<uint8_t> got;
        ASSERT_EQ(GetStream(opened.Get(), u"Sectors", got), S_OK);
        EXPECT_EQ(got, Pattern(70000, 2));
        c.change(path);
        kv::ComPtr<IStorage> sub;
        ASSERT_EQ(opened->OpenStorage(u"Sub", nullptr, kOpenRead, nullptr, 0, &sub), S_OK);
        EXPECT_EQ(GetStream(sub.Get(), u"Big", got), STG_E_READFAULT);
        EXPECT_EQ(GetStream(opened.Get(), u"Sectors", got), STG_E_READFAULT);
        std::vector<uint8_t> head;
        std::vector<kv::ImageRun> runs;
        EXPECT_EQ(kv::StgWriteImageRuns(opened.Get(), head, runs), STG_E_READFAULT);
    }
}

TEST_F(ImageTest, RefusesWhatTheByteArrayOpenRefuses)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DWORD mode;
        bool looksLikeOne;
    };
    std::vector<uint8_t> header = LockBytesImage();
    header.resize(512);
    const std::vector<uint8_t> good = LockBytesImage();
    const Case cases[] = {
        {"empty", {}, kOpenRead, false},
        {"not a compound file", Pattern(4096, 6), kOpenRead, false},
        {"signature without a whole header", std::vector<uint8_t>(good.begin(), good.begin() + 300), kOpenRead, false},
        {"header without its sectors", header, kOpenRead, true},
        {"a whole file", good, kOpenRead, true},
        {"a writable mode", good, kOpenWrite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kv::StgIsStorageImage(c.bytes), c.looksLikeOne);
        kv::ComPtr<IStorage> byImage, byLockBytes;
        const HRESULT hr = kv::StgOpenStorageOnImage(std::vector<uint8_t>(c.bytes), c.mode, nullptr, &byImage);
        if (c.mode == kOpenRead)
            EXPECT_EQ(hr, OpenImage(c.bytes, &byLockBytes));  // the byte-array root's answer
        else
            EXPECT_EQ(hr, STG_E_INVALIDFLAG);
        EXPECT_EQ(hr == S_OK, byImage != nullptr);
    }
}

}  // namespace
