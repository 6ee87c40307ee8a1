// The entry points of Ostrel and its class table.
#include <kvcom/module.h>

#include "idl/QMDataSetLibrary.h"

#include "Line.h"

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

const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<ostrel::CLine>(CLSID_QMLine, kLineScript)};
const kv::TypeLibEntry kTypeLibs[] = {kQMDataSetLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
