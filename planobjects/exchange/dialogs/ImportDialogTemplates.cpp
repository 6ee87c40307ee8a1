/*
 * Holds the layouts of the import dialogs and pages as constant tables and makes them available as
 * dialog resources. Code that builds a dialog itself takes its template from ImportDialogTemplate,
 * while the file dialogs name a template by id together with the instance from ImportDialogModule,
 * whose first call registers the tables. The helpers at the end read and set check boxes and radio
 * buttons by control id and tolerate controls a page does not have, so the same code can serve
 * several pages.
 */
#include "exchange/dialogs/ImportDialogTemplates.h"

#include <kvwin/commctrl.h>

#include <iterator>
#include <mutex>

namespace osgard {

namespace {

constexpr DWORD kImportChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kImportCheck = kImportChild | BS_AUTOCHECKBOX;
constexpr DWORD kImportRadio = kImportChild | BS_AUTORADIOBUTTON;
// Pages are child windows without caption or buttons of their own. DS_CONTROL lets the Tab key
// move between a page's controls and those of the dialog around it.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;

// The last four numbers of an item are x, y, width and height. The indent shows dependence: the
// decoding box at x 12 sits under the factors box at x 7, and CImportVsoDlg enables it only while
// that one is checked.
const KvDialogItem kEstimateOptionsItems[] = {
    {u"BUTTON", u"&Импорт с учетом коэффициентов расценок", IDC_APPLY_FACTORS, kImportCheck, 0, 7, 7, 174, 10},
    {u"BUTTON", u"&Расшифровывать значения коэффициентов", IDC_DECODE_FACTORS, kImportCheck, 0, 12, 17, 165, 10},
    {u"BUTTON", u"Учитывать НР и СП в расценках", IDC_OVERHEAD_FROM_FACTORS, kImportCheck, 0, 12, 27, 125, 10},
    {u"BUTTON", u"Учитывать индексы РПЦ", IDC_USE_CONVERT_TABLE, kImportCheck, 0, 12, 37, 101, 10},
    {u"BUTTON", u"Учитывать НР и СП", IDC_OVERHEAD_FROM_TABLE, kImportCheck, 0, 17, 47, 82, 10},
    {u"BUTTON", u"Учитывать дополнительные затраты", IDC_EXTRA_COSTS, kImportCheck, 0, 17, 57, 145, 10},
    {u"BUTTON", u"Создавать строки &работ для отдельных материалов и машин", IDC_JOBS_FOR_RESOURCES, kImportCheck, 0,
     188, 7, 226, 10},
    {u"BUTTON", u"Создавать &связи между работами", IDC_CREATE_LINKS, kImportCheck, 0, 188, 17, 131, 10},
    {u"BUTTON", u"&Удалить существующие работы и ресурсы", IDC_DELETE_EXISTING, kImportCheck, 0, 188, 27, 163, 10},
};

const KvDialogItem kActsOptionsItems[] = {
    {u"BUTTON", u"&Удалить текущую информацию о выполнении", IDC_DELETE_EXISTING, kImportCheck, 0, 7, 7, 193, 8},
};

// WS_GROUP on the first radio button opens the group and WS_GROUP on the Ok button closes it, so
// the automatic radio buttons clear only each other. Control ids need to be unique only within one
// template, which is why the replace button can share its number with a box of the estimate page.
const KvDialogItem kImportResourcesItems[] = {
    {u"BUTTON", u"Материалы", IDC_MATERIALS, kImportCheck, 0, 7, 7, 66, 9},
    {u"BUTTON", u"Машины", IDC_MACHINES, kImportCheck, 0, 88, 7, 50, 9},
    {u"BUTTON", u"Учитывать примененные коэффициенты", IDC_APPLY_COEFFICIENTS, kImportCheck, 0, 7, 20, 150, 10},
    {u"BUTTON", u"Добавить новые ресурсы", IDC_ADD_NEW_RESOURCES, kImportRadio | WS_GROUP, 0, 7, 34, 141, 10},
    {u"BUTTON", u"Заменить существующие ресурсы", IDC_REPLACE_RESOURCES, kImportRadio, 0, 7, 48, 151, 12},
    {u"BUTTON", u"Ok", IDOK, kImportChild | BS_DEFPUSHBUTTON | WS_GROUP, 0, 150, 65, 41, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kImportChild | BS_PUSHBUTTON, 0, 197, 65, 41, 14},
};

// The static control lacks WS_VISIBLE and so starts hidden. TVS_CHECKBOXES gives the tree items
// the state images that carry the check boxes.
const KvDialogItem kDocumentTreeItems[] = {
    {u"SysTreeView32", u"", IDC_STRUCTURE_TREE,
     kImportChild | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, 0, 7, 7, 498, 173},
    {u"STATIC", u"", IDC_PAGE_PLACE, WS_CHILD, 0, 7, 188, 498, 80},
    {u"BUTTON", u"OK", IDOK, kImportChild | BS_DEFPUSHBUTTON, 0, 405, 272, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kImportChild | BS_PUSHBUTTON, 0, 455, 272, 50, 14},
};

// The group box has the id 0xFFFF because no code looks it up. The three radio buttons form one
// group, opened by the first.
const KvDialogItem kDataKindItems[] = {
    {u"BUTTON", u"Тип импортируемых данных", 0xFFFF, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 294, 33},
    {u"BUTTON", u"Локальная смета", IDC_KIND_ESTIMATE, kImportRadio | WS_GROUP, 0, 16, 20, 71, 10},
    {u"BUTTON", u"Акты", IDC_KIND_ACTS, kImportRadio, 0, 138, 20, 53, 10},
    {u"BUTTON", u"Ресурсы", IDC_KIND_RESOURCES, kImportRadio, 0, 234, 20, 53, 10},
};

// The same three choices as in the resource import dialog, without Ok and Cancel, since the
// surrounding file dialog has its own buttons.
const KvDialogItem kResourceOptionsItems[] = {
    {u"BUTTON", u"Учитывать примененные коэффициенты", IDC_APPLY_COEFFICIENTS, kImportCheck, 0, 7, 10, 150, 10},
    {u"BUTTON", u"Добавить новые ресурсы", IDC_ADD_NEW_RESOURCES, kImportRadio | WS_GROUP, 0, 7, 23, 141, 10},
    {u"BUTTON", u"Заменить существующие ресурсы", IDC_REPLACE_RESOURCES, kImportRadio, 0, 7, 37, 151, 12},
};

constexpr DWORD kModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The order matters: kTemplateIds and the indices in kImportResources refer to these entries by
// position, so a new template must be added at the same place in all three tables. The item counts
// come from the arrays and follow them by themselves.
const KvDialogTemplate kTemplates[] = {
    {kPageStyle, 0, 0, 0, 420, 70, nullptr, nullptr, 8, u"MS Sans Serif", kEstimateOptionsItems,
     int(std::size(kEstimateOptionsItems))},
    {kPageStyle, 0, 0, 0, 210, 20, nullptr, nullptr, 8, u"MS Sans Serif", kActsOptionsItems,
     int(std::size(kActsOptionsItems))},
    {kModalStyle, 0, 0, 0, 245, 86, u"Импорт ресурсов", nullptr, 8, u"MS Sans Serif", kImportResourcesItems,
     int(std::size(kImportResourcesItems))},
    {kModalStyle, 0, 0, 0, 512, 293, u"Структура документа", nullptr, 8, u"MS Sans Serif", kDocumentTreeItems,
     int(std::size(kDocumentTreeItems))},
    {kPageStyle, 0, 0, 0, 310, 46, nullptr, nullptr, 8, u"MS Sans Serif", kDataKindItems,
     int(std::size(kDataKindItems))},
    {kPageStyle, 0, 0, 0, 170, 54, nullptr, nullptr, 8, u"MS Sans Serif", kResourceOptionsItems,
     int(std::size(kResourceOptionsItems))},
};
const ImportDialogId kTemplateIds[] = {IDD_ESTIMATE_OPTIONS, IDD_ACTS_OPTIONS, IDD_IMPORT_RESOURCES,
                                       IDD_DOCUMENT_TREE,    IDD_DATA_KIND,    IDD_RESOURCE_OPTIONS};

// Each entry points at the KvDialogTemplate structure itself, and its size is that of the
// structure, not of the items it refers to. The tables are constants with static lifetime, so the
// registered pointers stay valid.
const KvResource kImportResources[] = {
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_ESTIMATE_OPTIONS), &kTemplates[0], sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_ACTS_OPTIONS), &kTemplates[1], sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_IMPORT_RESOURCES), &kTemplates[2], sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_DOCUMENT_TREE), &kTemplates[3], sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_DATA_KIND), &kTemplates[4], sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_RESOURCE_OPTIONS), &kTemplates[5], sizeof(KvDialogTemplate)},
};

}  // namespace

