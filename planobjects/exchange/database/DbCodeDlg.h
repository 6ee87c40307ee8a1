// Dialog 281 "Шифр работы": asks the code of the rate to add.
#pragma once

#include <kvwin/winobj.h>

#include <string>

namespace osgard {

class CDbCodeDlg : public kv::win::DialogImpl<CDbCodeDlg> {
public:
    enum : int { IDD = 281, IDC_CODE = 412, IDC_PROMPT = 414 };

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // The entered code; empty for an empty field.
    const std::u16string& Code() const noexcept { return m_code; }

private:
    std::u16string m_code;
};

}  // namespace osgard
