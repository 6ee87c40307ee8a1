// The entry points of doc and its class table.
#include <kvcom/module.h>

#include "Doc.h"
#include "DocPage.h"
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

const char kDocPageScript[] = R"(HKCR
{
    KVT.DocDefPropPage.1 = s 'DocDefPropPage Object'
    {
        CLSID = s '{30411D50-4418-44C2-A357-0B6D8CFC5B72}'
    }
    KVT.DocDefPropPage = s 'DocDefPropPage Object'
    {
        CLSID = s '{30411D50-4418-44C2-A357-0B6D8CFC5B72}'
        CurVer = s 'KVT.DocDefPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {30411D50-4418-44C2-A357-0B6D8CFC5B72} = s 'DocDefPropPage Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<doc::CDoc>(CLSID_QMDocument, kDocumentScript),
    kv::ClassEntryOf<doc::CFormMgr>(CLSID_QMFormManager, kFormManagerScript),
    kv::ClassEntryOf<doc::CDocPage>(CLSID_QMDocDefPropPage, kDocPageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMDocumentLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
