#include "PlanFile.h"

#include "Errors.h"
#include "ReplacementFile.h"
#include "UndoHistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

namespace korvelt {

namespace {

// How long a writer waits for another one's lock unless KORVELT_LOCK_WAIT says.
constexpr double kDefaultLockWaitSeconds = 20;

[[noreturn]] void Fail(const char* action, const std::string& path, const std::string& why)
{
    throw CliError(kExitFile, std::string(action) + ": " + path + " — " + why);
}

// Opens a file for reading without waiting on a pipe; -1 with errno set.
int OpenForReading(const std::string& path, Follow follow)
{
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (follow == Follow::kNoLinks)
        flags |= O_NOFOLLOW;
    int fd;
    do
        fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The file's status; kExitFile unless it is a regular file.
struct stat RequireRegular(int fd, const std::string& path)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        Fail("Не удалось открыть файл", path, SystemErrorText(error));
    }
    if (const std::string kind = FileKindText(st.st_mode); !kind.empty()) {
        ::close(fd);
        Fail("Не удалось открыть файл", path, kind);
    }
    return st;
}

// Reads straight into the vector, which then follows what the file really
// holds (it may have grown or shrunk since its size was asked): one more byte
// than the size tells that it grew.
std::vector<uint8_t> ReadAll(int fd, const std::string& path, uint64_t sizeHint)
{
    std::vector<uint8_t> bytes(size_t(sizeHint) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(bytes.size() + bytes.size() / 2 + (1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Не удалось прочитать файл", path, SystemErrorText(errno));
        if (n == 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

std::chrono::duration<double> LockWait()
{
    double seconds = kDefaultLockWaitSeconds;
    if (const char* text = std::getenv("KORVELT_LOCK_WAIT")) {
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text && *end == '\0' && std::isfinite(v) && v >= 0)
            seconds = v;
    }
    return std::chrono::duration<double>(seconds);
}

std::string SecondsText(std::chrono::duration<double> wait)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", wait.count());
    return buf;
}

// The folder of a path and the file's name in it.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

OpenFile::~OpenFile() { ::close(m_fd); }

bool OpenFile::Changed() const noexcept
{
    struct stat now{};
    return ::fstat(m_fd, &now) != 0 || now.st_size != m_stat.st_size ||
           now.st_mtim.tv_sec != m_stat.st_mtim.tv_sec || now.st_mtim.tv_nsec != m_stat.st_mtim.tv_nsec;
}

std::vector<uint8_t> OpenFile::ReadAll(const std::string& path) const
{
    if (::lseek(m_fd, 0, SEEK_SET) != 0)
        Fail("Не удалось прочитать файл", path, SystemErrorText(errno));
    return korvelt::ReadAll(m_fd, path, uint64_t(m_stat.st_size));
}

std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, Follow follow)
{
    const int fd = OpenForReading(path, follow);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || (error == ELOOP && follow == Follow::kNoLinks))
            return nullptr;
        Fail("Не удалось открыть файл", path, SystemErrorText(error));
    }
    const struct stat st = RequireRegular(fd, path);
    try {
        return std::make_unique<OpenFile>(fd, st);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void RequireInputFile(const std::string& path)
{
    if (!OpenRegularFile(path, Follow::kLinks))
        throw CliError(kExitFile, "Файл не найден: " + path);
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, Follow follow)
{
    const auto file = OpenRegularFile(path, follow);
    if (!file)
        return std::nullopt;
    return file->ReadAll(path);
}

PlanFile::PlanFile(const std::string& path, Mode mode) : m_shown(path), m_target(path)
{
    struct stat link{};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // The user's link names the plan: the file it leads to is written, and
        // its history and lock are that file's.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real))
            m_target = real;
    }
    m_history = UndoHistoryPath(m_target);
    Lock(mode);
    if (!m_exists)
        return;
    if (mode == Mode::kNewOrExisting) {
        // The old plan is replaced whole: its bytes are not needed.
        RemoveLeftovers();
        return;
    }
    try {
        m_bytes = std::make_shared<const std::vector<uint8_t>>(ReadAll(m_fd, m_shown, uint64_t(m_stat.st_size)));
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    RemoveLeftovers();
}

PlanFile::~PlanFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PlanFile::Lock(Mode mode)
{
    const auto wait = LockWait();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::minstd_rand jitter{unsigned(::getpid())};
    for (;;) {
        m_fd = OpenForReading(m_target, Follow::kLinks);
        if (m_fd < 0) {
            const int error = errno;
            if (error != ENOENT)
                Fail("Не удалось открыть файл", m_shown, SystemErrorText(error));
            if (mode == Mode::kExisting)
                throw CliError(kExitFile, "Файл не найден: " + m_shown);
            // A new plan: there is nothing to lock yet.
            m_exists = false;
            return;
        }
        m_stat = RequireRegular(m_fd, m_shown);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK) {
                ::close(m_fd);
                m_fd = -1;
                Fail("Не удалось заблокировать файл", m_shown, SystemErrorText(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(m_fd);
                m_fd = -1;
                throw CliError(kExitFile, "План занят другой командой korvelt: " + m_shown + " (ожидание " +
                                              SecondsText(wait) + " с); изменение не внесено, повторите команду");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + jitter() % 40));
        }
        // The writer before may have put a new file in place while this one
        // waited on the old: the lock counts only on the file now at the name.
        struct stat now{};
        if (::stat(m_target.c_str(), &now) == 0 && now.st_dev == m_stat.st_dev && now.st_ino == m_stat.st_ino) {
            m_exists = true;
            return;
        }
        ::close(m_fd);
        m_fd = -1;
    }
}

void PlanFile::RemoveLeftovers() const
{
    const auto [folder, name] = SplitPath(m_target);
    const std::string historyName = SplitPath(m_history).second;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    // Every writer of this plan holds the lock while its files exist, so a
    // file named as a writer's whose process is gone was left by a kill.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        auto writer = ReplacementWriter(entryName, name);
        if (!writer)
            writer = ReplacementWriter(entryName, historyName);
        if (writer && *writer != ::getpid() && ProcessIsGone(*writer))
            ::unlinkat(::dirfd(dir), entryName.c_str(), 0);
    }
    ::closedir(dir);
}

void PlanFile::Replace(const std::vector<uint8_t>& plan, const std::vector<uint8_t>* history)
{
    const std::vector<kv::ImageRun> planRuns{{plan.data(), plan.size()}};
    if (!history) {
        Replace(planRuns, nullptr);
        return;
    }
    const std::vector<kv::ImageRun> historyRuns{{history->data(), history->size()}};
    Replace(planRuns, &historyRuns);
}

void PlanFile::Replace(const std::vector<kv::ImageRun>& plan, const std::vector<kv::ImageRun>* history)
{
    const std::string unchanged = "; план и история отмен не изменены";
    // The history must be a file that may be replaced or removed: a folder or
    // a pipe at its name stops the command before anything is written. A
    // link at its name is replaced, never followed.
    struct stat old{};
    const bool hadHistory = ::lstat(m_history.c_str(), &old) == 0;
    if (hadHistory && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        Fail("Не удалось записать файл", m_history, FileKindText(old.st_mode) + unchanged);
    const struct stat* planLike = m_exists ? &m_stat : nullptr;
    // The history holds earlier states of the plan: a new one is as private as the plan.
    const struct stat* historyLike = hadHistory && S_ISREG(old.st_mode) ? &old : planLike;

    std::optional<ReplacementFile> newPlan, newHistory;
    try {
        newPlan.emplace(m_target, plan, planLike);
        if (history)
            newHistory.emplace(m_history, *history, historyLike);
    } catch (const CliError& e) {
        throw CliError(e.Code(), e.what() + unchanged);
    }
    newPlan->Replace();
    if (newHistory) {
        try {
            newHistory->Replace();
        } catch (const CliError& e) {
            // The old history no longer fits the plan; it is not left to
            // pass for the new one's.
            ::unlink(m_history.c_str());
            throw CliError(e.Code(), std::string(e.what()) + "; план сохранён, история отмен удалена");
        }
    } else if (hadHistory) {
        ::unlink(m_history.c_str());
    }
    // The renames reach the disk with the folder.
    const int dir = ::open(SplitPath(m_target).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace korvelt
