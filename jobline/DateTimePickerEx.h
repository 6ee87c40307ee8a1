// CDateTimePickerExCtrl: the date-time picker that can also edit a duration
// record (year 0: days, hours and minutes in the format "XX дн XXX:XXXX",
// whose callback fields it fills itself). One object per window of the class
// "DateTimePickerExWndClass", made on the window's first message. Its
// callback notifications reach it only when its parent reflects them.
#pragma once

#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

namespace brask {

inline constexpr const char16_t* kDateTimePickerExClass = u"DateTimePickerExWndClass";
// The duration format in code page 1251 (the pages send it with DTM_SETFORMATA).
extern const char kDurationFormatAnsi[];

// Registers the class in `instance` once (an existing class is left alone).
bool RegisterDateTimePickerExClass(HINSTANCE instance) noexcept;

class CDateTimePickerExCtrl : public kv::win::WindowImpl<CDateTimePickerExCtrl> {
public:
    // Upper bounds of the fields.
    static constexpr int kMaxDays = 65535, kMaxHours = 23, kMaxMinutes = 59;

    static const char16_t* BaseClassName() noexcept { return u"SysDateTimePick32"; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

private:
    enum class Field { None, Days, Hours, Minutes };
    static Field FieldOf(const char* format) noexcept;
    int Value(Field field) const noexcept;
    void SetValue(Field field, int value) noexcept;
    bool OnKey(Field field, int virtualKey) noexcept;
    void NotifyChanged() noexcept;
    bool OnReflectedNotify(const NMHDR* hdr, LRESULT& result) noexcept;

    bool m_durationMode = false;
    SYSTEMTIME m_duration{};
};

}  // namespace brask
