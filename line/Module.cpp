// The entry points of Ostrel and its class table.
#include <kvcom/module.h>

#include "idl/QMDataSetLibrary.h"

#include "Line.h"
#include "LinePage.h"

namespace {

const char kLineScript[] = R"(HKCR
{
    KVT.Line.1 = s 'Line Object'
    {
        CLSID = s '{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}'
    }
    KVT.Line = s 'Line Object'
    {
        CLSID = s '{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}'
        CurVer = s 'KVT.Line.1'
    }
    NoRemove CLSID
    {
        ForceRemove {023836DF-9BFC-11D5-ADD0-DE5A33A3780D} = s 'Line Object'
        {
            ProgID = s 'KVT.Line.1'
            VersionIndependentProgID = s 'KVT.Line'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{023836D0-9BFC-11D5-ADD0-DE5A33A3780D}'
        }
    }
}
)";

const char kLinePageScript[] = R"(HKCR
{
    KVT.LinePropPage.1 = s 'LinePropPage Object'
    {
        CLSID = s '{34FDA083-66F2-473A-8B23-50C8186B2788}'
    }
    KVT.LinePropPage = s 'LinePropPage Object'
    {
        CLSID = s '{34FDA083-66F2-473A-8B23-50C8186B2788}'
        CurVer = s 'KVT.LinePropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {34FDA083-66F2-473A-8B23-50C8186B2788} = s 'LinePropPage Object'
        {
            ProgID = s 'KVT.LinePropPage.1'
            VersionIndependentProgID = s 'KVT.LinePropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<ostrel::CLine>(CLSID_QMLine, kLineScript),
    kv::ClassEntryOf<ostrel::CLinePage>(CLSID_QMLinePropPage, kLinePageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMDataSetLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
