#include "Commands.h"

#include "Args.h"
#include "ComTools.h"
#include "DemoPlan.h"
#include "Edits.h"
#include "Errors.h"
#include "Export.h"
#include "Import.h"
#include "Report.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Progress.h"
#include "Schedule.h"
#include "Text.h"
#include "UndoHistory.h"
#include "ViewCommand.h"
#include "WorkOrders.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

namespace korvelt {

namespace {

// Results go here; see RunCommandLine for why this is not plain stdout.
std::FILE* g_out = stdout;

// True when the process ends with its command (the program, not the tests):
// a plan the command is done with is then not taken apart object by object,
// the process's end lets its memory go at once.
bool g_processEndsWithCommand = false;
// The plan left to the process's end; held here so that a leak checker sees
// it as still reachable rather than lost.
PlanSession* g_leftToProcessEnd = nullptr;

// A history written by an earlier korvelt keeps the plan before its first
// edit; it is not read (see README.md).
constexpr const char* kOlderHistory = "История отмен записана прежней версией korvelt и не читается";

// The sample plan starts on a fixed Monday, so its schedule is the same on every run.
constexpr const char* kDemoStart = "2027-03-01";

void UsageError(const std::string& message) { throw CliError(kExitUsage, message); }

SYSTEMTIME StartDate(const ParsedArgs& a, const char* fallback)
{
    if (auto text = a.Get("start")) {
        auto d = ParseDate(*text);
        if (!d)
            throw CliError(kExitBadInput, "Неверная дата начала: " + *text + " (ожидается ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)");
        return *d;
    }
    if (fallback)
        return *ParseDate(fallback);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char today[32];
    std::snprintf(today, sizeof today, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    return *ParseDate(today);
}

int ParseInt(const std::string& text, const char* what, long low, long high)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != '\0' || v < low || v > high)
        throw CliError(kExitBadInput, std::string(what) + ": " + text);
    return static_cast<int>(v);
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out += ' ';
        out += w.find(' ') == std::string::npos ? w : "\"" + w + "\"";
    }
    return out;
}

// ---- edits ----------------------------------------------------------------

// Whether the plan holds a line of this ID among these.
bool HasLine(const std::vector<kv::ComPtr<ILine>>& lines, const GUID& id)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const kv::ComPtr<ILine>& line) { return LineID(line.Get()) == id; });
}

// Why the recalculation gave a job's cell another value than the one set.
std::string RecalculatedWhy(ILine* job, const std::string& cell)
{
    if (PlanSession::IsGroup(job))
        return "значения группы пересчитываются из её работ";
    if (cell.find("Date") != std::string::npos)
        return "даты работы рассчитывает расписание по связям, ограничениям и календарю";
    const int calcType = CellInt(job, u"DurationCalcType");
    if ((cell == "BrigadesQuantity" || cell == "MachinesQuantity") && calcType != 1)
        return "при DurationCalcType " + std::to_string(calcType) +
               " число бригад и машин рассчитывается по продолжительности работы";
    if (cell == "Duration" && calcType >= 0 && calcType <= 2) {
        const char* const from[] = {"по норме выработки", "по ресурсам", "по основному материалу"};
        return "при DurationCalcType " + std::to_string(calcType) + " продолжительность рассчитывается " +
               from[calcType] + "; заданная сохраняется при DurationCalcType 3";
    }
    return "пересчёт плана вычисляет эту ячейку из других данных работы";
}

