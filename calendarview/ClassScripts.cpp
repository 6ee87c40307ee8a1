// The registry scripts of the calendar view library's classes.
#include "ClassScripts.h"

#include <kvcom/classscript.h>

namespace orvane {

// Holds the registry texts for the type manager, the type page and the view, each built by a macro
// from the class's GUIDs, names and threading model. The manager and the view carry the same type
// library GUID.
const char kCalendarFormViewTypeManagerScript[] =
    KV_CATEGORY_CLASS_SCRIPT("Stavel4.CalendarFormViewTypeManager", "{5C624735-D5C4-4F45-B622-2AF59D668CCF}",
                             "CalendarFormViewType Manager Class", "Apartment",
                             KV_SCRIPT_TYPELIB_VALUE("{4568928C-2A8C-4CC0-8EFE-FC624932E385}"),
                             "{65C6E3C7-9B07-42e8-B594-6A7490D415FF}", "QM Form View Types");

const char kCalendarFormViewTypeInfoPropPageScript[] = KV_CLSID_SCRIPT(
    "{9E6CE418-F2C7-41C3-9EE4-F3BCF49AE112}", "CalendarFormViewTypeInfoPropPage Object", "Apartment", "");

}  // namespace orvane

namespace orvane {

// Module.cpp pairs this text with CCalFormView; a changed type library GUID here has to be changed
// in the manager's script too.
const char kCalendarFormViewScript[] =
    KV_CLASS_SCRIPT("Stavel4.CalendarView", "{37CF4B55-82C2-4D91-A20C-33C5288873B8}", "CalendarFormView Class",
                    "Apartment", KV_SCRIPT_TYPELIB_VALUE("{4568928C-2A8C-4CC0-8EFE-FC624932E385}"));

}  // namespace orvane
