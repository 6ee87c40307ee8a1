#include "UndoHistory.h"

#include "PlanFile.h"

#include "common/ByteIO.h"

#include <cstring>

namespace korvelt {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'T', 'U', 'N', 'D', 'O', '\0'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxEdits = 100000;
constexpr uint32_t kMaxWords = 64;
constexpr uint32_t kMaxWord = 1u << 20;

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
    common::ByteWriter w;
    w.Raw(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.I64(int64_t(history.planHash));
    w.I64(int64_t(history.base.size()));
    w.Raw(history.base.data(), history.base.size());
    w.U32(uint32_t(history.edits.size()));
    for (const auto& edit : history.edits) {
        w.U32(uint32_t(edit.size()));
        for (const auto& word : edit) {
            w.U32(uint32_t(word.size()));
            w.Raw(word.data(), word.size());
        }
    }
    w.U32(history.applied);
    return w.TakeBytes();
}

// Every length is checked against the file's size before anything is sized
// by it; a cut-short file then fails its read.
std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes)
{
    common::ByteReader r(bytes);
    char magic[8];
    uint32_t version = 0;
    UndoHistory h;
    int64_t planHash = 0;
    int64_t baseSize = 0;
    if (!r.Raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !r.U32(version) || version != kVersion ||
        !r.I64(planHash) || !r.I64(baseSize) || uint64_t(baseSize) > bytes.size())
        return std::nullopt;
    h.planHash = uint64_t(planHash);
    h.base.resize(size_t(baseSize));
    uint32_t count = 0;
    if (!r.Raw(h.base.data(), h.base.size()) || !r.U32(count) || count > kMaxEdits)
        return std::nullopt;
    h.edits.resize(count);
    for (auto& edit : h.edits) {
        uint32_t words = 0;
        if (!r.U32(words) || words > kMaxWords)
            return std::nullopt;
        edit.resize(words);
        for (auto& word : edit) {
            uint32_t n = 0;
            if (!r.Count(n, 1) || n > kMaxWord)
                return std::nullopt;
            word.resize(n);
            if (!r.Raw(word.data(), n))
                return std::nullopt;
        }
    }
    if (!r.U32(h.applied) || h.applied > count || !r.AtEnd())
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
