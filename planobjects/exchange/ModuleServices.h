// What every method of the import/export module needs of the host's objects:
// the plan form and the owner window out of the outer-objects collection,
// the calculation name of an imported file and the report date of a form.
#pragma once

#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <string>

namespace osgard {

// The item "Form" of the outer objects when it is a form whose "KVTVER" is 3
// or more (with a reference for the caller); false, and nothing said, otherwise.
bool GetPlanForm(IDispatch* outerObjects, IForm** form);

// The window behind the "View" item's "hWnd" property; the active window when
// the view or its window is missing.
HWND GetOwnerWindow(IDispatch* outerObjects);

// The file name without folder and extension ("/a/Корпус 2/фундамент.rvx"
// gives "фундамент"; '\' counts as a folder separator too), or "Смета" when
// the name has no extension.
std::u16string CalculationName(const std::u16string& path);

// The document that holds the form (through the form manager hosting it); null
// when the form's host is not a form manager or that has no document.
kv::ComPtr<IQMDocument> FormDocument(IForm* form);

// The form's first calculation (its first master); null when it has none.
kv::ComPtr<IMaster> FirstMaster(IForm* form);
// The root line of a master's data set ("РаботыРесурсы", "Связи", "Машины",
// "Материалы"); null when the master lacks it.
kv::ComPtr<ILine> MasterDataSet(IMaster* master, const char16_t* name);
// The identifier of a line type of the document by its name; false when the
// type manager does not know it.
bool LineTypeId(ITypeManager2* types, const char16_t* name, GUID* id);

bool HasReportDate(IForm* form);
// Gives the job the form's report date when the form has one set.
void ApplyReportDate(IForm* form, IPlanJobLine* job);

}  // namespace osgard
