// Streams read where they lie in the file: a hand-made image whose chains
// run out of order (regular sectors and mini sectors alike) is read back in
// pieces of every size across the sector boundaries, and changes to a stream
// so read stay with that stream until they are committed or reverted.
#include "helpers.h"

using namespace kvtest;
using kv::ComPtr;

namespace {

// These values fill the table entries: kEnd closes a chain, kFree marks an unused sector, and
// kFatSector marks the sector that holds the FAT itself. kNone has the same value as kFree but is
// used in directory entries, where it means no sibling or no child.
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kNone = 0xFFFFFFFF;

// The header takes the first 512 bytes, so sector 0 starts at 512 and sector 5 at 512 + 5 * 512 =
// 3072.
size_t SectorAt(uint32_t s) { return 512 + size_t(s) * 512; }

// A version 3 image with three streams at the root:
//   "Big"    4200 bytes in regular sectors 6, 3, 4, 12, 8, 9, 11, 10, 13 (the file ends within 13);
//   "Small"   200 bytes in mini sectors 9, 2, 12, 0 of a mini stream in sectors 5, 7;
//   "Small2"   64 bytes in mini sector 5.
struct HandMadeImage {
    // Room for the header and sectors 0 to 13, zeroed so that fields the constructor leaves alone
    // read as zero. The constructor cuts the tail off at its end.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(512 + 14 * 512, 0);
    // The sizes pick the storage route: 4200 is not below the 4096 cutoff, so it takes nine
    // regular sectors (8 * 512 + 104), while 200 takes four mini sectors (3 * 64 + 8) and 64 fills
    // one exactly.
    std::vector<uint8_t> big = Pattern(4200, 1);
    std::vector<uint8_t> small = Pattern(200, 2);
    std::vector<uint8_t> small2 = Pattern(64, 3);

    HandMadeImage()
    {
        static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(std::begin(kSignature), std::end(kSignature), bytes.begin());
        // Besides the version and byte order, these fields give the sector sizes as powers of two:
        // 1 << 9 = 512 and 1 << 6 = 64, the units used by SectorAt and the Scatter calls.
        Put16(bytes, 24, 0x3E);
        Put16(bytes, 26, 3);
        Put16(bytes, 28, 0xFFFE);
        Put16(bytes, 30, 9);
        Put16(bytes, 32, 6);
        Put32(bytes, 44, 1);     // FAT sectors
        Put32(bytes, 48, 1);     // directory
        Put32(bytes, 56, 4096);  // mini cutoff
        Put32(bytes, 60, 2);     // mini FAT
        Put32(bytes, 64, 1);
        Put32(bytes, 68, kEnd);  // no DIFAT sectors
        // The header's own list of FAT sectors runs from byte 76 to its end (76 + 4 * 109 = 512).
        // One FAT sector is enough here, and it is sector 0.
        for (uint32_t i = 0; i < 109; ++i)
            Put32(bytes, 76 + 4 * i, i == 0 ? 0 : kFree);

        // Each index is a sector and its value the next one in the chain. From 6: fat[6] = 3,
        // fat[3] = 4, fat[4] = 12, fat[12] = 8 and so on to fat[13] = kEnd. The mini stream runs
        // 5, 7. These links must agree with the lists given to Scatter and to mini below.
        const uint32_t fat[] = {kFatSector, kEnd, kEnd, 4, 12, 7, 3, kEnd, 9, 11, 13, 10, 8, kEnd};
        for (uint32_t s = 0; s < 128; ++s)
            Put32(bytes, SectorAt(0) + 4 * s, s < std::size(fat) ? fat[s] : kFree);

        // Pairs of mini sector and successor: 9, 2, 12, 0 for "Small", and 5 alone for "Small2".
        const std::pair<uint32_t, uint32_t> miniFat[] = {{9, 2}, {2, 12}, {12, 0}, {0, kEnd}, {5, kEnd}};
        // The whole table is set free first, because a zero left in it would read as a link to
        // mini sector 0.
        for (uint32_t s = 0; s < 128; ++s)
            Put32(bytes, SectorAt(2) + 4 * s, kFree);
        for (auto [from, to] : miniFat)
            Put32(bytes, SectorAt(2) + 4 * from, to);

        // The root's start and size describe the mini stream: it begins in sector 5 and covers
        // mini sectors 0 to 12, hence 13 * 64 = 832 bytes. Its child is entry 2, whose left and
        // right are 1 and 3. Siblings are ordered by name length first, so "Big", "Small",
        // "Small2" is a valid search tree.
        Entry(0, u"Root Entry", 5, kNone, kNone, 2, 5, 13 * 64);
        Entry(1, u"Big", 2, kNone, kNone, kNone, 6, uint32_t(big.size()));
        Entry(2, u"Small", 2, 1, 3, kNone, 9, uint32_t(small.size()));
        Entry(3, u"Small2", 2, kNone, kNone, kNone, 5, uint32_t(small2.size()));

        Scatter(big, {6, 3, 4, 12, 8, 9, 11, 10, 13}, [](uint32_t s) { return SectorAt(s); }, 512);
        // Mini sectors are counted through the mini stream, not through the file. Mini sector 9
        // starts at byte 576 of it, which is in its second sector (7) at offset 64; mini sector 2
        // is in sector 5 at offset 128.
        auto mini = [](uint32_t m) {
            const uint32_t miniStream[] = {5, 7};
            return SectorAt(miniStream[m * 64 / 512]) + m * 64 % 512;
        };
        Scatter(small, {9, 2, 12, 0}, mini, 64);
        Scatter(small2, {5}, mini, 64);
        // The first eight sectors hold 4096 bytes of "Big", so 104 remain and the file ends at
        // 7168 + 104 = 7272. A reader has to accept a last sector that is not whole.
        bytes.erase(bytes.begin() + std::ptrdiff_t(SectorAt(13) + big.size() - 8 * 512), bytes.end());  // the file ends with the stream
    }

