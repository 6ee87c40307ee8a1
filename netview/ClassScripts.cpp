// The registry scripts of the network view library's classes.
#include "ClassScripts.h"

#include <kvcom/classscript.h>

namespace nodrel {

// Holds the registration texts as constant strings, joined at compile time from kvcom macros and
// literals, so nothing here runs. The view and the type manager name the same type library.
const char kNetFormViewScript[] =
    KV_CLASS_SCRIPT("Stavel4.NetView", "{3484E617-46FF-446E-87DF-594E49BC0F92}", "NetViewWindow Object", "Apartment",
                    KV_SCRIPT_TYPELIB_VALUE("{BA3F59C5-3A57-4609-A149-D156C9C439B1}"));

// No comma stands between the ProgID fragment and the type library fragment: the two literals join
// into one macro argument. A comma there would push the category GUID and its description one
// argument further.
const char kNetFormViewTypeManagerScript[] = KV_CATEGORY_CLSID_SCRIPT(
    "{B6643729-0F17-4A50-BBBF-BEC675876DAA}", "NetFormViewTypeManager Object", "Apartment",
    KV_SCRIPT_VERSIONED_PROGID_NAMED_VALUES("Stavel4.NetFormViewTypeManager")
        KV_SCRIPT_TYPELIB_VALUE("{BA3F59C5-3A57-4609-A149-D156C9C439B1}"),
    "{65C6E3C7-9B07-42e8-B594-6A7490D415FF}", "QM Form View Types");

// One script for the three type pages: each of them registers it whole.
const char kNetTypePagesScript[] =
    "HKCR {\n"
    KV_SCRIPT_CLASS_KEY("{65F5FF17-446E-4317-97E3-4E0DC9217226}", "FormNetViewTypeInfoPropPage Object", "",
                        "Apartment", "")
    KV_SCRIPT_CLASS_KEY("{1FDE4D98-7D80-45aa-8203-CC49F5441F27}", "ObjectNetViewTypeInfoPropPage Object", "",
                        "Apartment", "")
    KV_SCRIPT_CLASS_KEY("{7AE91358-8F97-4940-BA59-36D5FDECEB20}", "LinkNetViewTypeInfoPropPage Object", "",
                        "Apartment", "")
    "}\n";

}  // namespace nodrel
