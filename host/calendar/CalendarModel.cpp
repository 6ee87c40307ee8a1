#include "CalendarModel.h"

#include <algorithm>
#include <cstring>

namespace kvcal {

namespace {

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFrom1970(int64_t y, unsigned m, unsigned d) noexcept
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}
constexpr int64_t kDayZero = DaysFrom1970(1, 1, 1);

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
constexpr int DaysInMonth(int y, int m)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool NonWorking(int dayType) { return dayType == CAL_DAY_OFF || dayType == CAL_DAY_HOLIDAY; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

const std::array<int, 7> kDefaultWeek = {0, 0, 0, 0, 0, CAL_DAY_OFF, CAL_DAY_OFF};

// Little-endian writer and bounded reader of the stored form.
struct Writer {
    std::vector<uint8_t> out;
    void U8(uint8_t v) { out.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
    void Guid(const GUID& g)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&g);
        out.insert(out.end(), p, p + 16);
    }
};

struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    bool Take(void* dst, size_t n)
    {
        if (!ok || n > left)
            return ok = false;
        std::memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t I32() { return int32_t(U32()); }
    int64_t I64()
    {
        uint64_t lo = U32(), hi = U32();
        return int64_t(lo | hi << 32);
    }
    GUID Guid()
    {
        GUID g{};
        Take(&g, 16);
        return g;
    }
    // A count of records of at least `minSize` bytes each, bounded by what is left.
    bool Count(uint32_t& n, size_t minSize)
    {
        n = U32();
        if (ok && minSize && n > left / minSize)
            ok = false;
        return ok;
    }
};

constexpr uint32_t kMagic = 0x4C43564B;  // "KVCL"
constexpr uint32_t kVersion = 1;

void WriteLine(Writer& w, const LineCalendar& l)
{
    w.U8(l.week ? 1 : 0);
    if (l.week)
        for (int t : *l.week)
            w.I32(t);
    w.U8(l.normalShiftSet ? 1 : 0);
    if (l.normalShiftSet)
        w.I32(*l.normalShiftSet);
    w.U32(uint32_t(l.special.size()));
    for (auto& [day, s] : l.special) {
        w.I64(day);
        w.I32(s.dayType);
        w.I32(s.shiftSet);
        w.I32(s.mark);
    }
}

bool ReadLine(Reader& r, LineCalendar& l)
{
    if (r.U8()) {
        std::array<int, 7> week{};
        for (int& t : week)
            t = r.I32();
        l.week = week;
    }
    if (r.U8())
        l.normalShiftSet = r.I32();
    uint32_t n = 0;
    if (!r.Count(n, 20))
        return false;
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        int64_t day = r.I64();
        SpecialDay s;
        s.dayType = r.I32();
        s.shiftSet = r.I32();
        s.mark = r.I32();
        if (day < 0 || day > DaysFromCivil(9999, 12, 31))
            return false;
        l.special[day] = s;
    }
    return r.ok;
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) noexcept
{
    return DaysFrom1970(year, unsigned(month), unsigned(day)) - kDayZero;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) noexcept
{
    int64_t z = days + kDayZero + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = int(y + (m <= 2));
    month = int(m);
    day = int(d);
}

int WeekdayMondayFirst(int64_t days) noexcept
{
    // 1 January of year 1 was a Monday in the proleptic Gregorian calendar.
    int64_t w = days % 7;
    return int(w < 0 ? w + 7 : w);
}

bool IsValidDate(int year, int month, int day) noexcept
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int64_t MomentFromSystemTime(const SYSTEMTIME& t) noexcept
{
    int year = Clamp(t.wYear, 1, 9999), month = Clamp(t.wMonth, 1, 12);
    int day = Clamp(t.wDay, 1, DaysInMonth(year, month));
    return DaysFromCivil(year, month, day) * 1440 + Clamp(t.wHour, 0, 23) * 60 + Clamp(t.wMinute, 0, 59);
}

SYSTEMTIME SystemTimeFromMoment(int64_t moment) noexcept
{
    if (moment < 0)
        moment = 0;
    int64_t days = moment / 1440;
    int minute = int(moment % 1440);
    int y, m, d;
    CivilFromDays(days, y, m, d);
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    t.wDayOfWeek = WORD((WeekdayMondayFirst(days) + 1) % 7);  // Sunday = 0
    t.wHour = WORD(minute / 60);
    t.wMinute = WORD(minute % 60);
    return t;
}

CalendarModel::CalendarModel()
{
    m_project.week = kDefaultWeek;
    m_project.normalShiftSet = 0;
    m_shiftSets.push_back({SHIFT{1, 8, 0, 17, 0}});
}