// Applies one edit (its command word first, without the plan path) and
// recalculates the plan. An edit whose effect the recalculation undid is
// refused (kExitBadInput): a value computed anew, a job or link removed
// again; so an edit never reports what did not happen. Answers the text that
// tells the user what was done.
std::string ApplyEdit(PlanSession& plan, const std::vector<std::string>& edit)
{
    if (edit.empty())
        UsageError("пустая правка в истории отмен");
    const std::string& command = edit[0];
    const std::vector<std::string> rest(edit.begin() + 1, edit.end());
    if (command == "set") {
        const auto a = ParseArgs(rest, {}, {});
        ExpectPositional(a, 3, "PLAN.kvt JOB CELL VALUE");
        auto job = FindJob(plan, a.positional[0]);
        const std::string& cell = a.positional[1];
        const std::string& value = a.positional[2];
        SetCell(job.Get(), cell, value);
        const std::u16string cellKey = kv::FromUtf8(cell);
        const std::string took = CellText(job.Get(), cellKey);
        plan.Recalculate();
        const std::string now = CellText(job.Get(), cellKey);
        if (now != took)
            throw CliError(kExitBadInput, "Значение \"" + value + "\" не сохраняется в ячейке " + cell + " работы " +
                                              JobNumber(job.Get()) + ": после пересчёта плана в ней \"" + now +
                                              "\" — " + RecalculatedWhy(job.Get(), cell) + "; план не изменён");
        return "Работа " + JobNumber(job.Get()) + ": " + cell + " = " + value;
    }
    if (command == "add-job") {
        const auto a = ParseArgs(rest, {"duration", "group", "number"}, {});
        ExpectPositional(a, 1, "PLAN.kvt NAME");
        NewJob j;
        j.name = a.positional[0];
        j.duration = a.Get("duration").value_or("");
        j.group = a.Get("group").value_or("");
        j.number = a.Get("number").value_or("");
        if (!j.number.empty())
            for (const auto& line : plan.JobLines())
                if (JobNumber(line.Get()) == j.number)
                    throw CliError(kExitBadInput, "Номер работы уже занят: " + j.number);
        auto job = AddJob(plan, j);
        plan.Recalculate();
        if (!HasLine(plan.JobLines(), LineID(job.Get())))
            throw CliError(kExitBadInput, "Работа не добавлена: пересчёт плана удалил её; план не изменён");
        return "Добавлена работа " + JobNumber(job.Get()) + ": " + j.name;
    }
    if (command == "link") {
        const auto a = ParseArgs(rest, {"type", "lag"}, {});
        ExpectPositional(a, 2, "PLAN.kvt FROM TO");
        auto from = FindJob(plan, a.positional[0]);
        auto to = FindJob(plan, a.positional[1]);
        const std::string typeText = a.Get("type").value_or("FS");
        const auto kind = ParseLinkKind(typeText);
        if (!kind)
            throw CliError(kExitBadInput, "Неизвестный тип связи: " + typeText + " (FS, SS, FF или SF)");
        const int lag = ParseInt(a.Get("lag").value_or("0"), "Неверная задержка связи", -3000, 3000);
        auto link = AddLink(plan, from.Get(), to.Get(), *kind, lag);
        plan.Recalculate();
        if (!HasLine(plan.LinkLines(), LineID(link.Get())))
            throw CliError(kExitBadInput, "Связь не добавлена: пересчёт плана удалил её; план не изменён");
        return "Связь " + JobNumber(from.Get()) + " -> " + JobNumber(to.Get()) + " (" + LinkKindText(int(*kind)) +
               (lag ? ", задержка " + std::to_string(lag) + " дн" : std::string()) + ")";
    }
    UsageError("неизвестная правка в истории отмен: " + command);
    return {};
}

