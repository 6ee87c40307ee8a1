/*
 * Turns typed text into changes of plan lines: finds jobs, inserts job, resource and link lines,
 * and fills their cells. AddJob and AddLink check what the user asks for and hand over to
 * InsertJob and InsertLink, which insert without those checks and also serve the built-in plans. A
 * cell is written either by SetCell through its data object or by BulkCells straight into the
 * line, with SetCell as the fallback. Both read the value back, and a value that did not stand
 * ends in a CliError.
 */
#include "Edits.h"

#include "ComTools.h"
#include "CycleCheck.h"
#include "Errors.h"
#include "Text.h"

#include "common/DurationText.h"

#include "idl/CellValues.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace korvelt {

namespace {

// Goes through UTF-16 because a Russian letter takes two bytes in UTF-8, so the words compared
// below could not be raised byte by byte.
std::string ToUpperUtf8(const std::string& s) { return kv::ToUtf8(kv::ToUpper(kv::FromUtf8(s))); }

// Takes a comma or a point as the decimal sign, and the whole text has to be the number: "2,5"
// gives 2.5, while "1 200" and "1,234.5" are refused.
bool ParseNumber(const std::string& text, double& out)
{
    std::string s = text;
    for (char& c : s)
        if (c == ',')
            c = '.';
    // strtod reads nothing from an empty text and leaves end at the terminator, so without this
    // test it would pass as 0.
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old error would spoil a good
    // number.
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    // strtod also reads words such as "inf" and "nan"; isfinite keeps them out.
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

// Leaves out as it was when the text is none of the known words.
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

// Appends a line of the named type as the last one under parent. A type absent from the catalogue
// is reported with the file exit code, as it is no fault of the input; a refused insert counts as
// bad input.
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
    // A success code without a line is a failure too, so callers can use the returned line without
    // testing it.
    if (!line)
        throw CliError(kExitBadInput, "Не удалось добавить строку \"" + kv::ToUtf8(typeName) + "\"");
    return line;
}

// Serves the link ends; an absent cell and one that holds no GUID give the same message.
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

// Looks for an exact number first and for a name, letter case ignored, only after that: with a job
// numbered 2 in the plan, "2" finds it even if another job is named "2". Two jobs of the same name
// are refused rather than one picked. An empty text skips the number pass, so it cannot match a
// job without a number. Throws instead of answering null.
kv::ComPtr<ILine> FindJob(const PlanSession& plan, const std::string& job)
{
    const auto jobs = plan.JobLines();
    // The indices passed to Text follow this list: 0 is the number, 1 the name.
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

// The kind of the data object decides how the text is read: dates and GUIDs are known by their
// interface, the rest by get_type, and what is neither number nor boolean is put as text. Each
// branch parses first, so a malformed value throws before the cell is touched.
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
        // An empty text clears a date; for a number or a boolean it is refused by the parser.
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
        // Compared down to the minute, so a difference in seconds is no refusal.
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
        // Half a unit of the last decimal kept: with 2 decimals it is 0.005, so 1.234 that comes
        // back as 1.23 stands, being 0.004 off. Outside 0 to 15 decimals only the small tolerance
        // for floating point error remains.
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
        // A whole number may be typed with a fraction of zero: "2.0" gives 2 and "2.5" is refused.
        // For a boolean the number test plays no part.
        if (type == DT_BOOLEAN ? !ParseBool(value, i) : !whole)
            throw CliError(kExitBadInput, "Ожидается " + std::string(type == DT_BOOLEAN ? "да или нет" : "целое число") +
                                              ": " + value);
        const int wanted = type == DT_BOOLEAN ? i : static_cast<int>(v);
        Check(data->put_Int(wanted), kExitBadInput, refused);
        int now = 0;
        // Any nonzero value read back counts as yes.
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

// Checks the request, finds the group and works out the number, then leaves the inserting to
// InsertJob. An empty group means the top level of the plan.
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
    // Counts the lines that answer IPlanJobLine; a total above this count means that the parent
    // holds other lines as well.
    size_t siblings = 0;
    for (const auto& sub : lines) {
        kv::ComPtr<IPlanJobLine> job;
        if (sub->QueryInterface(IPlanJobLine::iid, job.PutVoid()) == S_OK)
            ++siblings;
    }
    // The top level is exempt. A job without any lines has 0 of both and passes, and becomes a
    // group with this insert.
    if (parent.Get() != plan.Jobs() && lines.size() != siblings)
        throw CliError(kExitBadInput, "В работу " + JobNumber(parent.Get()) +
                                          " нельзя добавить работу: у неё есть ресурсы, а работа с ресурсами не "
                                          "становится группой");
    std::string number = job.number;
    if (number.empty()) {
        // The number the plan's renumbering gives a job appended to its group.
        const std::string prefix = parent.Get() == plan.Jobs() ? std::string() : JobNumber(parent.Get()) + ".";
        // In group 2 with three jobs the new one gets 2.4; at the top level after six groups it
        // gets 7.
        number = prefix + std::to_string(siblings + 1);
    }
    return InsertJob(plan, parent.Get(), number, job.name, job.duration);
}

// With cells null the values go through SetCell, otherwise through the bulk writer. An empty
// duration leaves the volume and duration cells alone, as for a group. A caller with a volume of
// its own has to write it after this call, because the duration brings a volume of 1 with it.
kv::ComPtr<ILine> InsertJob(PlanSession& plan, ILine* parent, const std::string& number, const std::string& name,
                            const std::string& duration, BulkCells* cells)
{
    auto line = InsertLine(parent, plan.Types(), kJobLineTypeName);
    const auto set = [&](const char* cell, const std::string& value) {
        cells ? cells->Set(line.Get(), kJobLineTypeName, cell, value) : SetCell(line.Get(), cell, value);
    };
    set("Number", number);
    set("Name", name);
    if (!duration.empty()) {
        // A job entered with its duration comes in whole, as a pasted one:
        // one unit of volume, the duration entered directly.
        set("Volume", "1");
        set("DurationCalcType", "3");
        set("Duration", duration);
    }
    return line;
}

// Works like InsertJob with the line type taken from the resource. Rate and price travel as text
// with six decimals, so 0.012 is written as 0.012000 and finer digits are rounded off.
kv::ComPtr<ILine> AddResource(PlanSession& plan, ILine* job, const NewResource& r, BulkCells* cells)
{
    auto line = InsertLine(job, plan.Types(), r.lineType);
    const auto set = [&](const char* cell, const std::string& value) {
        cells ? cells->Set(line.Get(), r.lineType, cell, value) : SetCell(line.Get(), cell, value);
    };
    set("Code", r.code);
    set("Name", r.name);
    set("Unit", r.unit);
    set("Rate", std::to_string(r.rate));
    set("Price", std::to_string(r.price));
    return line;
}

// Takes the Latin or the Russian pair of letters in either case; an unknown text gives nullopt,
// and the caller words the error.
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

// The inverse of ParseLinkKind for a number read from a cell, always in Latin letters. A number
// outside the four kinds falls through the switch to "?".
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

// The cheap checks come first and the cycle check last, since that one builds the whole network of
// the plan. Nothing is inserted until all of them have passed.
kv::ComPtr<ILine> AddLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays)
{
    if (LineID(from) == LineID(to))
        throw CliError(kExitBadInput, "Работа не может быть связана сама с собой");
    if (PlanSession::IsGroup(from) || PlanSession::IsGroup(to))
        throw CliError(kExitBadInput, "Связи соединяют работы, а не группы работ");
    // A pair may be linked once in a given direction, whatever the kind: with a finish-to-start
    // link from A to B, a start-to-start one from A to B is refused. A link from B to A passes
    // here and is left to the cycle check.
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

// Makes none of the checks of AddLink, so a caller that comes here directly has to bring links
// between distinct jobs that close no cycle. A lag of 0 is written as an empty delay, which the
// cycle check reads as 0 too.
kv::ComPtr<ILine> InsertLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays, BulkCells* cells)
{
    auto link = InsertLine(plan.Links(), plan.Types(), kLinkLineType);
    const auto set = [&](const char* cell, const std::string& value) {
        cells ? cells->Set(link.Get(), kLinkLineType, cell, value) : SetCell(link.Get(), cell, value);
    };
    // The ends are GUIDs and have a path of their own, as the other cells are set from text.
    if (cells) {
        cells->SetGuid(link.Get(), kLinkLineType, "StartJobID", LineID(from));
        cells->SetGuid(link.Get(), kLinkLineType, "FinishJobID", LineID(to));
    } else {
        SetGuidCell(link.Get(), u"StartJobID", LineID(from));
        SetGuidCell(link.Get(), u"FinishJobID", LineID(to));
    }
    set("Type", std::to_string(static_cast<int>(kind)));
    set("Delay", lagDays == 0 ? std::string() : std::to_string(lagDays));
    return link;
}

