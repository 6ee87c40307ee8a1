// CLoadPerformerInfo: "Загрузка нарядов" (dialog 326), the list of returned
// work-order workbooks (added one by one or a folder at a time, sorted by a
// column, removed by the context command or the Delete key) and the loading
// run that writes their performed volumes into the plan.
#pragma once

#include "exchange/PerformerData.h"
#include "exchange/WorkOrderReader.h"
#include "exchange/dialogs/WorkOrderDialog.h"

#include <vector>

namespace osgard {

enum LoadPerformerControl : int {
    IDC_ORDER_LIST = 543,
    IDC_CLEAR_PERFORMED = 559,
    IDC_ADD_FILES = 229,
    IDC_ADD_FOLDER = 230,
    IDC_LOAD_PROGRESS = 558,
    IDM_REMOVE_ORDERS = 32801,
};

inline constexpr const char16_t* kLoadPerformerCaption = u"Загрузка нарядов";

class CLoadPerformerInfo : public CWorkOrderDialog<CLoadPerformerInfo> {
public:
    explicit CLoadPerformerInfo(const PerformerData& data) : m_data(data) {}
    static const KvDialogTemplate& DialogTemplate() noexcept;

    const std::vector<SWorkOrderHeader>& Orders() const noexcept { return m_orders; }

private:
    friend class CWorkOrderDialog<CLoadPerformerInfo>;
    void OnInit();
    void OnClose() noexcept { EndDialog(IDCANCEL); }
    bool OnCommand(UINT id, UINT code);
    bool OnNotify(const NMHDR& hdr, LPARAM lParam, LRESULT& result);
    void FillList();
    void OnColumnClick(int column);
    void OnAddFiles();
    void OnAddFolder();
    void AddPaths(const std::vector<std::u16string>& paths);
    void OnRemove();
    void OnLoad();

    PerformerData m_data;
    std::vector<SWorkOrderHeader> m_orders;
    int m_sortColumn = 0;
    bool m_descending = false;
};

}  // namespace osgard
