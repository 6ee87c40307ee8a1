// A plan file while one command changes it. The plan is locked from the
// moment it is read until its new content has replaced it, so two commands
// never both change the plan they read; the new plan and its undo history
// are both written beside their names before either replaces the old one.
#pragma once

#include "common/files/SafeFile.h"

#include <kvstorage/image.h>

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvelt {

class Aside;
class SyncAhead;

enum class Follow { kLinks, kNoLinks };

// A regular file open for reading, closed with this object.
class OpenFile {
public:
    explicit OpenFile(common::InputFile&& file) noexcept : m_file(std::move(file)) {}
    int Fd() const noexcept { return m_file.Fd(); }
    // The file's status when it was opened.
    const struct stat& Opened() const noexcept { return m_file.Opened(); }
    // True when the file's size or modification time moved since it was opened.
    bool Changed() const noexcept { return m_file.Changed(); }
    // The file's bytes from its start; kExitFile naming `path` when it cannot be read.
    std::vector<uint8_t> ReadAll(const std::string& path);

private:
    common::InputFile m_file;
};

// Opens a regular file for reading. nullptr when there is none (with
// kNoLinks, also when a symbolic link stands at the name). kExitFile naming
// the file when it cannot be opened or is a folder, a pipe or a device; a
// pipe never blocks.
std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, Follow follow);
// The whole file, as above; kExitFile also when it cannot be read.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, Follow follow);
// Refuses (kExitFile, naming it) a file a command is to read that is missing
// or not a regular file, before a dialog is asked to open it.
void RequireInputFile(const std::string& path);

// Refuses an output that the command could not write before anything runs:
// kExitFile naming the file and why (a folder that does not exist, a pipe or
// a folder at the name, a folder that may not be written into).
void RequireOutput(const std::string& path);

class PlanFile {
public:
    enum class Mode {
        kExisting,       // an edit: the plan must be there
        kNewOrExisting,  // a new plan, which may replace an old one (whose bytes nobody reads)
    };

    // Finds the plan (a symbolic link is followed: the file it names is the
    // plan, and the link stays), refuses anything but a regular file at once,
    // locks it and reads it. A plan locked by another command is waited for
    // at most KORVELT_LOCK_WAIT seconds (20 when unset), then kExitFile.
    // Holding the lock, it removes the temporary files that killed writers
    // left beside the plan and its history.
    PlanFile(const std::string& path, Mode mode);
    ~PlanFile();
    PlanFile(const PlanFile&) = delete;
    PlanFile& operator=(const PlanFile&) = delete;

    // The plan as read under the lock (read whole at the first call); empty
    // when there was none.
    const std::vector<uint8_t>& Bytes() const { return *SharedBytes(); }
    // The same bytes, for readers that keep them (the plan's storage, the
    // undo history) without a copy.
    const kv::SharedImage& SharedBytes() const;
    // The locked plan file itself, for readers that take it where it lies
    // instead of reading it whole: its descriptor (-1 for a new plan), its
    // size when it was opened, and `n` bytes of it from `at` (false when the
    // file cannot give them or is no longer as it was opened).
    int Fd() const noexcept { return m_exists ? m_fd : -1; }
    uint64_t Size() const noexcept { return m_exists ? uint64_t(m_stat.st_size) : 0; }
    bool ReadAt(uint64_t at, uint8_t* out, size_t n) const noexcept;
    // True when the plan's size or modification time moved since it was
    // opened: a program that ignores the lock wrote it.
    bool Changed() const noexcept;
    const std::string& HistoryPath() const { return m_history; }

    // Makes the new plan's file before its content is known, for a writer
    // that puts parts of it in place itself: the descriptor to write them
    // with (positioned writes), -1 when there is none (Replace then makes
    // the file as usual). Replace writes the rest of the plan into it. What
    // is written there is synced on a thread of its own every few
    // milliseconds until WritePlan: the disk's sync takes time in proportion
    // to what it has to flush, so the sync of the whole file then waits only
    // for what came last.
    int BeginPlan();

    // Writes the new plan into its file before Replace puts it in place, and
    // syncs that file on a thread of its own while the command goes on (the
    // undo change is made meanwhile); Replace then waits for the sync. A run
    // that lies in the file BeginPlan made is already where it belongs. The
    // runs must stay readable until Replace; errors as Replace's.
    void WritePlan(const std::vector<kv::ImageRun>& plan);

    // Replaces the plan and its history together: both new files are written
    // and synced first, then renamed, so when either cannot be written
    // neither changes and the message names the file and why. Without history bytes the history is removed. The
    // plan is written as WritePlan writes it, unless WritePlan wrote it.
    void Replace(const std::vector<uint8_t>& plan, const std::vector<uint8_t>* history);
    // The same with each file's content in runs, written in order.
    void Replace(const std::vector<kv::ImageRun>& plan, const std::vector<kv::ImageRun>* history);

private:
    void Lock(Mode mode);
    void RemoveLeftovers() const;
    // Waits for the new plan's sync; the file is then ready to be put in place.
    std::unique_ptr<common::OutputFile> PlanWritten();

    std::string m_shown;    // the plan as the user named it
    std::string m_target;   // the plan's real file
    std::string m_history;  // beside the real file
    int m_fd = -1;          // holds the lock
    struct stat m_stat {};
    bool m_exists = false;
    mutable kv::SharedImage m_bytes;
    std::unique_ptr<common::OutputFile> m_newPlan;  // made by BeginPlan, or by WritePlan
    int m_newPlanFd = -1;                           // writes into BeginPlan's file
    std::unique_ptr<SyncAhead> m_syncAhead;         // syncs what is written there until WritePlan
    bool m_planWritten = false;                     // by WritePlan: m_newPlan holds it whole
    std::unique_ptr<Aside> m_planSync;              // syncs it (OutputFile::Finish)
    std::unique_ptr<Aside> m_oldClosed;             // closes the plan file replaced
    std::exception_ptr m_planFailure;               // why WritePlan could not write it
};

}  // namespace korvelt
