/*
 * Turns a compound-file image into a tree of nodes and a tree back into an image, and manages the
 * bytes behind the streams. Read hands the image to Reader, which checks header, sector tables and
 * directory in turn and records where stream bytes lie instead of copying them. Write hands the
 * root to Writer, which lays out the sectors and answers runs that may point into the streams' own
 * bytes. Content holds those bytes in an image, in a memory block or in a placed file range; a
 * change first makes sure that no other Content shares what it alters. Damage and read faults
 * travel as exceptions inside and become HRESULTs at Read and Write.
 */
#include "cfb.h"

#include "common/files/SafeFile.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace kv::cfb {

namespace {

// Sector numbers from here up are markers and not places in the file, so reader and writer both
// keep their sector counts within this value.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
// Shares its value with kFreeSect but belongs to another number space: it ends a link between
// directory entries, not a sector chain.
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
// The writer puts shorter streams into the mini stream and stores this limit in the header; the
// reader goes by the limit stored in the file it reads.
constexpr uint32_t kMiniCutoff = 4096;
constexpr size_t kWriteSector = 512;
constexpr size_t kWriteMiniSector = 64;
// Storages nest this deep at most; deeper trees in a file are taken as damage
// (they would only serve to exhaust the stack of whoever walks them).
constexpr int kMaxDepth = 256;
// Zeros that runs of an image point to: the gaps of a stream and the rest of its last sector.
constexpr uint8_t kZeroBlock[4096] = {};

enum : uint8_t { kTypeUnused = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

// Fields are put together byte by byte in little-endian order, so neither the alignment of the
// pointer nor the byte order of the machine matters.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

// ---------------------------------------------------------------------------
// Reading.

struct Failure {
    // The code that Read answers once the exception has left the Reader.
    HRESULT hr;
};
[[noreturn]] void Corrupt() { throw Failure{STG_E_DOCFILECORRUPT}; }

// One directory record, decoded. left, right and child are indices into the Reader's entry table,
// where kNoStream means no link.
struct Entry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    CLSID clsid{};
    uint32_t stateBits = 0;
    FILETIME ctime{}, mtime{};
    uint32_t start = 0;
    uint64_t size = 0;
};

// Parses one image, once: the claims recorded in m_used and m_miniUsed are never undone, so a
// second Run would find its sectors taken.
class Reader {
public:
    // m_n must take its size from m_image, since the parameter has been moved from; that works
    // because m_image is declared first and so is initialized first.
    explicit Reader(ImagePtr image) : m_image(std::move(image)), m_n(m_image->size()) {}

    // The order matters: the header gives the sector sizes, the FAT is needed to follow the
    // directory's chain, the root entry locates the mini stream, and building the tree resolves
    // streams through both tables.
    NodePtr Run()
    {
        ReadHeader();
        ReadFat();
        ReadDirectory();
        ReadMini();
        return BuildTree();
    }

private:
    ImagePtr m_image;
    uint64_t m_n;
    uint8_t m_header[kHeaderSize] = {};  // the header, as far as the image holds it
    unsigned m_major = 3;
    size_t m_sectorSize = 512;
    size_t m_miniSize = 64;
    uint64_t m_cutoff = kMiniCutoff;
    // Sectors behind the header's place, with a cut-short last one counted as a whole.
    uint64_t m_sectorCount = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint8_t> m_used;  // every sector belongs to at most one chain
    std::vector<Entry> m_entries;
    std::vector<uint64_t> m_miniStreamSectors;  // image offsets of the mini stream's sectors, in order
    uint64_t m_miniStreamSize = 0;
    std::vector<uint32_t> m_miniFat;
    // One mark for each mini sector the mini stream holds; it stays empty when there is no mini
    // stream.
    std::vector<uint8_t> m_miniUsed;

    void ReadHeader()
    {
        // Reads no more than the image has, so a tiny file gets past this line and is told apart
        // by the signature and size checks below.
        if (!m_image->ReadAt(0, m_header, size_t(std::min<uint64_t>(m_n, kHeaderSize))))
            throw Failure{STG_E_READFAULT};
        // Tested before the size, so that a short file of another kind is reported as not a
        // compound file, while a cut-off one that still has the signature gets
        // STG_E_INVALIDHEADER.
        if (m_n < sizeof kSignature || std::memcmp(m_header, kSignature, sizeof kSignature) != 0)
            throw Failure{STG_E_FILEALREADYEXISTS};
        if (m_n < kHeaderSize)
            throw Failure{STG_E_INVALIDHEADER};
        if (Get16(m_header + 28) != 0xFFFE)
            throw Failure{STG_E_INVALIDHEADER};
        m_major = Get16(m_header + 26);
        unsigned shift = Get16(m_header + 30);
        unsigned miniShift = Get16(m_header + 32);
        // Versions 3 and 4 fix 512 and 4096; other writers use other powers
        // of two, which read the same way.
        if (shift < 7 || shift > 16 || miniShift < 2 || miniShift > shift)
            throw Failure{STG_E_INVALIDHEADER};
        // A shift of 9 gives 512-byte sectors and 12 gives 4096; a mini shift of 6 gives 64-byte
        // mini sectors.
        m_sectorSize = size_t(1) << shift;
        m_miniSize = size_t(1) << miniShift;
        m_cutoff = Get32(m_header + 56);
        if (m_cutoff == 0)
            throw Failure{STG_E_INVALIDHEADER};
        // The header takes up one whole sector place, and the rest is rounded up. With 512-byte
        // sectors an image of 1100 bytes gives (1100 - 512 + 511) / 512 = 2 sectors, the second
        // holding just 76 bytes.
        m_sectorCount = m_n > m_sectorSize ? (m_n - m_sectorSize + m_sectorSize - 1) / m_sectorSize : 0;
        // With this cap Claim refuses the marker values too, as they are never below the count.
        if (m_sectorCount > kMaxRegSect)
            m_sectorCount = kMaxRegSect;
        m_used.assign(m_sectorCount, 0);
    }

