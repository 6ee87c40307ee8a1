// The bytes of the files we write, read field by field without our reader,
// and damaged variants of them.
#include "helpers.h"
#include "walk.h"

using namespace kvtest;
using kv::ComPtr;
using kv::storage_fuzz::WalkImage;

namespace {


// Builds an image on memory with the given streams at the root.
std::vector<uint8_t> Image(const std::vector<std::pair<std::u16string, size_t>>& streams)
{
    ComPtr<ILockBytes> lb;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    {
        ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.Get(), kCreate, 0, &root), S_OK);
        for (size_t i = 0; i < streams.size(); ++i)
            EXPECT_EQ(PutStream(root.Get(), streams[i].first, Pattern(streams[i].second, unsigned(i))), S_OK);
    }
    HGLOBAL h = nullptr;
    EXPECT_EQ(GetHGlobalFromILockBytes(lb.Get(), &h), S_OK);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

// Directory entries of an image we wrote (its FAT is trusted here).
struct RawEntry {
    std::u16string name;
    uint8_t type, colour;
    uint32_t left, right, child;
};

std::vector<RawEntry> Directory(const std::vector<uint8_t>& b)
{
    std::vector<RawEntry> out;
    auto fatEntry = [&](uint32_t s) {
        uint32_t fatSector = Get32(b, 76 + 4 * (s / 128));
        return Get32(b, 512 + size_t(fatSector) * 512 + 4 * (s % 128));
    };
    for (uint32_t s = Get32(b, 48); s != 0xFFFFFFFE; s = fatEntry(s)) {
        for (size_t e = 0; e < 4; ++e) {
            size_t at = 512 + size_t(s) * 512 + e * 128;
            RawEntry r;
            for (size_t k = 0; k + 1 < Get16(b, at + 64) / 2u; ++k)
                r.name.push_back(char16_t(Get16(b, at + 2 * k)));
            r.type = b[at + 66];
            r.colour = b[at + 67];
            r.left = Get32(b, at + 68);
            r.right = Get32(b, at + 72);
            r.child = Get32(b, at + 76);
            out.push_back(r);
        }
    }
    return out;
}

int FormatOrder(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = kv::ToUpper(a[i]), y = kv::ToUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Checks a sibling tree: search order, no red node with a red child, the
// same number of black nodes on every path. Answers the black height.
int CheckTree(const std::vector<RawEntry>& d, uint32_t i, const std::u16string* lo, const std::u16string* hi,
              std::vector<std::u16string>& seen)
{
    if (i == 0xFFFFFFFF)
        return 1;
    const RawEntry& e = d.at(i);
    seen.push_back(e.name);
    if (lo) {
        EXPECT_LT(FormatOrder(*lo, e.name), 0) << kv::ToUtf8(e.name);
    }
    if (hi) {
        EXPECT_LT(FormatOrder(e.name, *hi), 0) << kv::ToUtf8(e.name);
    }
    if (e.colour == 0) {
        for (uint32_t c : {e.left, e.right}) {
            if (c != 0xFFFFFFFF) {
                EXPECT_EQ(d.at(c).colour, 1) << "red child of red " << kv::ToUtf8(e.name);
            }
        }
    }
    int l = CheckTree(d, e.left, lo, &e.name, seen);
    int r = CheckTree(d, e.right, &e.name, hi, seen);
    EXPECT_EQ(l, r) << "black heights differ under " << kv::ToUtf8(e.name);
    return l + (e.colour == 1 ? 1 : 0);
}

TEST(Format, HeaderIsVersionThreeWithStandardSizes)
{
    auto b = Image({{u"A", 10}});
    ASSERT_GE(b.size(), 1024u);
    EXPECT_EQ(Get32(b, 0), 0xE011CFD0u);
    EXPECT_EQ(Get16(b, 24), 0x3E);       // minor version
    EXPECT_EQ(Get16(b, 26), 3);          // major version
    EXPECT_EQ(Get16(b, 28), 0xFFFE);     // byte order
    EXPECT_EQ(Get16(b, 30), 9);          // 512-byte sectors
    EXPECT_EQ(Get16(b, 32), 6);          // 64-byte mini sectors
    EXPECT_EQ(Get32(b, 40), 0u);         // directory sector count is 0 in version 3
    EXPECT_EQ(Get32(b, 56), 4096u);      // mini stream cutoff
    EXPECT_EQ(b.size() % 512, 0u);
    auto d = Directory(b);
    EXPECT_EQ(d[0].name, u"Root Entry");
    EXPECT_EQ(d[0].type, 5);
    EXPECT_EQ(d[0].colour, 1);
}

TEST(Format, SiblingsFormAValidRedBlackTreeInNameOrder)
{
    for (size_t n : {1, 2, 3, 4, 5, 7, 8, 15, 16, 31, 40}) {
        std::vector<std::pair<std::u16string, size_t>> streams;
        for (size_t i = 0; i < n; ++i) {
            // Names of different lengths and letter cases, Latin and Cyrillic.
            std::u16string name = i % 3 == 0 ? u"Поток" : (i % 3 == 1 ? u"stream" : u"Z");
            name += kv::FromUtf8(std::to_string(i * 37 % 101));
            streams.push_back({name, i});
        }
        auto d = Directory(Image(streams));
        ASSERT_NE(d[0].child, 0xFFFFFFFFu);
        EXPECT_EQ(d.at(d[0].child).colour, 1) << "root of the tree is black, n=" << n;
        std::vector<std::u16string> seen;
        CheckTree(d, d[0].child, nullptr, nullptr, seen);
        EXPECT_EQ(seen.size(), n);
    }
}

TEST(Format, LargeFilesUseDifatSectors)
{
    auto b = Image({{u"Big", 8 * 1024 * 1024}});
    EXPECT_GT(Get32(b, 44), 109u);  // FAT sectors
    EXPECT_GE(Get32(b, 72), 1u);    // DIFAT sectors
    auto r = WalkImage(b.data(), b.size());
    EXPECT_EQ(r.open, S_OK);
    EXPECT_EQ(r.walk, S_OK);
    EXPECT_EQ(r.bytes, 8u * 1024 * 1024);
}

struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
    HRESULT expected;
};

