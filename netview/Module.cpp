// The entry points of Nodrel and its class table.
#include <kvcom/module.h>
#include <kvwin/resource.h>

#include "idl/QMNetFormViewLibrary.h"

#include "ClassScripts.h"
#include "Nodrel.h"
#include "FormNetViewTypeInfoPage.h"
#include "LinkNetViewTypeInfoPage.h"
#include "NetFormView.h"
#include "NetFormViewPropertyInfoPage.h"
#include "ObjectNetViewTypeInfoPage.h"
#include "TypeManager.h"

namespace {

// Each type page registers the script the three share.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<nodrel::CNetFormView>(CLSID_QMNetFormView, nodrel::kNetFormViewScript),
    kv::ClassEntryOf<nodrel::CTypeManager>(CLSID_QMNetFormViewTypeManager, nodrel::kNetFormViewTypeManagerScript),
    kv::ClassEntryOf<nodrel::CFormNetViewTypeInfoPage>(CLSID_QMNetFormViewTypeInfoPropPage,
                                                       nodrel::kNetTypePagesScript),
    kv::ClassEntryOf<nodrel::CObjectNetViewTypeInfoPage>(CLSID_QMNetObjectViewTypeInfoPropPage,
                                                         nodrel::kNetTypePagesScript),
    kv::ClassEntryOf<nodrel::CLinkNetViewTypeInfoPage>(CLSID_QMNetLinkViewTypeInfoPropPage,
                                                       nodrel::kNetTypePagesScript),
    // The view's settings page: its script is empty, so the class is served
    // by the library but not registered.
    kv::ClassEntryOf<nodrel::CNetFormViewPropertyInfoPage>(CLSID_QMNetFormViewPropertyInfoPage, nullptr),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMNetFormViewLibrary};

const kv::ModuleDescription kModule{kClasses, std::size(kClasses), kTypeLibs, std::size(kTypeLibs)};

__attribute__((constructor)) void AttachProcess()
{
    nodrel::OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&AttachProcess)));
}

__attribute__((destructor)) void DetachProcess() { nodrel::OnProcessDetach(); }

}  // namespace

KV_COMPONENT_MODULE_DESC(kModule)
