#include "UndoHistory.h"

#include "Aside.h"
#include "PlanFile.h"

#include "common/ByteIO.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

namespace korvelt {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'T', 'U', 'N', 'D', 'O', '\0'};
constexpr uint32_t kOlderVersion = 1;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kMaxEdits = 100000;
constexpr uint32_t kMaxWords = 64;
constexpr uint32_t kMaxWord = 1u << 20;

// ---- the hash of a file ---------------------------------------------------

// Eight bytes at a time; the bytes of runs are taken as one sequence.
class Hasher {
public:
    void Add(const uint8_t* p, size_t n) noexcept
    {
        m_length += n;
        for (; n > 0 && m_filled > 0; --n)
            Take(*p++);
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            Mix(word);
        }
        for (; n > 0; --n)
            Take(*p++);
    }
    uint64_t Finish() noexcept
    {
        if (m_filled > 0)
            Mix(m_pending);
        Mix(m_length);
        uint64_t h = m_h;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

private:
    void Take(uint8_t byte) noexcept
    {
        m_pending |= uint64_t(byte) << (8 * m_filled);
        if (++m_filled == 8) {
            Mix(m_pending);
            m_pending = 0;
            m_filled = 0;
        }
    }
    void Mix(uint64_t word) noexcept { m_h = std::rotl(m_h ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full; }

    uint64_t m_h = 0x9E3779B97F4A7C15ull;
    uint64_t m_pending = 0;
    unsigned m_filled = 0;
    uint64_t m_length = 0;
};

// ---- changes (their steps: UndoHistory.h) ---------------------------------

constexpr size_t kBlock = 32;    // blocks of the old file found by their hash
constexpr size_t kStride = 128;  // one block indexed in so many bytes of the old file
constexpr size_t kLeast = 8;     // a shorter run of equal bytes is written as new bytes
constexpr size_t kSought = 16;   // new bytes in a row before their blocks are sought
constexpr uint64_t kRoll = 0x100000001B3ull;

constexpr uint64_t Power(size_t n)
{
    uint64_t f = 1;
    for (size_t i = 0; i < n; ++i)
        f *= kRoll;
    return f;
}

// The sum of p[k] * kRoll^(kBlock - 1 - k), in four independent lanes.
uint64_t RollingHash(const uint8_t* p) noexcept
{
    constexpr size_t kLane = kBlock / 4;
    uint64_t lanes[4] = {};
    for (size_t k = 0; k < kLane; ++k)
        for (size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = lanes[lane] * kRoll + p[lane * kLane + k];
    constexpr uint64_t kLanePower = Power(kLane);
    return ((lanes[0] * kLanePower + lanes[1]) * kLanePower + lanes[2]) * kLanePower + lanes[3];
}

// How many bytes from a and b are equal, at most `most`.
size_t Common(const uint8_t* a, const uint8_t* b, size_t most) noexcept
{
    size_t n = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time while they are all equal, then sixteen:
    // most of a plan's bytes are equal.
    for (; n + 64 <= most; n += 64) {
        const auto* x = reinterpret_cast<const __m128i*>(a + n);
        const auto* y = reinterpret_cast<const __m128i*>(b + n);
        const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128(x), _mm_loadu_si128(y));
        const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128(x + 1), _mm_loadu_si128(y + 1));
        const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128(x + 2), _mm_loadu_si128(y + 2));
        const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128(x + 3), _mm_loadu_si128(y + 3));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) != 0xFFFF)
            break;
    }
    for (; n + 16 <= most; n += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (equal != 0xFFFFu)
            return n + size_t(std::countr_one(equal));
    }
#endif
    for (; n + 8 <= most; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + size_t(std::countr_zero(x ^ y) / 8);
    }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// Bytes compared at once where a place among new bytes is told.
constexpr size_t kPeek = 16;

// The places among the first kPeek - kLeast + 1 of a and b from which
// kLeast bytes are equal, a bit each (bit k: from a + k and b + k); kPeek
// bytes are read from each.
unsigned EqualRuns(const uint8_t* a, const uint8_t* b) noexcept
{
    static_assert(kPeek == 16 && kLeast == 8);
    unsigned equal = 0;
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
#else
    for (size_t k = 0; k < kPeek; ++k)
        equal |= unsigned(a[k] == b[k]) << k;
#endif
    // Bit k stays where bits k to k + 7 are set.
    unsigned runs = equal & (equal >> 1);
    runs &= runs >> 2;
    runs &= runs >> 4;
    return runs & ((1u << (kPeek - kLeast + 1)) - 1);
}

// Runs whose file runs are mapped where they lie (read as they are read,
// no copy; a file that cannot be mapped is read as before): only for files
// no one else can shorten meanwhile, such as the command's own new plan file,
// since a mapped file that shrinks stops the process. The runs hold while
// the object lives.
class MappedRuns {
public:
    MappedRuns(const std::vector<kv::ImageRun>& runs, bool mapFiles) : m_runs(runs)
    {
        if (mapFiles)
            for (kv::ImageRun& run : m_runs)
                if (!run.data && run.size > 0)
                    Map(run);
    }
    ~MappedRuns()
    {
        for (const auto& [at, size] : m_maps)
            ::munmap(at, size);
    }
    MappedRuns(const MappedRuns&) = delete;
    MappedRuns& operator=(const MappedRuns&) = delete;
    const std::vector<kv::ImageRun>& Runs() const noexcept { return m_runs; }

private:
    void Map(kv::ImageRun& run)
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page <= 0 || run.fd < 0)
            return;
        struct stat st{};
        // The run must lie wholly in the file as it is now.
        if (::fstat(run.fd, &st) != 0 || !S_ISREG(st.st_mode) || run.offset > uint64_t(st.st_size) ||
            run.size > uint64_t(st.st_size) - run.offset)
            return;
        const uint64_t start = run.offset / uint64_t(page) * uint64_t(page);
        const size_t length = size_t(run.offset - start) + run.size;
        void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, run.fd, off_t(start));
        if (at == MAP_FAILED)
            return;
        m_maps.emplace_back(at, length);
        run.data = static_cast<const uint8_t*>(at) + (run.offset - start);
    }

    std::vector<kv::ImageRun> m_runs;
    std::vector<std::pair<void*, size_t>> m_maps;
};

