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

uint64_t HashBytes(const std::vector<kv::ImageRun>& runs)
{
    uint64_t h = 1469598103934665603ull;
    for (const kv::ImageRun& run : runs) {
        for (size_t i = 0; i < run.size; ++i) {
            h ^= run.data[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    return HashBytes(std::vector<kv::ImageRun>{{bytes.data(), bytes.size()}});
}

std::vector<kv::ImageRun> EncodeUndoHistory(const UndoHistory& history, std::vector<uint8_t>& head,
                                            std::vector<uint8_t>& tail)
{
    static const std::vector<uint8_t> kNoBase;
    const std::vector<uint8_t>& base = history.base ? *history.base : kNoBase;
    common::ByteWriter h;
    h.Raw(kMagic, sizeof kMagic);
    h.U32(kVersion);
    h.I64(int64_t(history.planHash));
    h.I64(int64_t(base.size()));
    head = h.TakeBytes();
    common::ByteWriter w;
    w.U32(uint32_t(history.edits.size()));
    for (const auto& edit : history.edits) {
        w.U32(uint32_t(edit.size()));
        for (const auto& word : edit) {
            w.U32(uint32_t(word.size()));
            w.Raw(word.data(), word.size());
        }
    }
    w.U32(history.applied);
    tail = w.TakeBytes();
    return {{head.data(), head.size()}, {base.data(), base.size()}, {tail.data(), tail.size()}};
}

std::vector<uint8_t> EncodeUndoHistory(const UndoHistory& history)
{
    std::vector<uint8_t> head, tail;
    return kv::JoinRuns(EncodeUndoHistory(history, head, tail));
}

// Every length is checked against the file's size before anything is sized
// by it; a cut-short file then fails its read. The base plan is the one large
// part: the bytes it lies in become the base, so it is never copied.
std::optional<UndoHistory> DecodeUndoHistory(std::vector<uint8_t>&& bytes)
{
    constexpr size_t kBaseAt = sizeof kMagic + 4 + 8 + 8;
    common::ByteReader head(bytes);
    char magic[8];
    uint32_t version = 0;
    UndoHistory h;
    int64_t planHash = 0;
    int64_t baseSize = 0;
    if (!head.Raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !head.U32(version) || version != kVersion ||
        !head.I64(planHash) || !head.I64(baseSize) || baseSize < 0 || uint64_t(baseSize) > bytes.size() - kBaseAt)
        return std::nullopt;
    h.planHash = uint64_t(planHash);
    const size_t baseEnd = kBaseAt + size_t(baseSize);
    common::ByteReader r(bytes.data() + baseEnd, bytes.size() - baseEnd);
    uint32_t count = 0;
    if (!r.U32(count) || count > kMaxEdits)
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
    bytes.resize(baseEnd);
    bytes.erase(bytes.begin(), bytes.begin() + kBaseAt);
    h.base = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return h;
}

std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes)
{
    return DecodeUndoHistory(std::vector<uint8_t>(bytes));
}

std::optional<UndoHistory> LoadUndoHistory(const std::string& path)
{
    auto bytes = ReadRegularFile(path, Follow::kNoLinks);
    if (!bytes)
        return std::nullopt;
    return DecodeUndoHistory(std::move(*bytes));
}

}  // namespace korvelt
