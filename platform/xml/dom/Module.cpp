// The entry points of the XML document object's library and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "idl/XmlDom.h"

#include "DomDocument.h"

namespace {

const char kDomDocumentScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "Microsoft.XMLDOM", "{2933BF90-7B36-11D2-B20E-00C04F983E60}", "XML DOM Document", "Both", "");

const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<kv::xmldom::CDomDocument>(CLSID_DOMDocument, kDomDocumentScript)};
const kv::ModuleDescription kDescription{kClasses, 1, nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
