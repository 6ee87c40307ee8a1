#include "Edits.h"

#include "ComTools.h"
#include "CycleCheck.h"
#include "Errors.h"
#include "Text.h"

#include "common/DurationText.h"

#include "idl/QMJobLineLibrary.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace korvelt {

namespace {

std::string ToUpperUtf8(const std::string& s) { return kv::ToUtf8(kv::ToUpper(kv::FromUtf8(s))); }

bool ParseNumber(const std::string& text, double& out)
{
    std::string s = text;
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

bool ParseBool(const std::string& text, int& out)
{
    const std::string u = ToUpperUtf8(text);
    if (u == "1" || u == "ДА" || u == "TRUE" || u == "YES") {
        out = 1;
        return true;
    }
    if (u == "0" || u == "НЕТ" || u == "FALSE" || u == "NO") {
        out = 0;
        return true;
    }
    return false;
}

// A text as the lines compare typed input: without blanks, letter case ignored.
std::u16string Canonical(const std::string& text)
{
    std::u16string out;
    for (char16_t c : kv::FromUtf8(text))
        if (c != u' ' && c != u'\t')
            out += kv::ToLower(c);
    return out;
}

// Whether a typed text is a duration whose normal form is the text shown.
bool SameDuration(const std::string& typed, const std::string& shown)
{
    SYSTEMTIME record{};
    const std::u16string text = kv::FromUtf8(typed);
    return SUCCEEDED(common::ParseDurationText(text.c_str(), 65535, &record)) &&
           Canonical(kv::ToUtf8(common::FormatDurationString(record))) == Canonical(shown);
}

kv::ComPtr<ILine> InsertLine(ILine* parent, ITypeManager2* types, const char16_t* typeName)
{
    kv::ComPtr<ILineTypeInfo> info;
    Check(types->GetLineTypeInfoByName(typeName, &info), kExitFile,
          "В каталоге типов нет строки \"" + kv::ToUtf8(typeName) + "\"");
    INSERT_SUBLINE_STRUCT s{};
    info->GetCLSID(&s.clsid);
    info->GetTypeID(&s.guidLineTypeID);
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_ON_CREATE | ISS_RETURN_LINE;
    s.pwcLineTypeName = typeName;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    kv::ComPtr<ILine> line;
    s.ppRetLine = &line;
    Check(parent->InsertSubLine(&s), kExitBadInput, "Не удалось добавить строку \"" + kv::ToUtf8(typeName) + "\"");
    if (!line)
        throw CliError(kExitBadInput, "Не удалось добавить строку \"" + kv::ToUtf8(typeName) + "\"");
    return line;
}

void SetGuidCell(ILine* line, std::u16string_view cell, const GUID& value)
{
    auto data = CellData(line, cell);
    kv::ComPtr<IGuidData> guid;
    if (!data || FAILED(data.As(&guid)) || !guid)
        throw CliError(kExitBadInput, "Ячейка не найдена: " + kv::ToUtf8(cell));
    Check(guid->SetGUID(value), kExitBadInput, "Значение не принято ячейкой " + kv::ToUtf8(cell));
}

}  // namespace

std::string JobNumber(ILine* job) { return CellText(job, u"Number"); }
std::string JobName(ILine* job) { return CellText(job, u"Name"); }

kv::ComPtr<ILine> FindJob(const PlanSession& plan, const std::string& job)
{
    const auto jobs = plan.JobLines();
    CellReader cells({u"Number", u"Name"});
    if (!job.empty())
        for (const auto& line : jobs) {
            cells.Take(line.Get());
            if (cells.Text(0) == job)
                return line;
        }
    kv::ComPtr<ILine> found;
    for (const auto& line : jobs) {
        cells.Take(line.Get());
        if (!EqualNoCase(cells.Text(1), job))
            continue;
        if (found)
            throw CliError(kExitBadInput, "Несколько работ с именем \"" + job + "\": укажите номер");
        found = line;
    }
    if (!found)
        throw CliError(kExitBadInput, "Работа не найдена: " + job);
    return found;
}

void SetCell(ILine* line, const std::string& cellName, const std::string& value)
{
    kv::ComPtr<ICell> cell;
    kv::Bstr name = kv::Bstr::FromUtf8(cellName);
    kv::ComPtr<_IData> data;
    if (cellName.empty() || FAILED(line->GetCellByName(name, &cell)) || !cell)
        throw CliError(kExitBadInput, "Ячейка не найдена: " + cellName);
    if (FAILED(cell->GetData(&data)) || !data)
        throw CliError(kExitBadInput, "Ячейка не содержит данных: " + cellName);
    const std::u16string cellKey = kv::FromUtf8(cellName);
    const std::string refused = "Значение \"" + value + "\" не принято ячейкой " + cellName;
    // A line that refuses a value keeps the one it had: the cell is read
    // back and what stands is named.
    const auto stands = [&](bool took) {
        if (!took)
            throw CliError(kExitBadInput, refused + " (в ячейке осталось \"" + CellText(line, cellKey) + "\")");
    };

    if (kv::ComPtr<IDateTimeData> date; SUCCEEDED(data.As(&date)) && date) {
        if (value.empty()) {
            Check(date->Reset(), kExitBadInput, refused);
            stands(date->IsSet() != 1);
            return;
        }
        const auto parsed = ParseDate(value);
        if (!parsed)
            throw CliError(kExitBadInput, "Неверная дата: " + value + " (ожидается ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)");
        Check(date->SetValue(*parsed), kExitBadInput, refused);
        SYSTEMTIME now{};
        stands(SUCCEEDED(date->GetValue(&now)) && now.wYear == parsed->wYear && now.wMonth == parsed->wMonth &&
               now.wDay == parsed->wDay && now.wHour == parsed->wHour && now.wMinute == parsed->wMinute);
        return;
    }
    if (kv::ComPtr<IGuidData> guid; SUCCEEDED(data.As(&guid)) && guid) {
        GUID g{};
        if (!kv::GuidFromString(kv::FromUtf8(value), g))
            throw CliError(kExitBadInput, "Неверный идентификатор: " + value);
        Check(guid->SetGUID(g), kExitBadInput, refused);
        GUID now{};
        stands(SUCCEEDED(guid->GetGUID(&now)) && now == g);
        return;
    }
    int type = 0;
    data->get_type(&type);
    if (type == DT_DOUBLE) {
        double v = 0;
        if (!ParseNumber(value, v))
            throw CliError(kExitBadInput, "Ожидается число: " + value);
        Check(data->put_Double(v), kExitBadInput, refused);
        // A cell that keeps a number of decimals rounds to them: that value stands.
        int decimals = -1;
        if (kv::ComPtr<INumberFormat> format; SUCCEEDED(data.As(&format)) && format)
            format->GetDecimals(&decimals);
        const double rounding = decimals >= 0 && decimals <= 15 ? 0.5 * std::pow(10.0, -decimals) : 0.0;
        double now = 0;
        stands(SUCCEEDED(data->get_Double(&now)) &&
               std::fabs(now - v) <= rounding * (1 + 1e-9) + 1e-9 * std::max(1.0, std::fabs(v)));
        return;
    }
    if (type == DT_INTEGER || type == DT_BOOLEAN) {
        double v = 0;
        int i = 0;
        // Checked before it is converted: a double out of the int range has no int value.
        const bool whole = ParseNumber(value, v) && v >= INT_MIN && v <= INT_MAX && v == std::trunc(v);
        if (type == DT_BOOLEAN ? !ParseBool(value, i) : !whole)
            throw CliError(kExitBadInput, "Ожидается " + std::string(type == DT_BOOLEAN ? "да или нет" : "целое число") +
                                              ": " + value);
        const int wanted = type == DT_BOOLEAN ? i : static_cast<int>(v);
        Check(data->put_Int(wanted), kExitBadInput, refused);
        int now = 0;
        stands(SUCCEEDED(data->get_Int(&now)) && (type == DT_BOOLEAN ? (now != 0) == (wanted != 0) : now == wanted));
        return;
    }
    // A line that refuses a text (a duration over its limit) tells the user
    // itself and keeps its value; the cell's data object does not report it.
    // A value that stayed as it was although the text said otherwise was
    // refused: a text the line reads as the value it had ("1" for "1дн")
    // was not.
    const std::string before = CellText(line, cellKey);
    Check(data->put_String(kv::Bstr::FromUtf8(value)), kExitBadInput, refused);
    const std::string after = CellText(line, cellKey);
    stands(after != before || Canonical(value) == Canonical(before) || SameDuration(value, after));
}

kv::ComPtr<ILine> AddJob(PlanSession& plan, const NewJob& job)
{
    if (job.name.empty())
        throw CliError(kExitBadInput, "Не задано наименование работы");
    kv::ComPtr<ILine> parent = plan.Jobs();
    if (!job.group.empty())
        parent = FindJob(plan, job.group);
    // The job processor removes a job placed beside lines other than jobs
    // (a job's resources): such a job never becomes a group.
    const auto lines = SubLines(parent.Get(), GUID_NULL, true);
    size_t siblings = 0;
    for (const auto& sub : lines) {
        kv::ComPtr<IPlanJobLine> job;
        if (sub->QueryInterface(IPlanJobLine::iid, job.PutVoid()) == S_OK)
            ++siblings;
    }
    if (parent.Get() != plan.Jobs() && lines.size() != siblings)
        throw CliError(kExitBadInput, "В работу " + JobNumber(parent.Get()) +
                                          " нельзя добавить работу: у неё есть ресурсы, а работа с ресурсами не "
                                          "становится группой");
    std::string number = job.number;
    if (number.empty()) {
        // The number the plan's renumbering gives a job appended to its group.
        const std::string prefix = parent.Get() == plan.Jobs() ? std::string() : JobNumber(parent.Get()) + ".";
        number = prefix + std::to_string(siblings + 1);
    }
    return InsertJob(plan, parent.Get(), number, job.name, job.duration);
}

kv::ComPtr<ILine> InsertJob(PlanSession& plan, ILine* parent, const std::string& number, const std::string& name,
                            const std::string& duration)
{
    auto line = InsertLine(parent, plan.Types(), kJobLineTypeName);
    SetCell(line.Get(), "Number", number);
    SetCell(line.Get(), "Name", name);
    if (!duration.empty()) {
        // A job entered with its duration comes in whole, as a pasted one:
        // one unit of volume, the duration entered directly.
        SetCell(line.Get(), "Volume", "1");
        SetCell(line.Get(), "DurationCalcType", "3");
        SetCell(line.Get(), "Duration", duration);
    }
    return line;
}

kv::ComPtr<ILine> AddResource(PlanSession& plan, ILine* job, const NewResource& r)
{
    auto line = InsertLine(job, plan.Types(), r.lineType);
    SetCell(line.Get(), "Code", r.code);
    SetCell(line.Get(), "Name", r.name);
    SetCell(line.Get(), "Unit", r.unit);
    SetCell(line.Get(), "Rate", std::to_string(r.rate));
    SetCell(line.Get(), "Price", std::to_string(r.price));
    return line;
}

std::optional<LinkKind> ParseLinkKind(const std::string& text)
{
    const std::string u = ToUpperUtf8(text);
    if (u == "FS" || u == "ОН")
        return LinkKind::FinishStart;
    if (u == "SS" || u == "НН")
        return LinkKind::StartStart;
    if (u == "FF" || u == "ОО")
        return LinkKind::FinishFinish;
    if (u == "SF" || u == "НО")
        return LinkKind::StartFinish;
    return std::nullopt;
}

std::string LinkKindText(int type)
{
    switch (static_cast<LinkKind>(type)) {
    case LinkKind::FinishStart: return "FS";
    case LinkKind::StartStart: return "SS";
    case LinkKind::FinishFinish: return "FF";
    case LinkKind::StartFinish: return "SF";
    }
    return "?";
}

kv::ComPtr<ILine> AddLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays)
{
    if (LineID(from) == LineID(to))
        throw CliError(kExitBadInput, "Работа не может быть связана сама с собой");
    if (PlanSession::IsGroup(from) || PlanSession::IsGroup(to))
        throw CliError(kExitBadInput, "Связи соединяют работы, а не группы работ");
    for (const auto& link : plan.LinkLines()) {
        GUID a{}, b{};
        kv::ComPtr<IGuidData> ga, gb;
        auto da = CellData(link.Get(), u"StartJobID");
        auto db = CellData(link.Get(), u"FinishJobID");
        if (da && db && SUCCEEDED(da.As(&ga)) && SUCCEEDED(db.As(&gb)) && ga && gb && SUCCEEDED(ga->GetGUID(&a)) &&
            SUCCEEDED(gb->GetGUID(&b)) && a == LineID(from) && b == LineID(to))
            throw CliError(kExitBadInput, "Связь между работами " + JobNumber(from) + " и " + JobNumber(to) +
                                              " уже есть");
    }
    // A link the user asks for that would close a cycle is refused; the
    // recalculation would only leave it out of the network.
    if (LinkClosesCycle(plan, from, to, kind, lagDays))
        throw CliError(kExitBadInput, "Добавление связи невозможно, так как она приведет к появлению цикла: " +
                                          JobNumber(from) + " -> " + JobNumber(to));
    return InsertLink(plan, from, to, kind, lagDays);
}

kv::ComPtr<ILine> InsertLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays)
{
    auto link = InsertLine(plan.Links(), plan.Types(), kLinkLineType);
    SetGuidCell(link.Get(), u"StartJobID", LineID(from));
    SetGuidCell(link.Get(), u"FinishJobID", LineID(to));
    SetCell(link.Get(), "Type", std::to_string(static_cast<int>(kind)));
    SetCell(link.Get(), "Delay", lagDays == 0 ? std::string() : std::to_string(lagDays));
    return link;
}

}  // namespace korvelt
