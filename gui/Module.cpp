// The entry points of gui and its class table.
#include <kvcom/module.h>

#include "Fennix.h"
#include "status/StatusBar.h"

namespace {

const char kGuiScript[] = R"(HKCR
{
    QM.GUI.1 = s 'QM GUI'
    {
        CLSID = s '{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}'
    }
    QM.GUI = s 'QM GUI'
    {
        CLSID = s '{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}'
        CurVer = s 'QM.GUI.1'
    }
    NoRemove CLSID
    {
        ForceRemove {D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972} = s 'QM GUI'
        {
            ProgID = s 'QM.GUI.1'
            VersionIndependentProgID = s 'QM.GUI'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{3D6306BD-0A72-43EC-A2C5-C467705285BB}'
        }
    }
}
)";

const char kStatusBarScript[] = R"(HKCR
{
    QM.StatusBar.1 = s 'QM StatusBar'
    {
        CLSID = s '{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}'
    }
    QM.StatusBar = s 'QM StatusBar'
    {
        CLSID = s '{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}'
        CurVer = s 'QM.StatusBar.1'
    }
    NoRemove CLSID
    {
        ForceRemove {E37F8CC5-2BAE-40D5-A6B8-A883114CA53F} = s 'QM StatusBar'
        {
            ProgID = s 'QM.StatusBar.1'
            VersionIndependentProgID = s 'QM.StatusBar'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{3D6306BD-0A72-43EC-A2C5-C467705285BB}'
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<CQMFennix>(CLSID_QMGUI, kGuiScript),
    kv::ClassEntry{&CLSID_QMStatusBar, &dwnd::StatusBarClassObject, kStatusBarScript},
};
const kv::TypeLibEntry kTypeLibs[] = {LIBID_QMGUILibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs),
                                    nullptr, 0, /*traceLocks=*/true};

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
