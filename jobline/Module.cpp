// The entry points of Brask and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "IdleTimePageScript.h"
#include "IdleTimePropPage.h"
#include "JobLine.h"

namespace {

const char kPlanJobLineScript[] =
    KV_CLASS_SCRIPT("KVT.PlanJobLine", "{EB504534-2A05-4353-B7F2-FA2C4EA69D5E}", "PlanJobLine", "Apartment",
                    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}"));

// Each row pairs a CLSID with the C++ class that serves it and that class's script; a new class
// needs a row here to reach the module macro below.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<brask::CJobLine>(CLSID_QMPlanJobLine, kPlanJobLineScript),
    kv::ClassEntryOf<brask::CIdleTimePropPage>(CLSID_QMIdleTimePropPage, brask::kIdleTimePageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMJobLineLibrary};

}  // namespace

// Takes both tables by name, so it has to stand after them in this file.
KV_COMPONENT_MODULE(kClasses, kTypeLibs)
