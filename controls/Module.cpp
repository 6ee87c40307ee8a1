// The entry points of Hestrum and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMCommonControlsLibrary.h"

#include "Registrar.h"
#include "Resources.h"

namespace {

// Describes the library's one class and one type library to the component runtime, and ties its
// resources to loading and unloading through a constructor and a destructor function.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<hestrum::CRegistrar>(CLSID_HestrumRegistrar, hestrum::kRegistrarScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMCommonControlsLibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    // The function's own address identifies this module; DetachProcess passes the same address, so
    // both calls refer to one instance.
    hestrum::RegisterResources(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess()
{
    hestrum::UnregisterResources(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