const LineCalendar* CalendarModel::Line(const GUID& id) const
{
    if (id == GUID_NULL)
        return &m_project;
    auto it = m_lines.find(id);
    return it == m_lines.end() ? nullptr : &it->second;
}

LineCalendar* CalendarModel::EditableLine(const GUID& id)
{
    return const_cast<LineCalendar*>(Line(id));
}

bool CalendarModel::AddLine(const GUID& id)
{
    if (id == GUID_NULL)
        return false;
    // Registering a line changes no working time: the change flag stays.
    return m_lines.emplace(id, LineCalendar{}).second;
}

bool CalendarModel::RemoveLine(const GUID& id)
{
    return m_lines.erase(id) > 0;
}

bool CalendarModel::IsRegistered(const GUID& id) const { return id == GUID_NULL || m_lines.count(id) > 0; }

int CalendarModel::AddHolidayText(const std::u16string& text)
{
    int id = m_nextTextID++;
    m_holidayTexts[id] = text;
    Touch();
    return id;
}

bool CalendarModel::RemoveHolidayText(int textID)
{
    if (!m_holidayTexts.erase(textID))
        return false;
    Touch();
    return true;
}

const std::u16string* CalendarModel::HolidayText(int textID) const
{
    auto it = m_holidayTexts.find(textID);
    return it == m_holidayTexts.end() ? nullptr : &it->second;
}

bool CalendarModel::AddHoliday(int day, int month, int textID)
{
    if (!IsValidDate(2000, month, day))  // a leap year admits 29 February
        return false;
    for (Holiday& h : m_holidays)
        if (h.day == day && h.month == month) {
            h.textID = textID;
            Touch();
            return true;
        }
    m_holidays.push_back({day, month, textID});
    std::sort(m_holidays.begin(), m_holidays.end(),
              [](const Holiday& a, const Holiday& b) { return a.month != b.month ? a.month < b.month : a.day < b.day; });
    Touch();
    return true;
}

bool CalendarModel::RemoveHoliday(int day, int month)
{
    auto it = std::find_if(m_holidays.begin(), m_holidays.end(),
                           [&](const Holiday& h) { return h.day == day && h.month == month; });
    if (it == m_holidays.end())
        return false;
    m_holidays.erase(it);
    Touch();
    return true;
}

int CalendarModel::AddShiftSet(const std::vector<SHIFT>& shifts)
{
    for (const SHIFT& s : shifts)
        if (s.startHour < 0 || s.startHour > 23 || s.finishHour < 0 || s.finishHour > 23 || s.startMinute < 0 ||
            s.startMinute > 59 || s.finishMinute < 0 || s.finishMinute > 59)
            return -1;
    for (size_t i = 0; i < m_shiftSets.size(); ++i)
        if (m_shiftSets[i].size() == shifts.size() &&
            std::equal(shifts.begin(), shifts.end(), m_shiftSets[i].begin(), [](const SHIFT& a, const SHIFT& b) {
                return std::memcmp(&a, &b, sizeof(SHIFT)) == 0;
            }))
            return int(i);
    m_shiftSets.push_back(shifts);
    Touch();
    return int(m_shiftSets.size() - 1);
}

const std::vector<SHIFT>* CalendarModel::Shifts(int shiftSet) const
{
    if (shiftSet < 0 || size_t(shiftSet) >= m_shiftSets.size())
        return nullptr;
    return &m_shiftSets[size_t(shiftSet)];
}

std::array<int, 7> CalendarModel::Week(const GUID& id) const
{
    const LineCalendar* l = Line(id);
    if (l && l->week)
        return *l->week;
    return *m_project.week;
}

bool CalendarModel::SetWeek(const GUID& id, const std::array<int, 7>& week)
{
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    l->week = week;
    Touch();
    return true;
}

std::optional<int> CalendarModel::NormalShiftSet(const GUID& id) const
{
    const LineCalendar* l = Line(id);
    if (!l)
        return std::nullopt;
    return l->normalShiftSet ? *l->normalShiftSet : *m_project.normalShiftSet;
}

bool CalendarModel::SetNormalShiftSet(const GUID& id, int shiftSet)
{
    LineCalendar* l = EditableLine(id);
    if (!l || !Shifts(shiftSet))
        return false;
    l->normalShiftSet = shiftSet;
    Touch();
    return true;
}