// Searches kTemplateIds and returns the template at the same index: IDD_DATA_KIND (330) is found
// at index 4 and gives the 310 by 46 page. An id that is not in the table yields the first
// template, the estimate options.
const KvDialogTemplate& ImportDialogTemplate(ImportDialogId id)
{
    for (size_t i = 0; i < std::size(kTemplateIds); ++i)
        if (kTemplateIds[i] == id)
            return kTemplates[i];
    return kTemplates[0];
}

HINSTANCE ImportDialogModule()
{
    // The address of a function in this library identifies the module to register under.
    const HINSTANCE module = KvModuleInstance(reinterpret_cast<const void*>(&ImportDialogModule));
    // Registered once per process for this library.
    static std::once_flag registered;
    // Concurrent first callers wait here until the registration is done, so none of them gets the
    // instance before its templates are available.
    std::call_once(registered,
                   [module] { KvRegisterResources(module, kImportResources, std::size(kImportResources)); });
    return module;
}

// Ids outside the two sets are ignored. Because of the shared numbers, IDC_USE_CONVERT_TABLE would
// be taken for the replace button and IDC_MACHINES for a data kind, so dialogs with those boxes
// must not forward their clicks here.
void OnImportRadio(HWND dialog, int id)
{
    if (id == IDC_ADD_NEW_RESOURCES || id == IDC_REPLACE_RESOURCES) {
        SetChecked(dialog, IDC_ADD_NEW_RESOURCES, id == IDC_ADD_NEW_RESOURCES);
        SetChecked(dialog, IDC_REPLACE_RESOURCES, id == IDC_REPLACE_RESOURCES);
    } else if (id == IDC_KIND_ESTIMATE || id == IDC_KIND_ACTS || id == IDC_KIND_RESOURCES) {
        for (int kind : {IDC_KIND_ESTIMATE, IDC_KIND_ACTS, IDC_KIND_RESOURCES})
            SetChecked(dialog, kind, kind == id);
    }
}

bool IsChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control and the indeterminate state both count as not checked.
    return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND dialog, int id, bool on)
{
    if (HWND control = GetDlgItem(dialog, id))
        SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace osgard
