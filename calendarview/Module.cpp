// The entry points of Orvane and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMCalendarFormViewLibrary.h"

#include "Orvane.h"

namespace {

// The view, its type manager and the type page join this table with their
// registry scripts as they are built.
const kv::TypeLibEntry kTypeLibs[] = {kCalendarFormViewLibrary};

const kv::ModuleDescription kModule{nullptr, 0, kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    orvane::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { orvane::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
