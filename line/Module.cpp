// The entry points of Ostrel and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "idl/QMDataSetLibrary.h"

#include "Line.h"
#include "LinePage.h"

namespace {

// The class ID stands here as text and again in kClasses as CLSID_QMLine; nothing in these tables
// checks that the two agree.
const char kLineScript[] =
    KV_CLASS_SCRIPT("KVT.Line", "{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}", "Line Object", "Apartment",
                    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{023836D0-9BFC-11D5-ADD0-DE5A33A3780D}"));

const char kLinePageScript[] = KV_CLASS_SCRIPT("KVT.LinePropPage", "{34FDA083-66F2-473A-8B23-50C8186B2788}",
                                               "LinePropPage Object", "Apartment", "");

// Each row ties a class ID to the C++ class made for it and its script, so a further class needs a
// row here.
const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<ostrel::CLine>(CLSID_QMLine, kLineScript),
    kv::ClassEntryOf<ostrel::CLinePage>(CLSID_QMLinePropPage, kLinePageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMDataSetLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
