// CLinkPropPage: the modal dialog "Редактирование связи" in which the user
// changes the type and the delay of one link line or of a group of them, or
// deletes them. The database module opens it with the links a view handed
// over and the view's read-only flag; the dialog writes the link cells.
//
// Entries that are not lines are kept as nulls and passed over by OK and
// "Удалить"; without a first link the dialog offers only "Отмена". In group
// mode the delay field starts empty, so OK keeps every link's delay unless
// the user types one.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace osgard {

class CLinkPropPage : public kv::win::DialogImpl<CLinkPropPage> {
public:
    enum : int {
        IDD = 284,
        IDC_FROM = 101,
        IDC_TO = 102,
        IDC_TYPE = 103,
        IDC_DELAY = 104,
        IDC_DELETE = 229,
    };
    // The type list's fifth entry in group mode.
    static constexpr int kKeepType = 4;

    CLinkPropPage() = default;
    ~CLinkPropPage() = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // A null link is kept as an entry that is passed over.
    void AddLink(ILine* link) { m_links.emplace_back(link); }
    void SetReadOnly(bool readOnly) noexcept { m_readOnly = readOnly; }
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog();
    void OnApply();
    void OnDelete();
    bool GroupMode() const noexcept { return m_links.size() >= 2; }
    kv::ComPtr<ILine> JobOf(ILine* link, const char16_t* cell) const;
    std::u16string JobText(ILine* job) const;

    kv::ComPtr<ILine> m_first;
    kv::ComPtr<ILine> m_jobs;  // the jobs set of the first link
    std::vector<kv::ComPtr<ILine>> m_links;
    bool m_readOnly = false;
};

// The jobs set ("РаботыРесурсы") of the master a line belongs to: the line's
// hosts are followed up to the master. Null when there is none.
kv::ComPtr<ILine> JobsSetOfLine(ILine* line);

// A job's "Duration" in whole days: the cell's integer, or the leading
// number of its text.
HRESULT JobDurationDays(ILine* job, int* days);

}  // namespace osgard
