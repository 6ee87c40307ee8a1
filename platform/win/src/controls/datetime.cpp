// The date-time picker (with callback fields), the up-down control, the
// progress bar and the tab control.
#include "common.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvw {

// One piece of a picker's format. For a field that is not literal, `spec` is a run of one repeated
// letter and never empty, which is why the code below may read spec[0].
struct DtField {
    std::u16string spec;  // "dd", "MM", "yyyy", "XX", ... or a literal
    bool literal = false;
};

// State of one date-time picker. `fields` and `current` are derived from `format` and must change
// together with it, which SetFormat does.
struct DateTimeState : Control {
    // Saturday, 1 January 2000, 00:00: the third value is the day of the week, with Sunday as 0,
    // and the fourth is the day of the month.
    SYSTEMTIME st{2000, 1, 6, 1, 0, 0, 0, 0};
    // "No date" is a flag beside `st`, which keeps its last value while the flag is set.
    bool none = false;
    std::u16string format;
    std::string formatA;
    bool ansi = false;
    std::vector<DtField> fields;
    // Index in `fields` of the field the keys act on, or -1 when the format is all literals.
    int current = -1;
    SYSTEMTIME range[2]{};
    DWORD rangeFlags = 0;
};

// Splits a format into fields and literals: "dd.MM.yyyy" gives dd, ".", MM, "." and yyyy. Each
// branch moves `i` forward by at least one character, so the loop ends.
static std::vector<DtField> ParseFormat(std::u16string_view f)
{
    std::vector<DtField> out;
    for (size_t i = 0; i < f.size();) {
        char16_t c = f[i];
        if (c == u'\'') {
            size_t j = f.find(u'\'', i + 1);
            // An unclosed quote runs to the end of the format; `i` then becomes size + 1, which
            // also ends the loop.
            if (j == std::u16string_view::npos)
                j = f.size();
            out.push_back(DtField{std::u16string(f.substr(i + 1, j - i - 1)), true});
            i = j + 1;
        } else if (std::u16string_view(u"dMyhHmstX").find(c) != std::u16string_view::npos) {
            size_t j = i;
            while (j < f.size() && f[j] == c)
                ++j;
            out.push_back(DtField{std::u16string(f.substr(i, j - i)), false});
            i = j;
        } else {
            size_t j = i;
            // The quote is in this set but not in the one above, so that plain text stops where a
            // quoted literal begins.
            while (j < f.size() && std::u16string_view(u"dMyhHmstX'").find(f[j]) == std::u16string_view::npos)
                ++j;
            out.push_back(DtField{std::u16string(f.substr(i, j - i)), true});
            i = j;
        }
    }
    return out;
}

// Pads with zeros up to `width` but never cuts: 7 with width 2 gives "07", and 2024 with width 1
// gives "2024".
static std::u16string Num(int v, int width)
{
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    std::string s(b);
    return std::u16string(s.begin(), s.end());
}

// Genitive forms, as a Russian date needs after the day number.
static const char16_t* const kMonths[] = {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня",
                                          u"июля", u"августа", u"сентября", u"октября", u"ноября", u"декабря"};

