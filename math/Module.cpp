// The library frame: the class table, the registry script and the entry points.
#include "DirectionalGraphMath.h"

#include <kvcom/module.h>

namespace {

// No ProgID: the recalculation creates the class by its CLSID only.
constexpr const char kDirectionalGraphMathScript[] = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {F01C891C-C129-44DB-8EC9-139E076B78A9} = s 'Mathematics Library'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<math::CDirectionalGraphMath>(CLSID_QMDirectionalGraphMath, kDirectionalGraphMathScript),
};

const kv::TypeLibEntry kTypeLibs[] = {LIBID_QMMathLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
