// CJobLineResLineLinkPropPage: the job resource links page. It shows the
// labour, machines, materials and additional expenses of the selected jobs
// in four lists, keeps them as a working list of records (equal materials and
// machines of different jobs merged into one), changes that list through its
// commands and dialogs, and writes it back into the job lines only at Apply.
// The commands are in ResLinkCommands.cpp, Apply in ResLinkApply.cpp.
#pragma once

#include "PlanPropPage.h"
#include "model/ResLinkRecord.h"

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>

#include <string>
#include <vector>

namespace osgard::pages {

class CJobLineResLineLinkPropPage : public PlanPropPage<CJobLineResLineLinkPropPage> {
public:
    enum : int {
        IDD = 253,
        IDC_LABOUR = 230,
        IDC_MACHINES = 228,
        IDC_MATERIALS = 234,
        IDC_EXPENSES = 241,
        IDC_ADD_LABOUR = 231,
        IDC_FREE_LABOUR = 232,
        IDC_REMOVE_LABOUR = 233,
        IDC_ADD_MACHINE = 235,
        IDC_FREE_MACHINES = 236,
        IDC_REMOVE_MACHINE = 237,
        IDC_ADD_MATERIAL = 238,
        IDC_FREE_MATERIALS = 239,
        IDC_REMOVE_MATERIAL = 240,
        IDC_ADD_EXPENSE = 242,
        IDC_REMOVE_EXPENSE = 245,
        ID_MAIN_MATERIAL = 32798,
        ID_MAIN_MACHINE = 32800,
    };
    // The main resource index when there is none, or when it is undefined.
    static constexpr int kNoMain = -1;
    static constexpr int kUndefinedMain = -2;

    CJobLineResLineLinkPropPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // For tests and the frame's scripts.
    const std::vector<SResLinkRecord>& Records() const noexcept { return m_records; }
    int MainIndex() const noexcept { return m_mainIndex; }

    // The named operations of the page.
    HRESULT BindToMaster(IMaster* master) noexcept;
    void RefreshLists();
    void UpdateButtons() noexcept;
    void ChooseMainResource() noexcept;
    HRESULT UnlinkProjectResource(ILine* subLine, IPlanJobLine* job) noexcept;
    int CountResourceWorkDays(ILine* subLine, ILine* job) noexcept;
    static int CompareResourceRows(LPARAM first, LPARAM second, LPARAM records) noexcept;

protected:
    ~CJobLineResLineLinkPropPage() override = default;

private:
    // Initialisation and lists (ResLinkPropPage.cpp).
    void OnInitDialog();
    void CollectJobs();
    void SetUpListsAndTips();
    void LoadRecords();
    void LoadSubLine(ILine* subLine, int jobIndex);
    bool OnNotify(const NMHDR& hdr, LRESULT& result);
    void FillTip(NMLVGETINFOTIPA& tip);
    void ShowMainMenu(int kind);
    HWND ListOf(int kind) const noexcept;
    int KindOfList(int listId) const noexcept;

    // Commands (ResLinkCommands.cpp).
    bool OnCommand(WORD id);
    void AddResource(int kind);
    void AddExpense();
    void AddFreeResources(int kind);
    void RemoveSelected(int kind);
    void EditRecord(int kind, int index);
    void MakeMain(int kind);
    void Changed();
    kv::ComPtr<ILine> JobLine(int jobIndex) const noexcept;
    bool JobDates(int jobIndex, SYSTEMTIME& start, SYSTEMTIME& finish) const noexcept;
    std::vector<SResLinkOccurrence> OccurrencesFromJobs() const;
    void DeactivateMatching(int kind, const SResLinkRecord& like, bool withRate);

    // Write-back (ResLinkApply.cpp).
    kv::ComPtr<ILine> FindSubLine(ILine* job, const SResLinkRecord& record, const SResLinkOccurrence& occurrence);
    void RemoveFromJobs(SResLinkRecord& record);
    void WriteRecord(SResLinkRecord& record);
    void UpdateSubLine(ILine* subLine, ILine* job, SResLinkRecord& record, const SResLinkOccurrence& occurrence,
                       double volume);
    void InsertSubLine(ILine* job, SResLinkRecord& record, SResLinkOccurrence& occurrence);
    void WriteMainMarks();
    const GUID& TypeOf(int kind) const noexcept;

    GUID m_jobType{}, m_materialType{}, m_machineType{}, m_labourType{}, m_userCostType{};
    kv::ComPtr<ILine> m_jobsRoot, m_materialsRoot, m_machinesRoot, m_labourRoot;
    kv::ComPtr<IForm> m_form;
    bool m_noUserCostType = false;
    std::vector<SResLinkRecord> m_records;
    std::vector<GUID> m_jobs;
    int m_mainIndex = kNoMain;
    HWND m_tips = nullptr;
};

}  // namespace osgard::pages
