// The XML form of a read Vessora estimate document: "VsoDocument" with its
// forms, masters, price levels, expenses and resources, each attribute set
// in the order the form of the document gives (FORMATS.md, "Document XML"),
// and the text forms of its typed values.
#pragma once

#include "VsoDocumentReader.h"

#include <kvxml/xml.h>

#include <memory>
#include <string>

namespace pellix {

// The document tree (its root element "VsoDocument"); the declaration and
// encoding are the saving side's.
std::shared_ptr<kv::xml::Document> BuildVsoXml(const VsoDocument& document);

// Typed values as text: integers in decimal; reals with a point and the
// shortest digits that read back as the same double ("NaN", "INF", "-INF"
// for the values that are no numbers); booleans "true" and "false".
std::u16string IntText(int32_t value);
std::u16string RealText(double value);
std::u16string BoolText(bool value);

}  // namespace pellix