// The bytes of runs in order, reached by their offset. A run that lies in a
// file is read through a window: what From answers for it holds until the
// next call.
class RunBytes {
public:
    explicit RunBytes(const std::vector<kv::ImageRun>& runs)
    {
        for (const kv::ImageRun& run : runs)
            if (run.size > 0) {
                m_runs.push_back(run);
                m_starts.push_back(m_size);
                m_size += run.size;
            }
    }
    RunBytes(const RunBytes&) = delete;
    RunBytes& operator=(const RunBytes&) = delete;
    size_t Size() const noexcept { return m_size; }
    // True when a run's file could not give its bytes (they read as zero).
    bool Failed() const noexcept { return m_failed; }
    // The bytes from `at` (below Size()) to the end of its run (or of the
    // window), and how many. Reads go on mostly where the last one ended:
    // its run is tried first.
    [[gnu::always_inline]] std::pair<const uint8_t*, size_t> From(size_t at) const noexcept
    {
        // The bytes answered last are asked for again most of the time.
        if (at - m_heldStart < m_heldSize)
            return {m_held + (at - m_heldStart), m_heldSize - (at - m_heldStart)};
        return Reach(at);
    }
    uint8_t operator[](size_t at) const noexcept { return *From(at).first; }
    // How many bytes from `at` are equal to t's, at most `most` (at most Size() - at).
    size_t Common(size_t at, const uint8_t* t, size_t most) const noexcept
    {
        size_t n = 0;
        while (n < most) {
            const auto [p, count] = From(at + n);
            const size_t k = std::min(count, most - n);
            const size_t same = korvelt::Common(t + n, p, k);
            n += same;
            if (same < k)
                break;
        }
        return n;
    }
    // The block at `at` (at most Size() - kBlock): where it lies, or copied
    // into `room` when it spans runs.
    const uint8_t* Block(size_t at, uint8_t (&room)[kBlock]) const noexcept
    {
        const auto [p, count] = From(at);
        if (count >= kBlock)
            return p;
        for (size_t n = 0; n < kBlock;) {
            const auto [piece, size] = From(at + n);
            const size_t k = std::min(size, kBlock - n);
            std::memcpy(room + n, piece, k);
            n += k;
        }
        return room;
    }

private:
    static constexpr size_t kWindow = size_t(64) << 10;
    static constexpr size_t kJump = size_t(4) << 10;

    std::pair<const uint8_t*, size_t> Reach(size_t at) const noexcept
    {
        size_t k = m_last;
        if (at < m_starts[k] || at - m_starts[k] >= m_runs[k].size) {
            k = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
            m_last = k;
        }
        const size_t in = at - m_starts[k];
        const kv::ImageRun& run = m_runs[k];
        if (run.data) {
            Hold(m_starts[k], run.data, run.size);
            return {run.data + in, run.size - in};
        }
        if (m_windowRun != k || in < m_windowStart || in - m_windowStart >= m_windowLength) {
            // Reading on where the window ends takes a whole window; a jump
            // elsewhere (a block found by its hash) takes a page first, as
            // most jumps read a few bytes there.
            const bool onward = m_windowRun == k && in == m_windowStart + m_windowLength;
            const size_t start = in / kJump * kJump;
            const size_t n = std::min(onward ? kWindow : kJump, run.size - start);
            if (!m_window)
                m_window.reset(new uint8_t[kWindow]);
            if (!kv::ReadRun(run, start, m_window.get(), n)) {
                m_failed = true;
                std::memset(m_window.get(), 0, n);
            }
            m_windowRun = k;
            m_windowStart = start;
            m_windowLength = n;
        }
        Hold(m_starts[k] + m_windowStart, m_window.get(), m_windowLength);
        return {m_window.get() + (in - m_windowStart), m_windowLength - (in - m_windowStart)};
    }
    void Hold(size_t start, const uint8_t* bytes, size_t size) const noexcept
    {
        m_heldStart = start;
        m_held = bytes;
        m_heldSize = size;
    }

    std::vector<kv::ImageRun> m_runs;
    std::vector<size_t> m_starts;
    size_t m_size = 0;
    mutable size_t m_last = 0;
    mutable std::unique_ptr<uint8_t[]> m_window;
    mutable size_t m_windowRun = SIZE_MAX;
    mutable size_t m_windowStart = 0;
    mutable size_t m_windowLength = 0;
    mutable bool m_failed = false;
    // The bytes From answered last: from m_heldStart, m_heldSize of them.
    mutable size_t m_heldStart = 0;
    mutable size_t m_heldSize = 0;
    mutable const uint8_t* m_held = nullptr;
};

