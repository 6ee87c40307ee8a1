// The one way every layer opens an input file and writes an output file:
// only regular files are read or replaced (a pipe, a device or a folder at
// the name is refused without waiting on it), an output is written to a
// private temporary file and put in place whole, keeping an existing file's
// mode and owner, and a killed writer leaves nothing behind that the next
// write of the same output does not remove. POSIX only: the platform layers
// link it as the libraries above do.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace common {

// A failure of the system told for the user, its code as a detail:
// "нет места на диске (ENOSPC)".
std::string SystemErrorText(int error);
// Why a file of this kind cannot be read or replaced: "это папка, а не
// файл"; empty for a regular file.
std::string FileKindText(unsigned mode);

// Why a file could not be used; empty (false) when nothing went wrong.
struct FileFault {
    int error = 0;        // the system's error number, 0 when `mode` or `missingFolder` says
    unsigned mode = 0;    // the type bits of a file that is not a regular one
    bool missingFolder = false;  // the output's folder does not exist
    std::string path;     // the file the fault concerns
    std::string folder;   // the missing folder

    explicit operator bool() const noexcept { return error != 0 || mode != 0 || missingFolder; }
    // The reason in words: "нет папки «/a/b»", "это именованный канал, а не
    // файл", "нет доступа (EACCES)".
    std::string Reason() const;
    // The file and the reason: "/a/b/x.xml — нет папки «/a/b»".
    std::string Text() const { return path + " — " + Reason(); }
};

// A regular file open for reading, closed with this object. The name is
// opened without blocking (a pipe never hangs the caller) and refused unless
// it is a regular file; the descriptor then reads as usual.
class InputFile {
public:
    enum class Links { kFollow, kRefuse };

    explicit InputFile(const std::string& path, Links links = Links::kFollow) noexcept;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;

    bool IsOpen() const noexcept { return m_fd >= 0; }
    // No file at the name (with kRefuse, also a link standing there).
    bool Missing() const noexcept { return m_missing; }
    // Hands the descriptor over to the caller (-1 when none is open).
    int Release() noexcept;
    const FileFault& Fault() const noexcept { return m_fault; }
    int Fd() const noexcept { return m_fd; }
    // The file's status when it was opened.
    const struct stat& Opened() const noexcept { return m_stat; }
    // True when the file's size or modification time moved since it was opened.
    bool Changed() const noexcept;
    // The file's bytes from its start; nullopt with Fault() set when a read fails.
    std::optional<std::vector<uint8_t>> ReadAll();

private:
    int m_fd = -1;
    bool m_missing = false;
    struct stat m_stat {};
    FileFault m_fault;
};

// What the file open at `fd` holds from its position on, `sizeHint` the
// size it is expected to have; nullopt with `error` set when a read fails.
std::optional<std::vector<uint8_t>> ReadToEnd(int fd, uint64_t sizeHint, int& error);

// Exactly `size` bytes at `offset` of the file open at `fd`, read or written
// again where a signal cut a call short; false with `error` set when a call
// fails (its errno) or the file gives or takes no more bytes (EIO).
bool ReadFullyAt(int fd, uint64_t offset, void* out, size_t size, int& error) noexcept;
bool WriteFullyAt(int fd, uint64_t offset, const void* data, size_t size, int& error) noexcept;

// The whole regular file at `path` when it holds at most `maxBytes`; nullopt
// otherwise, with `fault` saying why when given (EFBIG for a larger file).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t maxBytes,
                                                  FileFault* fault = nullptr);

// The new content of an output, written to a private temporary file in the
// target's folder and put in place of the target only by Commit.
//
// The target must be a regular file or nothing. With kFollow a symbolic link
// given as the target names the file it leads to, which is replaced (the
// link stays), as a link the user gives as a plan does; a link that leads
// nowhere, and with kReplace every link, is itself replaced, never
// followed (for files whose names the program makes). A missing
// folder is a fault naming the folder. The temporary file is unnamed
// (O_TMPFILE) where the file system allows it, else made exclusively under
// "TARGET.tmp<pid>-<random>" without following a link: a killed writer's
// file of that name is removed by the next writer of the same target.
// The temporary file is locked (flock) while this object lives, so a reader
// that locks the target waits until the replacement is complete.
class OutputFile {
public:
    enum class Links { kFollow, kReplace };
    // Whether Commit replaces a file that stands at the target's name, or
    // leaves it (and answers success: of two writers the first one's file
    // stays).
    enum class Placement { kReplace, kKeepExisting };

    // `like`: the file whose mode and owner the output takes; by default the
    // target's own when it exists, else a new file's mode (0666 less the
    // umask).
    explicit OutputFile(const std::string& target, const struct stat* like = nullptr,
                        Links links = Links::kFollow) noexcept;
    // Removes what was written unless Commit has put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The first failure; once set, Write and Commit do nothing but fail.
    const FileFault& Fault() const noexcept { return m_fault; }
    bool Ok() const noexcept { return !m_fault; }
    // A name that opens the temporary file, for writers that take a path
    // (a library that opens its output itself): it is truncated and written
    // there, and this object still puts it in place.
    std::string WritePath() const;

    bool Write(const void* data, size_t size) noexcept;
    // Syncs the file and gives it its mode and owner: what may still fail
    // before it is put in place (Commit does it when not done).
    bool Finish() noexcept;
    // Syncs the file, gives it its mode and owner and puts it in place of the
    // target in one step (readers see the old file or the new one), then
    // syncs the folder.
    bool Commit(Placement placement = Placement::kReplace) noexcept;

private:
    bool Fail(int error) noexcept;
    bool MakeTemporary();

    std::string m_target;
    std::string m_folder;
    std::string m_named;  // the temporary file's name while it has one
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_finished = false;
    bool m_committed = false;
    struct stat m_like {};
    bool m_hasLike = false;
    FileFault m_fault;
};

// Whether an output may be written at `target` as OutputFile would, without
// making anything: a fault for a file that is not a regular one, a missing
// folder, a folder this process may not write into, or a file it may not
// write.
FileFault CheckOutput(const std::string& target, OutputFile::Links links = OutputFile::Links::kFollow);

// Writes `bytes` as the whole new content of `target`; the fault, if any.
FileFault ReplaceFile(const std::string& target, const void* bytes, size_t size, const struct stat* like = nullptr);

// A named private file beside `target` for a program that takes a file by
// name (a converter's input or output): "TARGET.tmp<pid>-<random><suffix>",
// made exclusively, removed with this object; the next writer of the same
// target removes it when a kill left it.
class ScratchFile {
public:
    ScratchFile(const std::string& target, const std::string& suffix) noexcept;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    // Empty when the file could not be made.
    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
};

// The process ID in the name of a temporary file that a writer of
// `targetName` left in its folder ("plan.kvt.tmp123-9f0c..." for "plan.kvt",
// a scratch file's suffix after the hex part; also the names of earlier
// versions, "plan.kvt.tmp123" and "plan.kvt.tmp123.1a2b3c4d.kvtmp");
// nullopt for any other name.
std::optional<pid_t> TemporaryWriter(const std::string& entryName, const std::string& targetName);
// Removes the temporary files of `targetName` in `folder` whose writers are
// gone (a writer other than this process whose ID no process has).
void RemoveLeftTemporaries(const std::string& folder, const std::string& targetName) noexcept;

// The folder of a path and the file's name in it ("." for a bare name).
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace common