// Text of one field from the current time. A callback field asks the parent through Notify, so
// this call can run the owner's code.
static std::u16string FieldText(HWND h, DateTimeState& d, const DtField& f, SIZE* querySize)
{
    if (f.literal)
        return f.spec;
    const SYSTEMTIME& st = d.st;
    size_t n = f.spec.size();
    switch (f.spec[0]) {
    case u'd': return n >= 3 ? Num(st.wDay, 1) : Num(st.wDay, (int)n);
    // Month 1 maps to index 0 and 12 to 11; even a month of 0 stays inside the table, at index 11.
    case u'M': return n >= 3 ? std::u16string(kMonths[(st.wMonth + 11) % 12]) : Num(st.wMonth, (int)n);
    // For 2005, "yy" gives "05", while "y" and "yyyy" give "2005".
    case u'y': return n == 2 ? Num(st.wYear % 100, 2) : Num(st.wYear, n == 1 ? 1 : 4);
    // Twelve-hour clock: 0 and 12 both show as 12, and 13 shows as 1.
    case u'h': return Num(st.wHour % 12 == 0 ? 12 : st.wHour % 12, (int)std::min<size_t>(n, 2));
    case u'H': return Num(st.wHour, (int)std::min<size_t>(n, 2));
    case u'm': return Num(st.wMinute, (int)std::min<size_t>(n, 2));
    case u's': return Num(st.wSecond, (int)std::min<size_t>(n, 2));
    case u't': return st.wHour < 12 ? (n == 1 ? u"A" : u"AM") : (n == 1 ? u"P" : u"PM");
    case u'X': {
        // Callback fields: the owner supplies the text (and the size).
        if (d.ansi) {
            std::string spec = ToAnsi(f.spec);
            NMDATETIMEFORMATA nm{};
            nm.pszFormat = spec.c_str();
            nm.st = st;
            // The owner may write into szDisplay or point pszDisplay at a text of its own. If it
            // does neither, the zeroed buffer gives an empty text.
            nm.pszDisplay = nm.szDisplay;
            Notify(h, DTN_FORMATA, &nm.nmhdr);
            // The size is asked for only when the caller wants it; Display passes null and skips
            // this.
            if (querySize) {
                NMDATETIMEFORMATQUERYA q{};
                q.pszFormat = spec.c_str();
                Notify(h, DTN_FORMATQUERYA, &q.nmhdr);
                *querySize = q.szMax;
            }
            return FromAnsi(nm.pszDisplay ? nm.pszDisplay : "");
        }
        NMDATETIMEFORMATW nm{};
        nm.pszFormat = f.spec.c_str();
        nm.st = st;
        nm.pszDisplay = nm.szDisplay;
        Notify(h, DTN_FORMATW, &nm.nmhdr);
        if (querySize) {
            NMDATETIMEFORMATQUERYW q{};
            q.pszFormat = f.spec.c_str();
            Notify(h, DTN_FORMATQUERYW, &q.nmhdr);
            *querySize = q.szMax;
        }
        return nm.pszDisplay ? std::u16string(nm.pszDisplay) : std::u16string();
    }
    }
    return {};
}