// The blocks of a file by their rolling hash: the first block of each hash.
// The index is built when the first block is sought: a change whose new
// bytes are all changed in place seeks none. Each place keeps the low bits
// of its block's hash beside it, so that a block sought whose hash only
// shares the place is told at once, without reading the block where it lies
// (its bytes could not be the same).
class BlockIndex {
public:
    explicit BlockIndex(const RunBytes& bytes) noexcept : m_bytes(bytes) {}
    // The offset of a block with this hash; SIZE_MAX when none.
    size_t Find(uint64_t hash)
    {
        if (!m_built)
            Build();
        if (m_slots.empty() || !Seen(uint32_t(hash)))
            return SIZE_MAX;
        const Place& place = m_slots[Slot(hash)];
        return place.block == kEmpty || place.check != uint32_t(hash) ? SIZE_MAX : size_t(place.block) * kStride;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Place {
        uint32_t block = kEmpty;
        uint32_t check = 0;  // the low bits of the block's hash
    };
    size_t Slot(uint64_t hash) const noexcept { return size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - m_bits)); }
    // A bit per few blocks, by the low bits of their hashes (those a place
    // keeps): small enough to stay in the cache, it tells most hashes that
    // no block has before the table is read.
    size_t Bit(uint32_t check) const noexcept { return size_t((check * 0x9E3779B1u) >> (32 - m_seenBits)); }
    bool Seen(uint32_t check) const noexcept
    {
        const size_t bit = Bit(check);
        return (m_seen[bit / 64] >> (bit % 64)) & 1;
    }

    void Build()
    {
        m_built = true;
        const size_t blocks = m_bytes.Size() < kBlock ? 0 : (m_bytes.Size() - kBlock) / kStride + 1;
        if (blocks == 0 || blocks >= kEmpty)
            return;
        m_bits = unsigned(std::bit_width(blocks));
        m_slots.assign(size_t(1) << m_bits, Place{});
        m_seenBits = std::min(m_bits + kSeenBits, 32u);
        m_seen.assign(std::max<size_t>((size_t(1) << m_seenBits) / 64, 1), 0);
        // The table is far larger than the caches: the blocks are hashed a
        // batch at a time and their places asked for before any is filled,
        // in the blocks' order still.
        constexpr size_t kBatch = 32;
        uint8_t room[kBlock];
        uint64_t hashes[kBatch];
        for (size_t first = 0; first < blocks; first += kBatch) {
            const size_t n = std::min(kBatch, blocks - first);
            for (size_t j = 0; j < n; ++j) {
                hashes[j] = RollingHash(m_bytes.Block((first + j) * kStride, room));
                __builtin_prefetch(&m_slots[Slot(hashes[j])], 1);
            }
            for (size_t j = 0; j < n; ++j) {
                Place& place = m_slots[Slot(hashes[j])];
                if (place.block == kEmpty) {
                    place = {uint32_t(first + j), uint32_t(hashes[j])};
                    const size_t bit = Bit(uint32_t(hashes[j]));
                    m_seen[bit / 64] |= uint64_t(1) << (bit % 64);
                }
            }
        }
    }

    const RunBytes& m_bytes;
    bool m_built = false;
    static constexpr unsigned kSeenBits = 2;  // four bits per place
    unsigned m_bits = 0;
    std::vector<Place> m_slots;
    unsigned m_seenBits = 0;
    std::vector<uint64_t> m_seen;
};

bool GetNumber(const uint8_t*& p, const uint8_t* end, uint64_t& v) noexcept
{
    v = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (p == end)
            return false;
        const uint8_t b = *p++;
        if (shift == 63 && b > 1)
            return false;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// A change's steps laid out in room made ahead: a change of a large plan has
// hundreds of thousands of them, a few bytes each.
class ChangeWriter {
public:
    void NewBytes(const uint8_t* p, size_t n)
    {
        if (n == 0)
            return;
        uint8_t* out = Room(kMostNumberBytes + n);
        out += LayNumber(out, uint64_t(n) * 2 + 1);
        std::memcpy(out, p, n);
        m_used = size_t(out + n - m_out.data());
        m_reading += n;
    }
    void Copy(size_t from, size_t n)
    {
        uint8_t* out = Room(2 * kMostNumberBytes);
        out += LayNumber(out, uint64_t(n) * 2);
        const int64_t distance = int64_t(from) - int64_t(m_reading);
        out += LayNumber(out, (uint64_t(distance) << 1) ^ uint64_t(distance >> 63));
        m_used = size_t(out - m_out.data());
        m_reading = from + n;
    }
    std::vector<uint8_t> Take()
    {
        m_out.resize(m_used);
        return std::move(m_out);
    }

private:
    static constexpr size_t kMostNumberBytes = 10;
    // Seven bits a byte, the low ones first, the high bit set where more
    // follow (GetNumber).
    static size_t LayNumber(uint8_t* out, uint64_t v) noexcept
    {
        size_t n = 0;
        for (; v >= 0x80; v >>= 7)
            out[n++] = uint8_t(v | 0x80);
        out[n++] = uint8_t(v);
        return n;
    }
    // Room for `n` bytes after those written: the vector's size is its
    // room, m_used of it written.
    uint8_t* Room(size_t n)
    {
        if (m_out.size() - m_used < n)
            m_out.resize(std::max(m_used + n, m_out.size() * 2));
        return m_out.data() + m_used;
    }

    std::vector<uint8_t> m_out;
    size_t m_used = 0;
    size_t m_reading = 0;
};

// ---- the history's bytes --------------------------------------------------

void PutWords(common::ByteWriter& w, const std::vector<std::string>& words)
{
    w.U32(uint32_t(words.size()));
    for (const auto& word : words) {
        w.U32(uint32_t(word.size()));
        w.Raw(word.data(), word.size());
    }
}

bool GetWords(common::ByteReader& r, std::vector<std::string>& words)
{
    uint32_t count = 0;
    if (!r.U32(count) || count > kMaxWords)
        return false;
    words.resize(count);
    for (auto& word : words) {
        uint32_t n = 0;
        if (!r.Count(n, 1) || n > kMaxWord)
            return false;
        word.resize(n);
        if (!r.Raw(word.data(), n))
            return false;
    }
    return true;
}

bool GetU64(common::ByteReader& r, uint64_t& v)
{
    int64_t s = 0;
    if (!r.I64(s))
        return false;
    v = uint64_t(s);
    return true;
}

}  // namespace

