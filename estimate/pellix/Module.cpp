// The entry points of Pellix and its class table.
#include <kvcom/module.h>

#include "idl/QMVso2XmlLibrary.h"

#include "Vso2XmlObject.h"

namespace {

const char kVso2XmlScript[] = R"(HKCR
{
    KVT.Vso2Xml = s 'QM Vso2Xml Object'
    {
        CLSID = s '{19DCE2DE-1C9B-4FEA-A255-7D616941B3AF}'
    }
    NoRemove CLSID
    {
        ForceRemove {19DCE2DE-1C9B-4FEA-A255-7D616941B3AF} = s 'QM Vso2Xml Object'
        {
            ProgID = s 'KVT.Vso2Xml'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8}'
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<pellix::CVso2XmlObject>(CLSID_Vso2XmlObject, kVso2XmlScript)};
const kv::TypeLibEntry kTypeLibs[] = {kQMVso2XmlLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
