// The registry script of a data type class: its ProgIDs "QMDataTypes.<Name>"
// and "QMDataTypes.<Name>.1", its class entry with the type's number and name
// ("TypeID", "TypeName") in the category "QM Data Objects", and the category
// itself. A macro, so that each script stays one string literal in its
// module's class table.
#pragma once

#include <kvcom/classscript.h>

#define KV_DATA_TYPE_SCRIPT(Name, Clsid, TypeId, TypeName)                                           \
    KV_CATEGORY_CLASS_SCRIPT("QMDataTypes." Name, Clsid, Name " Object", "Apartment",                \
                             "   val TypeID = d '" TypeId "'\n   val TypeName = s '" TypeName "'\n", \
                             "{52292294-A146-4b03-8574-FECFDEE550EC}", "QM Data Objects")