// An edit holds the plan's lock from reading the plan to replacing it and
// its history, so a second writer waits and never loses this one's change.
int RunEdit(const std::string& path, const std::vector<std::string>& edit, Progress& progress)
{
    PlanFile file(path, PlanFile::Mode::kExisting);
    // A history that cannot be read stops the edit before anything is done.
    HistoryFound found = HistoryFound::kNone;
    auto history = LoadUndoHistory(file.HistoryPath(), &found);
    std::string done;
    PlanImage after;
    const std::string changedMeanwhile =
        "План изменён другой программой, пока команда его читала: " + path + "; план не изменён, повторите команду";
    // The undo change needs the hash of the plan as it was: it is taken from
    // the locked file on a thread of its own while the plan loads and is edited.
    const ReadPiece before = [&file](uint64_t at, uint8_t* out, size_t n) { return file.ReadAt(at, out, n); };
    HashAhead beforeHash(file.Size(), before);
    {
        auto session = std::make_unique<PlanSession>(&progress);
        PlanSession& plan = *session;
        // The plan is read where it lies in the locked file, never held whole.
        try {
            plan.OpenLocked(file.Fd(), file.Size(), path);
        } catch (const CliError&) {
            if (file.Changed())
                throw CliError(kExitFile, changedMeanwhile);
            throw;
        }
        done = ApplyEdit(plan, edit);
        // The plan's large streams go straight into its new file, and the
        // rest follows; the file is synced while the undo change is made.
        after = plan.SaveImage(path, file.BeginPlan());
        file.WritePlan(after.Runs());
        // In the program the plan's objects go with the process, not one by
        // one: at 10,000 jobs that is a tenth of the edit's time.
        if (g_processEndsWithCommand)
            g_leftToProcessEnd = session.release();
    }
    if (found == HistoryFound::kOlder)
        std::fprintf(stderr, "%s; начата новая: %s\n", kOlderHistory, file.HistoryPath().c_str());
    // The history continues only when it belongs to the file as it was. Its
    // change back is made reading the old plan from the file once more, in
    // pieces.
    if (!history)
        history = UndoHistory{};
    if (!RecordEdit(*history, edit, file.Size(), beforeHash, before, after.Runs()) || file.Changed())
        throw CliError(kExitFile, changedMeanwhile);
    std::vector<uint8_t> historyFields;
    const auto historyRuns = EncodeUndoHistory(*history, historyFields);
    file.Replace(after.Runs(), &historyRuns);
    std::fprintf(g_out, "%s\n", done.c_str());
    return kExitOk;
}

// Undo and redo apply the history's change to the plan file as it lies: the
// plan is not opened.
int RunUndoRedo(const std::string& path, bool undo)
{
    PlanFile file(path, PlanFile::Mode::kExisting);
    const std::string& historyPath = file.HistoryPath();
    HistoryFound found = HistoryFound::kNone;
    auto history = LoadUndoHistory(historyPath, &found);
    if (found == HistoryFound::kOlder)
        throw CliError(kExitBadInput, std::string(kOlderHistory) + ": " + historyPath);
    const char* nothing = undo ? "Нечего отменять" : "Нечего повторять";
    if (!history) {
        std::fprintf(stderr, "%s: %s\n", nothing, path.c_str());
        return kExitBadInput;
    }
    const std::string otherPlan = "История отмен не относится к текущему файлу плана: " + historyPath;
    const std::vector<uint8_t>& bytes = file.Bytes();
    if (undo ? history->applied == 0 : history->applied >= history->edits.size()) {
        if (!HistoryFits(*history, bytes))
            throw CliError(kExitBadInput, otherPlan);
        std::fprintf(stderr, "%s: %s\n", nothing, path.c_str());
        return kExitBadInput;
    }
    const std::string words = JoinWords(history->edits[undo ? history->applied - 1 : history->applied].words);
    // The plan after the step is made of pieces of the plan as read and of
    // the change (whole only after a change of many short steps); the plan's
    // hash, which the history must know, is taken on the way.
    const ReadPiece read = [&bytes](uint64_t at, uint8_t* out, size_t n) {
        std::memcpy(out, bytes.data() + at, n);
        return true;
    };
    // The plan after the step is written, and synced meanwhile, while the
    // change back is made; it is put in place only when the step stands.
    // Made of many short steps, it goes straight into its new file.
    StepFound stepped = StepFound::kUnread;
    const auto plan = StepHistory(*history, {bytes.data(), bytes.size()}, read, undo, stepped, kChangeReadPiece,
                                  [&file](const std::vector<kv::ImageRun>& runs) { file.WritePlan(runs); },
                                  file.BeginPlan());
    if (stepped == StepFound::kOtherPlan)
        throw CliError(kExitBadInput, otherPlan);
    if (!plan)
        throw CliError(kExitBadInput, "История отмен повреждена: " + historyPath + "; план не изменён");
    std::vector<uint8_t> historyFields;
    const auto historyRuns = EncodeUndoHistory(*history, historyFields);
    file.Replace(plan->runs, &historyRuns);
    std::fprintf(g_out, "%s: %s\n", undo ? "Отменено" : "Повторено", words.c_str());
    return kExitOk;
}

