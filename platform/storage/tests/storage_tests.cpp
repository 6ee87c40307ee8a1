/*
 * Tests a COM-style structured storage library, in docfiles on disk and in lock bytes, and the
 * global memory blocks some of its streams live on. A typical test builds a tree with
 * StgCreateDocfile, fills it through PutStream or an IStream, lets the pointers go, then reopens
 * it and compares names, sizes and bytes. Letting go matters: an element stays exclusively held
 * while a pointer to it lives, and a direct root writes its file on Commit or on the last release.
 * ASSERT guards steps the rest of a test depends on, EXPECT the behaviour being judged. The suites
 * StorageFile and Memory are two names for one fixture, so they share its helpers and directory.
 */
#include "helpers.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvtest;
using kv::ComPtr;

namespace {

// Two different ids, so that a class stored on the wrong storage, or left unset, shows up in a
// comparison.
constexpr GUID kClassA = kv::MakeGuid("91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2");
constexpr GUID kClassB = kv::MakeGuid("9A1EC942-A895-11D5-ADD1-A2F56FED4A0D");

using StorageFile = StorageTest;

// Sizes around the mini-stream cutoff and the sector sizes, and one large
// enough to need more FAT sectors than the header holds (DIFAT sectors).
TEST_F(StorageFile, StreamsOfEverySizeReadBackByteForByte)
{
    // Each boundary is tried one below, exactly on and one above: 64, 512 and 4096. With 512-byte
    // sectors, 7500000 bytes take 14649 sectors. One FAT sector maps 128 of them, so 115 FAT
    // sectors are needed, while the header lists 109.
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 100000, 7500000};
    {
        // The inner block ends the life of this root, which gets the file written and frees it for
        // the open below.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("sizes.kvt").c_str(), kCreate, 0, &root), S_OK);
        // The index goes into Pattern as well as the size, and the reading loop passes the same
        // pair, so each expected content can be rebuilt without keeping it.
        for (size_t i = 0; i < sizes.size(); ++i)
            ASSERT_EQ(PutStream(root.Get(), u"s" + kv::FromUtf8(std::to_string(sizes[i])), Pattern(sizes[i], unsigned(i))),
                      S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("sizes.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<uint8_t> back;
        ASSERT_EQ(GetStream(root.Get(), u"s" + kv::FromUtf8(std::to_string(sizes[i])), back), S_OK) << sizes[i];
        // Compared as a plain bool, so that a mismatch in a large stream reports its size instead
        // of dumping bytes.
        EXPECT_TRUE(back == Pattern(sizes[i], unsigned(i))) << "size " << sizes[i];
    }
}

TEST_F(StorageFile, NestedStoragesKeepClassStateBitsAndCyrillicNames)
{
    {
        // Locals are destroyed in reverse order of declaration, so form goes first, then forms,
        // then root, and the children are closed by the time the root is released.
        ComPtr<IStorage> root, forms, form;
        ASSERT_EQ(StgCreateDocfile(WPath("tree.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(WriteClassStg(root.Get(), kClassB), S_OK);
        ASSERT_EQ(root->CreateStorage(u"ФормыПлана", kCreate, 0, 0, &forms), S_OK);
        ASSERT_EQ(forms->CreateStorage(u"Form1", kCreate, 0, 0, &form), S_OK);
        ASSERT_EQ(form->SetClass(kClassA), S_OK);
        // The second argument is a mask: the low four bits are replaced by 0101 and the others are
        // left alone, which gives 0x5 on a new storage.
        ASSERT_EQ(form->SetStateBits(0x5, 0xF), S_OK);
        ASSERT_EQ(PutStream(form.Get(), u"Данные", Pattern(10, 1)), S_OK);
    }
    ComPtr<IStorage> root, forms, form;
    ASSERT_EQ(StgOpenStorage(WPath("tree.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    // Zeroed first, so a call that reports success without filling it in would fail the
    // comparison.
    CLSID c{};
    ASSERT_EQ(ReadClassStg(root.Get(), &c), S_OK);
    EXPECT_EQ(c, kClassB);
    // A transacted child may be opened for reading under a root that is itself direct and
    // read-only.
    ASSERT_EQ(root->OpenStorage(u"ФормыПлана", nullptr, STGM_TRANSACTED | kOpenRead, nullptr, 0, &forms), S_OK);
    ASSERT_EQ(forms->OpenStorage(u"Form1", nullptr, kOpenRead, nullptr, 0, &form), S_OK);
    STATSTG st{};
    ASSERT_EQ(form->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.clsid, kClassA);
    EXPECT_EQ(st.grfStateBits, 0x5u);
    EXPECT_EQ(st.type, DWORD(STGTY_STORAGE));
    // The name is copied into a string for the comparison, because the buffer Stat returned is
    // freed on the next line. With STATFLAG_DEFAULT that buffer belongs to the caller.
    EXPECT_EQ(std::u16string(st.pwcsName), u"Form1");
    CoTaskMemFree(st.pwcsName);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the initializer would otherwise split the macro's arguments.
    EXPECT_EQ(List(form.Get()), (std::vector<Element>{{u"Данные", STGTY_STREAM, 10}}));
}

TEST_F(StorageFile, NamesAreFoundWhateverTheirLetterCase)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("case.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"DocData", {1}), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Поток", {2}), S_OK);
    std::vector<uint8_t> v;
    // Lookup must fold Latin and Cyrillic letters alike. The result code is what counts here; the
    // bytes read are not compared.
    EXPECT_EQ(GetStream(root.Get(), u"DOCDATA", v), S_OK);
    EXPECT_EQ(GetStream(root.Get(), u"ПОТОК", v), S_OK);
    ComPtr<IStream> s;
    // Case is ignored for collisions too: "docdata" meets the existing "DocData", and without
    // STGM_CREATE in the mode an existing element is refused instead of replaced.
    EXPECT_EQ(root->CreateStream(u"docdata", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
}

struct NameCase {
    std::u16string name;
    // Expected from CreateStream and from CreateStorage alike, since both check names by the same
    // rules.
    HRESULT expected;
};

TEST_F(StorageFile, ElementNamesAreChecked)
{
    // The length limit is 31 UTF-16 units, because a directory entry has room for 32 with the
    // terminator; hence 31 passes and 32 fails. A leading control character is allowed. Its hex
    // escape ends at the "S", which is no hex digit; a name going on with a letter from A to F
    // would be swallowed into the escape.
    const NameCase cases[] = {
        {u"", STG_E_INVALIDNAME},
        {u"a/b", STG_E_INVALIDNAME},
        {u"a\\b", STG_E_INVALIDNAME},
        {u"a:b", STG_E_INVALIDNAME},
        {u"a!b", STG_E_INVALIDNAME},
        {std::u16string(32, u'x'), STG_E_INVALIDNAME},
        {std::u16string(31, u'x'), S_OK},
        {u"\x0005SummaryInformation", S_OK},
        {u"Имя с пробелами", S_OK},
    };
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("names.kvt").c_str(), kCreate, 0, &root), S_OK);
    for (const auto& c : cases) {
        {
            // Kept in its own block so the stream is closed before a storage of the same name is
            // created. Replacing an element that is still open is denied, which would spoil the
            // valid rows.
            ComPtr<IStream> s;
            EXPECT_EQ(root->CreateStream(c.name.c_str(), kCreate, 0, 0, &s), c.expected) << U8(c.name);
        }
        ComPtr<IStorage> g;
        // For a valid name this replaces the stream made just above, so a row checks both kinds of
        // element under one name.
        EXPECT_EQ(root->CreateStorage(c.name.c_str(), kCreate, 0, 0, &g), c.expected) << U8(c.name);
    }
}

TEST_F(StorageFile, MissingFilesAndElementsAnswerFileNotFound)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(WPath("none.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_FILENOTFOUND);
    // A failed open must leave the output pointer null, so that callers can test it.
    EXPECT_EQ(root.Get(), nullptr);
    EXPECT_EQ(StgIsStorageFile(WPath("none.kvt").c_str()), STG_E_FILENOTFOUND);
    ASSERT_EQ(StgCreateDocfile(WPath("a.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Stream", {}), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Storage", kCreate, 0, 0, &sub), S_OK);
    // Closed so that nothing holds "Storage" when it is looked up below; the answer then depends
    // on its type and not on sharing.
    sub = nullptr;
    ComPtr<IStream> s;
    EXPECT_EQ(root->OpenStream(u"Nothing", nullptr, kOpenRead, 0, &s), STG_E_FILENOTFOUND);
    // The name exists but belongs to a storage. Asking for the wrong type counts as not found,
    // here and in the opposite direction below.
    EXPECT_EQ(root->OpenStream(u"Storage", nullptr, kOpenRead, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(u"Stream", nullptr, kOpenRead, nullptr, 0, &sub), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement(u"Nothing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement(u"Nothing", u"Other"), STG_E_FILENOTFOUND);
}

TEST_F(StorageFile, SecondExclusiveOpenOfAnElementIsDenied)
{
    ComPtr<IStorage> root, sub, sub2;
    ASSERT_EQ(StgCreateDocfile(WPath("excl.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStorage(u"TypeManager", kCreate, 0, 0, &sub), S_OK);
    // The first handle from CreateStorage is still alive in sub, so a second open is refused, and
    // so is destroying the element.
    EXPECT_EQ(root->OpenStorage(u"TypeManager", nullptr, kOpenWrite, nullptr, 0, &sub2), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(u"TypeManager"), STG_E_ACCESSDENIED);
    ComPtr<IStream> s, s2, clone;
    ASSERT_EQ(root->CreateStream(u"DocData", kCreate, 0, 0, &s), S_OK);
    // Asking for read access does not help: any second open conflicts with the exclusive hold.
    EXPECT_EQ(root->OpenStream(u"DocData", nullptr, kOpenRead, 0, &s2), STG_E_ACCESSDENIED);
    // A clone shares the hold on the element, so access is given back when the last of the two
    // goes, not when the original does.
    ASSERT_EQ(s->Clone(&clone), S_OK);
    s = nullptr;
    EXPECT_EQ(root->OpenStream(u"DocData", nullptr, kOpenRead, 0, &s2), STG_E_ACCESSDENIED) << "the clone holds it";
    clone = nullptr;
    EXPECT_EQ(root->OpenStream(u"DocData", nullptr, kOpenRead, 0, &s2), S_OK);
    sub = nullptr;
    EXPECT_EQ(root->OpenStorage(u"TypeManager", nullptr, kOpenWrite, nullptr, 0, &sub2), S_OK);
}

TEST_F(StorageFile, ElementsAreOpenedExclusively)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("m.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s;
    // Elements inside a storage accept no sharing mode but exclusive, unlike files, which can be
    // opened with STGM_SHARE_DENY_WRITE.
    EXPECT_EQ(root->CreateStream(u"A", STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_WRITE, 0, 0, &s),
              STG_E_INVALIDFLAG);
    // STGM_READWRITE is 2 and STGM_WRITE is 1; combined they give 3, which is not one of the
    // access modes.
    EXPECT_EQ(root->CreateStream(u"A", STGM_READWRITE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), STG_E_INVALIDFLAG);
    // The same name with a proper mode works, so the refusals above came from the flags and left
    // nothing behind that blocks the element.
    EXPECT_EQ(root->CreateStream(u"A", kCreate, 0, 0, &s), S_OK);
}

TEST_F(StorageFile, ReadOnlyRootRefusesChanges)
{
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("ro.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"S", {1, 2, 3}), S_OK);
    }
    // Read after the root is released, since a direct root has its content on disk by then.
    auto before = FileBytes(Path("ro.kvt"));
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WPath("ro.kvt").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root),
                  S_OK);
        ComPtr<IStream> s;
        EXPECT_EQ(root->CreateStream(u"New", kCreate, 0, 0, &s), STG_E_ACCESSDENIED);
        // This refused open must not leave "S" marked as held, or the read open that follows would
        // be denied as well.
        EXPECT_EQ(root->OpenStream(u"S", nullptr, kOpenWrite, 0, &s), STG_E_ACCESSDENIED);
        ASSERT_EQ(root->OpenStream(u"S", nullptr, kOpenRead, 0, &s), S_OK);
        // Starts at a value that cannot be right, to check that a failed Write sets the count to
        // zero instead of leaving it untouched.
        ULONG n = 7;
        EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
        EXPECT_EQ(n, 0u);
        ULARGE_INTEGER size{};
        // The size asked for is 0, so a call that went through would empty the stream.
        EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"S"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->SetClass(kClassA), STG_E_ACCESSDENIED);
    }
    // Checked after the root is gone, so that a write made on release would be noticed too.
    EXPECT_EQ(FileBytes(Path("ro.kvt")), before);
}

TEST_F(StorageFile, ShortReadAnswersSFalseWithTheCountRead)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("r.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("abcde", 5, nullptr), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    // Writing left the position at 5, the end of the data; without going back to the start the
    // reads would find nothing.
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, &pos), S_OK);
    char buf[8] = {};
    ULONG n = 0;
    EXPECT_EQ(s->Read(buf, 3, &n), S_OK);
    EXPECT_EQ(n, 3u);
    // Three of the five bytes are consumed, so 2 of the 8 wanted remain. S_FALSE is a success
    // code, so a caller who tests with SUCCEEDED has to look at the count to notice a short read.
    EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    // Two characters are compared because the third still holds a byte from the earlier read.
    EXPECT_EQ(std::string(buf, 2), "de");
    // At the very end a read is still no error: S_FALSE with a count of 0.
    EXPECT_EQ(s->Read(buf, 1, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
}

struct SeekCase {
    int64_t move;
    // A plain DWORD, so that a row can pass 3, which is no valid origin.
    DWORD origin;
    HRESULT expected;
    uint64_t position;  // after the call, starting from position 4 of 10
};

TEST_F(StorageFile, SeekFollowsItsOrigin)
{
    // The target is the origin's position plus the move. From the current position 4, -4 gives 0
    // and passes, while -5 would give -1 and is refused. From the end at 10, +5 gives 15, which is
    // allowed past the end, while -11 gives -1. A refused seek leaves the position at 4.
    const SeekCase cases[] = {
        {0, STREAM_SEEK_SET, S_OK, 0},   {3, STREAM_SEEK_CUR, S_OK, 7},  {-4, STREAM_SEEK_CUR, S_OK, 0},
        {-5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4}, {-1, STREAM_SEEK_END, S_OK, 9},
        {5, STREAM_SEEK_END, S_OK, 15},  {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
        {0, 3, STG_E_INVALIDFUNCTION, 4},
    };
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("seek.kvt").c_str(), kCreate, 0, &root), S_OK);
    for (const auto& c : cases) {
        ComPtr<IStream> s;
        // Each round replaces the "S" of the round before. That works because s is declared inside
        // the loop, so the previous stream is already closed.
        ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
        ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);
        LARGE_INTEGER m;
        m.QuadPart = 4;
        ASSERT_EQ(s->Seek(m, STREAM_SEEK_SET, nullptr), S_OK);
        m.QuadPart = c.move;
        EXPECT_EQ(s->Seek(m, c.origin, nullptr), c.expected) << c.move << " from " << c.origin;
        m.QuadPart = 0;
        ULARGE_INTEGER pos{};
        // A move of zero from the current position changes nothing and reports where the stream
        // stands, also after a refused seek.
        ASSERT_EQ(s->Seek(m, STREAM_SEEK_CUR, &pos), S_OK);
        EXPECT_EQ(pos.QuadPart, c.position) << c.move << " from " << c.origin;
    }
}

TEST_F(StorageFile, WritingPastTheEndFillsTheGapWithZeros)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("gap.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    LARGE_INTEGER m;
    // The seek alone does not lengthen the stream; the one-byte write at 5000 does, to 5001 bytes.
    // That is also past the 4096-byte mini-stream cutoff.
    m.QuadPart = 5000;
    ASSERT_EQ(s->Seek(m, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
    // Closed first, since the stream is about to be read by name and an element can be held just
    // once.
    s = nullptr;
    std::vector<uint8_t> v;
    ASSERT_EQ(GetStream(root.Get(), u"S", v), S_OK);
    std::vector<uint8_t> expected(5001, 0);
    expected[5000] = 'z';
    EXPECT_EQ(v, expected);
}

TEST_F(StorageFile, TransactedStorageShowsChangesToItsParentOnlyAfterCommit)
{
    ComPtr<IStorage> root, tx;
    ASSERT_EQ(StgCreateDocfile(WPath("tx.kvt").c_str(), kCreate, 0, &root), S_OK);
    // The element itself is created in the parent at once; the transaction covers what is done
    // inside it. That is why it can be opened again below even though nothing was committed.
    ASSERT_EQ(root->CreateStorage(u"FormManager", kCreate | STGM_TRANSACTED, 0, 0, &tx), S_OK);
    ASSERT_EQ(PutStream(tx.Get(), u"FormManagerData", {1, 2}), S_OK);
    ASSERT_EQ(tx->SetClass(kClassA), S_OK);
    tx = nullptr;  // released without Commit
    ASSERT_EQ(root->OpenStorage(u"FormManager", nullptr, STGM_TRANSACTED | kOpenWrite, nullptr, 0, &tx), S_OK);
    // The stream written before the first release is gone, because releasing a transacted storage
    // without Commit drops its changes.
    EXPECT_TRUE(List(tx.Get()).empty());
    ASSERT_EQ(PutStream(tx.Get(), u"FormManagerData", {1, 2}), S_OK);
    ASSERT_EQ(tx->SetClass(kClassA), S_OK);
    ASSERT_EQ(tx->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(PutStream(tx.Get(), u"Later", {3}), S_OK);
    // Revert goes back to the last Commit, not to the moment of opening: "Later" disappears while
    // "FormManagerData" stays.
    ASSERT_EQ(tx->Revert(), S_OK);
    EXPECT_EQ(List(tx.Get()), (std::vector<Element>{{u"FormManagerData", STGTY_STREAM, 2}}));
    tx = nullptr;
    // The storage is read again without a transaction, so what it lists is what the parent really
    // holds. The transacted pointer had to be released first because of the exclusive hold.
    ComPtr<IStorage> direct;
    ASSERT_EQ(root->OpenStorage(u"FormManager", nullptr, kOpenRead, nullptr, 0, &direct), S_OK);
    EXPECT_EQ(List(direct.Get()), (std::vector<Element>{{u"FormManagerData", STGTY_STREAM, 2}}));
    CLSID c{};
    ASSERT_EQ(ReadClassStg(direct.Get(), &c), S_OK);
    EXPECT_EQ(c, kClassA);
}

TEST_F(StorageFile, RevertInvalidatesWhatWasOpenedInside)
{
    ComPtr<IStorage> root, tx;
    ASSERT_EQ(StgCreateDocfile(WPath("rv.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStorage(u"T", kCreate | STGM_TRANSACTED, 0, 0, &tx), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(tx->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    ASSERT_EQ(tx->Revert(), S_OK);
    // The pointer is still valid to call, but the element behind it was dropped by Revert, so its
    // methods answer STG_E_REVERTED.
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_REVERTED);
    STATSTG st{};
    // STATFLAG_NONAME asks for no name, so there is no name buffer to free whatever the result.
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
    // The uncommitted "S" went with the revert, so the name is free and the dead stream no longer
    // holds it.
    EXPECT_EQ(tx->CreateStream(u"S", kCreate, 0, 0, &s), S_OK) << "the storage itself stays usable";
}

TEST_F(StorageFile, DestroyedParentRevertsItsOpenChildren)
{
    ComPtr<IStorage> root, a, b;
    ASSERT_EQ(StgCreateDocfile(WPath("d.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStorage(u"A", kCreate | STGM_TRANSACTED, 0, 0, &a), S_OK);
    ASSERT_EQ(a->CreateStorage(u"B", kCreate, 0, 0, &b), S_OK);
    // B was created after the last commit of a, so the revert removes it while b still points to
    // it. The effect has to reach open storages as well as streams.
    ASSERT_EQ(a->Revert(), S_OK);
    ComPtr<IStream> s;
    EXPECT_EQ(b->CreateStream(u"S", kCreate, 0, 0, &s), STG_E_REVERTED);
}

TEST_F(StorageFile, TransactedRootRevertLeavesTheFileUnchanged)
{
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("plan.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {1}), S_OK);
    }
    // Taken once the creating root is closed, as the baseline for the byte comparison below.
    const auto original = FileBytes(Path("plan.kvt"));
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WPath("plan.kvt").c_str(), nullptr, STGM_TRANSACTED | kOpenWrite, nullptr, 0, &root),
                  S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {2}), S_OK);
        // After the revert the root is read through the same pointer and must show the committed
        // content again, 1 and not 2.
        ASSERT_EQ(root->Revert(), S_OK);
        std::vector<uint8_t> v;
        ASSERT_EQ(GetStream(root.Get(), u"DocData", v), S_OK);
        EXPECT_EQ(v, std::vector<uint8_t>{1});
        // A second change, made after the revert, checks the other way of giving up: plain
        // release. The file must equal the baseline after both.
        ASSERT_EQ(PutStream(root.Get(), u"Extra", {9}), S_OK);
    }  // released without Commit
    EXPECT_EQ(FileBytes(Path("plan.kvt")), original);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WPath("plan.kvt").c_str(), nullptr, STGM_TRANSACTED | kOpenWrite, nullptr, 0, &root),
                  S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {3}), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // The file on disk holds the change while the root is still open.
        ComPtr<IStorage> other;
        // The storage is opened from a copy of the file's bytes instead of its path, because the
        // path is still held by the open root.
        ASSERT_EQ(OpenImage(FileBytes(Path("plan.kvt")), &other), S_OK);
        std::vector<uint8_t> v;
        ASSERT_EQ(GetStream(other.Get(), u"DocData", v), S_OK);
        EXPECT_EQ(v, std::vector<uint8_t>{3});
    }
}

TEST_F(StorageFile, FileKeepsItsOldContentUntilTheRootWrites)
{
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("crash.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {1}), S_OK);
    }
    const auto original = FileBytes(Path("crash.kvt"));
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("crash.kvt").c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
    // This root is direct, not transacted, and its changes still wait in memory until Commit or
    // the last release.
    ASSERT_EQ(PutStream(root.Get(), u"DocData", Pattern(50000, 3)), S_OK);
    // A process that dies here leaves the old file: nothing was written yet.
    EXPECT_EQ(FileBytes(Path("crash.kvt")), original);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_NE(FileBytes(Path("crash.kvt")), original);
    // Released before the directory is counted, so that a file left over from the write on release
    // would be counted too.
    root = nullptr;
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir))
        ++files;
    // The one entry is crash.kvt itself.
    EXPECT_EQ(files, 1u) << "no temporary file stays behind";
}

TEST_F(StorageFile, FailedWriteKeepsTheOldFile)
{
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("keep.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {1}), S_OK);
    }
    const auto original = FileBytes(Path("keep.kvt"));
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("keep.kvt").c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
    // 200000 bytes are far above the 8192-byte limit set below, so the new file cannot be
    // completed.
    ASSERT_EQ(PutStream(root.Get(), u"DocData", Pattern(200000, 4)), S_OK);
    // A file size limit makes the write fail half-way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that the library can report.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Copied from the old limits so that just the soft limit changes. The hard limit stays, and
    // the soft one can be raised again without privileges.
    rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and judged after the limit and the signal handler are restored. An ASSERT
    // between these calls could leave the test early and let the small limit affect later tests.
    HRESULT hr = root->Commit(STGC_DEFAULT);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    EXPECT_EQ(FileBytes(Path("keep.kvt")), original);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir))
        ++files;
    EXPECT_EQ(files, 1u) << "the partial temporary file is removed";
    // A failed commit keeps the pending changes in the tree, so the same root can try again once
    // there is room.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK) << "a later commit succeeds";
}

// A file reached through a symbolic link is written where the link points,
// and the link stays a link; the new file keeps the old one's mode.
TEST_F(StorageFile, CommitThroughALinkWritesItsTargetAndKeepsTheMode)
{
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("real.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {1}), S_OK);
    }
    // Owner-only access differs from the mode a new file gets under a common umask, so a
    // replacement that lost the old mode would be noticed.
    ASSERT_EQ(::chmod(Path("real.kvt").c_str(), 0600), 0);
    // The link target is a relative name, resolved from the directory the link is in, so it points
    // to the file next to it.
    std::filesystem::create_symlink("real.kvt", Path("link.kvt"));
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WPath("link.kvt").c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
        ASSERT_EQ(PutStream(root.Get(), u"DocData", {2}), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.kvt")));
    struct stat st{};
    ASSERT_EQ(::stat(Path("real.kvt").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ComPtr<IStorage> root;
    // Opened by its real name, to show that the commit through the link reached the target.
    ASSERT_EQ(StgOpenStorage(WPath("real.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(GetStream(root.Get(), u"DocData", back), S_OK);
    EXPECT_EQ(back, std::vector<uint8_t>{2});
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir))
        ++files;
    // The two entries are the file and the link.
    EXPECT_EQ(files, 2u) << "no temporary file is left";
}

TEST_F(StorageFile, DirectRootWritesOnLastRelease)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("rel.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
    // The root's content is not written yet: the open stream keeps the tree alive, and the release
    // of s below is the one that counts.
    root = nullptr;  // the stream still holds the tree
    s = nullptr;
    // That the open succeeds also shows that the hold on the file went with the last pointer.
    ASSERT_EQ(StgOpenStorage(WPath("rel.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ(List(root.Get()), (std::vector<Element>{{u"S", STGTY_STREAM, 3}}));
}

struct CreateCase {
    const char* what;
    // Whether a docfile is put at the path before the call under test.
    bool exists;
    DWORD mode;
    HRESULT expected;
};

TEST_F(StorageFile, CreateAndOpenModes)
{
    // STGM_FAILIFTHERE is 0, so the first two rows pass the same mode and differ in whether the
    // file exists. In the last row, 3 is none of the access values 0, 1 and 2.
    const CreateCase cases[] = {
        {"create new", false, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, S_OK},
        {"fail if there", true, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_FAILIFTHERE, STG_E_FILEALREADYEXISTS},
        {"create over", true, kCreate, S_OK},
        {"read-only create", false, STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG},
        {"bad access", false, 3 | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG},
    };
    for (const auto& c : cases) {
        // Removes what the previous row left, so that a row marked as not existing really starts
        // without a file.
        std::filesystem::remove(Path("m.kvt"));
        if (c.exists) {
            ComPtr<IStorage> r;
            ASSERT_EQ(StgCreateDocfile(WPath("m.kvt").c_str(), kCreate, 0, &r), S_OK);
            // Gives the old file some content, so that an empty listing later proves it was
            // replaced and not just opened.
            ASSERT_EQ(PutStream(r.Get(), u"Old", {1}), S_OK);
        }
        ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(WPath("m.kvt").c_str(), c.mode, 0, &root), c.expected) << c.what;
        // A refused create yields no storage to list.
        if (SUCCEEDED(c.expected)) {
            EXPECT_TRUE(List(root.Get()).empty()) << c.what;
        }
    }
    ComPtr<IStorage> root;
    // STGM_CREATE has no meaning when opening. The last row removed m.kvt and had its create
    // refused, so the flags are judged before a missing file is.
    EXPECT_EQ(StgOpenStorage(WPath("m.kvt").c_str(), nullptr, kCreate, nullptr, 0, &root), STG_E_INVALIDFLAG);
}

TEST_F(StorageFile, OtherFilesAreNotStorages)
{
    // 2000 bytes are more than a 512-byte header, so this file is rejected for its content,
    // whereas the empty one has no header at all.
    WriteFileBytes(Path("text.txt"), std::vector<uint8_t>(2000, 'a'));
    WriteFileBytes(Path("empty.txt"), {});
    // A readable file of another kind is a plain "no", S_FALSE, while a missing file is an error.
    EXPECT_EQ(StgIsStorageFile(WPath("text.txt").c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(WPath("empty.txt").c_str()), S_FALSE);
    ComPtr<IStorage> root;
    // Odd as the name sounds, this is the code the storage API gives for opening a file that is
    // not a docfile.
    EXPECT_EQ(StgOpenStorage(WPath("text.txt").c_str(), nullptr, kOpenRead, nullptr, 0, &root),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorage(WPath("empty.txt").c_str(), nullptr, kOpenRead, nullptr, 0, &root),
              STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(StgCreateDocfile(WPath("s.kvt").c_str(), kCreate, 0, &root), S_OK);
    // Released so that the new storage is on disk and no longer held when it is examined.
    root = nullptr;
    EXPECT_EQ(StgIsStorageFile(WPath("s.kvt").c_str()), S_OK);
}

TEST_F(StorageFile, ExclusiveOpenOfAFileExcludesOthersInTheProcess)
{
    ComPtr<IStorage> a, b;
    ASSERT_EQ(StgCreateDocfile(WPath("x.kvt").c_str(), kCreate, 0, &a), S_OK);
    // The second opener would share with anyone, but both sides have to agree, and the first one
    // asked for exclusive use.
    EXPECT_EQ(StgOpenStorage(WPath("x.kvt").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &b),
              STG_E_SHAREVIOLATION);
    a = nullptr;
    ASSERT_EQ(StgOpenStorage(WPath("x.kvt").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &a), S_OK);
    // Two readers that each deny writing do not conflict, so both opens succeed.
    EXPECT_EQ(StgOpenStorage(WPath("x.kvt").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &b), S_OK);
    ComPtr<IStorage> c;
    // Now a writer meets two holders that deny writing. It gets its own pointer because a and b
    // must stay open for the conflict to exist.
    EXPECT_EQ(StgOpenStorage(WPath("x.kvt").c_str(), nullptr, kOpenWrite, nullptr, 0, &c), STG_E_SHAREVIOLATION);
}

TEST_F(StorageFile, TemporaryDocfileGoesAwayWithItsRoot)
{
    ComPtr<IStorage> root;
    // With a null name the library picks a path for a temporary file, which can be learned through
    // Stat.
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &root), S_OK);
    STATSTG st{};
    ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
    std::string path = kv::ToUtf8(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
    // The file exists from creation on, before anything is committed.
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(PutStream(root.Get(), u"S", {1}), S_OK);
    // The last release deletes the file even though a stream was written into it.
    root = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StorageFile, EnumerationListsElementsInNameOrder)
{
    ComPtr<IStorage> root, sub;
    ASSERT_EQ(StgCreateDocfile(WPath("e.kvt").c_str(), kCreate, 0, &root), S_OK);
    // "bb" is created before "A", so a listing in order of creation would fail the comparison.
    ASSERT_EQ(PutStream(root.Get(), u"bb", {1, 2}), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"A", {}), S_OK);
    ASSERT_EQ(root->CreateStorage(u"ccc", kCreate, 0, 0, &sub), S_OK);
    ASSERT_EQ(sub->SetClass(kClassA), S_OK);
    sub = nullptr;
    ComPtr<IEnumSTATSTG> en;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &en), S_OK);
    STATSTG st[4] = {};
    ULONG got = 0;
    // Four are requested and three exist, so the answer is S_FALSE with a count of 3.
    ASSERT_EQ(en->Next(4, st, &got), S_FALSE);
    ASSERT_EQ(got, 3u);
    // A storage has no byte size of its own and is listed with 0.
    const Element expected[] = {{u"A", STGTY_STREAM, 0}, {u"bb", STGTY_STREAM, 2}, {u"ccc", STGTY_STORAGE, 0}};
    for (ULONG i = 0; i < got; ++i) {
        EXPECT_EQ((Element{st[i].pwcsName, st[i].type, st[i].cbSize.QuadPart}), expected[i]);
        CoTaskMemFree(st[i].pwcsName);
    }
    // The class id is stored by value in the STATSTG, so it is still usable after the names were
    // freed.
    EXPECT_EQ(st[2].clsid, kClassA);
    ASSERT_EQ(en->Reset(), S_OK);
    // Two of three elements are skipped, which leaves "ccc" as the next. The clone takes over this
    // position.
    EXPECT_EQ(en->Skip(2), S_OK);
    ComPtr<IEnumSTATSTG> clone;
    ASSERT_EQ(en->Clone(&clone), S_OK);
    // The count pointer may be null when a single element is requested.
    ASSERT_EQ(clone->Next(1, st, nullptr), S_OK);
    EXPECT_EQ(std::u16string(st[0].pwcsName), u"ccc");
    CoTaskMemFree(st[0].pwcsName);
    // One element is left where five are to be skipped, so the answer is S_FALSE.
    EXPECT_EQ(en->Skip(5), S_FALSE);
}

TEST_F(StorageFile, RenameAndDestroyElements)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("rn.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"One", {1}), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"Two", {2}), S_OK);
    EXPECT_EQ(root->RenameElement(u"One", u"Two"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->RenameElement(u"One", u"a/b"), STG_E_INVALIDNAME);
    // A change of case alone must be allowed. Lookup ignores case, so a simple check for the new
    // name would find the element itself and report a collision.
    EXPECT_EQ(root->RenameElement(u"One", u"ONE"), S_OK);
    EXPECT_EQ(root->RenameElement(u"ONE", u"Три"), S_OK);
    EXPECT_EQ(root->DestroyElement(u"Two"), S_OK);
    // The old names are gone and the renamed stream kept its one byte.
    EXPECT_EQ(List(root.Get()), (std::vector<Element>{{u"Три", STGTY_STREAM, 1}}));
}

TEST_F(StorageFile, CreateWithCreateFlagReplacesAnElementOfEitherType)
{
    ComPtr<IStorage> root, sub;
    ASSERT_EQ(StgCreateDocfile(WPath("rep.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(PutStream(root.Get(), u"X", {1, 2, 3}), S_OK);
    // The old stream is closed by now, so STGM_CREATE may replace it, even with an element of the
    // other type.
    ASSERT_EQ(root->CreateStorage(u"X", kCreate, 0, 0, &sub), S_OK);
    EXPECT_EQ(List(root.Get()), (std::vector<Element>{{u"X", STGTY_STORAGE, 0}}));
    ComPtr<IStream> s;
    // This time "X" is held by sub, and the create flag does not override that.
    EXPECT_EQ(root->CreateStream(u"X", kCreate, 0, 0, &s), STG_E_ACCESSDENIED) << "it is open";
}

TEST_F(StorageFile, CopyToMergesTheTreeIntoAnotherStorage)
{
    ComPtr<IStorage> src, dst, sub;
    ASSERT_EQ(StgCreateDocfile(WPath("src.kvt").c_str(), kCreate, 0, &src), S_OK);
    ASSERT_EQ(src->SetClass(kClassA), S_OK);
    ASSERT_EQ(PutStream(src.Get(), u"Keep", {1}), S_OK);
    ASSERT_EQ(PutStream(src.Get(), u"Skip", {2}), S_OK);
    ASSERT_EQ(src->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
    ASSERT_EQ(PutStream(sub.Get(), u"Inner", Pattern(5000, 2)), S_OK);
    sub = nullptr;
    ASSERT_EQ(StgCreateDocfile(WPath("dst.kvt").c_str(), kCreate, 0, &dst), S_OK);
    ASSERT_EQ(PutStream(dst.Get(), u"Keep", {7, 7, 7}), S_OK);
    ASSERT_EQ(PutStream(dst.Get(), u"Own", {8}), S_OK);
    // The exclusion list is an array of writable strings closed by a null pointer, so the name is
    // put in a local array instead of a literal.
    OLECHAR skip[] = u"Skip";
    OLECHAR* snb[] = {skip, nullptr};
    ASSERT_EQ(src->CopyTo(0, nullptr, snb, dst.Get()), S_OK);
    // "Own" is kept because copying merges, "Keep" shrinks from three bytes to the source's one,
    // and "Skip" was excluded. Shorter names sort first, so "Own" and "Sub" come before "Keep"
    // despite the alphabet.
    EXPECT_EQ(List(dst.Get()), (std::vector<Element>{{u"Own", STGTY_STREAM, 1},
                                                     {u"Sub", STGTY_STORAGE, 0},
                                                     {u"Keep", STGTY_STREAM, 1}}));
    ASSERT_EQ(dst->OpenStorage(u"Sub", nullptr, kOpenRead, nullptr, 0, &sub), S_OK);
    std::vector<uint8_t> v;
    ASSERT_EQ(GetStream(sub.Get(), u"Inner", v), S_OK);
    EXPECT_EQ(v, Pattern(5000, 2));
    CLSID c{};
    ASSERT_EQ(ReadClassStg(dst.Get(), &c), S_OK);
    EXPECT_EQ(c, kClassA);
    sub = nullptr;
    // Excluding the IStorage interface leaves nested storages out. No names are excluded this
    // time, so "Keep" and "Skip" arrive and "Sub" does not, which makes two.
    const IID noStorages[] = {IID_IStorage};
    ComPtr<IStorage> onlyStreams;
    ASSERT_EQ(dst->CreateStorage(u"Flat", kCreate, 0, 0, &onlyStreams), S_OK);
    ASSERT_EQ(src->CopyTo(1, noStorages, nullptr, onlyStreams.Get()), S_OK);
    EXPECT_EQ(List(onlyStreams.Get()).size(), 2u);
    ASSERT_EQ(src->OpenStorage(u"Sub", nullptr, kOpenWrite, nullptr, 0, &sub), S_OK);
    // The target lies inside the source. Copying a tree into one of its own branches is refused,
    // as it would be copying what it has just added.
    EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, sub.Get()), STG_E_ACCESSDENIED);
}

TEST_F(StorageFile, MoveElementToCopiesOrMoves)
{
    ComPtr<IStorage> root, a, b;
    ASSERT_EQ(StgCreateDocfile(WPath("mv.kvt").c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStorage(u"A", kCreate, 0, 0, &a), S_OK);
    ASSERT_EQ(root->CreateStorage(u"B", kCreate, 0, 0, &b), S_OK);
    ASSERT_EQ(PutStream(a.Get(), u"S", {4, 5}), S_OK);
    // The copy comes first because the move after it takes "S" out of a.
    ASSERT_EQ(a->MoveElementTo(u"S", b.Get(), u"Copy", STGMOVE_COPY), S_OK);
    ASSERT_EQ(a->MoveElementTo(u"S", b.Get(), u"Moved", STGMOVE_MOVE), S_OK);
    EXPECT_TRUE(List(a.Get()).empty());
    EXPECT_EQ(List(b.Get()), (std::vector<Element>{{u"Copy", STGTY_STREAM, 2}, {u"Moved", STGTY_STREAM, 2}}));
    // An existing name in the destination is not overwritten, even when source and destination are
    // the same storage.
    EXPECT_EQ(b->MoveElementTo(u"Copy", b.Get(), u"Moved", STGMOVE_COPY), STG_E_FILEALREADYEXISTS);
    a = nullptr;
    // "B" would be copied into itself, and it is also held open through b.
    EXPECT_EQ(root->MoveElementTo(u"B", b.Get(), u"Inside", STGMOVE_COPY), STG_E_ACCESSDENIED);
}

// Fields laid out in the room a stream lends are its bytes once committed,
// wherever they fall: over bytes written before, at the end, and on into a
// stream large enough to hold its bytes in a mapping of their own.
TEST_F(StorageFile, RoomLentAtThePositionTakesTheBytesCommitted)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("room.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    ComPtr<kv::IStreamRoom> room;
    // The same stream seen through another interface: seeks made through s decide where the room
    // is lent.
    ASSERT_EQ(s->QueryInterface(kv::IStreamRoom::iid, room.PutVoid()), S_OK);
    // A model of the stream in memory. The lambda applies each change to it as well, and the two
    // are compared at the end.
    std::vector<uint8_t> expected;
    // Seeks, asks for room, fills it and commits the first bytes of it. An ASSERT that fails in
    // here leaves the lambda, not the whole test.
    auto put = [&](uint64_t at, const std::vector<uint8_t>& bytes, ULONG committed) {
        LARGE_INTEGER m;
        m.QuadPart = int64_t(at);
        ASSERT_EQ(s->Seek(m, STREAM_SEEK_SET, nullptr), S_OK);
        uint8_t* p = nullptr;
        ULONG n = 0;
        ASSERT_EQ(room->ReserveRoom(ULONG(bytes.size()), &p, &n), S_OK);
        // A stream may lend less than requested when the request is above kMostLent, but not less
        // than that limit.
        ASSERT_GE(n, std::min<ULONG>(ULONG(bytes.size()), kv::IStreamRoom::kMostLent));
        if (!bytes.empty())
            std::memcpy(p, bytes.data(), bytes.size());
        room->CommitRoom(committed);
        // The model grows when the committed bytes reach beyond its end; a change inside it keeps
        // its length.
        if (expected.size() < at + committed)
            expected.resize(at + committed);
        std::copy_n(bytes.begin(), committed, expected.begin() + at);
    };
    ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
    expected = {'a', 'b', 'c'};
    // "abc" becomes "abcdefg": five bytes are laid out at 3, but four are committed, so the "h" is
    // lost. The next call gives "aXYdefg" with the length still 7.
    put(3, {'d', 'e', 'f', 'g', 'h'}, 4);   // the last byte laid out is not taken
    put(1, {'X', 'Y'}, 2);                  // over bytes written before
    put(7, {}, 0);                          // nothing taken
    // 300 blocks of 4096 bytes added to the 7 already there make 1228807 bytes.
    for (unsigned i = 0; i < 300; ++i)     // past the size held in a block of the heap
        put(expected.size(), Pattern(4096, i), 4096);
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_CUR, &end), S_OK);
    // CommitRoom has to move the position as Write does, so after the last block it stands at the
    // end of the stream.
    EXPECT_EQ(end.QuadPart, expected.size());

    // Past the end a stream lends nothing: Write fills the gap.
    LARGE_INTEGER past;
    past.QuadPart = int64_t(expected.size() + 10);
    ASSERT_EQ(s->Seek(past, STREAM_SEEK_SET, nullptr), S_OK);
    uint8_t* p = nullptr;
    ULONG n = 0;
    EXPECT_TRUE(FAILED(room->ReserveRoom(16, &p, &n)));
    EXPECT_EQ(p, nullptr);
    // The room interface keeps the stream alive just as s does. All three pointers must go before
    // the file is written and can be opened again.
    room = nullptr;
    s = nullptr;
    root = nullptr;

    ASSERT_EQ(StgOpenStorage(WPath("room.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(GetStream(root.Get(), u"S", back), S_OK);
    EXPECT_TRUE(back == expected);
}

TEST_F(StorageFile, StreamCloneSharesDataNotPosition)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("cl.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> s, c;
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("abcdef", 6, nullptr), S_OK);
    ASSERT_EQ(s->Clone(&c), S_OK);
    char buf[4] = {};
    ULONG n = 0;
    // The position was copied at 6, the end, so nothing is left to read.
    EXPECT_EQ(c->Read(buf, 1, &n), S_FALSE) << "the clone starts where the original was";
    LARGE_INTEGER zero{};
    ASSERT_EQ(c->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(c->Read(buf, 3, &n), S_OK);
    EXPECT_EQ(std::string(buf, 3), "abc");
    // The original still stands at 6 although the clone was moved, so the byte is appended. Had
    // they shared a position, the write would have landed at 3 and the size would have stayed 6.
    ASSERT_EQ(s->Write("g", 1, nullptr), S_OK);
    STATSTG st{};
    ASSERT_EQ(c->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 7u);
    EXPECT_EQ(st.pwcsName, nullptr);
}

TEST_F(StorageFile, StreamCopyToCopiesFromThePosition)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(WPath("cp.kvt").c_str(), kCreate, 0, &root), S_OK);
    ComPtr<IStream> a, b;
    ASSERT_EQ(root->CreateStream(u"A", kCreate, 0, 0, &a), S_OK);
    ASSERT_EQ(root->CreateStream(u"B", kCreate, 0, 0, &b), S_OK);
    ASSERT_EQ(a->Write("0123456789", 10, nullptr), S_OK);
    LARGE_INTEGER m;
    m.QuadPart = 2;
    ASSERT_EQ(a->Seek(m, STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER cb, r{}, w{};
    // More than there is: from position 2 of 10, 8 bytes remain. Reaching the end early is no
    // error, and both counts say 8.
    cb.QuadPart = 100;
    ASSERT_EQ(a->CopyTo(b.Get(), cb, &r, &w), S_OK);
    EXPECT_EQ(r.QuadPart, 8u);
    EXPECT_EQ(w.QuadPart, 8u);
    ULARGE_INTEGER lo{}, len{};
    // Region locking is not supported by these streams and is answered with an error.
    EXPECT_EQ(a->LockRegion(lo, len, LOCK_WRITE), STG_E_INVALIDFUNCTION);
}

TEST_F(StorageFile, ElementTimesAreKeptForStorages)
{
    // The low half comes first, then the high half.
    FILETIME t{0x12345678, 0x01D9ABCD};
    {
        ComPtr<IStorage> root, sub;
        ASSERT_EQ(StgCreateDocfile(WPath("t.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
        // Closed before its times are set through the parent.
        sub = nullptr;
        // The null in the middle leaves the access time as it is; creation and modification time
        // get the same value.
        ASSERT_EQ(root->SetElementTimes(u"Sub", &t, nullptr, &t), S_OK);
        EXPECT_EQ(root->SetElementTimes(u"None", &t, nullptr, &t), STG_E_FILENOTFOUND);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("t.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    ComPtr<IEnumSTATSTG> en;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &en), S_OK);
    STATSTG st{};
    ASSERT_EQ(en->Next(1, &st, nullptr), S_OK);
    CoTaskMemFree(st.pwcsName);
    // One half is checked on each of the two times, so a swap of the halves would be noticed in
    // either.
    EXPECT_EQ(st.ctime.dwLowDateTime, t.dwLowDateTime);
    EXPECT_EQ(st.mtime.dwHighDateTime, t.dwHighDateTime);
}

// ---------------------------------------------------------------------------
// Memory.

using Memory = StorageTest;

TEST_F(Memory, GlobalBlocksKeepSizeAndContent)
{
    // The casts give the braced list a single type, without which the loop could not deduce one.
    // GHND and GPTR are the movable and the fixed kind with zeroing requested.
    for (UINT flags : {UINT(GMEM_MOVEABLE), UINT(GMEM_FIXED), UINT(GHND), UINT(GPTR)}) {
        HGLOBAL h = GlobalAlloc(flags, 10);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), 10u);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        // Checked for the flags without zeroing too, so the blocks are expected to start out
        // zeroed in all four cases.
        EXPECT_EQ(p[9], 0);
        p[0] = 42;
        GlobalUnlock(h);
        // The block may move, so the returned handle replaces the old one and the earlier pointer
        // is not used again; the content is reached by a new lock.
        h = GlobalReAlloc(h, 100000, GMEM_MOVEABLE);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), 100000u);
        p = static_cast<uint8_t*>(GlobalLock(h));
        EXPECT_EQ(p[0], 42);
        // The added part must be zero as well, although the call does not ask for it.
        EXPECT_EQ(p[99999], 0);
        GlobalUnlock(h);
        // GlobalFree answers null on success and gives the handle back on failure, as the foreign
        // pointer below shows.
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
    int local = 0;
    EXPECT_EQ(GlobalSize(&local), 0u) << "a foreign pointer is no block";
    EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
}

TEST_F(Memory, StreamOnHGlobalGrowsItsBlockToTheStreamSize)
{
    ComPtr<IStream> s;
    // A null handle makes the stream allocate its own block, and TRUE makes it free that block on
    // release. The handle fetched below is therefore borrowed and not freed here.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    std::vector<uint8_t> data = Pattern(10000, 5);
    // A hundred writes of 100 bytes make the block grow step by step instead of in one go.
    for (size_t i = 0; i < data.size(); i += 100)
        ASSERT_EQ(s->Write(data.data() + i, 100, nullptr), S_OK);
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s.Get(), &h), S_OK);
    // The block must report the stream's exact length, whatever spare room growing might call for.
    ASSERT_EQ(GlobalSize(h), data.size());
    EXPECT_EQ(std::memcmp(GlobalLock(h), data.data(), data.size()), 0);
    GlobalUnlock(h);
}

TEST_F(Memory, StreamOnAnExistingBlockStartsWithItsContent)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "wxyz", 4);
    GlobalUnlock(h);
    {
        ComPtr<IStream> s;
        // FALSE leaves the block with the caller, who frees it after the stream is gone.
        ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
        char buf[8];
        ULONG n = 0;
        // The stream starts at position 0 with a length of 4, the size of the block, so a request
        // for 8 comes up short.
        EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);
        EXPECT_EQ(std::string(buf, n), "wxyz");
    }
    EXPECT_EQ(GlobalSize(h), 4u) << "the block outlives a stream that does not own it";
    EXPECT_EQ(GlobalFree(h), nullptr);

    ComPtr<IStorage> root;
    ComPtr<IStream> other;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &other), S_OK);
    // A stream inside a docfile has no global block to hand out, so it is refused.
    EXPECT_EQ(GetHGlobalFromStream(other.Get(), &h), E_INVALIDARG);
}

TEST_F(Memory, ClassIdInAStream)
{
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ASSERT_EQ(WriteClassStm(s.Get(), kClassB), S_OK);
    LARGE_INTEGER zero{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    CLSID c{};
    ASSERT_EQ(ReadClassStm(s.Get(), &c), S_OK);
    EXPECT_EQ(c, kClassB);
    // The first read consumed the 16 bytes of the id, and the stream holds nothing more. A short
    // read is turned into an error here, where Read itself would answer S_FALSE.
    EXPECT_EQ(ReadClassStm(s.Get(), &c), STG_E_READFAULT);
}

TEST_F(Memory, StorageOnLockBytesRoundTrips)
{
    ComPtr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    // Newly made lock bytes are empty, which is a "no" and not an error.
    EXPECT_EQ(StgIsStorageILockBytes(lb.Get()), S_FALSE);
    {
        ComPtr<IStorage> root, views;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(lb.Get(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(root->CreateStorage(u"MasterViews", kCreate, 0, 0, &views), S_OK);
        ASSERT_EQ(PutStream(views.Get(), u"MasterViewData", Pattern(300, 1)), S_OK);
        views = nullptr;
        // The child is released first and the commit is explicit, so its result can be checked; a
        // write on release could not report one.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_EQ(StgIsStorageILockBytes(lb.Get()), S_OK);
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(lb.Get(), &h), S_OK);
    // A docfile is made of whole sectors, so its length divides by 512 without remainder.
    EXPECT_EQ(GlobalSize(h) % 512, 0u);
    ComPtr<IStorage> root, views;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    ASSERT_EQ(root->OpenStorage(u"MasterViews", nullptr, STGM_TRANSACTED | kOpenRead, nullptr, 0, &views), S_OK);
    std::vector<uint8_t> v;
    ASSERT_EQ(GetStream(views.Get(), u"MasterViewData", v), S_OK);
    EXPECT_EQ(v, Pattern(300, 1));
    STATSTG st{};
    ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
    // A storage on lock bytes has no file name, so even STATFLAG_DEFAULT gives null and there is
    // nothing to free.
    EXPECT_EQ(st.pwcsName, nullptr);
}

TEST_F(Memory, CreateOnNonEmptyLockBytesNeedsTheCreateFlag)
{
    ComPtr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    ULARGE_INTEGER at{};
    ASSERT_EQ(lb->WriteAt(at, "junk", 4, nullptr), S_OK);
    ComPtr<IStorage> root;
    // Existing bytes, even meaningless ones, are protected unless the mode allows replacing them.
    EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.Get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorageOnILockBytes(lb.Get(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_FILEALREADYEXISTS);
    // With the create flag the four bytes are replaced. This also shows that the two refused calls
    // left the lock bytes usable.
    EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.Get(), kCreate, 0, &root), S_OK);
}

}  // namespace