// Asks the type catalogue for a cell's id and data type once and keeps the answer by line type and
// cell name, so thousands of lines of a type cost one lookup per cell. A lookup that fails is kept
// as well and is not tried again.
const BulkCells::Cell& BulkCells::Find(const char16_t* lineType, const std::string& cell)
{
    auto key = std::make_pair(std::u16string(lineType), cell);
    if (auto it = m_cells.find(key); it != m_cells.end())
        return it->second;
    Cell found;
    kv::ComPtr<ILineTypeInfo> type;
    kv::ComPtr<ICellInfo> info;
    CLSID clsid{};
    const std::u16string name = kv::FromUtf8(cell);
    if (m_types && SUCCEEDED(m_types->GetLineTypeInfoByName(kv::Bstr(lineType), &type)) && type &&
        SUCCEEDED(type->GetCellInfoByName(name.c_str(), &info)) && info && SUCCEEDED(info->GetID(&found.id)) &&
        SUCCEEDED(info->GetDataTypeCLSID(&clsid))) {
        if (clsid == CLSID_DoubleData)
            found.kind = Kind::Double;
        else if (clsid == CLSID_IntegerData)
            found.kind = Kind::Integer;
        else if (clsid == CLSID_BooleanData)
            found.kind = Kind::Boolean;
        else if (clsid == CLSID_StringData)
            found.kind = Kind::String;
        else if (clsid == CLSID_DateTimeData)
            found.kind = Kind::Date;
        else if (clsid == CLSID_GuidData)
            found.kind = Kind::Guid;
    }
    return m_cells.emplace(std::move(key), found).first->second;
}