    // Copies sector s into dst (the last sector of a file may be cut short;
    // the missing bytes read as zero).
    void CopySector(uint32_t s, uint8_t* dst, size_t len) const
    {
        // Sector 0 follows the header's place, hence the + 1: with 512-byte sectors, sector 5
        // starts at byte 3072.
        uint64_t off = (uint64_t(s) + 1) * m_sectorSize;
        size_t avail = off < m_n ? std::min<uint64_t>(m_n - off, len) : 0;
        if (avail && !m_image->ReadAt(off, dst, avail))
            throw Failure{STG_E_READFAULT};
        if (avail < len)
            std::memset(dst + avail, 0, len - avail);
    }

    // Takes a sector for one use and fails on a second. This ends looping chains, keeps two
    // streams from sharing bytes, and bounds the work of walking chains by the size of the file.
    void Claim(uint32_t s)
    {
        if (s >= m_sectorCount || m_used[s])
            Corrupt();
        m_used[s] = 1;
    }

    // Gathers the numbers of the FAT's own sectors, the first 109 from the header and further ones
    // from the DIFAT chain, then loads these sectors in that order into one flat table indexed by
    // sector number.
    void ReadFat()
    {
        uint32_t fatCount = Get32(m_header + 44);
        // Checked before anything is allocated, so the tables can't be made much larger than the
        // image itself.
        if (fatCount > m_sectorCount)
            Corrupt();
        std::vector<uint32_t> fatSectors;
        fatSectors.reserve(fatCount);
        for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(Get32(m_header + 76 + 4 * i));
        uint32_t difat = Get32(m_header + 68);
        // The last slot of a DIFAT sector links to the next one: a 512-byte sector holds 127 FAT
        // sector numbers and the link.
        const size_t perDifat = m_sectorSize / 4 - 1;
        std::vector<uint8_t> buf(m_sectorSize);
        // The count ends this loop, not the end marker; a chain that stops too early hands the
        // marker to Claim, which throws.
        while (fatSectors.size() < fatCount) {
            Claim(difat);  // also ends a looping DIFAT chain
            CopySector(difat, buf.data(), m_sectorSize);
            for (size_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(Get32(buf.data() + 4 * i));
            difat = Get32(buf.data() + 4 * perDifat);
        }
        // One slot for each 4 bytes of FAT: two FAT sectors of 512 bytes describe sectors 0 to
        // 255.
        m_fat.resize(size_t(fatCount) * (m_sectorSize / 4));
        size_t k = 0;
        for (uint32_t s : fatSectors) {
            Claim(s);
            CopySector(s, buf.data(), m_sectorSize);
            for (size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat[k++] = Get32(buf.data() + 4 * i);
        }
    }

    // Copies a chain of regular sectors up to its end (the directory and
    // the mini FAT, which are read field by field).
    std::vector<uint8_t> ReadChain(uint32_t start)
    {
        std::vector<uint8_t> out;
        uint32_t s = start;
        size_t got = 0;
        // A start of kEndOfChain gives an empty result. The other markers are no valid end here
        // and fail as corrupt.
        while (s != kEndOfChain) {
            if (s >= m_fat.size())
                Corrupt();
            Claim(s);
            out.resize(got + m_sectorSize);
            CopySector(s, out.data() + got, m_sectorSize);
            got += m_sectorSize;
            s = m_fat[s];
        }
        return out;
    }

    // Follows the chain of regular sectors that holds `bytes` bytes, taking
    // exactly those sectors, and hands each sector's image offset and the
    // count of the stream's bytes in it to `sector`.
    template <class F>
    void WalkChain(uint32_t start, uint64_t bytes, F&& sector)
    {
        if ((bytes + m_sectorSize - 1) / m_sectorSize > m_sectorCount)
            Corrupt();
        uint32_t s = start;
        uint64_t got = 0;
        // The byte count ends the walk, so the link after the last needed sector is read but not
        // judged. 1000 bytes in 512-byte sectors are handed out as 512 and then 488.
        while (got < bytes) {
            if (s >= m_fat.size())
                Corrupt();
            Claim(s);
            uint64_t len = std::min<uint64_t>(m_sectorSize, bytes - got);
            sector((uint64_t(s) + 1) * m_sectorSize, len);
            got += len;
            s = m_fat[s];
        }
    }

    // Adds a run to a stream's extents, joined to the last run when it follows on.
    static void AddRun(std::vector<Extent>& extents, uint64_t position, uint64_t offset, uint64_t length)
    {
        // Sectors 5, 6 and 9 of 512 bytes lie at 3072, 3584 and 5120 and become two extents: 1024
        // bytes at 3072 and 512 bytes at 5120. An empty run is dropped; the hole it leaves reads
        // as zero.
        if (length == 0)
            return;
        if (!extents.empty()) {
            Extent& last = extents.back();
            if (last.position + last.length == position && last.offset + last.length == offset) {
                last.length += length;
                return;
            }
        }
        extents.push_back({position, offset, length});
    }

    // Reads no stream bytes: it notes where they lie and keeps a reference to the image. Offsets
    // may reach past the end of a cut-short image, which Locate deals with later.
    Content ChainContent(uint32_t start, uint64_t bytes)
    {
        std::vector<Extent> extents;
        uint64_t position = 0;
        WalkChain(start, bytes, [&](uint64_t offset, uint64_t len) {
            AddRun(extents, position, offset, len);
            position += len;
        });
        return Content(m_image, std::move(extents), bytes);
    }

    // Decodes the whole directory into m_entries before any link is followed; the links themselves
    // are checked in BuildTree.
    void ReadDirectory()
    {
        std::vector<uint8_t> dir = ReadChain(Get32(m_header + 48));
        size_t count = dir.size() / kEntrySize;
        if (count == 0)
            Corrupt();
        m_entries.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = dir.data() + i * kEntrySize;
            Entry& x = m_entries[i];
            x.type = e[66];
            // An unused entry keeps its slot, because the links count entries by position.
            if (x.type == kTypeUnused)
                continue;
            unsigned nameBytes = Get16(e + 64);
            // The length is in bytes and its field has room for 32 UTF-16 units, so an odd or
            // larger value is damage.
            if (nameBytes > 64 || (nameBytes & 1))
                Corrupt();
            for (unsigned k = 0; k < nameBytes / 2u; ++k) {
                char16_t c = char16_t(Get16(e + 2 * k));
                if (c == 0)
                    break;
                x.name.push_back(c);
            }
            // The name may have run to its stated length without meeting a zero, so the decoded
            // length is checked as well.
            if (x.name.size() > kMaxNameChars)
                Corrupt();
            x.left = Get32(e + 68);
            x.right = Get32(e + 72);
            x.child = Get32(e + 76);
            std::memcpy(&x.clsid, e + 80, 16);
            x.stateBits = Get32(e + 96);
            x.ctime = {Get32(e + 100), Get32(e + 104)};
            x.mtime = {Get32(e + 108), Get32(e + 112)};
            x.start = Get32(e + 116);
            // Version 3 sizes have 32 bits; the upper half of the field is ignored there.
            x.size = m_major == 3 ? Get32(e + 120) : Get64(e + 120);
        }
        if (m_entries[0].type != kTypeRoot)
            Corrupt();
    }

    void ReadMini()
    {
        const Entry& root = m_entries[0];
        // Without a mini stream the mini tables stay empty, and MiniChainContent then rejects a
        // small stream as corrupt.
        if (root.size == 0)
            return;
        // The root entry's start and size describe the mini stream, which is chained through the
        // regular FAT like a large stream.
        WalkChain(root.start, root.size, [&](uint64_t offset, uint64_t) { m_miniStreamSectors.push_back(offset); });
        m_miniStreamSize = root.size;
        std::vector<uint8_t> mf = ReadChain(Get32(m_header + 60));
        m_miniFat.resize(mf.size() / 4);
        for (size_t i = 0; i < m_miniFat.size(); ++i)
            m_miniFat[i] = Get32(mf.data() + 4 * i);
        // The last mini sector may be cut short by the mini stream's size.
        m_miniUsed.assign((m_miniStreamSize + m_miniSize - 1) / m_miniSize, 0);
    }

    // A small stream's mini sectors, each a piece of the mini stream, which
    // in turn lies in regular sectors; bytes past the mini stream's end read
    // as zero.
    Content MiniChainContent(uint32_t start, uint64_t bytes)
    {
        if ((bytes + m_miniSize - 1) / m_miniSize > m_miniUsed.size())
            Corrupt();
        std::vector<Extent> extents;
        uint32_t s = start;
        uint64_t got = 0;
        while (got < bytes) {
            // The test against m_miniUsed also guarantees that the mini sector begins inside the
            // mini stream, so the subtraction below cannot wrap around.
            if (s >= m_miniUsed.size() || s >= m_miniFat.size() || m_miniUsed[s])
                Corrupt();
            m_miniUsed[s] = 1;
            uint64_t len = std::min<uint64_t>(m_miniSize, bytes - got);
            // Mini sector 10 of 64 bytes begins at byte 640 of the mini stream, which with
            // 512-byte sectors is byte 128 of its second sector.
            uint64_t at = uint64_t(s) * m_miniSize;
            // With a mini stream of 100 bytes, mini sector 1 starts at 64 and has 36 bytes
            // present; the other 28 get no extent and so read as zero.
            uint64_t present = std::min(len, m_miniStreamSize - at);
            // A mini sector never straddles two regular sectors: both sizes are powers of two.
            uint64_t offset = m_miniStreamSectors[at / m_sectorSize] + at % m_sectorSize;
            AddRun(extents, got, offset, present);
            got += len;
            s = m_miniFat[s];
        }
        return Content(m_image, std::move(extents), bytes);
    }

    // Builds the node without its children and, for a stream, claims its sectors. It must run once
    // per entry, as a second claim would fail.
    NodePtr MakeNode(const Entry& e)
    {
        auto n = std::make_shared<Node>();
        n->name = e.name;
        n->isStorage = e.type != kTypeStream;
        n->clsid = e.clsid;
        n->stateBits = e.stateBits;
        n->ctime = e.ctime;
        n->mtime = e.mtime;
        // An empty stream claims nothing, whatever its start says. The others go by the file's own
        // limit, so a stream of exactly m_cutoff bytes lies in regular sectors.
        if (e.type == kTypeStream && e.size)
            n->data = e.size < m_cutoff ? MiniChainContent(e.start, e.size) : ChainContent(e.start, e.size);
        return n;
    }

    // Walks the directory with two explicit stacks instead of recursion: one of storages still to
    // fill, one of siblings of the storage being filled. The file's links therefore cannot use up
    // the call stack.
    NodePtr BuildTree()
    {
        std::vector<uint8_t> seen(m_entries.size(), 0);
        seen[0] = 1;
        NodePtr root = MakeNode(m_entries[0]);
        struct Work {
            // A plain pointer is enough: the node is owned by its parent's children, and sorting
            // them moves the shared pointers, not the nodes.
            Node* node;
            uint32_t child;
            int depth;
        };
        std::vector<Work> storages{{root.get(), m_entries[0].child, 0}};
        std::vector<uint32_t> stack;
        while (!storages.empty()) {
            Work w = storages.back();
            storages.pop_back();
            if (w.depth > kMaxDepth)
                Corrupt();
            if (w.child != kNoStream)
                stack.push_back(w.child);
            while (!stack.empty()) {
                uint32_t i = stack.back();
                stack.pop_back();
                // An entry reached twice means a loop or two parents. Failing here also ends the
                // walk on such files.
                if (i >= m_entries.size() || seen[i])
                    Corrupt();
                seen[i] = 1;
                const Entry& e = m_entries[i];
                // Another root or an unused entry must not be linked into the tree, and an element
                // needs a name to be found by.
                if ((e.type != kTypeStorage && e.type != kTypeStream) || e.name.empty())
                    Corrupt();
                NodePtr n = MakeNode(e);
                if (e.type == kTypeStorage)
                    storages.push_back({n.get(), e.child, w.depth + 1});
                w.node->children.push_back(std::move(n));
                if (e.left != kNoStream)
                    stack.push_back(e.left);
                if (e.right != kNoStream)
                    stack.push_back(e.right);
            }
            auto& ch = w.node->children;
            // The sibling tree's shape and order in the file are not relied on; the children are
            // put into CompareNames order here.
            std::sort(ch.begin(), ch.end(),
                      [](const NodePtr& a, const NodePtr& b) { return CompareNames(a->name, b->name) < 0; });
            // After sorting, equal names stand side by side, so comparing neighbours finds
            // duplicates, including names that differ only in case.
            for (size_t k = 1; k < ch.size(); ++k)
                if (CompareNames(ch[k - 1]->name, ch[k]->name) == 0)
                    Corrupt();
        }
        return root;
    }
};

// ---------------------------------------------------------------------------
// Writing.

struct OutEntry {
    // One directory entry to be written. depth is the level within its sibling tree, used for the
    // colour, and not how deep its storage is nested.
    Node* node = nullptr;
    uint8_t type = kTypeUnused;
    uint8_t colour = 1;  // 0 red, 1 black
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    // Counts mini sectors for a small stream and regular sectors for a large one or the root; an
    // empty stream keeps the end marker.
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
    int depth = 0;
};

// Writes a version 3 image of one tree. The position of an entry in m_entries is its number in the
// directory.
class Writer {
public:
    explicit Writer(Node& root) : m_root(root) {}

