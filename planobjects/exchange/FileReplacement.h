// Writing an export's file so that a failing or cancelled export never costs
// the user the file that stood there: the new text goes to a fresh file in
// the same folder and is renamed over the target only once it is complete.
#pragma once

#include <string>

namespace osgard {

// Whether the file at `path` (UTF-8) may be written: its folder must let us
// create a file, and an existing file must be a writable regular file.
bool CanReplaceFile(const std::string& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`.
// False when any step fails; the target is then as it was and the new file
// is gone.
bool ReplaceFileWith(const std::string& path, const std::string& bytes);

// A new, empty file beside a target for a writer that names its output by
// path (an automation server's "save as"): removed again unless Replace()
// has renamed it over the target.
class FileBeside {
public:
    // The new file's name is the target's, a unique part and the suffix
    // (".rvx", say); it is created exclusively, so nothing that stood
    // there, a planted link included, is written through.
    explicit FileBeside(const std::string& target, const std::string& suffix = {});
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    // Empty when the file could not be made.
    const std::string& Path() const { return m_path; }
    bool Replace();

private:
    std::string m_target;
    std::string m_path;
};

}  // namespace osgard
