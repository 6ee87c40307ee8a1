// The entry points of Tavrin and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMTableFormViewLibrary.h"

#include "ClassScripts.h"
#include "Tavrin.h"

namespace {

// The view, its type manager and the type pages join this table with their
// scripts (ClassScripts.h) as they are built.
const kv::TypeLibEntry kTypeLibs[] = {kQMTableFormViewLibrary};

const kv::ModuleDescription kModule{nullptr, 0, kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    tavrin::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { tavrin::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
