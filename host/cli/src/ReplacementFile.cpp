/*
 * Writes a complete new file under a temporary name beside the target, then renames it over the
 * target, so a failed write leaves the old file as it was. The constructor does all the writing
 * and Replace only switches the name. Until that succeeds, the destructor deletes the temporary
 * file. ReplacementWriter goes the other way and reads the process id back out of such a name.
 */
#include "ReplacementFile.h"

#include "Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>

namespace korvelt {

namespace {

constexpr char kTempMark[] = ".tmp";
constexpr int kNameAttempts = 16;

// An empty range is refused, so a name that ends right after its "-" does not match.
bool IsHex(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

[[noreturn]] void Fail(const char* action, const std::string& path, int error)
{
    throw CliError(kExitFile, std::string(action) + ": " + path + " — " + SystemErrorText(error));
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target, const std::vector<uint8_t>& bytes,
                                 const struct stat* like)
    : ReplacementFile(target, std::vector<kv::ImageRun>{{bytes.data(), bytes.size()}}, like)
{
}

ReplacementFile::ReplacementFile(const std::string& target, const std::vector<kv::ImageRun>& runs,
                                 const struct stat* like)
    : m_target(target)
{
    std::random_device random;
    int fd = -1;
    int error = EEXIST;
    // Only a name already taken leads to another try; any other error ends the loop at once.
    // Starting with EEXIST lets the first pass run.
    for (int attempt = 0; attempt < kNameAttempts && fd < 0 && error == EEXIST; ++attempt) {
        char suffix[64];
        // Process 4321 gets a suffix such as ".tmp4321-0000000a000000ff"; ReplacementWriter relies
        // on the id standing right after the mark.
        std::snprintf(suffix, sizeof suffix, "%s%ld-%08x%08x", kTempMark, long(::getpid()), unsigned(random()),
                      unsigned(random()));
        m_temp = target + suffix;
        // A file that replaces another stays private until it has the old
        // file's mode; a new one is made as the user's mask says.
        fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        m_temp.clear();
        Fail("Не удалось создать файл", target, error);
    }
    // The new file is locked before it appears at the target's name, so a
    // writer that opens it there waits until this one has finished (the
    // history is renamed after the plan).
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (like) {
        // The owner first: a change of owner clears the set-ID bits of the mode.
        if (::fchown(fd, like->st_uid, like->st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), like->st_gid);
        (void)::fchmod(fd, like->st_mode & 07777);
    }
    for (const kv::ImageRun& run : runs) {
        size_t done = 0;
        while (done < run.size && error == 0) {
            const ssize_t n = ::write(fd, run.data + done, run.size - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as an I/O error, otherwise the loop could repeat
            // without end. A short write just moves on by what was taken.
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                done += size_t(n);
        }
    }
    // The data must reach the disk before Replace gives it the target's name.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A constructor that throws gets no destructor call, so the descriptor and the temporary file
    // are cleaned up here.
    if (error != 0) {
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        Fail("Не удалось записать файл", target, error);
    }
    m_fd = fd;
}

ReplacementFile::~ReplacementFile()
{
    if (!m_replaced && !m_temp.empty())
        ::unlink(m_temp.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReplacementFile::Replace()
{
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        Fail("Не удалось заменить файл", m_target, errno);
    // Set only after the rename, so a failed one still has its temporary file removed. The
    // descriptor stays open, and the lock with it, until destruction.
    m_replaced = true;
}

std::optional<pid_t> ReplacementWriter(const std::string& entryName, const std::string& targetName)
{
    const std::string prefix = targetName + kTempMark;
    if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    size_t end = prefix.size();
    long pid = 0;
    // A long run of digits stops once the value reaches 1 << 30 and is then refused, so the result
    // fits pid_t.
    while (end < entryName.size() && std::isdigit(static_cast<unsigned char>(entryName[end])) && pid < 1L << 30)
        pid = pid * 10 + (entryName[end++] - '0');
    if (end == prefix.size() || pid <= 0 || pid >= 1L << 30)
        return std::nullopt;
    const size_t size = entryName.size();
    const std::string kvtmp = ".kvtmp";
    const bool plain = end == size;
    // When the digits end the name, this index reads the string's terminating null, which matches
    // neither separator.
    const bool random = entryName[end] == '-' && IsHex(entryName, end + 1, size);
    const bool storageTemp = size > end + kvtmp.size() && entryName[end] == '.' &&
                             entryName.compare(size - kvtmp.size(), kvtmp.size(), kvtmp) == 0 &&
                             IsHex(entryName, end + 1, size - kvtmp.size());
    if (!plain && !random && !storageTemp)
        return std::nullopt;
    return pid_t(pid);
}

}  // namespace korvelt
