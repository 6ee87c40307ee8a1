// CSavePerformerInfo: "Создание нарядов" (dialog 325), where the user picks
// the order number, the period, the performers, the folder and the two
// options, and writes one work-order workbook per chosen performer.
#pragma once

#include "exchange/PerformerData.h"
#include "exchange/dialogs/WorkOrderDialog.h"

namespace osgard {

enum SavePerformerControl : int {
    IDC_ORDER_NUMBER = 491,
    IDC_PERIOD_START = 541,
    IDC_PERIOD_FINISH = 555,
    IDC_PERFORMER_TREE = 554,
    IDC_ORDER_FOLDER = 481,
    IDC_ORDER_BROWSE = 229,
    IDC_NEW_FOLDER = 557,
    IDC_OPEN_FILES = 499,
    IDC_CREATE_PROGRESS = 556,
};

inline constexpr const char16_t* kSavePerformerCaption = u"Создание нарядов";

class CSavePerformerInfo : public CWorkOrderDialog<CSavePerformerInfo> {
public:
    explicit CSavePerformerInfo(const PerformerData& data) : m_data(data) {}
    static const KvDialogTemplate& DialogTemplate() noexcept;

    const PerformerData& Data() const noexcept { return m_data; }

private:
    friend class CWorkOrderDialog<CSavePerformerInfo>;
    void OnInit();
    // Keeps the folder and the two options in the settings store, then closes.
    void OnClose();
    bool OnCommand(UINT id, UINT code);
    bool OnNotify(const NMHDR& hdr, LPARAM lParam, LRESULT& result);
    void UpdateCreateButton();
    void OnPicked(int picker, const SYSTEMTIME& day);
    // The item's box is about to change: the data first, then the tree.
    void OnToggling(HTREEITEM item);
    void OnBrowse();
    void OnCreate();

    PerformerData m_data;
    HTREEITEM m_allItem = nullptr;
};

}  // namespace osgard