    // Writes directory entry `i` into sector 1. Entries are 128 bytes, so the four used here fill
    // that sector exactly.
    void Entry(size_t i, std::u16string_view name, uint8_t type, uint32_t left, uint32_t right, uint32_t child,
               uint32_t start, uint32_t size)
    {
        const size_t at = SectorAt(1) + i * 128;
        for (size_t k = 0; k < name.size(); ++k)
            Put16(bytes, at + 2 * k, name[k]);
        // The stored length is in bytes and counts the terminating zero, which the zeroed buffer
        // already supplies: "Big" gives (3 + 1) * 2 = 8.
        Put16(bytes, at + 64, uint16_t((name.size() + 1) * 2));
        bytes[at + 66] = type;
        bytes[at + 67] = 1;
        Put32(bytes, at + 68, left);
        Put32(bytes, at + 72, right);
        Put32(bytes, at + 76, child);
        Put32(bytes, at + 116, start);
        Put32(bytes, at + 120, size);
    }

    // Deals `data` out in `unit`-sized parts to the places `offset` returns for the chain's
    // numbers, in chain order. The last part may be shorter, such as 8 bytes of "Small" in mini
    // sector 0.
    template <class Offset>
    void Scatter(const std::vector<uint8_t>& data, std::initializer_list<uint32_t> chain, Offset offset, size_t unit)
    {
        size_t done = 0;
        for (uint32_t s : chain) {
            size_t n = std::min(unit, data.size() - done);
            std::copy_n(data.begin() + done, n, bytes.begin() + offset(s));
            done += n;
        }
    }
};

// Reads the whole stream in pieces of `piece` bytes, each after a seek to
// where the last one ended.
std::vector<uint8_t> ReadInPieces(IStream* s, ULONG piece)
{
    std::vector<uint8_t> out;
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<uint8_t> buf(piece);
    for (;;) {
        ULONG got = 0;
        // A failed read ends the loop just as the end of the stream does, so it reaches the caller
        // as a result that is too short and fails the comparison.
        if (FAILED(s->Read(buf.data(), piece, &got)) || got == 0)
            break;
        // The final piece is usually short, so `got` bytes are taken rather than `piece`.
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        LARGE_INTEGER here{};
        here.QuadPart = int64_t(out.size());
        s->Seek(here, STREAM_SEEK_SET, nullptr);
    }
    return out;
}

class InPlace : public StorageTest {};

TEST_F(InPlace, OutOfOrderChainsReadBackInPiecesOfEverySize)
{
    HandMadeImage image;
    WriteFileBytes(Path("hand.cfb"), image.bytes);
    ComPtr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    ULARGE_INTEGER at{};
    // The same bytes go into a byte array, so that both ways of opening are held to the same
    // expected streams.
    ASSERT_EQ(lb->WriteAt(at, image.bytes.data(), ULONG(image.bytes.size()), nullptr), S_OK);

    struct Opened {
        const char* how;
        ComPtr<IStorage> root;
    };
    Opened opened[2] = {{"file", nullptr}, {"byte array", nullptr}};
    ASSERT_EQ(StgOpenStorage(WPath("hand.cfb").c_str(), nullptr, kOpenRead, nullptr, 0, &opened[0].root), S_OK);
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb.Get(), nullptr, kOpenRead, nullptr, 0, &opened[1].root), S_OK);

    const std::pair<std::u16string, const std::vector<uint8_t>*> streams[] = {
        {u"Big", &image.big}, {u"Small", &image.small}, {u"Small2", &image.small2}};
    for (const Opened& o : opened) {
        for (const auto& [name, expected] : streams) {
            ComPtr<IStream> s;
            ASSERT_EQ(o.root->OpenStream(name.c_str(), nullptr, kOpenRead, 0, &s), S_OK);
            // The sizes sit on and beside the 64-byte and 512-byte boundaries. 4199 leaves a
            // single byte of "Big" for the second read, and 8192 asks for more than any stream
            // here holds.
            for (ULONG piece : {1u, 7u, 63u, 64u, 65u, 511u, 512u, 513u, 4199u, 8192u})
                EXPECT_EQ(ReadInPieces(s.Get(), piece), *expected)
                    << o.how << " " << kv::ToUtf8(name) << " in pieces of " << piece;
        }
    }
}

