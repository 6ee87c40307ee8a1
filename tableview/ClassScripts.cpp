// The registry scripts of the table view library's classes.
#include "ClassScripts.h"

#include <kvcom/classscript.h>

namespace tavrin {

// The two inner macros stand side by side without a comma, so they form a single argument of the
// outer one.
const char kTableFormViewScript[] =
    KV_CLSID_SCRIPT("{0F77B102-AAE6-11D5-ADD1-EF7A7548090C}", "TableViewWindow Object", "Apartment",
                    KV_SCRIPT_VERSIONED_PROGID_NAMED_VALUES("Stavel4.TableView")
                        KV_SCRIPT_TYPELIB_VALUE("{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}"));

// The type library ID is the same as in the script above, and the two have to change together. The
// last two arguments are the category's ID and its name.
const char kTableFormViewTypeManagerScript[] = KV_CATEGORY_CLSID_SCRIPT(
    "{0910BB17-E4BE-4D11-BCD1-2BF079582954}", "TableFormViewTypeManager Object", "Apartment",
    KV_SCRIPT_VERSIONED_PROGID_NAMED_VALUES("Stavel4.TableFormViewTypeManager")
        KV_SCRIPT_TYPELIB_VALUE("{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}"),
    "{65C6E3C7-9B07-42e8-B594-6A7490D415FF}", "QM Form View Types");

// The empty last argument adds no further entries, so unlike the two classes above the property
// pages here name no ProgID and no type library.
const char kLineViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{49196F55-ABE3-4F9B-88F8-78CD77CCCD69}", "LineTblViewTypeInfoPropPage Object", "Apartment", "");

const char kMasterViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{F58A74BC-B012-4B23-96B3-B66F4D222A61}", "MasterTblViewTypeInfoPropPage Object", "Apartment", "");

const char kFormViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{D0606FB7-9B46-4D4F-A8C6-755ACC81B80A}", "FormTblViewTypeInfoPropPage Object", "Apartment", "");

}  // namespace tavrin
