// CNewIportDlg: "Структура документа" (dialog 328), the exchange document as
// a tree of check boxes (document, estimates or acts, sections, positions)
// above the options page of its kind (a child dialog with the identifier 563
// of the placeholder it replaces); on OK the numbers of the ticked items.
#pragma once

#include "exchange/XmlNode.h"
#include "exchange/dialogs/CheckBoxTreeCtrl.h"
#include "exchange/dialogs/VsoImportDlg.h"

#include "idl/Host.h"

#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace osgard {

enum class StructureKind { Estimates = 0, Acts = 1 };

class CNewIportDlg : public kv::win::DialogImpl<CNewIportDlg> {
public:
    CNewIportDlg(IForm* form, std::u16string path, StructureKind kind);

    static const KvDialogTemplate& DialogTemplate() noexcept { return ImportDialogTemplate(IDD_DOCUMENT_TREE); }

    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }
    std::vector<int> GetCheckedItems() const { return m_result; }
    const EstimateImportOptions& EstimateOptions() const { return m_estimatePage.options; }
    bool ReplacePerformance() const { return m_replacePerformance; }
    // The message of a document that could not be loaded (the dialog then
    // closed by itself); empty otherwise.
    const std::u16string& Failure() const { return m_failure; }
    HWND Tree() const { return m_tree.Window(); }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // The caption of the document item: the file name without folder and
    // extension, "Смета" when the last dot is not in the file name.
    static std::u16string RootCaption(const std::u16string& path);

private:
    void OnInitDialog() noexcept;
    void OnOK() noexcept;
    void OnCancel() noexcept;
    void BuildTree(const std::u16string& caption);
    void AddPositionItems(const CXmlNode& table, HTREEITEM parent, int& counter);

    kv::ComPtr<IForm> m_form;
    std::u16string m_path;
    StructureKind m_kind;
    CCheckBoxTreeCtrl m_tree;
    CVsoImportDlg m_estimatePage;
    CRavixImportDlg m_actsPage;
    std::vector<int> m_result;
    bool m_replacePerformance = false;
    std::u16string m_failure;
};

}  // namespace osgard
