// The entry points of Pellix and its class table.
#include <kvcom/module.h>

#include "idl/QMVso2XmlLibrary.h"

namespace {

const kv::TypeLibEntry kTypeLibs[] = {kQMVso2XmlLibrary};
const kv::ModuleDescription kPellix{nullptr, 0, kTypeLibs, std::size(kTypeLibs)};

}  // namespace

KV_COMPONENT_MODULE_DESC(kPellix)