// Sector n of an image starts at 512 * (n + 1). Our layout: FAT at sector 0,
// then the directory (sector 1), the mini FAT, the mini stream, big streams.
const Damage kDamage[] = {
    {"signature", [](auto& b) { b[0] = 0; }, STG_E_FILEALREADYEXISTS},
    {"shorter than a header", [](auto& b) { b.resize(100); }, STG_E_INVALIDHEADER},
    {"byte order", [](auto& b) { b[28] = 0xFF, b[29] = 0xFE; }, STG_E_INVALIDHEADER},
    {"sector shift", [](auto& b) { b[30] = 30; }, STG_E_INVALIDHEADER},
    {"mini shift above sector shift", [](auto& b) { b[32] = 10; }, STG_E_INVALIDHEADER},
    {"FAT count beyond the file", [](auto& b) { Put32(b, 44, 0xFFFFFFF0); }, STG_E_DOCFILECORRUPT},
    {"FAT sector beyond the file", [](auto& b) { Put32(b, 76, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
    {"DIFAT chain looping", [](auto& b) { Put32(b, 44, 120), Put32(b, 68, 0); }, STG_E_DOCFILECORRUPT},
    {"directory beyond the file", [](auto& b) { Put32(b, 48, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
    {"directory in the FAT sector", [](auto& b) { Put32(b, 48, 0); }, STG_E_DOCFILECORRUPT},
    {"directory chain looping", [](auto& b) { Put32(b, 512 + 4 * 1, 1); }, STG_E_DOCFILECORRUPT},
    {"root of another type", [](auto& b) { b[1024 + 66] = 1; }, STG_E_DOCFILECORRUPT},
    {"child index out of range", [](auto& b) { Put32(b, 1024 + 76, 100000); }, STG_E_DOCFILECORRUPT},
    {"sibling pointing at itself", [](auto& b) { Put32(b, 1024 + 128 + 68, 1); }, STG_E_DOCFILECORRUPT},
    {"sibling pointing at the root", [](auto& b) { Put32(b, 1024 + 128 + 72, 0); }, STG_E_DOCFILECORRUPT},
    {"name longer than its field", [](auto& b) { b[1024 + 128 + 64] = 80; }, STG_E_DOCFILECORRUPT},
    {"unknown element type", [](auto& b) { b[1024 + 128 + 66] = 7; }, STG_E_DOCFILECORRUPT},
    {"stream larger than the file", [](auto& b) { Put32(b, 1024 + 128 * 2 + 120, 0xFFFFFF00); }, STG_E_DOCFILECORRUPT},
    {"mini stream larger than the file", [](auto& b) { Put32(b, 1024 + 120, 0x7FFFFF00); }, STG_E_DOCFILECORRUPT},
    {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, STG_E_DOCFILECORRUPT},
};

TEST(Format, DamagedImagesAnswerErrors)
{
    // Entry 1 "Big" (5000 bytes, regular sectors), entry 2 "Small" in the mini
    // stream: siblings are in name order, and "Big" sorts first by length.
    const auto good = Image({{u"Small", 100}, {u"Big", 5000}});
    auto d = Directory(good);
    ASSERT_EQ(d[1].name, u"Big");
    ASSERT_EQ(d[2].name, u"Small");
    ASSERT_EQ(WalkImage(good.data(), good.size()).open, S_OK);
    long live = kv::LiveObjectCount();
    for (const auto& c : kDamage) {
        auto b = good;
        c.apply(b);
        auto r = WalkImage(b.data(), b.size());
        EXPECT_EQ(r.open, c.expected) << c.what;
    }
    EXPECT_EQ(kv::LiveObjectCount(), live);
}

// Every single-byte change of the header and directory of a small image:
// whatever the outcome, no crash, and nothing read beyond the image size.
TEST(Format, EveryByteOfTheTablesMayBeDamaged)
{
    const auto good = Image({{u"Small", 100}, {u"Big", 5000}});
    for (size_t at = 0; at < 512 + 512 * 2; ++at) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F)}) {
            auto b = good;
            b[at] = v;
            auto r = WalkImage(b.data(), b.size());
            EXPECT_LE(r.bytes, b.size()) << at;
        }
    }
}

}  // namespace
