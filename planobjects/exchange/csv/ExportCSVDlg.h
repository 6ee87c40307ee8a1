// "Мастер экспорта в CSV" (dialog 333): the user maps the columns of the
// form's job table view ("Работы") to the fields of the file, picks the
// separator and the options, and "Экспорт" writes the file.
#pragma once

#include "exchange/csv/CsvMapping.h"
#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <string>

namespace osgard {

// Control IDs of the dialog.
enum CsvDialogControl : int {
    IDC_CSV_LIST = 273,
    IDC_CSV_FIELD_LIST = 274,
    IDC_CSV_NAME_EDIT = 269,
    IDC_CSV_HEADER = 568,
    IDC_CSV_REPLACE = 569,
    IDC_CSV_SEPARATOR = 572,
    IDC_CSV_REPLACEMENT = 573,
    IDC_CSV_FILTER = 574,
    IDC_CSV_ADD_ALL = 229,
    IDC_CSV_CLEAR = 230,
    IDC_CSV_FROM_TABLE = 231,
    IDC_CSV_INSERT = 232,
    IDC_CSV_DELETE = 233,
    IDC_CSV_UP = 234,
    IDC_CSV_DOWN = 235,
};

inline constexpr const char16_t* kCsvDialogCaption = u"Мастер экспорта в CSV";
inline constexpr const char16_t* kJobViewTitle = u"Работы";

class CExportCSVDlg {
public:
    // path: the file the export writes (UTF-8), replaced only when complete.
    CExportCSVDlg(IForm* form, IFormViewWindow* view, std::string path);

    // IDOK when the file was written, IDCANCEL when the user cancelled.
    INT_PTR DoModal(HWND owner);

private:
    enum class Editor { None, FieldList, NameEdit };

    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog();
    bool FindJobView();
    void FillControls();
    void OnCommand(int id, int code);
    INT_PTR OnNotify(const NMHDR& header);
    void OnExport();

    void ShowRows(int selected);
    int SelectedRow() const;
    void OpenEditor(int row, int column);
    void HideEditor();
    void CommitFieldList();
    void CommitNameEdit();
    void FromTable();

    kv::ComPtr<IForm> m_form;
    kv::ComPtr<IFormViewWindow> m_view;
    std::string m_path;
    kv::ComPtr<ITableViewColumns> m_columns;
    kv::ComPtr<ITableViewCaptions> m_captions;
    CsvMapping m_mapping;

    HWND m_dialog = nullptr;
    HWND m_list = nullptr;
    HWND m_fieldList = nullptr;
    HWND m_nameEdit = nullptr;
    WNDPROC m_listProc = nullptr;
    int m_editRow = -1;
    int m_editColumn = 0;
    Editor m_editor = Editor::None;
};

}  // namespace osgard
