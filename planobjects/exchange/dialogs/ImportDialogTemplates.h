// The dialog templates of the imports (in dialog units), registered as the
// library's dialog resources so that a file dialog can show one as its own
// page (OFN_ENABLETEMPLATE): 263, 316, 324, 328, 330 and 331.
#pragma once

#include <kvwin/resource.h>

namespace osgard {

enum ImportDialogId : int {
    IDD_ESTIMATE_OPTIONS = 263,  // local-estimate options page
    IDD_ACTS_OPTIONS = 316,      // acts options page
    IDD_IMPORT_RESOURCES = 324,  // "Импорт ресурсов"
    IDD_DOCUMENT_TREE = 328,     // "Структура документа"
    IDD_DATA_KIND = 330,         // "Тип импортируемых данных"
    IDD_RESOURCE_OPTIONS = 331,  // resource options of the file dialog
};

enum ImportControlId : int {
    IDC_DELETE_EXISTING = 242,
    IDC_CREATE_LINKS = 243,
    IDC_APPLY_FACTORS = 455,
    IDC_DECODE_FACTORS = 456,
    IDC_OVERHEAD_FROM_FACTORS = 457,
    IDC_USE_CONVERT_TABLE = 458,  // also "Заменить существующие ресурсы"
    IDC_OVERHEAD_FROM_TABLE = 459,
    IDC_EXTRA_COSTS = 460,
    IDC_APPLY_COEFFICIENTS = 546,
    IDC_ADD_NEW_RESOURCES = 547,
    IDC_JOBS_FOR_RESOURCES = 552,
    IDC_STRUCTURE_TREE = 562,
    IDC_PAGE_PLACE = 563,
    IDC_KIND_ESTIMATE = 564,
    IDC_KIND_ACTS = 565,
    IDC_KIND_RESOURCES = 566,  // also "Машины" of dialog 324
    IDC_MATERIALS = 567,
};
inline constexpr int IDC_REPLACE_RESOURCES = IDC_USE_CONVERT_TABLE;
inline constexpr int IDC_MACHINES = IDC_KIND_RESOURCES;

// The template of an import dialog; the library's instance with the
// templates registered as its resources.
const KvDialogTemplate& ImportDialogTemplate(ImportDialogId id);
HINSTANCE ImportDialogModule();

// A click on one of the pair "Добавить новые ресурсы" / "Заменить
// существующие ресурсы", or on one of the three data kinds, checks it alone.
void OnImportRadio(HWND dialog, int id);

// The state of a check box or radio button; false when the dialog lacks it.
bool IsChecked(HWND dialog, int id);
void SetChecked(HWND dialog, int id, bool on);

}  // namespace osgard
