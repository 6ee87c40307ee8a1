// The date-time picker with a duration mode.
#include "DateTimePickerEx.h"

#include "common/ui/AnsiText.h"

#include <kvwin/paint.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace brask {

// "XX дн XXX:XXXX" in code page 1251.
const char kDurationFormatAnsi[] = "XX \xE4\xED XXX:XXXX";

// Must succeed before a window or a dialog template names this class, since Windows creates
// windows only of registered classes. The handler passed here makes the control object from the
// window's messages, so the code placing the control creates none.
bool RegisterDateTimePickerExClass(HINSTANCE instance) noexcept
{
    return kv::win::RegisterSuperclass(instance, kDateTimePickerExClass, CDateTimePickerExCtrl::BaseClassName(),
                                       &kv::win::CreateObjectOnFirstMessage<CDateTimePickerExCtrl>);
}

// Tells the callback fields of kDurationFormatAnsi apart by their number of X's alone, so each
// field there must keep a length of its own that matches these strings.
CDateTimePickerExCtrl::Field CDateTimePickerExCtrl::FieldOf(const char* format) noexcept
{
    if (!format)
        return Field::None;
    if (std::strcmp(format, "XX") == 0)
        return Field::Days;
    if (std::strcmp(format, "XXX") == 0)
        return Field::Hours;
    if (std::strcmp(format, "XXXX") == 0)
        return Field::Minutes;
    return Field::None;
}

// The duration lives in a SYSTEMTIME used as a plain record: wDay, wHour and wMinute hold counts,
// not a point in time.
int CDateTimePickerExCtrl::Value(Field field) const noexcept
{
    switch (field) {
    case Field::Days: return m_duration.wDay;
    case Field::Hours: return m_duration.wHour;
    case Field::Minutes: return m_duration.wMinute;
    default: return 0;
    }
}

void CDateTimePickerExCtrl::SetValue(Field field, int value) noexcept
{
    switch (field) {
    case Field::Days: m_duration.wDay = WORD(value); break;
    case Field::Hours: m_duration.wHour = WORD(value); break;
    case Field::Minutes: m_duration.wMinute = WORD(value); break;
    default: break;
    }
}

namespace {

// The numbers must agree with those of Field. Anything but 1 and 2 gets the minutes' bound, so
// OnKey turns Field::None away before asking.
int BoundOf(int field)
{
    switch (field) {
    case 1: return CDateTimePickerExCtrl::kMaxDays;
    case 2: return CDateTimePickerExCtrl::kMaxHours;
    default: return CDateTimePickerExCtrl::kMaxMinutes;
    }
}

// The digit of a key of the top row or the number pad, or -1.
int DigitOf(int virtualKey)
{
    // The virtual-key codes of the top row equal the characters '0' to '9'.
    if (virtualKey >= '0' && virtualKey <= '9')
        return virtualKey - '0';
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return virtualKey - VK_NUMPAD0;
    return -1;
}

// Days are written plain and the other fields padded to two digits: 7 days give "7", 7 minutes
// "07", 120 hours "120".
std::string FieldText(int field, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, field == 1 ? "%d" : "%02d", value);
    return text;
}

}  // namespace

// Works out the field's next value from one key and stores it. True means the value changed, and
// the caller then has to call NotifyChanged.
bool CDateTimePickerExCtrl::OnKey(Field field, int virtualKey) noexcept
{
    if (field == Field::None)
        return false;
    const int bound = BoundOf(int(field));
    const int value = Value(field);
    int next = value;
    if (virtualKey == VK_DOWN) {
        if (value > 0)
            next = value - 1;
    } else if (virtualKey == VK_UP) {
        if (value < bound)
            next = value + 1;
    } else if (virtualKey == VK_BACK) {
        // Backspace drops the last digit: 45 becomes 4, then 0.
        next = value / 10;
    } else if (int digit = DigitOf(virtualKey); digit >= 0) {
        // A digit is appended while the result stays within the bound; otherwise it starts the
        // number afresh. With a bound of 59, typing 4, 5, 7 gives 4, 45 and then 7, as 457 is too
        // large.
        if (value * 10 + digit <= bound)
            next = value * 10 + digit;
        else if (digit <= bound)
            next = digit;
    }
    // A key that changes nothing, such as Down at 0 or Up at the bound, sends the parent no
    // notification.
    if (next == value)
        return false;
    SetValue(field, next);
    return true;
}

