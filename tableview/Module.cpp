// The entry points of Tavrin and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMTableFormViewLibrary.h"

#include "ClassScripts.h"
#include "TableViewObject.h"
#include "Tavrin.h"
#include "types/TypeManager.h"

namespace {

// The type pages join this table with their scripts (ClassScripts.h) as
// they are built.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<tavrin::CTableFormViewObject>(CLSID_QMTableFormView, tavrin::kTableFormViewScript),
    kv::ClassEntryOf<tavrin::types::CTypeManager>(CLSID_QMTableFormViewTypeManager,
                                                  tavrin::kTableFormViewTypeManagerScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMTableFormViewLibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    tavrin::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { tavrin::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
