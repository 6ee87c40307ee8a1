// The entry points of Ulvane and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>
#include <kvcom/singleton.h>

#include "idl/QMVessaObjectsLibrary.h"

#include "VsExpOrig.h"

namespace {

const char kVsExpOrigScript[] =
    KV_CLASS_SCRIPT("Vessora.VsExpOrig", "{7F19232F-2574-4A5E-8235-069975786040}", "VsExpOrig Object", "Apartment",
                    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{CE4CCE1D-AF04-4A78-B427-5997F9E02F56}"));

// One bridge object per process: the connection to the native database and
// the entrance counter are shared by every caller.
const kv::ClassEntry kClasses[] = {
    {&CLSID_VsExpOrig, &kv::SingletonClassObjectOf<ulvane::CVsExpOrig>, kVsExpOrigScript},
};
const kv::TypeLibEntry kTypeLibs[] = {kQMVessaObjectsLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
