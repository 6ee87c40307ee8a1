// The library frame: the class table, the registry script and the entry points.
#include "DirectionalGraphMath.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {

// No ProgID: the recalculation creates the class by its CLSID only.
constexpr const char kDirectionalGraphMathScript[] =
    KV_CLSID_SCRIPT("{F01C891C-C129-44DB-8EC9-139E076B78A9}", "Mathematics Library", "Apartment", "");

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<math::CDirectionalGraphMath>(CLSID_QMDirectionalGraphMath, kDirectionalGraphMathScript),
};

const kv::TypeLibEntry kTypeLibs[] = {LIBID_QMMathLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