std::string UndoHistoryPath(const std::string& planPath) { return planPath + ".undo"; }

namespace {

// A run in a file is hashed so many bytes at a time.
constexpr size_t kHashPiece = size_t(64) << 10;

// The hash of the runs' bytes; false when a run's file cannot give them.
bool HashRuns(const std::vector<kv::ImageRun>& runs, uint64_t& hash)
{
    Hasher h;
    std::vector<uint8_t> piece;
    bool ok = true;
    for (const kv::ImageRun& run : runs) {
        if (run.data) {
            h.Add(run.data, run.size);
            continue;
        }
        piece.resize(std::min<size_t>(run.size, kHashPiece));
        for (size_t at = 0; at < run.size; at += piece.size()) {
            const size_t n = std::min(piece.size(), run.size - at);
            if (!kv::ReadRun(run, at, piece.data(), n)) {
                ok = false;
                std::memset(piece.data(), 0, n);
            }
            h.Add(piece.data(), n);
        }
    }
    hash = h.Finish();
    return ok;
}

}  // namespace

uint64_t HashBytes(const std::vector<kv::ImageRun>& runs)
{
    uint64_t hash = 0;
    (void)HashRuns(runs, hash);
    return hash;
}

uint64_t HashBytes(std::span<const uint8_t> bytes)
{
    return HashBytes(std::vector<kv::ImageRun>{{bytes.data(), bytes.size()}});
}

namespace {

// The new file of a change held whole: every byte lies where it is.
class WholeBytes {
public:
    explicit WholeBytes(std::span<const uint8_t> bytes) noexcept : m_bytes(bytes) {}
    size_t Size() const noexcept { return m_bytes.size(); }
    // `n` bytes from `at`, readable until the next call; `keep` (at most
    // `at`) is the first byte still asked for.
    const uint8_t* At(size_t at, size_t /*n*/, size_t /*keep*/) noexcept { return m_bytes.data() + at; }
    // How many bytes from `at` (below Size()) At answers without reading.
    size_t Ahead(size_t at) const noexcept { return m_bytes.size() - at; }

private:
    std::span<const uint8_t> m_bytes;
};

// The new file of a change read from its start in pieces: a window keeps
// the bytes from the first one still asked for to the last one read, so each
// byte is read once and the file is never held whole. Every byte read goes
// through `hash` in order, when there is one.
class ReadBytes {
public:
    ReadBytes(uint64_t size, const ReadPiece& read, size_t piece, Hasher* hash)
        : m_size(size_t(size)), m_read(read), m_piece(std::max<size_t>(piece, 1)), m_hash(hash)
    {
    }
    size_t Size() const noexcept { return m_size; }
    bool Failed() const noexcept { return m_failed; }
    // How many bytes from `at` (at least the first byte still asked for)
    // At answers without reading: those read already, or, when none are,
    // a piece, which asked for with `at` kept moves no bytes read.
    size_t Ahead(size_t at) const noexcept
    {
        const size_t end = m_base + m_length;
        return at < end ? end - at : m_piece;
    }
    const uint8_t* At(size_t at, size_t n, size_t keep)
    {
        // No bytes asked for: no place either (`at` may lie before the
        // window, among bytes already let go).
        if (n == 0)
            return nullptr;
        if (at + n > m_base + m_length)
            Extend(at + n, keep);
        return m_window.get() + (at - m_base);
    }
    // Reads what was not asked for yet, so that the hash takes every byte.
    void Finish()
    {
        if (m_hash && m_base + m_length < m_size)
            Extend(m_size, m_size);
    }

private:
    void Extend(size_t end, size_t keep)
    {
        if (keep > m_base) {
            const size_t drop = std::min(keep - m_base, m_length);
            if (drop < m_length)
                std::memmove(m_window.get(), m_window.get() + drop, m_length - drop);
            m_length -= drop;
            m_base += drop;
        }
        size_t have = m_base + m_length;
        const size_t want = std::min(m_size, std::max(end, have + m_piece));
        if (want - m_base > m_capacity) {
            // Only a long run of new bytes outgrows the first window.
            const size_t capacity = std::max(want - m_base, m_capacity * 2);
            std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
            if (m_length)
                std::memcpy(grown.get(), m_window.get(), m_length);
            m_window = std::move(grown);
            m_capacity = capacity;
        }
        while (have < want) {
            const size_t n = std::min(m_piece, want - have);
            uint8_t* out = m_window.get() + (have - m_base);
            if (m_failed || !m_read(have, out, n)) {
                // The caller learns of it from Failed(); the bytes stay zero.
                m_failed = true;
                std::memset(out, 0, n);
            }
            if (m_hash)
                m_hash->Add(out, n);
            have += n;
        }
        m_length = want - m_base;
    }