bool CalendarModel::IsHoliday(int64_t dayNumber) const
{
    if (m_holidays.empty())
        return false;
    int y, m, d;
    CivilFromDays(dayNumber, y, m, d);
    for (const Holiday& h : m_holidays)
        if (h.day == d && h.month == m)
            return true;
    return false;
}

DayInfo CalendarModel::Day(const GUID& id, int64_t dayNumber) const
{
    const LineCalendar* line = Line(id);
    if (!line)
        line = &m_project;
    auto special = [&](const LineCalendar& l) -> const SpecialDay* {
        auto it = l.special.find(dayNumber);
        return it == l.special.end() ? nullptr : &it->second;
    };
    int normal = line->normalShiftSet ? *line->normalShiftSet : *m_project.normalShiftSet;
    DayInfo info;
    info.shiftSet = normal;
    const SpecialDay* s = special(*line);
    if (!s && line != &m_project)
        s = special(m_project);
    if (s) {
        info.dayType = s->dayType;
        info.shiftSet = s->shiftSet;
        info.mark = s->mark;
        if (info.dayType < 0)  // only a mark or a shift set was given: the type stays the default
            s = nullptr;
    }
    if (!s) {
        const auto& week = line->week ? *line->week : *m_project.week;
        info.dayType = IsHoliday(dayNumber) ? CAL_DAY_HOLIDAY : week[size_t(WeekdayMondayFirst(dayNumber))];
    }
    return info;
}

bool CalendarModel::SetDay(const GUID& id, int64_t dayNumber, int dayType, int shiftSet)
{
    LineCalendar* l = EditableLine(id);
    if (!l || dayType < -1 || dayType > CAL_DAY_HOLIDAY)
        return false;
    if (dayType == -1) {
        l->special.erase(dayNumber);
    } else {
        SpecialDay& s = l->special[dayNumber];
        s.dayType = dayType;
        // A plain working day keeps the normal shifts; a non-standard day names its own.
        s.shiftSet = Shifts(shiftSet) && (dayType == CAL_DAY_NONSTANDARD || shiftSet != 0)
                         ? shiftSet
                         : *NormalShiftSet(id);
    }
    Touch();
    return true;
}

bool CalendarModel::SetDayShiftSet(const GUID& id, int64_t dayNumber, int shiftSet)
{
    LineCalendar* l = EditableLine(id);
    if (!l || !Shifts(shiftSet))
        return false;
    auto it = l->special.find(dayNumber);
    if (it == l->special.end()) {
        DayInfo current = Day(id, dayNumber);
        SpecialDay s;
        s.dayType = NonWorking(current.dayType) ? current.dayType : CAL_DAY_NONSTANDARD;
        s.mark = current.mark;
        it = l->special.emplace(dayNumber, s).first;
    }
    it->second.shiftSet = shiftSet;
    Touch();
    return true;
}

bool CalendarModel::SetDayMark(const GUID& id, int64_t dayNumber, int mark)
{
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    auto it = l->special.find(dayNumber);
    if (it == l->special.end()) {
        SpecialDay s;
        s.dayType = -1;
        s.shiftSet = *NormalShiftSet(id);
        it = l->special.emplace(dayNumber, s).first;
    }
    it->second.mark = mark;
    Touch();
    return true;
}

std::vector<std::pair<int64_t, SpecialDay>> CalendarModel::SpecialDays(const GUID& id) const
{
    std::vector<std::pair<int64_t, SpecialDay>> out;
    if (const LineCalendar* l = Line(id))
        for (auto& [day, s] : l->special)
            if (s.dayType >= 0)
                out.emplace_back(day, s);
    return out;
}

void CalendarModel::DaySpans(const GUID& id, int64_t dayNumber, std::vector<WorkSpan>& out) const
{
    out.clear();
    DayInfo info = Day(id, dayNumber);
    if (NonWorking(info.dayType))
        return;
    const std::vector<SHIFT>* shifts = Shifts(info.shiftSet);
    if (!shifts)
        return;
    const int64_t base = dayNumber * 1440;
    bool nextDay = false;
    int previousStartHour = -1;
    for (const SHIFT& s : *shifts) {
        int sh = Clamp(s.startHour, 0, 23), sm = Clamp(s.startMinute, 0, 59);
        int fh = Clamp(s.finishHour, 0, 23), fm = Clamp(s.finishMinute, 0, 59);
        if (previousStartHour >= 0 && sh < previousStartHour)
            nextDay = true;
        previousStartHour = sh;
        int64_t start = base + (nextDay ? 1440 : 0) + sh * 60 + sm;
        int64_t finish = base + (nextDay ? 1440 : 0) + fh * 60 + fm;
        if (finish <= start) {
            finish += 1440;
            nextDay = true;
        }
        out.push_back({start, finish});
    }
}

