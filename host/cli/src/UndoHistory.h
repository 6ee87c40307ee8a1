// The undo history of a plan, kept beside it in "PLAN.kvt.undo" so the plan
// file holds exactly what the document writes.
//
// The history is the plan as it was before the first edit it remembers, the
// edits since then (each as the command words that made it) and how many of
// them are applied. Undo and redo rebuild the states by repeating the edits
// under the host's undo driver and stepping it back.
//
// File layout, little-endian:
//   8 bytes  "KVTUNDO\0"
//   uint32   version (1)
//   uint64   hash of the plan file the history belongs to (FNV-1a, 64 bits)
//   uint64   n, then n bytes: the plan file before the first edit
//   uint32   edit count (at most 100000)
//   per edit: uint32 word count (at most 64); per word uint32 length (at most 1 MiB) and UTF-8 bytes
//   uint32   applied edits (at most the edit count)
#pragma once

#include <kvstorage/image.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvelt {

struct UndoHistory {
    // The plan before the first edit: the bytes the plan was read in, shared
    // with its storage, never copied. Null reads as empty.
    kv::SharedImage base;
    std::vector<std::vector<std::string>> edits;
    uint32_t applied = 0;
    uint64_t planHash = 0;
};

std::string UndoHistoryPath(const std::string& planPath);
uint64_t HashBytes(const std::vector<uint8_t>& bytes);
// The hash of the runs' bytes in order, as HashBytes of them together.
uint64_t HashBytes(const std::vector<kv::ImageRun>& runs);

// nullopt when there is no history or it cannot be decoded (a damaged
// history is not worth failing an edit for: the edit starts a new one). A
// link at the history's name is not followed and counts as no history.
// kExitFile naming the file when it cannot be read or is not a regular file.
// The history is written together with its plan (PlanFile::Replace).
std::optional<UndoHistory> LoadUndoHistory(const std::string& path);

std::vector<uint8_t> EncodeUndoHistory(const UndoHistory& history);
// The same content in runs: the fields before and after the base plan in
// `head` and `tail`, the base plan where it lies.
std::vector<kv::ImageRun> EncodeUndoHistory(const UndoHistory& history, std::vector<uint8_t>& head,
                                            std::vector<uint8_t>& tail);
std::optional<UndoHistory> DecodeUndoHistory(const std::vector<uint8_t>& bytes);
// The same, taking the bytes: the base plan keeps the bytes it lies in.
std::optional<UndoHistory> DecodeUndoHistory(std::vector<uint8_t>&& bytes);

}  // namespace korvelt
