// The entry points of doc and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "Doc.h"
#include "DocPage.h"
#include "FormManager.h"

namespace {

// Ties three classes of the doc namespace to their class ids and registration scripts, then gives
// the class table and the type library table to KV_COMPONENT_MODULE. A script is plain text held
// beside the CLSID in the same table row, and nothing here compares the two, so an id has to be
// changed in both places.
const char kDocumentScript[] =
    KV_CLASS_SCRIPT("Stavel4.Document", "{91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2}", "Stavel4 Document Object",
                    "Apartment", KV_SCRIPT_TYPELIB_KEY("{9D5D2B59-FE5D-4785-A08D-FDAD1A45223D}"));

const char kFormManagerScript[] =
    KV_CLASS_SCRIPT("Stavel4.FormManager", "{9A1EC942-A895-11D5-ADD1-A2F56FED4A0D}", "Form Manager Object", "Apartment",
                    KV_SCRIPT_TYPELIB_KEY("{9D5D2B59-FE5D-4785-A08D-FDAD1A45223D}"));

// The id in the ProgID keys and the id of the class key have to agree.
const char kDocPageScript[] =
    "HKCR {\n" KV_SCRIPT_VERSIONED_PROGID_KEYS("KVT.DocDefPropPage", "{30411D50-4418-44C2-A357-0B6D8CFC5B72}",
                                                "DocDefPropPage Object")
        KV_SCRIPT_CLASS_KEY("{30411D50-4418-44C2-A357-0B6D8CFC5B72}", "DocDefPropPage Object", "", "Apartment", "")
            "}\n";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<doc::CDoc>(CLSID_QMDocument, kDocumentScript),
    kv::ClassEntryOf<doc::CFormMgr>(CLSID_QMFormManager, kFormManagerScript),
    kv::ClassEntryOf<doc::CDocPage>(CLSID_QMDocDefPropPage, kDocPageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMDocumentLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
