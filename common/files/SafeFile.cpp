/*
 * Reads regular files whole and replaces files through a temporary in the target's folder, so that
 * the target's name leads to the old content until the new one is complete. An output passes from
 * Examine, which settles the real target and folder, through MakeTemporary and the writes to
 * Finish and Commit. The first failure stays in the object's FileFault, and later steps then
 * answer false without touching the target. Temporary names carry the writer's process ID, by
 * which the next output or scratch file for the same target finds and removes what a dead process
 * left.
 */
#include "common/files/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

// TemporaryName writes this mark and TemporaryWriter looks for it, so the layout of the names must
// change in both together.
constexpr char kTempMark[] = ".tmp";
constexpr int kNameAttempts = 16;
// An input never waits on a pipe and never leaks into a program the process
// starts.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// Null for an error not listed here; SystemErrorText then falls back to the C library's text.
const char* RussianText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case EACCES:
    case EPERM: return "нет доступа";
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка, а не файл";
    case EROFS: return "диск доступен только для чтения";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка ввода-вывода";
    case ELOOP: return "это символьная ссылка или их слишком много в пути";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "недостаточно памяти";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EBUSY:
    case ETXTBSY: return "файл занят";
    case ENOLCK:
    case EOPNOTSUPP: return "файловая система не поддерживает блокировки";
    default: return nullptr;
    }
}