int64_t CalendarModel::WorkingMinutes(const GUID& id, const SYSTEMTIME& duration) const
{
    const int64_t days = int64_t(duration.wMonth) * 20 + int64_t(duration.wDayOfWeek) * 5 + duration.wDay;
    const int64_t loose = int64_t(duration.wHour) * 60 + duration.wMinute;
    int64_t dayLength = 0;
    if (const std::vector<SHIFT>* shifts = Shifts(NormalShiftSet(id).value_or(*m_project.normalShiftSet))) {
        std::vector<WorkSpan> spans;
        for (const SHIFT& s : *shifts) {
            int start = Clamp(s.startHour, 0, 23) * 60 + Clamp(s.startMinute, 0, 59);
            int finish = Clamp(s.finishHour, 0, 23) * 60 + Clamp(s.finishMinute, 0, 59);
            dayLength += finish > start ? finish - start : finish + 1440 - start;
        }
    }
    if (days > 0 && dayLength == 0)
        return -1;
    return days * dayLength + loose;
}

namespace {

int64_t CalendarSpan(const SYSTEMTIME& d)
{
    return (int64_t(d.wMonth) * 30 + int64_t(d.wDayOfWeek) * 7 + d.wDay) * 1440 + int64_t(d.wHour) * 60 + d.wMinute;
}

}  // namespace

PlaceResult CalendarModel::PlaceForward(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t& start,
                                        int64_t& finish) const
{
    if (duration.wMilliseconds > DURATION_CALENDAR_UNITS || from < 0)
        return PlaceResult::BadArgument;
    if (duration.wMilliseconds == DURATION_CALENDAR_UNITS) {
        start = from;
        finish = from + CalendarSpan(duration);
        return PlaceResult::Ok;
    }
    int64_t remaining = WorkingMinutes(id, duration);
    if (remaining < 0)
        return PlaceResult::NoWorkingTime;
    if (remaining == 0) {
        start = finish = from;
        return PlaceResult::Ok;
    }
    const int64_t lastDay = DaysFromCivil(9999, 12, 31);
    bool started = false;
    int64_t cursor = from;
    int idle = 0;
    std::vector<WorkSpan> spans;
    for (int64_t day = std::max<int64_t>(from / 1440 - 1, 0); day <= lastDay; ++day) {
        DaySpans(id, day, spans);
        bool used = false;
        for (const WorkSpan& s : spans) {
            int64_t b = std::max(s.begin, cursor);
            if (b >= s.end)
                continue;
            used = true;
            if (!started) {
                start = b;
                started = true;
            }
            int64_t take = std::min(remaining, s.end - b);
            remaining -= take;
            cursor = b + take;
            if (remaining == 0) {
                finish = cursor;
                return PlaceResult::Ok;
            }
        }
        if (used)
            idle = 0;
        else if (day > from / 1440 && ++idle > kMaxIdleDays)
            break;
    }
    return PlaceResult::NoWorkingTime;
}

PlaceResult CalendarModel::PlaceBackward(const GUID& id, const SYSTEMTIME& duration, int64_t from,
                                         int64_t projectStart, int64_t& start, int64_t& finish) const
{
    if (duration.wMilliseconds > DURATION_CALENDAR_UNITS || from < 0)
        return PlaceResult::BadArgument;
    auto result = [&] { return start < projectStart ? PlaceResult::BeforeProjectStart : PlaceResult::Ok; };
    if (duration.wMilliseconds == DURATION_CALENDAR_UNITS) {
        finish = from;
        start = from - CalendarSpan(duration);
        return result();
    }
    int64_t remaining = WorkingMinutes(id, duration);
    if (remaining < 0)
        return PlaceResult::NoWorkingTime;
    if (remaining == 0) {
        start = finish = from;
        return result();
    }
    bool started = false;
    int64_t cursor = from;
    int idle = 0;
    std::vector<WorkSpan> spans;
    for (int64_t day = from / 1440; day >= 0; --day) {
        DaySpans(id, day, spans);
        bool used = false;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            int64_t e = std::min(it->end, cursor);
            if (e <= it->begin)
                continue;
            used = true;
            if (!started) {
                finish = e;
                started = true;
            }
            int64_t take = std::min(remaining, e - it->begin);
            remaining -= take;
            cursor = e - take;
            if (remaining == 0) {
                start = cursor;
                return result();
            }
        }
        if (used)
            idle = 0;
        else if (++idle > kMaxIdleDays)
            break;
    }
    return PlaceResult::NoWorkingTime;
}