    size_t m_size;
    const ReadPiece& m_read;
    size_t m_piece;
    Hasher* m_hash;
    std::unique_ptr<uint8_t[]> m_window;  // the file's bytes from m_base, m_length of them
    size_t m_capacity = 0;
    size_t m_length = 0;
    size_t m_base = 0;
    bool m_failed = false;
};

// Reads `to` from its start. Where the bytes at the reading place of `from`
// go on as in `to`, they are copied; else, past a few new bytes in a row, a
// block of `to` found in `from` by its hash moves the reading place there (a
// part that moved, grew or shrank; the equal bytes before the block are
// found going back); else the byte is new and the reading place moves on with
// it, so that bytes changed in place cost no search. Bytes of `to` before the
// first new one not yet written are never asked for again.
template <class To>
std::vector<uint8_t> MakeChangeOf(const RunBytes& from, To& to)
{
    constexpr uint64_t kOut = Power(kBlock - 1);
    // Equal bytes are compared so many at a time.
    constexpr size_t kCompared = size_t(1) << 16;
    BlockIndex index(from);
    ChangeWriter out;
    const size_t toSize = to.Size();
    size_t i = 0, reading = 0, pending = 0;  // pending: the first new byte not yet written
    uint64_t hash = 0;
    bool hashed = false;
    uint8_t room[kBlock];
    while (i < toSize) {
        // How many places from i on are known to start no copy.
        size_t unequal = 1;
        if (reading < from.Size()) {
            const size_t most = std::min(toSize - i, from.Size() - reading);
            // Most places among new bytes start no copy: the next sixteen
            // bytes at both places tell which of the next nine begin kLeast
            // equal ones, as the long comparison from each would.
            size_t none = 0;      // so many places from i on start no copy
            bool copies = false;  // a copy starts at i
            if (most >= kPeek) {
                const auto [p, count] = from.From(reading);
                if (count >= kPeek) {
                    const unsigned runs = EqualRuns(p, to.At(i, kPeek, pending));
                    if (runs & 1)
                        copies = true;
                    else
                        none = runs ? size_t(std::countr_zero(runs)) : kPeek - kLeast + 1;
                }
            }
            if (none) {
                unequal = none;
            } else {
                size_t same = 0;
                while (same < most) {
                    size_t k = std::min(most - same, kCompared);
                    // Where a copy starts, the bytes are compared as far as
                    // the new ones read reach (the new bytes before it are
                    // written before the copy however far each comparison
                    // goes), so that none read is moved to read more.
                    if (copies)
                        k = std::min(k, to.Ahead(i + same));
                    const size_t equal =
                        from.Common(reading + same, to.At(i + same, k, same ? i + same : pending), k);
                    same += equal;
                    if (equal < k)
                        break;
                    // So many equal bytes are copied: the new ones before them
                    // are written now, and the equal ones need not stay read.
                    out.NewBytes(to.At(pending, i - pending, pending), i - pending);
                    pending = i;
                }
                if (same >= kLeast || (same > 0 && i + same == toSize)) {
                    out.NewBytes(to.At(pending, i - pending, pending), i - pending);
                    out.Copy(reading, same);
                    i += same;
                    reading += same;
                    pending = i;
                    hashed = false;
                    continue;
                }
                // The bytes ended by one that differs: from each place up to
                // it the equal bytes are fewer still.
                if (same < most)
                    unequal = same + 1;
            }
        }
        if (i - pending < kSought) {
            // No block is sought before so many new bytes in a row.
            const size_t step = std::min(unequal, kSought - (i - pending));
            i += step;
            reading += step;
            continue;
        }
        if (i + kBlock <= toSize) {
            if (!hashed) {
                hash = RollingHash(to.At(i, kBlock, pending));
                hashed = true;
            }
            size_t at = index.Find(hash);
            if (at != SIZE_MAX && at != reading &&
                std::memcmp(from.Block(at, room), to.At(i, kBlock, pending), kBlock) == 0) {
                // The equal bytes may begin before the block.
                while (i > pending && at > 0 && *to.At(i - 1, 1, pending) == from[at - 1]) {
                    --i;
                    --at;
                }
                reading = at;
                hashed = false;
                continue;
            }
            if (i + kBlock < toSize) {
                const uint8_t* t = to.At(i, kBlock + 1, pending);
                hash = (hash - t[0] * kOut) * kRoll + t[kBlock];
            } else {
                hashed = false;
            }
        }
        ++i;
        ++reading;
    }
    out.NewBytes(to.At(pending, i - pending, pending), i - pending);
    return out.Take();
}

}  // namespace

std::vector<uint8_t> MakeChange(const std::vector<kv::ImageRun>& from, std::span<const uint8_t> to)
{
    WholeBytes bytes(to);
    return MakeChangeOf(RunBytes(from), bytes);
}

namespace {

std::optional<std::vector<uint8_t>> MakeChangeRead(const std::vector<kv::ImageRun>& from, uint64_t toSize,
                                                   const ReadPiece& read, uint64_t* toHash, size_t piece)
{
    Hasher hash;
    ReadBytes bytes(toSize, read, piece, toHash ? &hash : nullptr);
    const RunBytes fromBytes(from);
    auto change = MakeChangeOf(fromBytes, bytes);
    bytes.Finish();
    if (bytes.Failed() || fromBytes.Failed())
        return std::nullopt;
    if (toHash)
        *toHash = hash.Finish();
    return change;
}

}  // namespace

