// The entry points of Orvane and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMCalendarFormViewLibrary.h"

#include "CalFormView.h"
#include "ClassScripts.h"
#include "FormCalViewTypeInfoPage.h"
#include "Orvane.h"
#include "TypeManager.h"

namespace {

// Describes the library to the component framework: a class table tying each CLSID to its
// implementation and registry script, and the type library, joined in kModule for the closing
// macro. Two functions run by the loader set up and clear the library's state around this.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<orvane::CCalFormView>(CLSID_QMCalendarFormView, orvane::kCalendarFormViewScript),
    kv::ClassEntryOf<orvane::CTypeManager>(CLSID_QMCalendarFormViewTypeManager,
                                           orvane::kCalendarFormViewTypeManagerScript),
    kv::ClassEntryOf<orvane::CFormCalViewTypeInfoPage>(CLSID_QMCalendarFormViewTypeInfoPropPage,
                                                       orvane::kCalendarFormViewTypeInfoPropPageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kCalendarFormViewLibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs)};

// Runs when the library is loaded. Its own address identifies the module, so the handle is this
// library's and not the host program's.
__attribute__((constructor)) void AttachProcess()
{
    orvane::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { orvane::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
