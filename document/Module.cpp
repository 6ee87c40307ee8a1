// The entry points of doc and its class table.
#include <kvcom/module.h>

#include "Doc.h"
#include "FormManager.h"

namespace {

const char kDocumentScript[] = R"(HKCR
{
    Stavel4.Document.1 = s 'Stavel4 Document Object'
    {
        CLSID = s '{91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2}'
    }
    Stavel4.Document = s 'Stavel4 Document Object'
    {
        CLSID = s '{91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2}'
        CurVer = s 'Stavel4.Document.1'
    }
    NoRemove CLSID
    {
        ForceRemove {91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2} = s 'Stavel4 Document Object'
        {
            ProgID = s 'Stavel4.Document.1'
            VersionIndependentProgID = s 'Stavel4.Document'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{9D5D2B59-FE5D-4785-A08D-FDAD1A45223D}'
        }
    }
}
)";

const char kFormManagerScript[] = R"(HKCR
{
    Stavel4.FormManager.1 = s 'Form Manager Object'
    {
        CLSID = s '{9A1EC942-A895-11D5-ADD1-A2F56FED4A0D}'
    }
    Stavel4.FormManager = s 'Form Manager Object'
    {
        CLSID = s '{9A1EC942-A895-11D5-ADD1-A2F56FED4A0D}'
        CurVer = s 'Stavel4.FormManager.1'
    }
    NoRemove CLSID
    {
        ForceRemove {9A1EC942-A895-11D5-ADD1-A2F56FED4A0D} = s 'Form Manager Object'
        {
            ProgID = s 'Stavel4.FormManager.1'
            VersionIndependentProgID = s 'Stavel4.FormManager'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{9D5D2B59-FE5D-4785-A08D-FDAD1A45223D}'
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<doc::CDoc>(CLSID_QMDocument, kDocumentScript),
    kv::ClassEntryOf<doc::CFormMgr>(CLSID_QMFormManager, kFormManagerScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMDocumentLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