std::optional<std::vector<uint8_t>> MakeChange(const std::vector<kv::ImageRun>& from, uint64_t toSize,
                                               const ReadPiece& read, uint64_t* toHash, size_t piece)
{
    return MakeChangeRead(from, toSize, read, toHash, piece);
}

std::vector<uint8_t> MakeChange(std::span<const uint8_t> from, std::span<const uint8_t> to)
{
    return MakeChange(std::vector<kv::ImageRun>{{from.data(), from.size()}}, to);
}

namespace {

// Calls put(new bytes, nullptr-or-not, place in `from`, n) per step: new bytes
// where they lie in the change, copied ones by their place in a file of
// `fromSize` bytes. False when a step does not fit.
template <class Put>
bool WalkChange(uint64_t fromSize, std::span<const uint8_t> change, uint64_t size, Put&& put)
{
    const uint8_t* p = change.data();
    const uint8_t* const end = p + change.size();
    uint64_t reading = 0, made = 0;
    while (p != end) {
        uint64_t step = 0;
        if (!GetNumber(p, end, step))
            return false;
        const uint64_t n = step / 2;
        if (n > size - made)
            return false;
        made += n;
        if (step & 1) {
            if (n > uint64_t(end - p))
                return false;
            put(p, uint64_t(0), n);
            p += n;
            reading += n;
            continue;
        }
        uint64_t zigzag = 0;
        if (!GetNumber(p, end, zigzag))
            return false;
        const int64_t distance = int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1);
        const uint64_t at = reading + uint64_t(distance);
        if (at > fromSize || n > fromSize - at)
            return false;
        put(nullptr, at, n);
        reading = at + n;
    }
    return made == size;
}

}  // namespace

// The steps are checked whole first: only a change that makes `size` bytes
// of `from` sizes anything, and the file is then written in one piece.
std::optional<std::vector<uint8_t>> ApplyChange(std::span<const uint8_t> from, std::span<const uint8_t> change,
                                                uint64_t size)
{
    if (!WalkChange(from.size(), change, size, [](const uint8_t*, uint64_t, uint64_t) {}))
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(size_t(size));
    WalkChange(from.size(), change, size, [&](const uint8_t* fresh, uint64_t at, uint64_t n) {
        const uint8_t* p = fresh ? fresh : from.data() + at;
        out.insert(out.end(), p, p + n);
    });
    return out;
}

std::optional<std::vector<kv::ImageRun>> ApplyChange(const kv::ImageRun& from, std::span<const uint8_t> change,
                                                     uint64_t size)
{
    std::vector<kv::ImageRun> runs;
    const bool fits = WalkChange(from.size, change, size, [&](const uint8_t* fresh, uint64_t at, uint64_t n) {
        if (n == 0)
            return;
        if (fresh)
            runs.push_back({fresh, size_t(n)});
        else if (from.data)
            runs.push_back({from.data + at, size_t(n)});
        else
            runs.push_back({nullptr, size_t(n), from.fd, from.offset + at});
    });
    if (!fits)
        return std::nullopt;
    return runs;
}

std::vector<kv::ImageRun> EncodeUndoHistory(const UndoHistory& history, std::vector<uint8_t>& fields)
{
    // The fields are laid out first, then the runs point into them.
    common::ByteWriter w;
    w.Raw(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.I64(int64_t(history.planHash));
    w.U32(uint32_t(history.edits.size()));
    w.U32(history.applied);
    std::vector<size_t> cuts;
    for (const UndoEdit& edit : history.edits) {
        PutWords(w, edit.words);
        w.I64(int64_t(edit.leadsTo));
        w.I64(int64_t(edit.size));
        w.I64(int64_t(edit.change.size()));
        cuts.push_back(w.Bytes().size());
    }
    fields = w.TakeBytes();
    std::vector<kv::ImageRun> runs;
    size_t at = 0;
    for (size_t k = 0; k < cuts.size(); ++k) {
        runs.push_back({fields.data() + at, cuts[k] - at});
        runs.push_back({history.edits[k].change.data(), history.edits[k].change.size()});
        at = cuts[k];
    }
    runs.push_back({fields.data() + at, fields.size() - at});
    return runs;
}

std::vector<uint8_t> EncodeUndoHistory(const UndoHistory& history)
{
    std::vector<uint8_t> fields;
    return kv::JoinRuns(EncodeUndoHistory(history, fields));
}

// Every length is checked against what the bytes hold before anything is
// sized by it. The changes stay where they lie in the bytes.
std::optional<UndoHistory> DecodeUndoHistory(std::vector<uint8_t>&& file)
{
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(file));
    common::ByteReader r(*bytes);
    char magic[8];
    uint32_t version = 0, count = 0;
    UndoHistory h;
    if (!r.Raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !r.U32(version) || version != kVersion ||
        !GetU64(r, h.planHash) || !r.U32(count) || count > kMaxEdits || !r.U32(h.applied) || h.applied > count)
        return std::nullopt;
    h.edits.resize(count);
    for (UndoEdit& edit : h.edits) {
        uint64_t n = 0;
        if (!GetWords(r, edit.words) || !GetU64(r, edit.leadsTo) || !GetU64(r, edit.size) || !GetU64(r, n) ||
            n > bytes->size() - r.Position())
            return std::nullopt;
        edit.change = {r.InPlace(size_t(n)), size_t(n)};
        edit.bytes = bytes;
    }
    if (!r.AtEnd())
        return std::nullopt;
    return h;
}

std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes)
{
    return DecodeUndoHistory(std::vector<uint8_t>(bytes));
}

