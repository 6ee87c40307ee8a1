// CLinePage: the property page of a line, listing its cells as rows of name,
// data type, value and flags with the values edited in place.
#pragma once

#include <kvwin/winobj.h>

namespace ostrel {

class CLinePage : public kv::win::PropertyPageImpl<CLinePage> {
public:
    enum : int { IDD = 201, IDC_CELLS = 202 };

    CLinePage() noexcept;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return u"Строка"; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CLinePage() override = default;

private:
    void OnInitDialog() noexcept;
};

// The window class of the page's cell list, registered by Ostrel.
inline constexpr const char16_t* kCellListClass = u"CellListWndClass2";

}  // namespace ostrel