// ---- commands -------------------------------------------------------------

int Run(const std::vector<std::string>& words)
{
    if (words.empty())
        UsageError("не задана команда");
    const std::string& command = words[0];
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(UsageText().c_str(), g_out);
        return kExitOk;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    Progress progress;

    if (command == "new" || command == "demo") {
        const auto a = ParseArgs(rest, {"start"}, {});
        ExpectPositional(a, 1, "PLAN.kvt");
        const std::string& path = a.positional[0];
        const SYSTEMTIME start = StartDate(a, command == "demo" ? kDemoStart : nullptr);
        PlanSession plan(&progress);
        plan.CreateNew(start);
        if (command == "demo")
            BuildDemoPlan(plan, start);
        plan.Save(path);
        std::fprintf(g_out, "%s: %s (начало %s, работ %zu, связей %zu)\n",
                    command == "demo" ? "Пример плана сохранён" : "Создан план", path.c_str(),
                    FormatDate(start).c_str(), plan.JobLines().size(), plan.LinkLines().size());
        return kExitOk;
    }
    if (command == "generate") {
        const auto a = ParseArgs(rest, {"jobs", "seed", "start"}, {});
        ExpectPositional(a, 1, "PLAN.kvt --jobs N");
        if (!a.Has("jobs"))
            UsageError("generate: нужен --jobs N");
        const long jobs = ParseInt(*a.Get("jobs"), "Неверное число работ", 1, 1000000);
        const uint32_t seed = uint32_t(ParseInt(a.Get("seed").value_or("1"), "Неверное начальное число", 0, INT_MAX));
        const std::string& path = a.positional[0];
        PlanSession plan(&progress);
        plan.CreateNew(StartDate(a, kDemoStart));
        GeneratePlan(plan, jobs, seed, &progress);
        plan.Save(path);
        std::fprintf(g_out, "Создан план: %s (работ %ld)\n", path.c_str(), jobs);
        return kExitOk;
    }
    if (command == "show") {
        const auto a = ParseArgs(rest, {}, {"csv"});
        ExpectPositional(a, 1, "PLAN.kvt");
        auto session = std::make_unique<PlanSession>(&progress);
        session->Open(a.positional[0]);
        const Schedule s = ReadSchedule(*session);
        // As after an edit, the plan goes with the process.
        if (g_processEndsWithCommand)
            g_leftToProcessEnd = session.release();
        if (a.Has("csv"))
            PrintCsv(s, g_out);
        else
            PrintTable(s, g_out);
        return kExitOk;
    }
    if (command == "set" || command == "add-job" || command == "link") {
        // The plan comes first; the rest is the edit, kept as typed for the undo history.
        if (rest.empty() || rest[0].rfind("--", 0) == 0)
            UsageError(command + ": ожидается PLAN.kvt после команды");
        const std::string& path = rest[0];
        std::vector<std::string> edit{command};
        edit.insert(edit.end(), rest.begin() + 1, rest.end());
        return RunEdit(path, edit, progress);
    }
    if (command == "undo" || command == "redo") {
        const auto a = ParseArgs(rest, {}, {});
        ExpectPositional(a, 1, "PLAN.kvt");
        return RunUndoRedo(a.positional[0], command == "undo");
    }
    if (command == "export") {
        const auto a = ParseArgs(rest, {"sections", "separator"}, {"act", "all-groups"});
        ExpectPositional(a, 2, "PLAN.kvt OUT.xml|OUT.rvx|OUT.csv");
        ExportChoice choice;
        choice.ravix.act = a.Has("act");
        choice.ravix.allGroups = a.Has("all-groups");
        if (auto sections = a.Get("sections")) {
            if (*sections != "0" && *sections != "1" && *sections != "2")
                UsageError("--sections: 0, 1 или 2");
            choice.ravix.sections = (*sections)[0] - '0';
        }
        if (auto separator = a.Get("separator"))
            choice.separator = std::string(*separator);
        return RunExport(a.positional[0], a.positional[1], choice, g_out, &progress);
    }
    if (command == "import") {
        // --skip takes the numbers that follow it, up to the next option.
        std::vector<std::string> words;
        ImportChoice choice;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != "--skip") {
                words.push_back(rest[i]);
                continue;
            }
            while (i + 1 < rest.size() && rest[i + 1].rfind("--", 0) != 0 && !rest[i + 1].empty() &&
                   std::isdigit(static_cast<unsigned char>(rest[i + 1][0])))
                choice.skip.push_back(std::atoi(rest[++i].c_str()));
        }
        const auto a = ParseArgs(words, {"kind"},
                                 {"delete-existing", "no-factors", "decode-factors", "no-links", "replace-performance"});
        ExpectPositional(a, 2, "PLAN.kvt FILE");
        if (auto kind = a.Get("kind"))
            choice.kind = *kind;
        choice.deleteExisting = a.Has("delete-existing");
        choice.noFactors = a.Has("no-factors");
        choice.decodeFactors = a.Has("decode-factors");
        choice.noLinks = a.Has("no-links");
        choice.replacePerformance = a.Has("replace-performance");
        return RunImport(a.positional[0], a.positional[1], choice, g_out, &progress);
    }
    if (command == "work-orders" || command == "load-work-orders")
        return RunWorkOrderCommand(command, rest, g_out, &progress);
    if (command == "report") {
        const auto a = ParseArgs(rest, {"template", "from", "to", "xlsx", "pdf"}, {"dump"});
        ExpectPositional(a, 1, "PLAN.kvt --template NAME");
        if (!a.Has("template"))
            UsageError("report: нужен --template ИМЯ");
        if (!a.Has("dump") && !a.Has("xlsx") && !a.Has("pdf"))
            UsageError("report: нужен вывод: --dump, --xlsx OUT.xlsx или --pdf OUT.pdf");
        ReportRequest request;
        request.planPath = a.positional[0];
        request.templateName = *a.Get("template");
        request.from = a.Get("from").value_or("");
        request.to = a.Get("to").value_or("");
        request.dump = a.Has("dump");
        request.xlsxPath = a.Get("xlsx").value_or("");
        request.pdfPath = a.Get("pdf").value_or("");
        return RunReport(request, g_out, &progress);
    }
    if (command == "view") {
        const auto a = ParseArgs(rest, {"form", "size", "zoom", "png", "jpg", "pdf", "kind", "year", "layout"}, {"save"});
        ExpectPositional(a, 1, "PLAN.kvt");
        ViewRequest request;
        request.plan = a.positional[0];
        request.form = a.Get("form").value_or("");
        if (auto kind = a.Get("kind")) {
            if (*kind == "network")
                request.kind = ViewKind::Network;
            else if (*kind == "calendar")
                request.kind = ViewKind::Calendar;
            else if (*kind != "table")
                throw CliError(kExitBadInput, "Вид: " + *kind + " (ожидается table, calendar или network)");
        }
        if (request.kind == ViewKind::Network)
            request.zoom = 75;  // the network view's own
        if (auto size = a.Get("size")) {
            const auto x = size->find('x');
            if (x == std::string::npos)
                throw CliError(kExitBadInput, "Размер окна: " + *size + " (ожидается ШИРИНАxВЫСОТА)");
            request.width = ParseInt(size->substr(0, x), "Ширина окна", 100, 8000);
            request.height = ParseInt(size->substr(x + 1), "Высота окна", 100, 8000);
        }
        if (auto zoom = a.Get("zoom"))
            request.zoom = request.kind == ViewKind::Network ? ParseInt(*zoom, "Масштаб", 50, 200)
                                                             : ParseInt(*zoom, "Масштаб", 25, 400);
        if ((a.Get("year") || a.Get("layout")) && request.kind != ViewKind::Calendar)
            throw CliError(kExitBadInput, "--year и --layout только для --kind calendar");
        if (auto year = a.Get("year"))
            request.year = ParseInt(*year, "Год", 2000, 2050);
        if (auto layout = a.Get("layout"))
            request.layout = ParseInt(*layout, "Раскладка", 0, 3);
        request.sized = a.Get("size").has_value();
        request.png = a.Get("png").value_or("");
        request.jpg = a.Get("jpg").value_or("");
        request.pdf = a.Get("pdf").value_or("");
        request.save = a.Has("save");
        return RunView(request, g_out);
    }
    UsageError("неизвестная команда: " + command);
    return kExitUsage;
}

