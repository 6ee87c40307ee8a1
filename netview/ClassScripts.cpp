// The registry scripts of the network view library's classes.
#include "ClassScripts.h"

#include <kvcom/classscript.h>

namespace nodrel {

const char kNetFormViewScript[] =
    KV_CLASS_SCRIPT("Stavel4.NetView", "{3484E617-46FF-446E-87DF-594E49BC0F92}", "NetViewWindow Object", "Apartment",
                    KV_SCRIPT_TYPELIB_VALUE("{BA3F59C5-3A57-4609-A149-D156C9C439B1}"));

const char kNetFormViewTypeManagerScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {B6643729-0F17-4A50-BBBF-BEC675876DAA} = s 'NetFormViewTypeManager Object'
        {
            val ProgID = s 'Stavel4.NetFormViewTypeManager.1'
            val VersionIndependentProgID = s 'Stavel4.NetFormViewTypeManager'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val TypeLib = s '{BA3F59C5-3A57-4609-A149-D156C9C439B1}'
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

const char kNetTypePagesScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {65F5FF17-446E-4317-97E3-4E0DC9217226} = s 'FormNetViewTypeInfoPropPage Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
        ForceRemove {1FDE4D98-7D80-45aa-8203-CC49F5441F27} = s 'ObjectNetViewTypeInfoPropPage Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
        ForceRemove {7AE91358-8F97-4940-BA59-36D5FDECEB20} = s 'LinkNetViewTypeInfoPropPage Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

}  // namespace nodrel
