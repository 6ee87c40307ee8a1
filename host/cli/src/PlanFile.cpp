#include "PlanFile.h"

#include "Aside.h"
#include "Errors.h"
#include "UndoHistory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

namespace korvelt {

// Syncs the file open at `fd` every kEvery until it is stopped; nothing when
// no thread can be made for it. Its failures are not told: `fd` is a
// descriptor of its own (BeginPlan's), and the system tells a failed write
// once to each open file, so the sync of the file's writer (OutputFile::Finish)
// still learns of it.
class SyncAhead {
public:
    explicit SyncAhead(int fd) : m_fd(fd)
    {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~SyncAhead() { Stop(); }
    SyncAhead(const SyncAhead&) = delete;
    SyncAhead& operator=(const SyncAhead&) = delete;
    // Waits for a sync under way.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr std::chrono::milliseconds kEvery{4};

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kEvery, [this] { return m_stop; })) {
            lock.unlock();
            (void)::fdatasync(m_fd);
            lock.lock();
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

namespace {

// Runs that lie in a file are copied so many bytes at a time.
constexpr size_t kRunPiece = size_t(1) << 20;
// Runs in memory shorter than this are gathered before they are written.
constexpr size_t kShortRun = size_t(64) << 10;

// Hands a run's bytes to `put(bytes, count)` in order: a run held in memory
// whole, one that lies in a file in pieces read from there into `piece`. Stops
// when `put` answers false; false (errno telling why) when a piece cannot be
// read.
template <class Put>
bool CopyRun(const kv::ImageRun& run, std::vector<uint8_t>& piece, Put&& put)
{
    if (run.data) {
        put(run.data, run.size);
        return true;
    }
    piece.resize(std::min(run.size, kRunPiece));
    for (size_t at = 0; at < run.size; at += piece.size()) {
        const size_t n = std::min(piece.size(), run.size - at);
        errno = 0;
        if (!kv::ReadRun(run, at, piece.data(), n))
            return false;
        if (!put(piece.data(), n))
            break;
    }
    return true;
}

// How long a writer waits for another one's lock unless KORVELT_LOCK_WAIT says.
constexpr double kDefaultLockWaitSeconds = 20;

[[noreturn]] void Fail(const char* action, const std::string& path, const std::string& why)
{
    throw CliError(kExitFile, std::string(action) + ": " + path + " — " + why);
}

// Opens a regular file for reading without waiting on a pipe; kExitFile
// naming `shown` for anything but a missing file (with kNoLinks, also a link).
common::InputFile OpenForReading(const std::string& path, const std::string& shown, Follow follow)
{
    common::InputFile file(path, follow == Follow::kNoLinks ? common::InputFile::Links::kRefuse
                                                            : common::InputFile::Links::kFollow);
    if (!file.IsOpen() && !file.Missing())
        Fail("Не удалось открыть файл", shown, file.Fault().Reason());
    return file;
}

std::vector<uint8_t> ReadAll(int fd, const std::string& path, uint64_t sizeHint)
{
    int error = 0;
    auto bytes = common::ReadToEnd(fd, sizeHint, error);
    if (!bytes)
        Fail("Не удалось прочитать файл", path, SystemErrorText(error));
    return std::move(*bytes);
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

}  // namespace

std::vector<uint8_t> OpenFile::ReadAll(const std::string& path)
{
    auto bytes = m_file.ReadAll();
    if (!bytes)
        Fail("Не удалось прочитать файл", path, m_file.Fault().Reason());
    return std::move(*bytes);
}

std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, Follow follow)
{
    common::InputFile file = OpenForReading(path, path, follow);
    if (!file.IsOpen())
        return nullptr;
    return std::make_unique<OpenFile>(std::move(file));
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

void RequireOutput(const std::string& path)
{
    if (const common::FileFault fault = common::CheckOutput(path))
        Fail("Не удалось записать файл", path, fault.Reason());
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
    if (m_exists)
        RemoveLeftovers();
}

const kv::SharedImage& PlanFile::SharedBytes() const
{
    if (!m_bytes) {
        if (!m_exists)
            m_bytes = std::make_shared<const std::vector<uint8_t>>();
        else if (::lseek(m_fd, 0, SEEK_SET) != 0)
            Fail("Не удалось прочитать файл", m_shown, SystemErrorText(errno));
        else
            m_bytes = std::make_shared<const std::vector<uint8_t>>(ReadAll(m_fd, m_shown, uint64_t(m_stat.st_size)));
    }
    return m_bytes;
}

bool PlanFile::ReadAt(uint64_t at, uint8_t* out, size_t n) const noexcept
{
    if (!m_exists || at > uint64_t(m_stat.st_size) || n > uint64_t(m_stat.st_size) - at)
        return false;
    int error = 0;
    return common::ReadFullyAt(m_fd, at, out, n, error) && !Changed();
}

bool PlanFile::Changed() const noexcept
{
    struct stat now{};
    return m_exists && (::fstat(m_fd, &now) != 0 || now.st_size != m_stat.st_size ||
                        now.st_mtim.tv_sec != m_stat.st_mtim.tv_sec || now.st_mtim.tv_nsec != m_stat.st_mtim.tv_nsec);
}

PlanFile::~PlanFile()
{
    m_planSync.reset();
    m_syncAhead.reset();
    if (m_newPlanFd >= 0)
        ::close(m_newPlanFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

int PlanFile::BeginPlan()
{
    if (m_newPlan)
        return m_newPlanFd;
    auto file = std::make_unique<common::OutputFile>(m_target, m_exists ? &m_stat : nullptr,
                                                     common::OutputFile::Links::kReplace);
    const std::string written = file->Ok() ? file->WritePath() : std::string();
    const int fd = written.empty() ? -1 : ::open(written.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    m_newPlan = std::move(file);
    m_newPlanFd = fd;
    m_syncAhead = std::make_unique<SyncAhead>(fd);
    return fd;
}

void PlanFile::Lock(Mode mode)
{
    const auto wait = LockWait();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::minstd_rand jitter{unsigned(::getpid())};
    for (;;) {
        common::InputFile file = OpenForReading(m_target, m_shown, Follow::kLinks);
        if (!file.IsOpen()) {
            if (mode == Mode::kExisting)
                throw CliError(kExitFile, "Файл не найден: " + m_shown);
            // A new plan: there is nothing to lock yet.
            m_exists = false;
            return;
        }
        m_stat = file.Opened();
        m_fd = file.Release();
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
    // Every writer of this plan holds the lock while its files exist.
    const auto [folder, name] = common::SplitPath(m_target);
    common::RemoveLeftTemporaries(folder, name);
    common::RemoveLeftTemporaries(folder, common::SplitPath(m_history).second);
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

namespace {

// What Replace adds to a failure's message: nothing was replaced.
const char* const kUnchanged = "; план и история отмен не изменены";

// Writes runs in order into a new output file of `target`, synced unless
// `sync` is false; errors as Replace's.
std::unique_ptr<common::OutputFile> WriteRuns(const std::string& target, const std::vector<kv::ImageRun>& runs,
                                              const struct stat* like, bool sync)
{
    using common::OutputFile;
    auto file = std::make_unique<OutputFile>(target, like, OutputFile::Links::kReplace);
    if (!file->Ok())
        Fail("Не удалось создать файл", target, file->Fault().Reason() + kUnchanged);
    // Short runs in memory (a plan after an undo is pieces of the plan and
    // of the change) are gathered into pieces, not written one by one.
    std::vector<uint8_t> piece, gathered;
    const auto flush = [&] {
        if (!gathered.empty())
            (void)file->Write(gathered.data(), gathered.size());
        gathered.clear();
    };
    for (const kv::ImageRun& run : runs) {
        if (!file->Ok())
            break;
        if (run.data && run.size < kShortRun) {
            if (gathered.size() + run.size > kRunPiece)
                flush();
            gathered.reserve(kRunPiece);
            gathered.insert(gathered.end(), run.data, run.data + run.size);
            continue;
        }
        flush();
        if (!CopyRun(run, piece, [&](const uint8_t* p, size_t n) { return file->Write(p, n); }))
            Fail("Не удалось записать файл", target, SystemErrorText(errno ? errno : EIO) + kUnchanged);
    }
    if (file->Ok())
        flush();
    if (!file->Ok() || (sync && !file->Finish()))
        Fail("Не удалось записать файл", target, file->Fault().Reason() + kUnchanged);
    return file;
}

}  // namespace

void PlanFile::WritePlan(const std::vector<kv::ImageRun>& plan)
{
    if (m_planWritten)
        return;
    m_planWritten = true;
    // A failure is told by Replace, in the order it checks things.
    try {
        if (m_newPlan) {
            // The plan's file made before: its runs go to their places, those
            // that lie there already stay (the storage put them there), and it
            // ends where the plan ends.
            const auto put = [&](uint64_t at, const uint8_t* p, size_t n) {
                int error = 0;
                if (!common::WriteFullyAt(m_newPlanFd, at, p, n, error))
                    Fail("Не удалось записать файл", m_target, SystemErrorText(error) + kUnchanged);
            };
            // Short runs in memory are gathered, as WriteRuns gathers them.
            uint64_t at = 0;
            std::vector<uint8_t> piece, gathered;
            uint64_t gatheredAt = 0;
            const auto flush = [&] {
                if (!gathered.empty())
                    put(gatheredAt, gathered.data(), gathered.size());
                gathered.clear();
            };
            for (const kv::ImageRun& run : plan) {
                if (run.data && run.size < kShortRun) {
                    if (gathered.size() + run.size > kRunPiece)
                        flush();
                    if (gathered.empty())
                        gatheredAt = at;
                    gathered.reserve(kRunPiece);
                    gathered.insert(gathered.end(), run.data, run.data + run.size);
                    at += run.size;
                    continue;
                }
                flush();
                const bool inPlace = !run.data && run.fd == m_newPlanFd && run.offset == at;
                uint64_t to = at;
                const auto putNext = [&](const uint8_t* p, size_t n) {
                    put(to, p, n);
                    to += n;
                    return true;
                };
                if (!inPlace && !CopyRun(run, piece, putNext))
                    Fail("Не удалось записать файл", m_target, SystemErrorText(errno ? errno : EIO) + kUnchanged);
                at += run.size;
            }
            flush();
            if (::ftruncate(m_newPlanFd, off_t(at)) != 0)
                Fail("Не удалось записать файл", m_target, SystemErrorText(errno) + kUnchanged);
        } else {
            m_newPlan = WriteRuns(m_target, plan, m_exists ? &m_stat : nullptr, false);
        }
    } catch (...) {
        m_planFailure = std::current_exception();
        return;
    }
    // The sync waits for the disk: the command goes on meanwhile.
    common::OutputFile* const file = m_newPlan.get();
    SyncAhead* const ahead = m_syncAhead.get();
    m_planSync = std::make_unique<Aside>([file, ahead] {
        if (ahead)
            ahead->Stop();
        (void)file->Finish();
    });
}

std::unique_ptr<common::OutputFile> PlanFile::PlanWritten()
{
    if (m_planSync)
        m_planSync->Wait();
    if (m_planFailure)
        std::rethrow_exception(m_planFailure);
    if (!m_newPlan->Finish())
        Fail("Не удалось записать файл", m_target, m_newPlan->Fault().Reason() + kUnchanged);
    return std::move(m_newPlan);
}

void PlanFile::Replace(const std::vector<kv::ImageRun>& plan, const std::vector<kv::ImageRun>* history)
{
    WritePlan(plan);
    // The history must be a file that may be replaced or removed: a folder or
    // a pipe at its name stops the command before anything is replaced. A
    // link at its name is replaced, never followed.
    struct stat old{};
    const bool hadHistory = ::lstat(m_history.c_str(), &old) == 0;
    if (hadHistory && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        Fail("Не удалось записать файл", m_history, FileKindText(old.st_mode) + kUnchanged);
    const struct stat* planLike = m_exists ? &m_stat : nullptr;
    // The history holds earlier states of the plan: a new one is as private as the plan.
    const struct stat* historyLike = hadHistory && S_ISREG(old.st_mode) ? &old : planLike;

    // Both files are written whole and synced before either is put in place:
    // the history while the plan's sync goes on. A failure of the plan is
    // told before one of the history. A link at either name is replaced,
    // never followed (the plan's own link was followed when it was found).
    using common::OutputFile;
    std::unique_ptr<OutputFile> newHistory;
    std::exception_ptr historyFailure;
    if (history && !m_planFailure) {
        try {
            newHistory = WriteRuns(m_history, *history, historyLike, true);
        } catch (...) {
            historyFailure = std::current_exception();
        }
    }
    const std::unique_ptr<OutputFile> newPlan = PlanWritten();
    if (historyFailure)
        std::rethrow_exception(historyFailure);
    if (!newPlan->Commit())
        Fail("Не удалось заменить файл", m_target, newPlan->Fault().Reason() + kUnchanged);
    // The old plan file has no name now: closing it frees its blocks, which
    // takes a while where the disk is told of every freed block. That goes on
    // while the history is put in place. Its lock goes with it; the new plan
    // file stays locked until the history is in place.
    if (m_fd >= 0) {
        const int old = m_fd;
        m_fd = -1;
        m_oldClosed = std::make_unique<Aside>([old] { ::close(old); });
    }
    if (newHistory) {
        if (!newHistory->Commit()) {
            // The old history no longer fits the plan; it is not left to
            // pass for the new one's.
            ::unlink(m_history.c_str());
            Fail("Не удалось заменить файл", m_history,
                 newHistory->Fault().Reason() + "; план сохранён, история отмен удалена");
        }
    } else if (hadHistory) {
        ::unlink(m_history.c_str());
    }
}

}  // namespace korvelt