std::optional<UndoHistory> LoadUndoHistory(const std::string& path, HistoryFound* found)
{
    if (found)
        *found = HistoryFound::kNone;
    auto bytes = ReadRegularFile(path, Follow::kNoLinks);
    if (!bytes)
        return std::nullopt;
    const bool older = bytes->size() >= sizeof kMagic + 4 && std::memcmp(bytes->data(), kMagic, sizeof kMagic) == 0 &&
                       (*bytes)[sizeof kMagic] == kOlderVersion && !(*bytes)[sizeof kMagic + 1] &&
                       !(*bytes)[sizeof kMagic + 2] && !(*bytes)[sizeof kMagic + 3];
    auto history = DecodeUndoHistory(std::move(*bytes));
    if (found)
        *found = history ? HistoryFound::kHistory : older ? HistoryFound::kOlder : HistoryFound::kNone;
    return history;
}

bool HistoryFits(const UndoHistory& history, std::span<const uint8_t> plan)
{
    return history.planHash == HashBytes(plan);
}

namespace {

void SetChange(UndoEdit& edit, std::vector<uint8_t>&& change)
{
    edit.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(change));
    edit.change = *edit.bytes;
}

void RecordEdit(UndoHistory& history, std::vector<std::string> words, uint64_t beforeHash, uint64_t beforeSize,
                std::vector<uint8_t>&& change, uint64_t afterHash)
{
    if (history.planHash != beforeHash)
        history = UndoHistory{};
    history.edits.resize(history.applied);
    UndoEdit edit;
    edit.words = std::move(words);
    edit.leadsTo = beforeHash;
    edit.size = beforeSize;
    SetChange(edit, std::move(change));
    history.edits.push_back(std::move(edit));
    // The oldest edit goes when there are too many: its change leads to a
    // plan no other change starts from.
    if (history.edits.size() > kMaxEdits)
        history.edits.erase(history.edits.begin());
    history.applied = uint32_t(history.edits.size());
    history.planHash = afterHash;
}

}  // namespace

void RecordEdit(UndoHistory& history, std::vector<std::string> words, std::span<const uint8_t> before,
                const std::vector<kv::ImageRun>& after)
{
    RecordEdit(history, std::move(words), HashBytes(before), before.size(), MakeChange(after, before),
               HashBytes(after));
}

namespace {

// The change back of an edit, `before` read in pieces, its hash taken on the
// way unless known; the hash of `after` is taken on a thread of its own
// meanwhile.
bool RecordRead(UndoHistory& history, std::vector<std::string>&& words, uint64_t beforeSize,
                std::optional<uint64_t> beforeHash, const ReadPiece& before, const std::vector<kv::ImageRun>& after,
                size_t piece)
{
    uint64_t afterHash = 0, readHash = 0;
    bool afterRead = false;
    // The runs of `after` that lie in a file lie in the command's new plan
    // file, which no one else writes: they are mapped, for the hash and the
    // change alike.
    const MappedRuns mapped(after, true);
    Aside hashAfter([&] { afterRead = HashRuns(mapped.Runs(), afterHash); });
    auto change = MakeChangeRead(mapped.Runs(), beforeSize, before, beforeHash ? nullptr : &readHash, piece);
    hashAfter.Wait();
    if (!change || !afterRead)
        return false;
    RecordEdit(history, std::move(words), beforeHash.value_or(readHash), beforeSize, std::move(*change), afterHash);
    return true;
}

}  // namespace

struct HashAhead::Work {
    uint64_t hash = 0;
    bool read = false;
    std::unique_ptr<Aside> aside;
};

std::optional<uint64_t> HashFile(uint64_t size, const ReadPiece& read, size_t piece)
{
    piece = std::max<size_t>(piece, 1);
    Hasher h;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(std::min<uint64_t>(size, piece)) + 1]);
    for (uint64_t at = 0; at < size;) {
        const size_t n = size_t(std::min<uint64_t>(piece, size - at));
        if (!read(at, bytes.get(), n))
            return std::nullopt;
        h.Add(bytes.get(), n);
        at += n;
    }
    return h.Finish();
}

HashAhead::HashAhead(uint64_t size, ReadPiece read, size_t piece) : m_work(std::make_unique<Work>())
{
    Work& work = *m_work;
    work.aside = std::make_unique<Aside>([&work, size, read = std::move(read), piece] {
        const auto hash = HashFile(size, read, piece);
        work.hash = hash.value_or(0);
        work.read = hash.has_value();
    });
}

HashAhead::~HashAhead() = default;

std::optional<uint64_t> HashAhead::Get()
{
    m_work->aside->Wait();
    return m_work->read ? std::optional<uint64_t>(m_work->hash) : std::nullopt;
}

bool RecordEdit(UndoHistory& history, std::vector<std::string> words, uint64_t beforeSize, const ReadPiece& before,
                const std::vector<kv::ImageRun>& after, size_t piece)
{
    return RecordRead(history, std::move(words), beforeSize, std::nullopt, before, after, piece);
}

bool RecordEdit(UndoHistory& history, std::vector<std::string> words, uint64_t beforeSize, HashAhead& beforeHash,
                const ReadPiece& before, const std::vector<kv::ImageRun>& after, size_t piece)
{
    const auto hash = beforeHash.Get();
    return hash && RecordRead(history, std::move(words), beforeSize, hash, before, after, piece);
}