// Components are found through the registry the README's scripts name; from
// the build tree, the one beside bin/ serves.
void EnsureRegistry()
{
    if (std::getenv("KORVELT_REGISTRY"))
        return;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    const auto registry = exe.parent_path().parent_path() / "registry.txt";
    ::setenv("KORVELT_REGISTRY", registry.c_str(), 1);
}

// The components write their diagnostic trace lines to standard output.
// korvelt's standard output is the schedule (CSV for other programs), so the
// traces go to standard error when KORVELT_TRACE is set and nowhere otherwise.
void SeparateTraces()
{
    std::fflush(stdout);
    const int results = ::dup(STDOUT_FILENO);
    if (results < 0)
        return;
    std::FILE* out = ::fdopen(results, "w");
    if (!out) {
        ::close(results);
        return;
    }
    const bool trace = std::getenv("KORVELT_TRACE") != nullptr;
    const int sink = trace ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
    if (sink < 0 || ::dup2(sink, STDOUT_FILENO) < 0) {
        std::fclose(out);
        if (sink >= 0)
            ::close(sink);
        return;
    }
    ::close(sink);
    g_out = out;
}

// Gives standard output back as SeparateTraces found it and closes the
// results stream.
void JoinTraces()
{
    if (g_out == stdout)
        return;
    std::fflush(stdout);
    std::fflush(g_out);
    ::dup2(::fileno(g_out), STDOUT_FILENO);
    std::fclose(g_out);
    g_out = stdout;
}

