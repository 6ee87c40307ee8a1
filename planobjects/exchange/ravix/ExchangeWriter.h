// The writer of the exchange document: one calculation of a plan form as a
// local estimate or an act, its jobs as expense positions and its groups as
// sections or section headings (FORMATS.md).
#pragma once

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/XmlDom.h"

#include <kvcom/ptr.h>

#include <string>

struct IPlanJobLine;

namespace osgard {

// What the user chose in "Экспорт в Ravix Exchange" (dialog 283).
enum class RavixDocumentKind { LocalEstimate = 0, Act = 1 };
enum class RavixSectionMode { Common = 0, TopLevelGroups = 1, EveryGroup = 2 };

struct RavixExportOptions {
    RavixDocumentKind documentKind = RavixDocumentKind::LocalEstimate;
    RavixSectionMode sectionMode = RavixSectionMode::Common;
    bool onlyLowestLevel = true;
};

// A failing step of the writer that has no text of its own: the export
// shows its "unknown error" and answers the code.
struct ExchangeError {
    HRESULT hr;
};

// The document while it is written: the DOM document, its "Sections" and
// the line types the writer tells apart.
struct ExchangeExport {
    RavixExportOptions options;
    kv::ComPtr<IXMLDOMDocument> document;
    kv::ComPtr<IXMLDOMElement> sections;
    GUID jobType{}, machineType{}, materialType{}, costType{};
};

// Writes the whole document of the form's first calculation to path (UTF-8),
// with "Экспорт..." in the status bar and the wait cursor meanwhile.
// Raises the texts of the steps that fail (a RaisedText), or an
// ExchangeError; the document is released on every way out.
struct ImportExportState;
void WriteExchangeDocument(IForm* form, ImportExportState& module, const RavixExportOptions& options,
                           const std::string& path);

// The jobs and groups below parent into positions (and sections).
void WriteExchangeSection(ExchangeExport& state, IXMLDOMElement* positions, ILine* parent);
void WriteExchangePosition(IPlanJobLine* job, ExchangeExport& state, IXMLDOMElement* positions);
void WriteExchangeTextPosition(ExchangeExport& state, IXMLDOMElement* positions, const std::u16string& title);

// Appends child to parent and holds the node the DOM hands back in child.
void AppendExchangeChild(IXMLDOMNode* parent, kv::ComPtr<IXMLDOMElement>& child);

}  // namespace osgard