static std::u16string DefaultFormat(HWND h)
{
    DWORD s = h->style & 0x000D;
    // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the whole value must
    // match. Testing for any bit would turn a date picker with up-down arrows into a time picker.
    if ((h->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return u"H:mm:ss";
    if (s == DTS_LONGDATEFORMAT)
        return u"d MMMM yyyy";
    return u"dd.MM.yyyy";
}

// `ansi` records which form the callback notifications take, not how the format is stored: that is
// wide in either case. An empty `f` selects the default for the window's style.
static void SetFormat(HWND h, DateTimeState& d, std::u16string f, bool ansi)
{
    d.format = f.empty() ? DefaultFormat(h) : std::move(f);
    d.ansi = ansi;
    // Parsed from d.format because `f` may have been moved from by now.
    d.fields = ParseFormat(d.format);
    d.current = -1;
    // Selects the first field that is not literal: a format of 'at' HH gives "at", " " and HH, so
    // `current` becomes 2.
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (!d.fields[i].literal) {
            d.current = (int)i;
            break;
        }
    InvalidateRect(h, nullptr, TRUE);
}

// Built anew for every request, so with callback fields both WM_GETTEXT and WM_GETTEXTLENGTH
// notify the owner again.
static std::u16string Display(HWND h, DateTimeState& d)
{
    std::u16string s;
    for (auto& f : d.fields)
        s += FieldText(h, d, f, nullptr);
    return s;
}

// The Gregorian rule: February has 29 days in 2000 and 28 in 1900. A month outside 1..12 gives 31.
static int DaysIn(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return m >= 1 && m <= 12 ? days[m - 1] : 31;
}

// The day is checked after the month, against that month's length in that year. The day of the
// week and the milliseconds are not checked.
static bool ValidDate(const SYSTEMTIME& s)
{
    return s.wYear >= 1601 && s.wYear <= 30827 && s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 &&
           s.wDay <= DaysIn(s.wYear, s.wMonth) && s.wHour < 24 && s.wMinute < 60 && s.wSecond < 60;
}

// Tells the parent about a change made from the keyboard. DTM_SETSYSTEMTIME does not come through
// here, so a program setting the date gets no notification back.
static void Changed(HWND h, DateTimeState& d)
{
    InvalidateRect(h, nullptr, TRUE);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = d.none ? GDT_NONE : GDT_VALID;
    nm.st = d.st;
    Notify(h, DTN_DATETIMECHANGE, &nm.nmhdr);
}

static void Step(HWND h, DateTimeState& d, int delta)
{
    if (d.current < 0)
        return;
    const DtField& f = d.fields[(size_t)d.current];
    SYSTEMTIME s = d.st;
    // Goes round within the field without carrying into the next one: 31 January plus one day is 1
    // January, and 23 hours plus one is 0 on the same day.
    auto wrap = [](int v, int lo, int hi) { return v < lo ? hi : v > hi ? lo : v; };
    switch (f.spec[0]) {
    case u'd': s.wDay = (WORD)wrap(s.wDay + delta, 1, DaysIn(s.wYear, s.wMonth)); break;
    // The day is cut to the new month's length: 31 January 2000 plus one month gives 29 February.
    case u'M': s.wMonth = (WORD)wrap(s.wMonth + delta, 1, 12); s.wDay = (WORD)std::min<int>(s.wDay, DaysIn(s.wYear, s.wMonth)); break;
    // The year stops at its limits instead of going round. 29 February 2000 plus one year becomes
    // 28 February 2001.
    case u'y': s.wYear = (WORD)std::clamp(s.wYear + delta, 1601, 9999); s.wDay = (WORD)std::min<int>(s.wDay, DaysIn(s.wYear, s.wMonth)); break;
    case u'h':
    case u'H': s.wHour = (WORD)wrap(s.wHour + delta, 0, 23); break;
    case u'm': s.wMinute = (WORD)wrap(s.wMinute + delta, 0, 59); break;
    case u's': s.wSecond = (WORD)wrap(s.wSecond + delta, 0, 59); break;
    // Switches between morning and afternoon, 9 to 21 and back, whichever arrow was pressed.
    case u't': s.wHour = (WORD)((s.wHour + 12) % 24); break;
    // A callback field has no arithmetic of its own; its keys go to the owner in WM_KEYDOWN.
    default: return;
    }
    d.st = s;
    Changed(h, d);
}

static void MoveField(DateTimeState& d, int dir)
{
    int n = (int)d.fields.size();
    // Literals are stepped over. If there is no further field in this direction, `current` stays
    // where it is.
    for (int i = d.current + dir; i >= 0 && i < n; i += dir)
        if (!d.fields[(size_t)i].literal) {
            d.current = i;
            return;
        }
}

LRESULT DateTimeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = EnsureCtl<DateTimeState>(h);
    if (!d)
        return 0;
    // The first message gives the picker its default format, so the cases below can rely on
    // `fields` being filled. WM_NCDESTROY is left out, as the window is going away.
    if (d->fields.empty() && msg != WM_NCDESTROY)
        SetFormat(h, *d, {}, false);
    switch (msg) {
    case WM_PAINT:
        PaintDateTimeText(h);
        return 0;
    case DTM_SETSYSTEMTIME: {
        // "No date" is accepted only from a picker with DTS_SHOWNONE; the stored time is not
        // cleared.
        if (wParam == GDT_NONE) {
            if (!(h->style & DTS_SHOWNONE))
                return FALSE;
            d->none = true;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        auto* s = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // A refused date leaves both the time and the "no date" flag as they were.
        if (!s || !ValidDate(*s))
            return FALSE;
        d->st = *s;
        d->none = false;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case DTM_GETSYSTEMTIME: {
        auto* s = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!s)
            return GDT_ERROR;
        // The caller's structure is not written in this case, so it must look at the result before
        // reading it.
        if (d->none)
            return GDT_NONE;
        *s = d->st;
        return GDT_VALID;
    }
    case DTM_SETRANGE: {
        auto* r = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!r)
            return FALSE;
        d->rangeFlags = (DWORD)wParam;
        d->range[0] = r[0];
        d->range[1] = r[1];
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* r = reinterpret_cast<SYSTEMTIME*>(lParam);
        // A null buffer is allowed; the flags are returned either way.
        if (r) {
            r[0] = d->range[0];
            r[1] = d->range[1];
        }
        return d->rangeFlags;
    }
    case DTM_SETFORMATW:
        SetFormat(h, *d, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string(), false);
        return TRUE;
    case DTM_SETFORMATA:
        SetFormat(h, *d, lParam ? FromAnsi(reinterpret_cast<LPCSTR>(lParam)) : std::u16string(), true);
        return TRUE;
    case WM_GETTEXT: return CopyOut(Display(h, *d), reinterpret_cast<LPWSTR>(lParam), (int)wParam);
    case WM_GETTEXTLENGTH: return (LRESULT)Display(h, *d).size();
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_KEYDOWN: {
        if (d->current >= 0 && d->fields[(size_t)d->current].spec[0] == u'X' &&
            wParam != VK_LEFT && wParam != VK_RIGHT && wParam != VK_TAB) {
            // The owner interprets keys on a callback field and answers the new value.
            SYSTEMTIME before = d->st;
            const std::u16string& spec = d->fields[(size_t)d->current].spec;
            if (d->ansi) {
                std::string a = ToAnsi(spec);
                NMDATETIMEWMKEYDOWNA nm{};
                nm.nVirtKey = (int)wParam;
                nm.pszFormat = a.c_str();
                nm.st = d->st;
                Notify(h, DTN_WMKEYDOWNA, &nm.nmhdr);
                d->st = nm.st;
            } else {
                NMDATETIMEWMKEYDOWNW nm{};
                nm.nVirtKey = (int)wParam;
                nm.pszFormat = spec.c_str();
                nm.st = d->st;
                Notify(h, DTN_WMKEYDOWNW, &nm.nmhdr);
                d->st = nm.st;
            }
            if (!Alive(h))
                return 0;
            // Compares all the members, so a change of the weekday or the milliseconds alone also
            // counts and is reported.
            if (std::memcmp(&before, &d->st, sizeof before) != 0)
                Changed(h, *d);
            else
                InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        switch (wParam) {
        case VK_LEFT: MoveField(*d, -1); return 0;
        case VK_RIGHT: MoveField(*d, 1); return 0;
        case VK_UP: Step(h, *d, 1); return 0;
        case VK_DOWN: Step(h, *d, -1); return 0;
        case VK_F4:
            // No calendar is opened: the parent gets the drop-down notification and the close-up
            // one straight after it.
            if (!(h->style & DTS_UPDOWN)) {
                NMHDR nm{};
                Notify(h, DTN_DROPDOWN, &nm);
                Notify(h, DTN_CLOSEUP, &nm);
            }
            return 0;
        }
        // Keys the picker does not use go to its parent.
        if (Alive(h->parent))
            return SendMessageW(h->parent, msg, wParam, lParam);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Up-down ----------------------------------------------------------------------------
struct UpDownState : Control {
    // The default range is reversed, with the lower bound 100 above the upper bound 0, so pressing
    // up lowers the position until a range is set.
    int lo = 100, hi = 0, pos = 0;
    HWND buddy = nullptr;
};

static void UpDownSetBuddyText(HWND h, UpDownState& u)
{
    // The buddy may have been destroyed since it was set, so it is checked on each use.
    if ((h->style & UDS_SETBUDDYINT) && Alive(u.buddy)) {
        std::u16string t = Num(u.pos, 1);
        SetWindowTextW(u.buddy, t.c_str());
    }
}

// One press of an arrow. The parent is asked first and may refuse with a nonzero answer or change
// iDelta, which is why the step is computed from the structure afterwards.
static void UpDownStep(HWND h, UpDownState& u, int delta)
{
    NMUPDOWN nm{};
    nm.iPos = u.pos;
    nm.iDelta = delta;
    if (Notify(h, UDN_DELTAPOS, &nm.hdr) || !Alive(h))
        return;
    int lo = std::min(u.lo, u.hi), hi = std::max(u.lo, u.hi);
    int dir = u.lo > u.hi ? -1 : 1;  // a reversed range counts down when "up" is pressed
    // With lo 100, hi 0 and position 5, a delta of 1 gives 4; with lo 0 and hi 100 it gives 6.
    int np = u.pos + nm.iDelta * dir;
    // Wrapping goes to the opposite end and drops the excess: in 0..10, position 9 plus 5 gives 0,
    // or 10 without UDS_WRAP.
    if (np > hi)
        np = (h->style & UDS_WRAP) ? lo : hi;
    if (np < lo)
        np = (h->style & UDS_WRAP) ? hi : lo;
    // At the end of the range nothing changes, so the buddy's text is not rewritten and no scroll
    // message is sent.
    if (np == u.pos)
        return;
    u.pos = np;
    UpDownSetBuddyText(h, u);
    // The message carries the low 16 bits of the position: 70000 arrives as 4464. A parent with a
    // larger range reads the full value with UDM_GETPOS32 from the window in lParam.
    if (Alive(h->parent))
        SendMessageW(h->parent, (h->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, (WORD)(short)u.pos), (LPARAM)h);
}

LRESULT UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* u = EnsureCtl<UpDownState>(h);
    if (!u)
        return 0;
    switch (msg) {
    case WM_CREATE:
        // The buddy is the window just before this one in Z-order, so it has to be created first.
        if ((h->style & UDS_AUTOBUDDY))
            u->buddy = GetWindow(h, GW_HWNDPREV);
        return 0;
    // The upper bound is in the low word and the lower in the high word, both signed. The position
    // is not adjusted to the new range.
    case UDM_SETRANGE: u->lo = (short)HIWORD(lParam); u->hi = (short)LOWORD(lParam); return 0;
    case UDM_GETRANGE: return MAKELRESULT((WORD)u->hi, (WORD)u->lo);
    case UDM_SETRANGE32: u->lo = (int)wParam; u->hi = (int)lParam; return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = u->lo;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = u->hi;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = u->pos;
        int v = msg == UDM_SETPOS ? (short)LOWORD(lParam) : (int)lParam;
        // std::clamp needs its bounds in order, and the range may be reversed.
        u->pos = std::clamp(v, std::min(u->lo, u->hi), std::max(u->lo, u->hi));
        UpDownSetBuddyText(h, *u);
        return old;
    }
    case UDM_GETPOS: return MAKELRESULT((WORD)u->pos, 0);
    case UDM_GETPOS32:
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = FALSE;
        return u->pos;
    case UDM_SETBUDDY: {
        HWND old = u->buddy;
        u->buddy = (HWND)wParam;
        return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)u->buddy;
    case WM_LBUTTONDOWN: {
        RECT r = ClientRectOf(h);
        // Up is the top half of a vertical control but the right half of a horizontal one.
        bool first = (h->style & UDS_HORZ) ? GET_X_LPARAM(lParam) >= r.right / 2 : GET_Y_LPARAM(lParam) < r.bottom / 2;
        UpDownStep(h, *u, first ? 1 : -1);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_RIGHT)
            UpDownStep(h, *u, 1);
        else if (wParam == VK_DOWN || wParam == VK_LEFT)
            UpDownStep(h, *u, -1);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Progress bar -------------------------------------------------------------------------
struct ProgressState : Control {
    int lo = 0, hi = 100, pos = 0, step = 10;
};

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* p = EnsureCtl<ProgressState>(h);
    if (!p)
        return 0;
    // Taken before any change, because the messages that move the bar answer with the previous
    // position.
    int old = p->pos;
    auto set = [&](int v) {
        // Stepping past the top wraps to the bottom, as the control does.
        if (msg == PBM_STEPIT && v > p->hi)
            v = p->lo + (v - p->hi);
        // The inner max keeps the bounds in order when the range is reversed; the position is then
        // `lo`.
        p->pos = std::clamp(v, p->lo, std::max(p->lo, p->hi));
        InvalidateRect(h, nullptr, TRUE);
        return old;
    };
    switch (msg) {
    case PBM_SETRANGE: {
        // The old range is read before it is overwritten; setting the position again afterwards
        // brings it inside the new one.
        LRESULT r = MAKELRESULT((WORD)p->lo, (WORD)p->hi);
        p->lo = LOWORD(lParam);
        p->hi = HIWORD(lParam);
        set(p->pos);
        return r;
    }
    case PBM_SETRANGE32: {
        LRESULT r = MAKELRESULT((WORD)p->lo, (WORD)p->hi);
        p->lo = (int)wParam;
        p->hi = (int)lParam;
        set(p->pos);
        return r;
    }
    case PBM_GETRANGE: return wParam ? p->lo : p->hi;
    case PBM_SETPOS: return set((int)wParam);
    case PBM_DELTAPOS: return set(p->pos + (int)wParam);
    case PBM_SETSTEP: {
        int s = p->step;
        p->step = (int)wParam;
        return s;
    }
    // In 0..100, position 95 with step 10 reaches 105 and continues from the bottom at 5.
    case PBM_STEPIT: return set(p->pos + p->step);
    case PBM_GETPOS: return p->pos;
    // Reports the background as erased, which leaves the whole area to PaintProgress.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintProgress(h, p->lo, p->hi, p->pos);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Tab control ----------------------------------------------------------------------------
struct TabItem {
    std::u16string text;
    LPARAM param = 0;
};
// `cur` is the selected tab's index, -1 while there are none.
struct TabState : Control {
    std::vector<TabItem> items;
    int cur = -1;
};

// Tabs lie side by side from x = 2, each as wide as its text plus 12, so a tab's place depends on
// all the texts before it. `i` must be a valid index.
static RECT TabRect(TabState& t, int i)
{
    int x = 2;
    for (int k = 0; k < i; ++k)
        x += (int)t.items[(size_t)k].text.size() * KV_NULL_CHAR_WIDTH + 12;
    return RECT{x, 2, x + (int)t.items[(size_t)i].text.size() * KV_NULL_CHAR_WIDTH + 12, 22};
}

// The checked entry for callers outside this file: a bad index or a window that is no tab control
// gives an empty rectangle.
RECT TabItemRect(HWND h, int i)
{
    auto* t = Ctl<TabState>(h);
    if (!t || i < 0 || i >= (int)t->items.size())
        return RECT{};
    return TabRect(*t, i);
}

LRESULT TabProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* t = EnsureCtl<TabState>(h);
    if (!t)
        return 0;
    int n = (int)t->items.size();
    int i = (int)(INT_PTR)wParam;
    switch (msg) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEMW: {
        auto* it = reinterpret_cast<const TCITEMW*>(lParam);
        if (!it)
            return -1;
        TabItem x;
        if ((it->mask & TCIF_TEXT) && it->pszText)
            x.text = it->pszText;
        if (it->mask & TCIF_PARAM)
            x.param = it->lParam;
        // An index past the end appends and a negative one inserts at the front; the index really
        // used is returned.
        int at = std::clamp(i, 0, n);
        t->items.insert(t->items.begin() + at, x);
        // The first tab becomes selected. Otherwise an insertion at or before the selected tab
        // moves `cur` with it: with tab 1 selected, inserting at 0 makes it 2.
        if (t->cur < 0)
            t->cur = 0;
        else if (t->cur >= at && n > 0)
            ++t->cur;
        return at;
    }
    case TCM_GETITEMW:
    case TCM_SETITEMW: {
        auto* it = reinterpret_cast<TCITEMW*>(lParam);
        if (!it || i < 0 || i >= n)
            return FALSE;
        TabItem& x = t->items[(size_t)i];
        if (msg == TCM_SETITEMW) {
            if ((it->mask & TCIF_TEXT) && it->pszText)
                x.text = it->pszText;
            if (it->mask & TCIF_PARAM)
                x.param = it->lParam;
        } else {
            if (it->mask & TCIF_TEXT)
                CopyOut(x.text, it->pszText, it->cchTextMax);
            if (it->mask & TCIF_PARAM)
                it->lParam = x.param;
        }
        return TRUE;
    }
    case TCM_DELETEITEM:
        if (i < 0 || i >= n)
            return FALSE;
        t->items.erase(t->items.begin() + i);
        if (t->cur >= (int)t->items.size())
            t->cur = (int)t->items.size() - 1;
        return TRUE;
    case TCM_DELETEALLITEMS: t->items.clear(); t->cur = -1; return TRUE;
    case TCM_GETCURSEL: return t->cur;
    case TCM_SETCURSEL: {
        if (i < 0 || i >= n)
            return -1;
        // Selecting from the program sends no notification, unlike a click.
        int old = t->cur;
        t->cur = i;
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r) {
            // With wParam zero the tab row and borders are taken off: (0, 0, 200, 100) becomes (2,
            // 24, 198, 98). A nonzero wParam does the reverse.
            int d = wParam ? -1 : 1;
            r->left += 2 * d;
            r->right -= 2 * d;
            r->top += 24 * d;
            r->bottom -= 2 * d;
        }
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintTabs(h); return 0;
    case WM_LBUTTONDOWN: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (int k = 0; k < n; ++k) {
            RECT r = TabRect(*t, k);
            if (PtInRect(&r, p) && k != t->cur) {
                NMHDR nm{};
                // The parent may refuse the change or destroy the window while handling it, so the
                // state is touched only after both checks.
                if (Notify(h, TCN_SELCHANGING, &nm) || !Alive(h))
                    return 0;
                // Set before TCN_SELCHANGE, so that a parent asking for TCM_GETCURSEL there gets
                // the new tab.
                t->cur = k;
                InvalidateRect(h, nullptr, TRUE);
                Notify(h, TCN_SELCHANGE, &nm);
                return 0;
            }
        }
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