    HRESULT Run(std::vector<uint8_t>& head, std::vector<ImageRun>& runs)
    {
        // The root has to be entry 0, where the Reader expects it.
        m_entries.push_back({&m_root, kTypeRoot});
        Flatten(0, 0);
        return Emit(head, runs);
    }

private:
    Node& m_root;
    std::vector<OutEntry> m_entries;

    // Gives the children of entry `parent` their entries and links them as a
    // balanced binary tree coloured as a valid red-black tree: with the
    // middle element as each subtree's root, all levels but the deepest are
    // full, so every level is black except an incomplete deepest level.
    void Flatten(uint32_t parent, int depth)
    {
        // This refers to the node, not to its slot in m_entries, so it stays valid when the vector
        // grows below.
        const Node& n = *m_entries[parent].node;
        std::vector<Node*> kids;
        for (const auto& c : n.children)
            kids.push_back(c.get());
        std::sort(kids.begin(), kids.end(),
                  [](const Node* a, const Node* b) { return CompareNames(a->name, b->name) < 0; });
        uint32_t first = uint32_t(m_entries.size());
        for (Node* k : kids)
            m_entries.push_back({k, k->isStorage ? kTypeStorage : kTypeStream});
        int maxDepth = 0;
        m_entries[parent].child = Link(first, 0, kids.size(), 0, maxDepth);
        // Three children fill two levels (3 + 1 == 4) and are all black. Four need a third level
        // (5 against 8), and the single element down there becomes red.
        bool perfect = kids.size() + 1 == (size_t(1) << (maxDepth + 1));
        for (size_t i = 0; i < kids.size(); ++i) {
            OutEntry& e = m_entries[first + i];
            e.colour = (!perfect && e.depth == maxDepth) ? 0 : 1;
        }
        // Descends after all siblings have their slots, since Link relies on them being
        // consecutive from `first`.
        for (size_t i = 0; i < kids.size(); ++i)
            if (kids[i]->isStorage)
                Flatten(uint32_t(first + i), depth + 1);
    }