bool IsHex(const std::string& s, size_t from, size_t to)
{
    // An empty range is not hexadecimal, so a name that breaks off right after its dash is not
    // taken for a temporary.
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// "TARGET.tmp<pid>-<random><suffix>". The random part comes from the
// kernel, so the library keeps no state of its own.
std::string TemporaryName(const std::string& target, const std::string& suffix)
{
    uint64_t random = 0;
    // The clock steps in when the kernel gives no full value. A name that is already taken does no
    // harm, because the callers create it exclusively and try another.
    if (::getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
        random = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
    char part[64];
    std::snprintf(part, sizeof part, "%s%ld-%016llx", kTempMark, long(::getpid()), (unsigned long long)random);
    return target + part + suffix;
}

// Creates a new file exclusively under a temporary name beside `target`,
// never through a link; -1 with errno set.
int CreateNamed(const std::string& target, const std::string& suffix, mode_t mode, std::string& name)
{
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        name = TemporaryName(target, suffix);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a taken name or an interrupted call is worth a new name; any other error would come
        // back on every attempt.
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    // The name is emptied so that no owner later unlinks a file it did not create.
    if (fd < 0)
        name.clear();
    return fd;
}

bool WriteFully(int fd, const void* data, size_t size, int& error)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an I/O error, otherwise the loop could run for
        // ever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// `size` bytes at `offset` through `call` (pread or pwrite), again after a
// call a signal cut short.
template <class Byte, class Call>
bool WholeAt(int fd, uint64_t offset, Byte* bytes, size_t size, int& error, Call call) noexcept
{
    while (size) {
        const ssize_t n = call(fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // For pread a zero means the end of the file, so a range reaching past the end fails with
        // EIO: 10 bytes asked at offset 95 of a 100-byte file give 5, then 0. The bytes already
        // read stay in the buffer.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool ReadFullyAt(int fd, uint64_t offset, void* out, size_t size, int& error) noexcept
{
    return WholeAt(fd, offset, static_cast<uint8_t*>(out), size, error, ::pread);
}

bool WriteFullyAt(int fd, uint64_t offset, const void* data, size_t size, int& error) noexcept
{
    return WholeAt(fd, offset, static_cast<const uint8_t*>(data), size, error, ::pwrite);
}

namespace {

// Signal 0 only asks whether the process exists. A process of another user answers EPERM, which is
// not ESRCH, and so counts as alive.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Syncing the folder makes a new or changed name in it last through a power failure. It is done as
// far as possible: by then the file is in place, so a failure is not reported.
void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

std::string SystemErrorText(int error)
{
    // Gives texts such as "нет доступа (EACCES)"; a number without a symbolic name shows as
    // "errno" and the number.
    const char* name = strerrorname_np(error);
    const std::string code = name ? name : "errno " + std::to_string(error);
    if (const char* text = RussianText(error))
        return std::string(text) + " (" + code + ")";
    return std::string(std::strerror(error)) + " (" + code + ")";
}

std::string FileKindText(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    if (S_ISFIFO(mode))
        return "это именованный канал, а не файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не файл";
    return "это не обычный файл";
}

std::string FileFault::Reason() const
{
    // The missing folder comes first and the file kind second, since in both cases the fault is
    // described without an error number.
    if (missingFolder)
        return "нет папки «" + folder + "»";
    if (mode != 0)
        return FileKindText(mode);
    return SystemErrorText(error);
}

std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // "a/b.txt" gives "a" and "b.txt", "/b.txt" gives "/" and "b.txt"; a bare name above gets "."
    // so that the folder can always be opened.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// ---- Inputs

InputFile::InputFile(const std::string& path, Links links) noexcept
{
    m_fault.path = path;
    int fd;
    do
        fd = ::open(path.c_str(), kReadFlags | (links == Links::kRefuse ? O_NOFOLLOW : 0));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_fault.error = errno;
        // With links refused, a link at the name makes open answer ELOOP, and the input then
        // counts as missing just as if nothing stood there.
        m_missing = m_fault.error == ENOENT || (m_fault.error == ELOOP && links == Links::kRefuse);
        return;
    }
    // The status is taken from the open descriptor, not the path, so it describes the very file
    // that will be read even if the name is replaced meanwhile.
    if (::fstat(fd, &m_stat) != 0) {
        m_fault.error = errno;
        ::close(fd);
        return;
    }
    if (!S_ISREG(m_stat.st_mode)) {
        m_fault.mode = unsigned(m_stat.st_mode & S_IFMT);
        ::close(fd);
        return;
    }
    // A regular file reads as usual from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The descriptor is stored only after all checks; the failing branches above close it
    // themselves because the destructor knows only m_fd.
    m_fd = fd;
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_fd(other.m_fd), m_missing(other.m_missing), m_stat(other.m_stat), m_fault(std::move(other.m_fault))
{
    // Without this both objects would close the same descriptor.
    other.m_fd = -1;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::Changed() const noexcept
{
    // Compares size and modification time with those taken at opening; a status that can no longer
    // be read counts as a change.
    struct stat now {};
    return ::fstat(m_fd, &now) != 0 || now.st_size != m_stat.st_size || now.st_mtim.tv_sec != m_stat.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != m_stat.st_mtim.tv_nsec;
}

// The caller owns the descriptor from here on and must close it; the destructor then does nothing.
int InputFile::Release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::optional<std::vector<uint8_t>> ReadToEnd(int fd, uint64_t sizeHint, int& error)
{
    // The vector follows what the file really holds (it may have grown or
    // shrunk since its size was asked): one more byte than the size tells
    // that it grew.
    std::vector<uint8_t> bytes(size_t(sizeHint) + 1);
    size_t got = 0;
    for (;;) {
        // With a hint of 100 the buffer has 101 bytes: an unchanged file fills 100 and the next
        // read answers 0 without growing it. If the file fills all 101, the buffer grows to 101 +
        // 50 + 65536 = 65687. The fixed part keeps growth useful after a hint of 0.
        if (got == bytes.size())
            bytes.resize(bytes.size() + bytes.size() / 2 + (1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

std::optional<std::vector<uint8_t>> InputFile::ReadAll()
{
    if (m_fd < 0)
        return std::nullopt;
    // Rewinding lets the file be read again after an earlier read moved the position.
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        m_fault.error = errno;
        return std::nullopt;
    }
    return ReadToEnd(m_fd, uint64_t(m_stat.st_size), m_fault.error);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t maxBytes, FileFault* fault)
{
    InputFile in(path);
    std::optional<std::vector<uint8_t>> bytes;
    // The size at opening is checked first so that a file already over the limit is never loaded;
    // exactly maxBytes is still accepted.
    if (in.IsOpen() && uint64_t(in.Opened().st_size) <= maxBytes)
        bytes = in.ReadAll();
    FileFault why = in.Fault();
    // Bytes missing without a fault mean the size check above refused the file; too many bytes
    // mean it grew while being read. Both are reported as EFBIG.
    if (in.IsOpen() && !why && (!bytes || bytes->size() > maxBytes)) {
        why.error = EFBIG;
        bytes.reset();
    }
    if (fault)
        *fault = std::move(why);
    return bytes;
}

// ---- Outputs

namespace {

// What stands at an output's name: the file the output replaces (a user's
// link followed), its status when it exists, and its folder.
struct OutputPlace {
    std::string target;
    std::string folder;
    // Set only for a regular file. A link that is itself to be replaced leaves it empty, so its
    // status is never copied to the output.
    std::optional<struct stat> existing;
};

// Only looks and creates nothing, which lets CheckOutput use it for a trial. The place is complete
// only when the returned fault is empty.
FileFault Examine(const std::string& path, OutputFile::Links links, OutputPlace& place)
{
    FileFault fault;
    fault.path = path;
    place.target = path;
    if (path.empty()) {
        fault.error = ENOENT;
        return fault;
    }
    struct stat old {};
    bool exists = ::lstat(path.c_str(), &old) == 0;
    // ENOENT goes on, because it may also mean that the folder is missing, which is told apart
    // further down.
    if (!exists && errno != ENOENT) {
        fault.error = errno;
        return fault;
    }
    if (exists && S_ISLNK(old.st_mode) && links == OutputFile::Links::kFollow) {
        // The user's link names the output: the file it leads to is
        // replaced. A link that leads nowhere is replaced itself.
        char real[PATH_MAX];
        // The stat overwrites the link's status with that of the file behind it, so the kind check
        // below judges the real file.
        if (::stat(path.c_str(), &old) == 0 && ::realpath(path.c_str(), real)) {
            // The folder is later taken from this resolved path, which puts the temporary beside
            // the real file and keeps the rename within its folder.
            place.target = real;
        } else if (errno == ENOENT) {
            exists = false;
        } else {
            fault.error = errno;
            return fault;
        }
    }
    // A link can get here only when links are not followed; it is let through because the rename
    // replaces the link itself.
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        fault.mode = unsigned(old.st_mode & S_IFMT);
        return fault;
    }
    if (exists && S_ISREG(old.st_mode))
        place.existing = old;
    place.folder = SplitPath(place.target).first;
    struct stat folder {};
    const int found = ::stat(place.folder.c_str(), &folder) == 0 ? 0 : errno;
    if (found == ENOENT) {
        fault.missingFolder = true;
        fault.folder = place.folder;
    } else if (found != 0 || !S_ISDIR(folder.st_mode)) {
        fault.error = found != 0 ? found : ENOTDIR;
    }
    return fault;
}

}  // namespace

FileFault CheckOutput(const std::string& target, OutputFile::Links links)
{
    OutputPlace place;
    FileFault fault = Examine(target, links, place);
    // Creating and renaming a file needs both write and search permission on the folder, whatever
    // the target's own mode is.
    if (!fault && ::access(place.folder.c_str(), W_OK | X_OK) != 0)
        fault.error = errno;
    // A file the user may not write is not replaced either.
    if (!fault && place.existing && ::access(place.target.c_str(), W_OK) != 0)
        fault.error = errno;
    return fault;
}

OutputFile::OutputFile(const std::string& target, const struct stat* like, Links links) noexcept
{
    try {
        OutputPlace place;
        m_fault = Examine(target, links, place);
        m_target = place.target;
        m_folder = place.folder;
        if (m_fault)
            return;
        // A status given by the caller wins over that of the replaced file. Finish takes the mode
        // and owner from it.
        if (like || place.existing) {
            m_like = like ? *like : *place.existing;
            m_hasLike = true;
        }
        RemoveLeftTemporaries(m_folder, SplitPath(m_target).second);
        MakeTemporary();
    } catch (...) {
        // The constructor is noexcept, so running out of memory becomes a fault like any other.
        Fail(ENOMEM);
    }
}

bool OutputFile::MakeTemporary()
{
    // A new file is made with the user's mask: its mode is what the output
    // takes when it replaces nothing. Until it is in place it is private.
    const mode_t mode = m_hasLike ? 0600 : 0666;
    // An unnamed file vanishes with its descriptor, so even a killed process leaves nothing in the
    // folder.
    int fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    m_unnamed = fd >= 0;
    // These three errors are how a file system or kernel without unnamed files answers; they lead
    // to a named temporary, while others, such as a full disk, are final.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return Fail(errno);
    if (fd < 0)
        fd = CreateNamed(m_target, {}, mode, m_named);
    if (fd < 0)
        return Fail(errno);
    // Stored before the steps that can still fail, so that the destructor closes it.
    m_fd = fd;
    if (!m_hasLike) {
        // With a mask of 022 the new file has mode 0644; that is noted here before the file turns
        // private and is given back by Finish. The owner and group of -1 tell Finish to leave the
        // ownership alone.
        if (::fstat(fd, &m_like) != 0)
            return Fail(errno);
        m_like.st_uid = uid_t(-1);
        m_like.st_gid = gid_t(-1);
    }
    (void)::fchmod(fd, 0600);
    // A reader that locks the target once this file is there waits for the
    // writer to finish with it.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return true;
}

OutputFile::~OutputFile()
{
    // After a rename the temporary name is no longer this object's, so only an uncommitted one is
    // removed. This also clears up a Commit that linked a name and then failed to rename it.
    if (!m_committed && !m_named.empty())
        ::unlink(m_named.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
}

// Keeps the first fault, which is the cause of those that follow, and always answers false so that
// callers can return its result directly.
bool OutputFile::Fail(int error) noexcept
{
    if (!m_fault)
        m_fault.error = error ? error : EIO;
    return false;
}

std::string OutputFile::WritePath() const
{
    if (m_fd < 0)
        return {};
    // The /proc path works only inside this process and only while the descriptor is open.
    return m_unnamed ? "/proc/self/fd/" + std::to_string(m_fd) : m_named;
}

bool OutputFile::Write(const void* data, size_t size) noexcept
{
    if (m_fault || m_fd < 0)
        return false;
    int error = 0;
    return WriteFully(m_fd, data, size, error) || Fail(error);
}

// Syncs the data before Commit gives it the target's name; otherwise a crash could leave the name
// on a file whose content never reached the disk. Owner and mode are set as far as the system
// allows: if the owner is refused the group alone is tried, and a refusal there is not a fault.
bool OutputFile::Finish() noexcept
{
    if (m_fault || m_fd < 0)
        return false;
    // A caller may finish first and commit later; the second call then does nothing.
    if (m_finished)
        return true;
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    // The owner first: a change of owner clears the set-ID bits of the mode.
    if (m_like.st_uid != uid_t(-1) && ::fchown(m_fd, m_like.st_uid, m_like.st_gid) != 0)
        (void)::fchown(m_fd, uid_t(-1), m_like.st_gid);
    (void)::fchmod(m_fd, m_like.st_mode & 07777);
    m_finished = true;
    return true;
}

bool OutputFile::Commit(Placement placement) noexcept
{
    if (!Finish())
        return false;
    try {
        // A copy is needed because m_named gets a new value below while this path still names the
        // source of the link.
        const std::string written = m_unnamed ? WritePath() : m_named;
        if (placement == Placement::kKeepExisting) {
            // A link never replaces what stands at its name; the temporary
            // name, if any, goes with this object. A file system without
            // links takes the file by the rename below while nothing is there.
            struct stat there {};
            // True here means that something stands at the target, not that it is this output: an
            // existing file is kept and still counts as success. m_committed stays false, so the
            // destructor removes a named temporary, while the target keeps its own link to the
            // content.
            if (::linkat(AT_FDCWD, written.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                errno == EEXIST || ::lstat(m_target.c_str(), &there) == 0) {
                SyncFolder(m_folder);
                return true;
            }
        }
        if (m_unnamed) {
            // The unnamed file gets a temporary name first: a link cannot
            // replace a file, a rename can.
            int linked = -1;
            // A name taken by someone else gets a new random part; other errors end the attempts.
            for (int attempt = 0; attempt < kNameAttempts && linked != 0; ++attempt) {
                m_named = TemporaryName(m_target, {});
                linked = ::linkat(AT_FDCWD, written.c_str(), AT_FDCWD, m_named.c_str(), AT_SYMLINK_FOLLOW);
                if (linked != 0 && errno != EEXIST)
                    break;
            }
            if (linked != 0) {
                // The error is saved before anything else can change errno. The name is emptied
                // because this object did not create a file under it.
                const int error = errno;
                m_named.clear();
                return Fail(error);
            }
        }
        // The rename swaps the name in one step: whoever opens the target gets the whole old file
        // or the whole new one.
        if (::rename(m_named.c_str(), m_target.c_str()) != 0)
            return Fail(errno);
        m_committed = true;
        SyncFolder(m_folder);
        return true;
    } catch (...) {
        return Fail(ENOMEM);
    }
}

FileFault ReplaceFile(const std::string& target, const void* bytes, size_t size, const struct stat* like)
{
    OutputFile out(target, like);
    // After a failed write nothing is committed; the temporary goes with the object and the target
    // keeps its old content.
    if (out.Write(bytes, size))
        out.Commit();
    return out.Fault();
}

// ---- Scratch files and what killed writers left

ScratchFile::ScratchFile(const std::string& target, const std::string& suffix) noexcept
{
    try {
        const auto [folder, name] = SplitPath(target);
        RemoveLeftTemporaries(folder, name);
        // The file is created only to hold the name; whoever needs it opens it by its path. The
        // suffix should begin with a dot, since TemporaryWriter expects the random part to end at
        // a dot or at the end of the name. An empty path tells that no file could be made.
        const int fd = CreateNamed(target, suffix, 0600, m_path);
        if (fd >= 0)
            ::close(fd);
    } catch (...) {
        m_path.clear();
    }
}

ScratchFile::~ScratchFile()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

// Knows three forms after the process ID: nothing more, a dash with hexadecimal digits and perhaps
// a suffix, or a dot with hexadecimal digits and ".kvtmp". For the target "a.txt",
// "a.txt.tmp412-00ff.db" gives 412, while "a.txt.tmp412-notes" gives nothing and is left alone.
std::optional<pid_t> TemporaryWriter(const std::string& entryName, const std::string& targetName)
{
    const std::string prefix = targetName + kTempMark;
    if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    size_t end = prefix.size();
    long pid = 0;
    // Digits are taken only until the number reaches 2^30, and such a number is refused below, so
    // a long run of digits is never cut down to the ID of some real process.
    while (end < entryName.size() && std::isdigit(static_cast<unsigned char>(entryName[end])) && pid < 1L << 30)
        pid = pid * 10 + (entryName[end++] - '0');
    // Zero must not pass: kill would take it for the caller's own process group.
    if (end == prefix.size() || pid <= 0 || pid >= 1L << 30)
        return std::nullopt;
    const size_t size = entryName.size();
    const std::string kvtmp = ".kvtmp";
    const bool plain = end == size;
    // A scratch file's suffix follows the random part.
    const size_t suffix = entryName.find('.', end);
    const size_t randomEnd = suffix == std::string::npos ? size : suffix;
    // When the name ends with the digits, this index reads the string's terminating zero, so the
    // test is simply false.
    const bool random = entryName[end] == '-' && IsHex(entryName, end + 1, randomEnd);
    // For "a.txt.tmp412.1f.kvtmp" the digits between the dot after 412 and ".kvtmp" are "1f".
    const bool storageTemp = size > end + kvtmp.size() && entryName[end] == '.' &&
                             entryName.compare(size - kvtmp.size(), kvtmp.size(), kvtmp) == 0 &&
                             IsHex(entryName, end + 1, size - kvtmp.size());
    if (!plain && !random && !storageTemp)
        return std::nullopt;
    return pid_t(pid);
}

// Cleaning up is a side task: a folder that cannot be read or a lack of memory ends it quietly,
// and the caller's own work goes on.
void RemoveLeftTemporaries(const std::string& folder, const std::string& targetName) noexcept
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    // Every temporary name carries its writer's process ID, so a file named
    // as a writer's whose process is gone was left by a kill.
    try {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            const auto writer = TemporaryWriter(entryName, targetName);
            // Files of live writers, this process included, stay. If a dead writer's ID now
            // belongs to another process, its file is kept until a later sweep finds that ID free.
            if (writer && *writer != ::getpid() && ProcessIsGone(*writer))
                ::unlinkat(::dirfd(dir), entryName.c_str(), 0);
        }
    } catch (...) {
    }
    ::closedir(dir);
}

}  // namespace common
