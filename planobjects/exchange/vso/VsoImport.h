// The Vessora document import: the converter "KVT.Vso2Xml" turns the
// document into XML, and each local-estimate master of its "Form4" forms
// becomes a job line with a job per expense, their labour, machines and
// materials, and finish-to-start links. Failures are raised as message texts.
#pragma once

#include "exchange/ImportExportModule.h"
#include "idl/XmlDom.h"

#include <string>

namespace osgard {

void ImportVsoFile(ImportExportState& module, IForm* form, const std::u16string& path, bool deleteExisting);

// The converter's document object for the file; raises its messages.
kv::ComPtr<IXMLDOMDocument> ConvertVsoDocument(const std::u16string& path, const char16_t* progId = u"KVT.Vso2Xml");

}  // namespace osgard
