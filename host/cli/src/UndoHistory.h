// The undo history of a plan, kept beside it in "PLAN.kvt.undo" so the plan
// file holds exactly what the document writes.
//
// The history is a list of the edits, each with the change of the plan file
// that takes the plan across it: for an edit that is applied, the change back
// from the plan after it to the plan before it; for an edit that was undone,
// the change on from the plan before it to the plan after it. An edit appends
// the change back that it made; undo and redo apply one change to the plan
// file (the plan is not opened) and keep the opposite change in its place.
// The history never holds a copy of the plan: a change keeps the bytes that
// differ and says where in the file it starts from the others lie, so it
// grows by what an edit changed.
//
// File layout, little-endian:
//   8 bytes  "KVTUNDO\0"
//   uint32   version (2; version 1, which kept the plan before the first edit, is not read)
//   uint64   hash of the plan file the history belongs to (HashBytes)
//   uint32   edit count (at most 100000)
//   uint32   applied edits (at most the edit count); the first ones hold changes back, the rest changes on
//   per edit, in the order made:
//     uint32   word count (at most 64); per word uint32 length (at most 1 MiB) and UTF-8 bytes:
//              the command that made the edit, its command word first, without the plan
//     uint64   hash of the plan file the change makes
//     uint64   that file's size
//     uint64   n, then n bytes: the change
// A change is a list of steps that write the new file from its start. A step
// begins with an unsigned LEB128 number: the count of bytes it writes times
// two, plus one for new bytes, which follow the number. A step that copies
// has a zigzag-coded signed LEB128 number after it: how far the place it
// copies from lies from the reading place, which starts at 0 and moves past
// every step's bytes (new bytes too, so that the copy after a byte changed in
// place lies at distance 0).
#pragma once

#include <kvstorage/image.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvelt {

struct UndoEdit {
    std::vector<std::string> words;  // the command that made the edit, its command word first, without the plan
    uint64_t leadsTo = 0;            // hash of the plan file the change makes
    uint64_t size = 0;               // that file's size
    std::span<const uint8_t> change;  // see MakeChange; it lies in `bytes`
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // the change's own, or the history file as read
};

struct UndoHistory {
    std::vector<UndoEdit> edits;
    uint32_t applied = 0;  // edits [0, applied) hold changes back, the rest changes on
    uint64_t planHash = 0;
};

// How many bytes of a plan file a change reads at once.
constexpr size_t kChangeReadPiece = size_t(128) << 10;

std::string UndoHistoryPath(const std::string& planPath);
uint64_t HashBytes(std::span<const uint8_t> bytes);
// The hash of the runs' bytes in order, as HashBytes of them together (a
// run in a file that cannot give its bytes counts as zeros).
uint64_t HashBytes(const std::vector<kv::ImageRun>& runs);

// The change that makes `to` out of `from` (the bytes of its runs in
// order): the bytes of `to` that are not found in `from`, and where in
// `from` the others lie.
std::vector<uint8_t> MakeChange(const std::vector<kv::ImageRun>& from, std::span<const uint8_t> to);
std::vector<uint8_t> MakeChange(std::span<const uint8_t> from, std::span<const uint8_t> to);

// Reads `n` bytes of a file from offset `at` into `out`; false when it cannot.
using ReadPiece = std::function<bool(uint64_t at, uint8_t* out, size_t n)>;
// HashBytes of a file of `size` bytes read from its start in pieces; nullopt
// when a read fails.
std::optional<uint64_t> HashFile(uint64_t size, const ReadPiece& read, size_t piece = kChangeReadPiece);
// The same change with `to` (`toSize` bytes) read in order from its start,
// `piece` bytes at a time, and never held whole: each byte is read once.
// Also answers HashBytes of `to` in `toHash`. nullopt when a read fails.
std::optional<std::vector<uint8_t>> MakeChange(const std::vector<kv::ImageRun>& from, uint64_t toSize,
                                               const ReadPiece& read, uint64_t* toHash,
                                               size_t piece = kChangeReadPiece);
// `from` changed; nullopt when the change does not make `size` bytes out of
// it (damaged, or made from another file).
std::optional<std::vector<uint8_t>> ApplyChange(std::span<const uint8_t> from, std::span<const uint8_t> change,
                                                uint64_t size);
// The same in runs, none of them copied: pieces of `from` (in memory or where
// they lie in its file) and the new bytes where they lie in `change`.
std::optional<std::vector<kv::ImageRun>> ApplyChange(const kv::ImageRun& from, std::span<const uint8_t> change,
                                                     uint64_t size);

// What was found at the history's name.
enum class HistoryFound {
    kNone,       // no history, one that cannot be decoded, or a link
    kOlder,      // a history of an earlier korvelt (the plan before the first edit and the edits' words)
    kHistory,
};

// nullopt when there is no history or it cannot be decoded (a damaged
// history is not worth failing an edit for: the edit starts a new one). A
// link at the history's name is not followed and counts as no history.
// kExitFile naming the file when it cannot be read or is not a regular file.
// The history is written together with its plan (PlanFile::Replace).
std::optional<UndoHistory> LoadUndoHistory(const std::string& path, HistoryFound* found = nullptr);

