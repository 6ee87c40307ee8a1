// The entry points of Nodrel and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMNetFormViewLibrary.h"

#include "ClassScripts.h"
#include "Nodrel.h"
#include "TypeManager.h"

namespace {

// The view and the type pages join this table with their scripts
// (ClassScripts.h) as they are built.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<nodrel::CTypeManager>(CLSID_QMNetFormViewTypeManager, nodrel::kNetFormViewTypeManagerScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMNetFormViewLibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    nodrel::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { nodrel::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
