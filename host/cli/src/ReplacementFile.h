// The new content of a file, written beside it under a name no one can
// guess and renamed over it once complete, so that a reader sees either the
// old or the new file and nothing planted in the folder is written through.
#pragma once

#include <kvstorage/image.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace korvelt {

class ReplacementFile {
public:
    // Writes the bytes to "TARGET.tmp<pid>-<random>" in the target's folder,
    // created exclusively and without following a link, and syncs them. The
    // file takes the mode, owner and group of `like` (the file it replaces)
    // where the process may set them; without one it is made as any new
    // file. kExitFile naming `target` when the file cannot be written; what
    // was written is removed again.
    ReplacementFile(const std::string& target, const std::vector<uint8_t>& bytes, const struct stat* like);
    // The same with the content in runs, written in order.
    ReplacementFile(const std::string& target, const std::vector<kv::ImageRun>& runs, const struct stat* like);
    // Removes the written file unless it has replaced the target. The file
    // stays open and locked (flock) until then: a writer that finds it at
    // the target's name waits for this object to go.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Renames the written file over the target (a link at the target's name
    // is replaced, not followed). kExitFile when that fails.
    void Replace();

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_replaced = false;
};

// The process ID in the name of a file that a writer of `targetName` left
// in its folder ("plan.kvt.tmp123-9f0c..." for "plan.kvt"; also the names
// of earlier versions, "plan.kvt.tmp123" and "plan.kvt.tmp123.1a2b3c4d.kvtmp");
// nullopt for any other name.
std::optional<pid_t> ReplacementWriter(const std::string& entryName, const std::string& targetName);

}  // namespace korvelt
