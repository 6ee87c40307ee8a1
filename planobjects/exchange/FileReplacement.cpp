/*
 * Replaces files by filling a new one in the target's folder and renaming it over the target, a
 * step that is atomic because both names lie in one file system. ReplaceFileWith does the whole
 * job for bytes held in memory, while FileBeside lends a path to another writer and leaves the
 * rename to Replace(). CanReplaceFile is a check to make beforehand and changes nothing.
 */
#include "exchange/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace osgard {

namespace {

// "a.csv" gives ".", "/a.csv" gives "/" and "/x/a.csv" gives "/x".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what is done; an
        // interrupted call is repeated.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

bool CanReplaceFile(const std::string& path)
{
    if (path.empty() || access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
        return false;
    struct stat st {};
    // lstat does not follow links, so a symbolic link at path fails the regular file test below. A
    // missing file is fine, as there is nothing to overwrite.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

bool ReplaceFileWith(const std::string& path, const std::string& bytes)
{
    if (path.empty())
        return false;
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    struct stat old {};
    // mkstemp creates the file readable and writable for its owner alone, so the old file's
    // permissions are carried over. A new file gets 0666 less the umask, 0644 for a mask of 022;
    // the mask can only be read by setting it, hence the second call.
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
    }();
    // The data must reach the disk before the rename makes it the target.
    bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0)
        return true;
    unlink(name.data());
    return false;
}

FileBeside::FileBeside(const std::string& target, const std::string& suffix) : m_target(target)
{
    std::string pattern = target + ".XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // The suffix length tells mkstemps where the six X characters end.
    const int fd = mkstemps(name.data(), int(suffix.size()));
    if (fd < 0)
        return;
    close(fd);
    m_path = name.data();
}

FileBeside::~FileBeside()
{
    if (!m_path.empty())
        unlink(m_path.c_str());
}

bool FileBeside::Replace()
{
    if (m_path.empty() || rename(m_path.c_str(), m_target.c_str()) != 0)
        return false;
    // The name no longer belongs to this object; an empty path keeps the destructor from unlinking
    // and makes a second Replace() return false.
    m_path.clear();
    return true;
}

}  // namespace osgard