std::vector<uint8_t> CalendarModel::Save() const
{
    Writer w;
    w.U32(kMagic);
    w.U32(kVersion);
    w.I32(m_nextTextID);
    WriteLine(w, m_project);
    w.U32(uint32_t(m_lines.size()));
    for (auto& [id, line] : m_lines) {
        w.Guid(id);
        WriteLine(w, line);
    }
    w.U32(uint32_t(m_shiftSets.size()));
    for (auto& set : m_shiftSets) {
        w.U32(uint32_t(set.size()));
        for (const SHIFT& s : set) {
            w.I32(s.number);
            w.I32(s.startHour);
            w.I32(s.startMinute);
            w.I32(s.finishHour);
            w.I32(s.finishMinute);
        }
    }
    w.U32(uint32_t(m_holidays.size()));
    for (const Holiday& h : m_holidays) {
        w.I32(h.day);
        w.I32(h.month);
        w.I32(h.textID);
    }
    w.U32(uint32_t(m_holidayTexts.size()));
    for (auto& [id, text] : m_holidayTexts) {
        w.I32(id);
        w.U32(uint32_t(text.size()));
        for (char16_t c : text) {
            w.U8(uint8_t(c));
            w.U8(uint8_t(c >> 8));
        }
    }
    return std::move(w.out);
}

bool CalendarModel::Load(const uint8_t* data, size_t size, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    Reader r{data, size};
    if (!data || r.U32() != kMagic)
        return fail("not a calendar stream");
    if (r.U32() != kVersion)
        return fail("unknown calendar stream version");
    CalendarModel m;
    m.m_shiftSets.clear();
    m.m_nextTextID = r.I32();
    m.m_project = LineCalendar{};
    if (!ReadLine(r, m.m_project) || !m.m_project.week || !m.m_project.normalShiftSet)
        return fail("damaged project calendar");
    uint32_t n = 0;
    if (!r.Count(n, 16 + 6))
        return fail("damaged line list");
    for (uint32_t i = 0; i < n; ++i) {
        GUID id = r.Guid();
        LineCalendar l;
        if (!ReadLine(r, l) || id == GUID_NULL)
            return fail("damaged line calendar");
        m.m_lines[id] = std::move(l);
    }
    if (!r.Count(n, 4))
        return fail("damaged shift sets");
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t count = 0;
        if (!r.Count(count, 20))
            return fail("damaged shift set");
        std::vector<SHIFT> set(count);
        for (SHIFT& s : set) {
            s.number = r.I32();
            s.startHour = r.I32();
            s.startMinute = r.I32();
            s.finishHour = r.I32();
            s.finishMinute = r.I32();
            if (s.startHour < 0 || s.startHour > 23 || s.finishHour < 0 || s.finishHour > 23 || s.startMinute < 0 ||
                s.startMinute > 59 || s.finishMinute < 0 || s.finishMinute > 59)
                return fail("shift time out of range");
        }
        m.m_shiftSets.push_back(std::move(set));
    }
    if (!r.Count(n, 12))
        return fail("damaged holidays");
    for (uint32_t i = 0; i < n; ++i) {
        Holiday h{r.I32(), r.I32(), r.I32()};
        if (!IsValidDate(2000, h.month, h.day))
            return fail("holiday date out of range");
        m.m_holidays.push_back(h);
    }
    if (!r.Count(n, 8))
        return fail("damaged holiday texts");
    for (uint32_t i = 0; i < n; ++i) {
        int id = r.I32();
        uint32_t len = 0;
        if (!r.Count(len, 2))
            return fail("damaged holiday text");
        std::u16string text(len, u'\0');
        for (char16_t& c : text) {
            uint8_t lo = r.U8(), hi = r.U8();
            c = char16_t(lo | hi << 8);
        }
        m.m_holidayTexts[id] = std::move(text);
    }
    if (!r.ok)
        return fail("truncated calendar stream");
    auto validSet = [&](int set) { return set >= 0 && size_t(set) < m.m_shiftSets.size(); };
    if (!validSet(*m.m_project.normalShiftSet))
        return fail("normal shift set out of range");
    for (auto& [id, l] : m.m_lines)
        if (l.normalShiftSet && !validSet(*l.normalShiftSet))
            return fail("line shift set out of range");
    *this = std::move(m);
    return true;
}

bool CalendarModel::operator==(const CalendarModel& o) const { return Save() == o.Save(); }

}  // namespace kvcal
