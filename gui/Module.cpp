// The entry points of gui and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "Fennix.h"
#include "status/StatusBar.h"

namespace {

// Both classes use the "Apartment" model, so COM calls an object on the thread that created it.
// CQMFennix keeps its profile table without locks and depends on this.
const char kGuiScript[] = KV_CLASS_SCRIPT("QM.GUI", "{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}", "QM GUI", "Apartment",
                                          KV_SCRIPT_TYPELIB_KEY("{3D6306BD-0A72-43EC-A2C5-C467705285BB}"));

const char kStatusBarScript[] =
    KV_CLASS_SCRIPT("QM.StatusBar", "{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}", "QM StatusBar", "Apartment",
                    KV_SCRIPT_TYPELIB_KEY("{3D6306BD-0A72-43EC-A2C5-C467705285BB}"));

// The status bar needs its own entry because CQMFennix::SetMainWindow creates it by CLSID through
// CoCreateInstance.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<CQMFennix>(CLSID_QMGUI, kGuiScript),
    kv::ClassEntry{&CLSID_QMStatusBar, &dwnd::StatusBarClassObject, kStatusBarScript},
};
const kv::TypeLibEntry kTypeLibs[] = {LIBID_QMGUILibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs),
                                    nullptr, 0, /*traceLocks=*/true};

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
