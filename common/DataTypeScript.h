// The registry script of a data type class: its ProgIDs "QMDataTypes.<Name>"
// and "QMDataTypes.<Name>.1", its class entry with the type's number and name
// ("TypeID", "TypeName") in the category "QM Data Objects", and the category
// itself. A macro, so that each script stays one string literal in its
// module's class table.
#pragma once

#define KV_DATA_TYPE_SCRIPT(Name, Clsid, TypeId, TypeName)                                         \
    "HKCR {\n"                                                                                     \
    " QMDataTypes." Name ".1 = s '" Name " Object' { CLSID = s '" Clsid "' }\n"                  \
    " QMDataTypes." Name " = s '" Name " Object' { CLSID = s '" Clsid "' CurVer = s 'QMDataTypes." Name ".1' }\n" \
    " NoRemove CLSID {\n"                                                                          \
    "  ForceRemove " Clsid " = s '" Name " Object' {\n"                                           \
    "   ProgID = s 'QMDataTypes." Name ".1'\n"                                                     \
    "   VersionIndependentProgID = s 'QMDataTypes." Name "'\n"                                     \
    "   InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"                   \
    "   'Implemented Categories' { {52292294-A146-4b03-8574-FECFDEE550EC} }\n"                     \
    "   val TypeID = d '" TypeId "'\n"                                                             \
    "   val TypeName = s '" TypeName "'\n"                                                         \
    "  }\n"                                                                                        \
    " }\n"                                                                                         \
    " NoRemove 'Component Categories' { NoRemove {52292294-A146-4b03-8574-FECFDEE550EC} { val 400 = s 'QM Data Objects' } }\n" \
    "}\n"