std::optional<std::vector<uint8_t>> StepHistory(UndoHistory& history, std::span<const uint8_t> plan, bool undo)
{
    UndoEdit& edit = history.edits[undo ? history.applied - 1 : history.applied];
    auto next = ApplyChange(plan, edit.change, edit.size);
    if (!next || HashBytes(*next) != edit.leadsTo)
        return std::nullopt;
    const uint64_t nextHash = edit.leadsTo;
    SetChange(edit, MakeChange(*next, plan));
    edit.leadsTo = history.planHash;
    edit.size = plan.size();
    history.planHash = nextHash;
    history.applied = undo ? history.applied - 1 : history.applied + 1;
    return next;
}

// A change whose steps make fewer bytes than this on average makes its file
// whole instead of in runs.
constexpr uint64_t kLeastStepAverage = 4096;

namespace {

// Writes the file a change (its steps checked) makes of `from` into the file
// open at `fd` from its start, gathered into pieces; false when a write fails.
bool WriteChanged(std::span<const uint8_t> from, std::span<const uint8_t> change, uint64_t size, int fd)
{
    constexpr size_t kWritePiece = size_t(1) << 20;
    std::vector<uint8_t> piece;
    piece.reserve(kWritePiece);
    uint64_t at = 0;
    bool written = true;
    const auto flush = [&] {
        int error = 0;
        if (written && !piece.empty())
            written = common::WriteFullyAt(fd, at, piece.data(), piece.size(), error);
        at += piece.size();
        piece.clear();
    };
    WalkChange(from.size(), change, size, [&](const uint8_t* fresh, uint64_t place, uint64_t n) {
        const uint8_t* p = fresh ? fresh : from.data() + place;
        while (n > 0) {
            const size_t k = size_t(std::min<uint64_t>(n, kWritePiece - piece.size()));
            piece.insert(piece.end(), p, p + k);
            p += k;
            n -= k;
            if (piece.size() == kWritePiece)
                flush();
        }
    });
    flush();
    return written;
}

}  // namespace

std::optional<SteppedPlan> StepHistory(UndoHistory& history, const kv::ImageRun& plan, const ReadPiece& read,
                                       bool undo, StepFound& found, size_t piece, const MadePlan& madePlan, int into)
{
    const auto fitsPlan = [&](std::optional<uint64_t> hash) {
        found = !hash ? StepFound::kUnread : *hash != history.planHash ? StepFound::kOtherPlan : StepFound::kDamaged;
    };
    UndoEdit& edit = history.edits[undo ? history.applied - 1 : history.applied];
    size_t steps = 0;
    std::optional<std::vector<kv::ImageRun>> next;
    std::shared_ptr<const std::vector<uint8_t>> made;
    if (WalkChange(plan.size, edit.change, edit.size, [&](const uint8_t*, uint64_t, uint64_t) { ++steps; })) {
        if (plan.data && steps > edit.size / kLeastStepAverage) {
            const std::span<const uint8_t> from(plan.data, plan.size);
            if (into >= 0 && WriteChanged(from, edit.change, edit.size, into)) {
                next = std::vector<kv::ImageRun>{{nullptr, size_t(edit.size), into, 0}};
            } else {
                made = std::make_shared<const std::vector<uint8_t>>(*ApplyChange(from, edit.change, edit.size));
                next = std::vector<kv::ImageRun>{{made->data(), made->size()}};
            }
        } else {
            next = ApplyChange(plan, edit.change, edit.size);
        }
    }
    if (!next) {
        fitsPlan(HashFile(plan.size, read, piece));
        return std::nullopt;
    }
    if (madePlan)
        madePlan(*next);
    // The plan after the step is hashed while the change back is made.
    uint64_t nextHash = 0;
    bool nextRead = false;
    // A run in `into` is mapped there, for the hash and the change alike.
    const MappedRuns mapped(*next, into >= 0);
    Aside hashNext([&] { nextRead = HashRuns(mapped.Runs(), nextHash); });
    uint64_t planHash = 0;
    auto back = MakeChangeRead(mapped.Runs(), plan.size, read, &planHash, piece);
    hashNext.Wait();
    if (!back || !nextRead) {
        found = StepFound::kUnread;
        return std::nullopt;
    }
    fitsPlan(planHash);
    if (found != StepFound::kDamaged || nextHash != edit.leadsTo)
        return std::nullopt;
    found = StepFound::kStepped;
    SteppedPlan stepped{std::move(*next), edit.bytes, std::move(made)};
    SetChange(edit, std::move(*back));
    edit.leadsTo = history.planHash;
    edit.size = plan.size;
    history.planHash = nextHash;
    history.applied = undo ? history.applied - 1 : history.applied + 1;
    return stepped;
}

bool MoveHistory(UndoHistory& history, std::span<const uint8_t> before, std::span<const uint8_t> after)
{
    // The last applied edit's change and the first undone one's start from the plan.
    const uint32_t first = history.applied > 0 ? history.applied - 1 : 0;
    const uint32_t last = std::min(history.applied + 1, uint32_t(history.edits.size()));
    std::vector<std::vector<uint8_t>> changes;
    for (uint32_t k = first; k < last; ++k) {
        const UndoEdit& edit = history.edits[k];
        const auto target = ApplyChange(before, edit.change, edit.size);
        if (!target || HashBytes(*target) != edit.leadsTo)
            return false;
        changes.push_back(MakeChange(after, *target));
    }
    for (uint32_t k = first; k < last; ++k)
        SetChange(history.edits[k], std::move(changes[k - first]));
    history.planHash = HashBytes(after);
    return true;
}

}  // namespace korvelt