// Does the work of SetCell without a data object for the cell: the text is parsed by the cell's
// kind, put into the line through ICellValues and read back. Whatever this path cannot handle, be
// it the kind, the line or the text, is passed on to SetCell.
void BulkCells::Set(ILine* line, const char16_t* lineType, const std::string& cellName, const std::string& value)
{
    const Cell& cell = Find(lineType, cellName);
    kv::ComPtr<ICellValues> values;
    // Kept per line type and false at first. Once a line of the type answers E_NOTIMPL, later
    // lines of it skip the direct path.
    bool& byObjects = m_byObjects[lineType];
    if (cell.kind == Kind::Other || cell.kind == Kind::Guid || byObjects ||
        line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values)
        return SetCell(line, cellName, value);
    // The value SetCell gives the cell's data object, and its put; a text
    // that is no such value goes to SetCell, which names the fault.
    HRESULT hr = E_NOTIMPL;
    double number = 0;
    int flag = 0;
    std::optional<SYSTEMTIME> date;
    kv::Bstr text;
    switch (cell.kind) {
    case Kind::Double:
        if (!ParseNumber(value, number))
            return SetCell(line, cellName, value);
        hr = values->PutCellDouble(cell.id, number);
        break;
    case Kind::Integer:
        if (!ParseNumber(value, number) || number < INT_MIN || number > INT_MAX || number != std::trunc(number))
            return SetCell(line, cellName, value);
        hr = values->PutCellInt(cell.id, static_cast<int>(number));
        break;
    case Kind::Boolean:
        if (!ParseBool(value, flag))
            return SetCell(line, cellName, value);
        hr = values->PutCellInt(cell.id, flag);
        break;
    case Kind::String:
        text = kv::Bstr::FromUtf8(value);
        hr = values->PutCellString(cell.id, text);
        break;
    case Kind::Date:
        // An empty date goes to SetCell, which clears the cell through Reset.
        date = value.empty() ? std::nullopt : ParseDate(value);
        if (!date)
            return SetCell(line, cellName, value);
        hr = values->PutCellDate(cell.id, &*date);
        break;
    case Kind::Guid:
    case Kind::Other: break;
    }
    // The line does not offer this put, which is not a refusal of the value, so the same value is
    // tried through the data object.
    if (hr == E_NOTIMPL) {
        byObjects = true;
        return SetCell(line, cellName, value);
    }
    // What stands is read back: the value written, or the refusal as SetCell words it.
    bool stands = SUCCEEDED(hr);
    if (stands) {
        int i = 0;
        double d = 0;
        SYSTEMTIME t{};
        LPCOLESTR view = nullptr;
        UINT length = 0;
        switch (cell.kind) {
        case Kind::Double:
            // The tolerance grows with the value: 1e-9 up to 1, and 0.002 at 2000000.
            stands = SUCCEEDED(values->ReadCellDouble(cell.id, &d)) &&
                     std::fabs(d - number) <= 1e-9 * std::max(1.0, std::fabs(number));
            break;
        case Kind::Integer:
            stands = SUCCEEDED(values->ReadCellInt(cell.id, &i)) && i == static_cast<int>(number);
            break;
        case Kind::Boolean: stands = SUCCEEDED(values->ReadCellInt(cell.id, &i)) && (i != 0) == (flag != 0); break;
        case Kind::String: {
            // The view points into text, which lives to the end of the method.
            const std::u16string_view wanted(text.Get() ? text.Get() : u"", kv::StrLen(text.Get()));
            // The view is tried first, and a line that does not answer S_OK is read as a string.
            // The text has to match to the letter, so bulk callers should pass it in the form the
            // line keeps.
            if (values->ViewCellString(cell.id, &view, &length) == S_OK) {
                stands = std::u16string_view(view ? view : u"", length) == wanted;
            } else {
                kv::Bstr now;
                stands = SUCCEEDED(values->ReadCellString(cell.id, &now)) &&
                         std::u16string_view(now.Get() ? now.Get() : u"", kv::StrLen(now.Get())) == wanted;
            }
            break;
        }
        case Kind::Date:
            // date holds a value here, because the first switch has returned for an empty or
            // unreadable one.
            stands = SUCCEEDED(values->ReadCellDate(cell.id, &t)) && t.wYear == date->wYear &&
                     t.wMonth == date->wMonth && t.wDay == date->wDay && t.wHour == date->wHour &&
                     t.wMinute == date->wMinute;
            break;
        case Kind::Guid:
        case Kind::Other: break;
        }
    }
    if (!stands)
        throw CliError(kExitBadInput, "Значение \"" + value + "\" не принято ячейкой " + cellName +
                                          " (в ячейке осталось \"" + CellText(line, kv::FromUtf8(cellName)) + "\")");
}

// The counterpart of Set for ids, sharing its cell cache and its note of line types that go by
// objects; the fallback is SetGuidCell.
void BulkCells::SetGuid(ILine* line, const char16_t* lineType, const std::string& cellName, const GUID& value)
{
    const Cell& cell = Find(lineType, cellName);
    kv::ComPtr<ICellValues> values;
    bool& byObjects = m_byObjects[lineType];
    if (cell.kind != Kind::Guid || byObjects || line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK ||
        !values)
        return SetGuidCell(line, kv::FromUtf8(cellName), value);
    const HRESULT hr = values->PutCellGuid(cell.id, &value);
    if (hr == E_NOTIMPL) {
        byObjects = true;
        return SetGuidCell(line, kv::FromUtf8(cellName), value);
    }
    GUID now{};
    // A failed put is reported before the read-back, which then only has to find out whether an
    // accepted id really stands.
    Check(hr, kExitBadInput, "Значение не принято ячейкой " + cellName);
    if (FAILED(values->ReadCellGuid(cell.id, &now)) || now != value)
        throw CliError(kExitBadInput, "Значение не принято ячейкой " + cellName);
}

}  // namespace korvelt
