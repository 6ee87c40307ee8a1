// The entry points of the XML document object's library and its class table.
#include <kvcom/module.h>

#include "idl/XmlDom.h"

#include "DomDocument.h"

namespace {

const char kDomDocumentScript[] = R"(HKCR
{
    Microsoft.XMLDOM = s 'XML DOM Document'
    {
        CLSID = s '{2933BF90-7B36-11D2-B20E-00C04F983E60}'
    }
    NoRemove CLSID
    {
        ForceRemove {2933BF90-7B36-11D2-B20E-00C04F983E60} = s 'XML DOM Document'
        {
            ProgID = s 'Microsoft.XMLDOM'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<kv::xmldom::CDomDocument>(CLSID_DOMDocument, kDomDocumentScript)};
const kv::ModuleDescription kDescription{kClasses, 1, nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
