// The plan form's import/export module ("KVT.PlanObj.ImportExportModule"):
// the host calls its nine methods from the view commands
// "$DataForm.Module.ImportExport.<method>" with the outer objects "Form" and
// "View". Each method finds the plan form, runs its dialogs and hands the
// work to its export; the state below lives for one operation.
#pragma once

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <unordered_set>

namespace osgard {

HRESULT GetImportExportModuleClassObject(REFIID riid, void** ppv) noexcept;
HRESULT CreateImportExportModule(REFIID riid, void** ppv) noexcept;

inline constexpr const char16_t* kErrFileAccess = u"Ошибка доступа к файлу.";
inline constexpr const char16_t* kErrCsvUnknown = u"При экспорте в CSV произошла неизвестная ошибка.";
inline constexpr const char16_t* kErrProjectUnknown = u"При экспорте в MSProject произошла неизвестная ошибка.";
inline constexpr const char16_t* kErrNoFormManager = u"Ошибка при получении менеджера форм.";
inline constexpr const char16_t* kErrNoDocument = u"Ошибка при получении менеджера документа.";
inline constexpr const char16_t* kErrNoTypeManager = u"Ошибка при получении менеджера типов.";

// A text raised by a step: shown to the user and set as error information.
using RaisedText = std::u16string;

// A failure told to the user by the routine that raised it: the method
// returns the code without a further message.
struct RaisedResult {
    HRESULT hr;
};

// The module's state that the exports share during one operation.
struct ImportExportState {
    kv::ComPtr<ITypeManager2> typeManager;
    std::u16string calculationName;
    // The item numbers ticked in the document structure of the last import.
    std::unordered_set<int> importSelection;

    // Takes the document's type manager through the form's form manager;
    // raises the text of the step that fails.
    void ConnectDocument(IForm* form);
};

}  // namespace osgard