// Call after m_duration holds the new value: both the redraw and the notification read it.
void CDateTimePickerExCtrl::NotifyChanged() noexcept
{
    // Resizing the picker to its own size makes it lay out and redraw its fields.
    RECT client{};
    GetClientRect(m_hWnd, &client);
    SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    NMDATETIMECHANGE change{};
    change.nmhdr.hwndFrom = m_hWnd;
    change.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(m_hWnd));
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    // The parent receives the duration in the same form DTM_GETSYSTEMTIME returns it, with days,
    // hours and minutes in wDay, wHour and wMinute.
    change.st = m_duration;
    SendMessageW(GetParent(m_hWnd), WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// Answers the picker's own questions about its callback fields, sent back to it as OCM_NOTIFY. The
// three codes count as handled even outside the duration mode; the text is then empty, the size
// zero and the key ignored.
bool CDateTimePickerExCtrl::OnReflectedNotify(const NMHDR* hdr, LRESULT& result) noexcept
{
    if (!hdr)
        return false;
    switch (hdr->code) {
    case DTN_FORMATA: {
        // The answer travels back inside the sender's structure, hence the cast that takes const
        // away.
        auto* format = const_cast<NMDATETIMEFORMATA*>(reinterpret_cast<const NMDATETIMEFORMATA*>(hdr));
        format->szDisplay[0] = 0;
        format->pszDisplay = format->szDisplay;
        Field field = FieldOf(format->pszFormat);
        if (m_durationMode && field != Field::None) {
            std::string text = FieldText(int(field), Value(field));
            std::snprintf(format->szDisplay, sizeof format->szDisplay, "%s", text.c_str());
        }
        result = 0;
        return true;
    }
    case DTN_FORMATQUERYA: {
        auto* query = const_cast<NMDATETIMEFORMATQUERYA*>(reinterpret_cast<const NMDATETIMEFORMATQUERYA*>(hdr));
        query->szMax = SIZE{0, 0};
        Field field = FieldOf(query->pszFormat);
        if (m_durationMode && field != Field::None) {
            std::u16string text = common::FromAnsi(FieldText(int(field), Value(field)));
            // The size is that of the current text, not of the widest possible one, so going from
            // 9 to 10 days needs the new layout that NotifyChanged forces.
            auto font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
            query->szMax = KvTextExtent(nullptr, font, text.data(), int(text.size()));
        }
        result = 0;
        return true;
    }
    case DTN_WMKEYDOWNA: {
        auto* key = reinterpret_cast<const NMDATETIMEWMKEYDOWNA*>(hdr);
        if (m_durationMode && OnKey(FieldOf(key->pszFormat), key->nVirtKey))
            NotifyChanged();
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

bool CDateTimePickerExCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& result) noexcept
{
    switch (msg) {
    case DTM_SETSYSTEMTIME: {
        auto* record = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!record) {
            result = 0;
            return true;
        }
        // The year chooses the mode: a real date has one and goes on to the base picker, while a
        // zero year marks a duration, which is kept here and never reaches the base.
        if (record->wYear != 0) {
            m_durationMode = false;
            return false;
        }
        m_durationMode = true;
        m_duration = *record;
        SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | DTS_UPDOWN);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        result = 1;
        return true;
    }
    case DTM_GETSYSTEMTIME:
        if (!lParam) {
            result = 0;
            return true;
        }
        // The base picker was never given the duration, so only m_duration can answer; for a real
        // date the base answers.
        if (!m_durationMode)
            return false;
        *reinterpret_cast<SYSTEMTIME*>(lParam) = m_duration;
        result = GDT_VALID;
        return true;
    case DTM_SETFORMATA:
        if (!m_durationMode)
            return false;
        // In the duration mode the caller's format is ignored and the callback format set instead,
        // so the zero-year DTM_SETSYSTEMTIME has to come before this message.
        result = DefWindowProc(DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kDurationFormatAnsi));
        result = 1;
        return true;
    case OCM_NOTIFY:
        return OnReflectedNotify(reinterpret_cast<const NMHDR*>(lParam), result);
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr || hdr->code != UDN_DELTAPOS)
            return false;
        // The spin buttons step the field under the caret.
        auto* step = reinterpret_cast<const NMUPDOWN*>(hdr);
        // The step becomes an arrow key sent to the picker itself, which reports it as
        // DTN_WMKEYDOWNA for the current field and so reaches OnKey. A negative delta means up,
        // and its size is ignored: one click is one step.
        if (step->iDelta != 0)
            SendMessageW(m_hWnd, WM_KEYDOWN, step->iDelta < 0 ? VK_UP : VK_DOWN, 0);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace brask
