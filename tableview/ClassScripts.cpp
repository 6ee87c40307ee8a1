// The registry scripts of the table view library's classes.
#include "ClassScripts.h"

#include <kvcom/classscript.h>

namespace tavrin {

const char kTableFormViewScript[] =
    KV_CLSID_SCRIPT("{0F77B102-AAE6-11D5-ADD1-EF7A7548090C}", "TableViewWindow Object", "Apartment",
                    "   val ProgID = s 'Stavel4.TableView.1'\n"
                    "   val VersionIndependentProgID = s 'Stavel4.TableView'\n"
                    KV_SCRIPT_TYPELIB_VALUE("{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}"));

const char kTableFormViewTypeManagerScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {0910BB17-E4BE-4D11-BCD1-2BF079582954} = s 'TableFormViewTypeManager Object'
        {
            val ProgID = s 'Stavel4.TableFormViewTypeManager.1'
            val VersionIndependentProgID = s 'Stavel4.TableFormViewTypeManager'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val TypeLib = s '{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}'
            'Implemented Categories'
            {
                {65C6E3C7-9B07-42e8-B594-6A7490D415FF}
            }
        }
    }
    NoRemove 'Component Categories'
    {
        NoRemove {65C6E3C7-9B07-42e8-B594-6A7490D415FF}
        {
            val 400 = s 'QM Form View Types'
        }
    }
}
)";

const char kLineViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{49196F55-ABE3-4F9B-88F8-78CD77CCCD69}", "LineTblViewTypeInfoPropPage Object", "Apartment", "");

const char kMasterViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{F58A74BC-B012-4B23-96B3-B66F4D222A61}", "MasterTblViewTypeInfoPropPage Object", "Apartment", "");

const char kFormViewTypeInfoPageScript[] =
    KV_CLSID_SCRIPT("{D0606FB7-9B46-4D4F-A8C6-755ACC81B80A}", "FormTblViewTypeInfoPropPage Object", "Apartment", "");

}  // namespace tavrin