TEST_F(InPlace, ChangedStreamKeepsItsChangesApartFromTheFileUntilCommitted)
{
    HandMadeImage image;
    WriteFileBytes(Path("hand.cfb"), image.bytes);
    // Bytes 400 to 999 change: the first 112 are at the end of sector 6 and the other 488 in
    // sector 3.
    const std::vector<uint8_t> patch(600, 0xAB);  // across sectors 6 and 3 of "Big"
    std::vector<uint8_t> patched = image.big;
    std::copy(patch.begin(), patch.end(), patched.begin() + 400);
    {
        // The scope releases both storages before the files are examined and the copy is reopened.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(WPath("hand.cfb").c_str(), nullptr, kOpenWrite | STGM_TRANSACTED, nullptr, 0, &root),
                  S_OK);
        ComPtr<IStorage> copy;
        ASSERT_EQ(StgCreateDocfile(WPath("copy.cfb").c_str(), kCreate, 0, &copy), S_OK);
        {
            // The stream is released before the copy and the revert; the read after the revert
            // uses a newly opened one.
            ComPtr<IStream> s;
            ASSERT_EQ(root->OpenStream(u"Big", nullptr, kOpenWrite, 0, &s), S_OK);
            LARGE_INTEGER to{};
            to.QuadPart = 400;
            ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
            ASSERT_EQ(s->Write(patch.data(), ULONG(patch.size()), nullptr), S_OK);
            EXPECT_EQ(ReadInPieces(s.Get(), 100), patched);
        }
        // The copy is taken while the patch is still uncommitted in `root`, so it must carry the
        // patched bytes. After the revert they would be gone.
        ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, copy.Get()), S_OK);
        ASSERT_EQ(copy->Commit(STGC_DEFAULT), S_OK);
        ASSERT_EQ(root->Revert(), S_OK);
        ComPtr<IStream> s;
        ASSERT_EQ(root->OpenStream(u"Big", nullptr, kOpenRead, 0, &s), S_OK);
        EXPECT_EQ(ReadInPieces(s.Get(), 100), image.big) << "reverted";
    }
    // The root was never committed, so neither the write nor the copy may have changed a byte on
    // disk.
    EXPECT_EQ(FileBytes(Path("hand.cfb")), image.bytes) << "the file itself is untouched";

    // The copy written from the changed tree holds the change and the streams read in place.
    ComPtr<IStorage> copy;
    ASSERT_EQ(StgOpenStorage(WPath("copy.cfb").c_str(), nullptr, kOpenRead, nullptr, 0, &copy), S_OK);
    // "Big" is expected with the patch, while the two mini streams must arrive as the hand-made
    // image had them.
    const std::pair<std::u16string, const std::vector<uint8_t>*> streams[] = {
        {u"Big", &patched}, {u"Small", &image.small}, {u"Small2", &image.small2}};
    for (const auto& [name, expected] : streams) {
        ComPtr<IStream> s;
        ASSERT_EQ(copy->OpenStream(name.c_str(), nullptr, kOpenRead, 0, &s), S_OK);
        EXPECT_EQ(ReadInPieces(s.Get(), 333), *expected) << kv::ToUtf8(name);
    }
}

}  // namespace