int RunSeparated(int argc, char** argv)
{
    struct FlushAtEnd {
        ~FlushAtEnd() { std::fflush(g_out); }
    } flush;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    try {
        return Run(words);
    } catch (const CliError& e) {
        std::fflush(g_out);
        std::fprintf(stderr, "korvelt: %s\n", e.what());
        if (e.Code() == kExitUsage)
            std::fprintf(stderr, "Список команд: korvelt help\n");
        return e.Code();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "korvelt: недостаточно памяти\n");
        return kExitFile;
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "korvelt: ошибка файловой системы: %s — %s\n", e.path1().c_str(),
                     SystemErrorText(e.code().value()).c_str());
        return kExitFile;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvelt: внутренняя ошибка: %s\n", e.what());
        return kExitFile;
    }
}

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    g_processEndsWithCommand = true;
    EnsureRegistry();
    SeparateTraces();
    // Standard output stays with the traces: whatever the components write
    // while the process ends is not mixed into the results.
    return RunSeparated(argc, argv);
}

int RunCommandLineAndReturn(int argc, char** argv)
{
    EnsureRegistry();
    SeparateTraces();
    struct JoinAtEnd {
        ~JoinAtEnd() { JoinTraces(); }
    } join;
    return RunSeparated(argc, argv);
}

}  // namespace korvelt
