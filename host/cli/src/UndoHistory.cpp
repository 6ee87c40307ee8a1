#include "UndoHistory.h"

#include "PlanFile.h"

#include <cstring>

namespace korvelt {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'T', 'U', 'N', 'D', 'O', '\0'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxEdits = 100000;
constexpr uint32_t kMaxWords = 64;
constexpr uint32_t kMaxWord = 1u << 20;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_out.push_back(uint8_t(v >> (8 * i)));
    }

private:
    std::vector<uint8_t>& m_out;
};

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& in) : m_in(in) {}
    bool Bytes(void* p, size_t n)
    {
        if (n > m_in.size() - m_pos)
            return false;
        if (n)
            std::memcpy(p, m_in.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool U64(uint64_t& v)
    {
        uint32_t lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi))
            return false;
        v = uint64_t(hi) << 32 | lo;
        return true;
    }
    size_t Left() const { return m_in.size() - m_pos; }

private:
    const std::vector<uint8_t>& m_in;
    size_t m_pos = 0;
};

}  // namespace

std::string UndoHistoryPath(const std::string& planPath) { return planPath + ".undo"; }

uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<uint8_t> EncodeUndoHistory(const UndoHistory& history)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U64(history.planHash);
    w.U64(history.base.size());
    w.Bytes(history.base.data(), history.base.size());
    w.U32(uint32_t(history.edits.size()));
    for (const auto& edit : history.edits) {
        w.U32(uint32_t(edit.size()));
        for (const auto& word : edit) {
            w.U32(uint32_t(word.size()));
            w.Bytes(word.data(), word.size());
        }
    }
    w.U32(history.applied);
    return out;
}

std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes)
{
    Reader r(bytes);
    char magic[8];
    uint32_t version = 0;
    UndoHistory h;
    uint64_t baseSize = 0;
    if (!r.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !r.U32(version) || version != kVersion ||
        !r.U64(h.planHash) || !r.U64(baseSize) || baseSize > r.Left())
        return std::nullopt;
    h.base.resize(size_t(baseSize));
    uint32_t count = 0;
    if (!r.Bytes(h.base.data(), h.base.size()) || !r.U32(count) || count > kMaxEdits)
        return std::nullopt;
    h.edits.resize(count);
    for (auto& edit : h.edits) {
        uint32_t words = 0;
        if (!r.U32(words) || words > kMaxWords)
            return std::nullopt;
        edit.resize(words);
        for (auto& word : edit) {
            uint32_t n = 0;
            if (!r.U32(n) || n > kMaxWord || n > r.Left())
                return std::nullopt;
            word.resize(n);
            if (!r.Bytes(word.data(), n))
                return std::nullopt;
        }
    }
    if (!r.U32(h.applied) || h.applied > count || r.Left() != 0)
        return std::nullopt;
    return h;
}

std::optional<UndoHistory> LoadUndoHistory(const std::string& path)
{
    const auto bytes = ReadRegularFile(path, Follow::kNoLinks);
    if (!bytes)
        return std::nullopt;
    return DecodeUndoHistory(*bytes);
}

}  // namespace korvelt