// The history in runs: its fields in `fields`, the changes where they lie in
// `history`; both must outlive the runs.
std::vector<kv::ImageRun> EncodeUndoHistory(const UndoHistory& history, std::vector<uint8_t>& fields);
std::vector<uint8_t> EncodeUndoHistory(const UndoHistory& history);
std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes);
// The same, taking the bytes: the changes stay where they lie in them.
std::optional<UndoHistory> DecodeUndoHistory(std::vector<uint8_t>&& bytes);

// True when the history belongs to the plan file of these bytes.
bool HistoryFits(const UndoHistory& history, std::span<const uint8_t> plan);
// A new edit took the plan from `before` to `after`: the history goes on when
// it belongs to `before` (else a new one starts), edits undone before it are
// forgotten, and it is appended with its change back (the oldest edit goes
// when the history would hold more than it may).
void RecordEdit(UndoHistory& history, std::vector<std::string> words, std::span<const uint8_t> before,
                const std::vector<kv::ImageRun>& after);
// The same with the plan before the edit (`beforeSize` bytes) read from its
// file in pieces, never held whole; false, and the history unchanged, when a
// read fails (of that file or of a run of `after` that lies in a file). The
// hash of `after` is taken on a thread of its own meanwhile. A run of
// `after` that lies in a file is mapped there while the change is made: the
// file (the command's own new plan file) must not shrink meanwhile.
bool RecordEdit(UndoHistory& history, std::vector<std::string> words, uint64_t beforeSize, const ReadPiece& before,
                const std::vector<kv::ImageRun>& after, size_t piece = kChangeReadPiece);
// The hash (HashBytes) of a file of `size` bytes, read through `read` in
// pieces on a thread of its own while the caller goes on: `read` must allow
// calls from that thread while the object lives.
class HashAhead {
public:
    HashAhead(uint64_t size, ReadPiece read, size_t piece = kChangeReadPiece);
    ~HashAhead();  // waits for the thread
    HashAhead(const HashAhead&) = delete;
    HashAhead& operator=(const HashAhead&) = delete;
    // Waits for the hash; nullopt when a read failed.
    std::optional<uint64_t> Get();

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};
// The same with the hash of the plan before the edit taken ahead: the change
// reads that plan without hashing it again. False, and the history
// unchanged, also when the hash could not be taken.
bool RecordEdit(UndoHistory& history, std::vector<std::string> words, uint64_t beforeSize, HashAhead& beforeHash,
                const ReadPiece& before, const std::vector<kv::ImageRun>& after, size_t piece = kChangeReadPiece);
// Undoes the last applied edit or redoes the first undone one (there must be
// one) on the plan file `plan` the history fits: answers the plan file after
// the step and keeps the opposite change in the edit's place. nullopt, and
// the history unchanged, when the change does not apply.
std::optional<std::vector<uint8_t>> StepHistory(UndoHistory& history, std::span<const uint8_t> plan, bool undo);
// What StepHistory on a plan file found.
enum class StepFound {
    kStepped,
    kOtherPlan,  // the history does not fit the plan file
    kDamaged,    // it fits, but the change does not apply or does not lead where it says
    kUnread,     // the plan file could not be read
};
// A plan file after a step: runs that lie in the file stepped from and in
// `change`, which they keep; or, after a change of many short steps, one
// run of `made`, the file made whole (a run per step would take more room).
struct SteppedPlan {
    std::vector<kv::ImageRun> runs;
    std::shared_ptr<const std::vector<uint8_t>> change;
    std::shared_ptr<const std::vector<uint8_t>> made;
};
// StepHistory on the plan file where it lies, never held whole: `plan` is
// the file as one run, `read` reads it in pieces (its hash, which must be the
// history's, is taken on the way). The history changes only when `found` is
// kStepped; the runs then make the plan file after the step. `made`, when
// given, is handed those runs as soon as the change makes them, before the
// change back is made and the step is known to stand (a caller writes the
// new file meanwhile); they hold for the call. With `into`, a file open for
// reading and writing that no one else writes or shortens meanwhile (the
// command's new plan file, PlanFile::BeginPlan), a plan file of many short
// steps is written there and answered as one run in it instead of made whole
// in memory (a write that fails makes it whole after all).
using MadePlan = std::function<void(const std::vector<kv::ImageRun>& runs)>;
std::optional<SteppedPlan> StepHistory(UndoHistory& history, const kv::ImageRun& plan, const ReadPiece& read,
                                       bool undo, StepFound& found, size_t piece = kChangeReadPiece,
                                       const MadePlan& made = {}, int into = -1);
// The plan changed outside the edits (a view's state kept in it) from
// `before` to `after`: the changes that start from it start from the new
// file. False, and the history unchanged, when they do not apply.
bool MoveHistory(UndoHistory& history, std::span<const uint8_t> before, std::span<const uint8_t> after);

}  // namespace korvelt
