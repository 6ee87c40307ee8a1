// CDocPage: the default property page of a document, listing the document's
// properties that have a data cell, with the values edited in place.
#pragma once

#include <kvwin/winobj.h>

namespace doc {

class CDocPage : public kv::win::PropertyPageImpl<CDocPage> {
public:
    enum : int { IDD = 201, IDC_PROPERTIES = 201 };

    CDocPage() noexcept;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    // The page has no title of its own.
    static const char16_t* Title() noexcept { return nullptr; }

    // Values are written by the list's in-place editing: Apply only tells
    // the trace that it ran (S_FALSE without objects).
    HRESULT Apply() noexcept override;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CDocPage() override = default;

private:
    void OnInitDialog() noexcept;
};

inline constexpr const char16_t* kDocPropListClass = u"DocPropListWndClass";

}  // namespace doc