    // Links the sorted range [lo, hi) around its middle and returns that element's entry number,
    // or kNoStream for an empty range. With four elements, index 2 is on top, 1 and 3 are below
    // it, and 0 is below 1.
    uint32_t Link(uint32_t first, size_t lo, size_t hi, int depth, int& maxDepth)
    {
        if (lo >= hi)
            return kNoStream;
        size_t mid = lo + (hi - lo) / 2;
        uint32_t id = uint32_t(first + mid);
        m_entries[id].depth = depth;
        maxDepth = std::max(maxDepth, depth);
        uint32_t l = Link(first, lo, mid, depth + 1, maxDepth);
        uint32_t r = Link(first, mid + 1, hi, depth + 1, maxDepth);
        m_entries[id].left = l;
        m_entries[id].right = r;
        return id;
    }

    static uint64_t Ceil(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

    // Appends the runs of a large stream's bytes where they lie, then the
    // zeros that fill its last sector.
    static void AddStreamRuns(const Content& data, std::vector<ImageRun>& runs)
    {
        // Expects pinned content: for bytes in a placed file Content::Run answers a count of zero
        // and this loop would not advance.
        uint64_t done = 0;
        while (done < data.size()) {
            uint64_t count = 0;
            const uint8_t* p = data.Run(done, data.size() - done, count);
            // No pointer means zeros to write. A gap of 10000 bytes becomes runs of 4096, 4096 and
            // 1808 bytes of the shared zero block.
            if (!p) {
                p = kZeroBlock;
                count = std::min<uint64_t>(count, sizeof kZeroBlock);
            }
            runs.push_back({p, size_t(count)});
            done += count;
        }
        // A stream of 5000 bytes uses 392 bytes of its last sector, so 120 zeros follow; without
        // them the next stream would not start on a sector.
        if (const uint64_t tail = data.size() % kWriteSector)
            runs.push_back({kZeroBlock, size_t(kWriteSector - tail)});
    }

    // The image is the header, the tables, the directory and the mini stream,
    // built in `head`, followed by the large streams in their sectors, which
    // are not copied: `runs` gives the whole image in file order.
    HRESULT Emit(std::vector<uint8_t>& head, std::vector<ImageRun>& runs)
    {
        // Mini stream for small streams, regular sectors for the rest.
        uint64_t miniSectors = 0, bigSectors = 0;
        for (auto& e : m_entries) {
            if (e.type != kTypeStream)
                continue;
            // A stream placed in the file stays there until its place is known.
            Content& data = e.node->data;
            // Forgets the place from an earlier image; a stream that gets no regular sectors this
            // time keeps 0.
            e.node->laidAt = 0;
            if (!(data.InFile() && data.size() >= kMiniCutoff) && !data.Pin())
                return STG_E_READFAULT;
            e.size = data.size();
            if (e.size > 0xFFFFFFFFull)
                return STG_E_MEDIUMFULL;  // version 3 keeps 32-bit sizes
            if (e.size == 0)
                continue;
            if (e.size < kMiniCutoff) {
                // Streams of 100 and 10 bytes start at mini sectors 0 and 2, as the first one
                // takes up two of 64 bytes.
                e.start = uint32_t(miniSectors);
                miniSectors += Ceil(e.size, kWriteMiniSector);
            } else {
                bigSectors += Ceil(e.size, kWriteSector);
            }
        }
        const uint64_t per = kWriteSector / 4;
        uint64_t miniStreamBytes = miniSectors * kWriteMiniSector;
        uint64_t miniStreamSectors = Ceil(miniStreamBytes, kWriteSector);
        uint64_t miniFatSectors = Ceil(miniSectors * 4, kWriteSector);
        uint64_t dirSectors = Ceil(m_entries.size(), kWriteSector / kEntrySize);
        uint64_t data = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;
        uint64_t fatCount = 0, difatCount = 0;
        // The FAT also describes its own sectors and those of the DIFAT, so the counts are
        // repeated until they hold. 128 data sectors first ask for one FAT sector, but 129 sectors
        // then need two, and 130 still fit into two.
        for (;;) {
            uint64_t f = Ceil(data + fatCount + difatCount, per);
            uint64_t d = f > 109 ? Ceil(f - 109, per - 1) : 0;
            if (f == fatCount && d == difatCount)
                break;
            fatCount = f;
            difatCount = d;
        }
        uint64_t total = data + fatCount + difatCount;
        if (total >= kMaxRegSect)
            return STG_E_MEDIUMFULL;

        const uint64_t headSectors = fatCount + difatCount + dirSectors + miniFatSectors + miniStreamSectors;
        // Sized once and for good: the first run and sec0 point into this buffer, so it must not
        // grow again. Its zeros also serve as the padding and the name terminators.
        head.assign(kHeaderSize + headSectors * kWriteSector, 0);
        runs.clear();
        runs.push_back({head.data(), head.size()});
        uint8_t* sec0 = head.data() + kHeaderSize;
        auto at = [&](uint64_t s) { return sec0 + s * kWriteSector; };

        // Slots beyond the last sector in use stay marked free.
        std::vector<uint32_t> fat(fatCount * per, kFreeSect);
        uint32_t next = 0;
        // Takes the next `count` sectors and links them: from 5, a count of 3 writes 6, 7 and the
        // end marker into slots 5 to 7 and returns 5. The calls must come in the order in which
        // the parts lie in the file.
        auto chain = [&](uint64_t count) {
            uint32_t start = next;
            for (uint64_t i = 0; i < count; ++i, ++next)
                fat[next] = i + 1 < count ? next + 1 : kEndOfChain;
            return count ? start : kEndOfChain;
        };
        uint32_t fatStart = next;
        for (uint64_t i = 0; i < fatCount; ++i)
            fat[next++] = kFatSect;
        uint32_t difatStart = next;
        for (uint64_t i = 0; i < difatCount; ++i)
            fat[next++] = kDifSect;
        uint32_t dirStart = chain(dirSectors);
        uint32_t miniFatStart = chain(miniFatSectors);
        uint32_t miniStreamStart = chain(miniStreamSectors);
        // The large streams follow the mini stream, each in sectors of its own in entry order.
        for (auto& e : m_entries) {
            if (e.type == kTypeStream && e.size >= kMiniCutoff) {
                e.start = chain(Ceil(e.size, kWriteSector));
                e.node->laidAt = kHeaderSize + uint64_t(e.start) * kWriteSector;
                Content& data = e.node->data;
                // The bytes already lie in the file where this image wants them, so the run just
                // names that range and nothing is read.
                if (data.InFile() && data.FileOffset() == kHeaderSize + uint64_t(e.start) * kWriteSector) {
                    runs.push_back({nullptr, size_t(e.size), data.FileFd(), data.FileOffset()});
                    if (const uint64_t tail = e.size % kWriteSector)
                        runs.push_back({kZeroBlock, size_t(kWriteSector - tail)});
                    continue;
                }
                // A placed stream whose sectors ended up elsewhere is brought into memory here;
                // for resident content this does nothing.
                if (!data.Pin())
                    return STG_E_READFAULT;
                AddStreamRuns(data, runs);
            }
        }

        // Mini FAT and mini stream.
        if (miniSectors) {
            uint8_t* mf = at(miniFatStart);
            // Bytes of 0xFF make each slot read as kFreeSect until the chains below overwrite the
            // used ones.
            std::fill(mf, mf + miniFatSectors * kWriteSector, 0xFF);
            uint8_t* ms = at(miniStreamStart);
            for (auto& e : m_entries) {
                if (e.type != kTypeStream || e.size == 0 || e.size >= kMiniCutoff)
                    continue;
                uint64_t n = Ceil(e.size, kWriteMiniSector);
                for (uint64_t i = 0; i < n; ++i)
                    Put32(mf + 4 * (e.start + i), i + 1 < n ? uint32_t(e.start + i + 1) : kEndOfChain);
                (void)e.node->data.Read(0, ms + e.start * kWriteMiniSector, e.size);  // resident: no fault
            }
        }
        // The root entry carries the mini stream's place and size, so this must come before the
        // directory is written.
        m_entries[0].start = miniSectors ? miniStreamStart : kEndOfChain;
        m_entries[0].size = miniStreamBytes;

        // Directory, padded with unused entries.
        uint8_t* dir = at(dirStart);
        for (uint64_t i = 0; i < dirSectors * (kWriteSector / kEntrySize); ++i) {
            uint8_t* p = dir + i * kEntrySize;
            Put32(p + 68, kNoStream);
            Put32(p + 72, kNoStream);
            Put32(p + 76, kNoStream);
            // A padding entry keeps type 0 from the cleared buffer and has just its three links
            // set to none.
            if (i >= m_entries.size())
                continue;
            const OutEntry& e = m_entries[i];
            const Node& n = *e.node;
            // The root gets this fixed name in the file, whatever its node is called.
            std::u16string_view name = e.type == kTypeRoot ? std::u16string_view(u"Root Entry") : n.name;
            for (size_t k = 0; k < name.size(); ++k)
                Put16(p + 2 * k, name[k]);
            // The length is in bytes and includes the terminating zero: a name of four characters
            // gives 10.
            Put16(p + 64, uint16_t((name.size() + 1) * 2));
            p[66] = e.type;
            p[67] = e.colour;
            Put32(p + 68, e.left);
            Put32(p + 72, e.right);
            Put32(p + 76, e.child);
            if (e.type != kTypeStream) {
                std::memcpy(p + 80, &n.clsid, 16);
                Put32(p + 96, n.stateBits);
                // A creation time is written for storages but not for the root, and a stream gets
                // neither time.
                if (e.type == kTypeStorage) {
                    Put32(p + 100, n.ctime.dwLowDateTime);
                    Put32(p + 104, n.ctime.dwHighDateTime);
                }
                Put32(p + 108, n.mtime.dwLowDateTime);
                Put32(p + 112, n.mtime.dwHighDateTime);
            } else {
                Put32(p + 96, n.stateBits);
            }
            // Storages own no sectors and write zeros here; for the root these two fields describe
            // the mini stream.
            Put32(p + 116, e.type == kTypeStorage ? 0 : e.start);
            Put64(p + 120, e.type == kTypeStorage ? 0 : e.size);
        }

        // FAT sectors and the DIFAT (the header holds the first 109).
        for (uint64_t i = 0; i < fatCount; ++i)
            for (uint64_t k = 0; k < per; ++k)
                Put32(at(fatStart + i) + 4 * k, fat[i * per + k]);
        uint8_t* h = head.data();
        for (uint32_t i = 0; i < 109; ++i)
            Put32(h + 76 + 4 * i, i < fatCount ? uint32_t(fatStart + i) : kFreeSect);
        for (uint64_t d = 0; d < difatCount; ++d) {
            uint8_t* p = at(difatStart + d);
            for (uint64_t k = 0; k < per - 1; ++k) {
                // The first DIFAT sector continues at FAT sector 109 and the second at 109 + 127 =
                // 236.
                uint64_t idx = 109 + d * (per - 1) + k;
                Put32(p + 4 * k, idx < fatCount ? uint32_t(fatStart + idx) : kFreeSect);
            }
            Put32(p + 4 * (per - 1), d + 1 < difatCount ? uint32_t(difatStart + d + 1) : kEndOfChain);
        }

        std::memcpy(h, kSignature, 8);
        Put16(h + 24, 0x003E);
        Put16(h + 26, 3);
        Put16(h + 28, 0xFFFE);
        // The shifts 9 and 6 stand for 512 and 64 bytes and must agree with kWriteSector and
        // kWriteMiniSector.
        Put16(h + 30, 9);
        Put16(h + 32, 6);
        Put32(h + 40, 0);
        Put32(h + 44, uint32_t(fatCount));
        Put32(h + 48, dirStart);
        Put32(h + 52, 0);
        Put32(h + 56, kMiniCutoff);
        Put32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
        Put32(h + 64, uint32_t(miniFatSectors));
        Put32(h + 68, difatCount ? difatStart : kEndOfChain);
        Put32(h + 72, uint32_t(difatCount));
        return S_OK;
    }
};

}  // namespace

// The extents must be in order of position, because Locate searches them by halves.
Content::Content(ImagePtr image, std::vector<Extent> extents, uint64_t size)
    : m_image(std::move(image)), m_extents(std::make_shared<const std::vector<Extent>>(std::move(extents))),
      m_size(size)
{
}

// Finds what lies at `position`, which must not exceed the size: true with an image offset, or
// false for zeros; `count` is how far that answer holds. With extents of 1024 bytes at position 0
// and more from 2048 on, position 1000 answers 24 bytes of image, and position 1024 answers 1024
// zeros.
bool Content::Locate(uint64_t position, uint64_t most, uint64_t& count, uint64_t& offset) const noexcept
{
    most = std::min(most, m_size - position);
    const std::vector<Extent>& extents = *m_extents;
    // The last extent that starts at or before `position`.
    auto it = std::upper_bound(extents.begin(), extents.end(), position,
                               [](uint64_t p, const Extent& e) { return p < e.position; });
    if (it != extents.begin()) {
        const Extent& e = *(it - 1);
        uint64_t into = position - e.position;
        if (into < e.length) {
            offset = e.offset + into;
            const uint64_t imageSize = m_image->size();
            if (offset < imageSize) {
                count = std::min({most, e.length - into, imageSize - offset});
                return true;
            }
            count = std::min(most, e.length - into);  // past the end of a cut-short image
            return false;
        }
    }
    uint64_t next = it != extents.end() ? it->position : m_size;
    count = std::min(most, next - position);
    return false;
}

// Answers just for content that lies in the image whole and in one piece. The offset is compared
// with the image size first, so that the subtraction after it cannot wrap.
bool Content::ImageOffset(uint64_t& offset) const noexcept
{
    if (!m_image || !m_extents || m_extents->size() != 1)
        return false;
    const Extent& e = m_extents->front();
    if (e.position != 0 || e.length < m_size || e.offset > m_image->size() ||
        m_size > m_image->size() - e.offset)
        return false;
    offset = e.offset;
    return true;
}

void Content::Place(int fd, uint64_t offset, uint64_t room)
{
    // Made before Clear, so that a failed allocation leaves the old content as it was. Afterwards
    // the content is empty and its writes go to the file.
    auto placed = std::make_shared<const Placed>(Placed{fd, offset, room});
    Clear();
    m_placed = std::move(placed);
}

bool Content::PutPlaced(uint64_t position, const uint8_t* bytes, size_t count) noexcept
{
    // Compares by subtraction so that huge values cannot overflow. With room for 8192 bytes, 200
    // bytes at 8000 are refused, as 192 are left.
    if (position > m_placed->room || count > m_placed->room - position)
        return false;
    int error = 0;
    return common::WriteFullyAt(m_placed->fd, m_placed->offset + position, bytes, count, error);
}

// Writes zeros over [from, to) in blocks. After a failure part of them may be in the file, but the
// callers have not raised m_size yet, so they lie outside the content.
bool Content::ZeroPlaced(uint64_t from, uint64_t to) noexcept
{
    while (from < to) {
        const size_t n = size_t(std::min<uint64_t>(to - from, sizeof kZeroBlock));
        if (!PutPlaced(from, kZeroBlock, n))
            return false;
        from += n;
    }
    return true;
}

// Lends bytes without copying. Null with a count stands for that many zeros; null with a count of
// zero means the bytes lie in a placed file and have to be fetched with Read.
const uint8_t* Content::Run(uint64_t position, uint64_t most, uint64_t& count) const noexcept
{
    if (m_placed) {
        count = 0;
        return nullptr;
    }
    if (m_bytes) {
        count = std::min(most, m_size - position);
        return m_bytes->data() + position;
    }
    uint64_t offset = 0;
    return Locate(position, most, count, offset) ? m_image->data() + offset : nullptr;
}

// Copies from wherever the bytes lie and fills gaps with zeros. The range asked for must lie
// within the size; false means that the source could not give its bytes, and `out` may then be
// partly filled.
bool Content::Read(uint64_t position, uint8_t* out, uint64_t count) const noexcept
{
    if (m_placed)
        return ReadRun(ImageRun{nullptr, size_t(m_size), m_placed->fd, m_placed->offset}, position, out,
                       size_t(count));
    if (m_bytes) {
        std::memcpy(out, m_bytes->data() + position, count);
        return true;
    }
    while (count) {
        uint64_t n = 0, offset = 0;
        if (!Locate(position, count, n, offset))
            std::memset(out, 0, n);
        else if (!m_image->ReadAt(offset, out, size_t(n)))
            return false;
        out += n;
        position += n;
        count -= n;
    }
    return true;
}

Content::Bytes::~Bytes()
{
    // A mapped block did not come from the heap, so it has to go back the way it came.
    if (m_mapped)
        ::munmap(m_data, m_capacity);
    else
        std::free(m_data);
}

namespace {

// A large page: the mapped blocks start on one and take whole ones, so that
// the system can give them large pages from their first byte, and a block
// moved to a larger mapping takes its large pages along.
constexpr size_t kLargePage = size_t(2) << 20;

// A private mapping of `size` bytes (a multiple of kLargePage) that starts
// on a large page and asks for large pages (only a hint); null when none.
void* MapAligned(size_t size) noexcept
{
    // Asks for one large page too many and gives back both ends. If a 4 MB request lands at 3 MB,
    // the mapping runs to 9 MB; 4 to 8 MB is kept, and 1 MB is unmapped on either side.
    void* p = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (raw + kLargePage - 1) / kLargePage * kLargePage;
    if (start > raw)
        ::munmap(p, start - raw);
    if (const size_t tail = raw + size + kLargePage - (start + size))
        ::munmap(reinterpret_cast<void*>(start + size), tail);
    (void)::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

}  // namespace

// Makes the block hold at least `size` bytes and never shrinks it. Bytes it adds are not cleared,
// which is up to the caller. If it throws, the old block and its sizes are unchanged.
void Content::Bytes::Grow(size_t size)
{
    if (size <= m_capacity) {
        m_size = std::max(m_size, size);
        return;
    }
    // Growing by at least half keeps the copying low when many small writes follow: a block of
    // 1000 bytes asked for 1001 gets 1500.
    size_t capacity = std::max({size, m_capacity + m_capacity / 2, size_t(64)});
    // Capacity only goes up here, so a block that is already mapped never reaches realloc.
    if (capacity < kMappedFrom) {
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
        if (!grown)
            throw std::bad_alloc();
        m_data = grown;
    } else {
        // The first touch of each small page costs more than the copy into it.
        capacity = (capacity + kLargePage - 1) / kLargePage * kLargePage;
        void* grown = m_mapped ? ::mremap(m_data, m_capacity, capacity, 0) : MAP_FAILED;  // in place
        if (grown == MAP_FAILED) {
            void* fresh = MapAligned(capacity);
            if (!fresh)
                throw std::bad_alloc();
            if (m_mapped) {
                // The pages move to the new place, which they take whole.
                grown = ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
                // The old mapping is still in place after a failed move, so just the new one is
                // given back.
                if (grown == MAP_FAILED) {
                    ::munmap(fresh, capacity);
                    throw std::bad_alloc();
                }
            } else {
                grown = fresh;
                if (m_size)
                    std::memcpy(grown, m_data, m_size);
                std::free(m_data);
            }
        }
        m_data = static_cast<uint8_t*>(grown);
        m_mapped = true;
    }
    m_capacity = capacity;
    m_size = size;
}

void Content::Bytes::Reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // Grow raises the size along with the capacity, so the size is put back: the added room is not
    // content yet.
    const size_t size = m_size;
    Grow(capacity);
    m_size = size;
}

void Content::Bytes::Resize(size_t size)
{
    const size_t old = m_size;
    // Shrinking keeps the memory and what is in it, which is why growing clears the bytes from the
    // old size on.
    if (size <= old) {
        m_size = size;
        return;
    }
    Grow(size);
    std::memset(m_data + old, 0, size - old);
}

// Gives a memory block that belongs to this content alone, copying the bytes first when they are
// shared or lie in an image or file. Anything that changes bytes in memory must go through here;
// throws ReadFault when they can't be read.
Content::Bytes& Content::Own()
{
    if (m_bytes && m_bytes.use_count() == 1)
        return *m_bytes;
    auto own = std::make_shared<Bytes>();
    own->Grow(size_t(m_size));
    if (m_size && !Read(0, own->data(), m_size))
        throw ReadFault{};
    // The old sources are let go after the read has succeeded, so a fault leaves the content as it
    // was.
    m_bytes = std::move(own);
    m_image.reset();
    m_extents.reset();
    m_placed.reset();
    return *m_bytes;
}

// Brings the bytes into memory where needed. A read fault becomes false, while running out of
// memory still throws.
bool Content::Pin()
{
    if (Resident())
        return true;
    try {
        Own();
    } catch (const ReadFault&) {
        return false;
    }
    return true;
}

void Content::Write(uint64_t position, const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    // The file range is written directly only while no other content refers to it; otherwise the
    // others would see the change, so a copy in memory is made instead.
    if (m_placed && m_placed.use_count() == 1) {
        // A gap before the bytes reads as zero.
        if ((position <= m_size || ZeroPlaced(m_size, position)) && PutPlaced(position, bytes, count)) {
            m_size = std::max(m_size, position + count);
            return;
        }
        // The file refused: the bytes it holds are read back into memory
        // (a part of these that it took is written again there).
    }
    Bytes& own = Own();
    const size_t end = size_t(position + count);
    if (position > own.size())
        own.Resize(size_t(position));  // a gap before the bytes reads as zero
    // The bytes added here are not cleared, but the copy below fills every one of them.
    if (end > own.size())
        own.Grow(end);
    std::memcpy(own.data() + position, bytes, count);
    m_size = own.size();
}

// Lends writable memory from `position` to the end of the block, including any content already
// there. The size stays as it is until Took. Null, for a placed stream or a position past the end,
// means the caller has to use Write.
uint8_t* Content::Room(uint64_t position, size_t want, size_t& count)
{
    count = 0;
    if ((m_placed && m_placed.use_count() == 1) || position > m_size)
        return nullptr;
    Bytes& own = Own();
    own.Reserve(size_t(position) + std::max(want, size_t(1)));
    count = own.capacity() - size_t(position);
    return own.data() + position;
}

// Belongs right after a Room call that lent memory at the same position, with no more than the
// count it gave: Room is what made sure that m_bytes exists and is unshared.
void Content::Took(uint64_t position, size_t count) noexcept
{
    if (count == 0)
        return;
    m_bytes->Extend(size_t(position) + count);
    m_size = m_bytes->size();
}

void Content::Resize(uint64_t size)
{
    // Shrinking a placed stream just lowers the size; old bytes left in the file are overwritten
    // with zeros if it grows again.
    if (m_placed && m_placed.use_count() == 1 && (size <= m_size || ZeroPlaced(m_size, size))) {
        m_size = size;
        return;
    }
    // Avoids work when nothing changes; shared or not yet loaded content goes on to get a block of
    // its own.
    if (size == m_size && m_bytes && m_bytes.use_count() == 1)
        return;
    Own().Resize(size_t(size));
    m_size = size;
}

// Drops this content's references; other holders of the same image, block or place keep theirs.
void Content::Clear() noexcept
{
    m_image.reset();
    m_extents.reset();
    m_bytes.reset();
    m_placed.reset();
    m_size = 0;
}

// Compares with the children one by one, ignoring case as CompareNames does; null when there is no
// such child.
NodePtr Node::Find(std::u16string_view childName) const
{
    for (const auto& c : children)
        if (CompareNames(c->name, childName) == 0)
            return c;
    return nullptr;
}

// Sets the flag through the whole subtree and frees nothing, so the nodes remain usable to whoever
// still holds them.
void Node::MarkDead()
{
    dead = true;
    for (auto& c : children)
        c->MarkDead();
}

// Calls AssignContent, which calls back here for each child, so the two together copy the whole
// subtree.
NodePtr DeepCopy(const Node& n)
{
    auto c = std::make_shared<Node>();
    AssignContent(*c, n);
    return c;
}

void AssignContent(Node& target, const Node& source)
{
    target.name = source.name;
    target.isStorage = source.isStorage;
    target.clsid = source.clsid;
    target.stateBits = source.stateBits;
    target.ctime = source.ctime;
    target.mtime = source.mtime;
    target.data = source.data;
    // The new children are complete before the old ones are let go, so a failed copy leaves the
    // target's children in place. The dead flag and laidAt are not taken over.
    std::vector<NodePtr> kids;
    kids.reserve(source.children.size());
    for (const auto& c : source.children)
        kids.push_back(DeepCopy(*c));
    target.children = std::move(kids);
}

// The order of sibling trees in the directory: shorter names first, then upper-cased units
// compared one by one. So "b" comes before "aa", and "Data" equals "DATA".
int CompareNames(std::u16string_view a, std::u16string_view b) noexcept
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

// Rejects empty and overlong names and the four separator characters. The Reader does not call
// this, so names from a file may contain them.
bool IsValidName(std::u16string_view name) noexcept
{
    if (name.empty() || name.size() > kMaxNameChars)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}

FILETIME Now() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // 100-ns intervals since 1601-01-01.
    uint64_t t = (uint64_t(ts.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
    // The 64-bit count is split into its low and high halves, in the order FILETIME keeps them.
    return FILETIME{uint32_t(t), uint32_t(t >> 32)};
}

bool HasSignature(const uint8_t* p, size_t n) noexcept
{
    // The length is tested first, so short input answers false without touching bytes it does not
    // have.
    return n >= sizeof kSignature && std::memcmp(p, kSignature, sizeof kSignature) == 0;
}

HRESULT Read(ImagePtr image, NodePtr& root) noexcept
{
    // Cleared first, so that after any failure the caller holds no tree.
    root.reset();
    if (!image)
        return E_INVALIDARG;
    try {
        Reader r(std::move(image));
        root = r.Run();
        return S_OK;
    } catch (const Failure& f) {
        return f.hr;
    } catch (const std::bad_alloc&) {
        // Kept apart from the last handler, so that a lack of memory is not reported as a damaged
        // file.
        return E_OUTOFMEMORY;
    } catch (...) {
        return STG_E_DOCFILECORRUPT;
    }
}

// The runs point into `head` and into the nodes' content, so both must stay unchanged while the
// runs are in use. After a failure `head` and `runs` may be partly filled.
HRESULT Write(Node& root, std::vector<uint8_t>& head, std::vector<ImageRun>& runs) noexcept
{
    try {
        Writer w(root);
        return w.Run(head, runs);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Write(Node& root, std::vector<uint8_t>& out) noexcept
{
    try {
        std::vector<uint8_t> head;
        std::vector<ImageRun> runs;
        const HRESULT hr = Write(root, head, runs);
        if (FAILED(hr))
            return hr;
        // JoinRuns may have to read placed streams from their file and throws when that fails;
        // `out` keeps its old content then.
        out = JoinRuns(runs);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::runtime_error&) {
        return STG_E_READFAULT;
    }
}

}  // namespace kv::cfb
