// The registry scripts of the calendar view library's classes. Each replaces
// its class key HKCR\CLSID\{...} as a whole and makes its ProgID keys (the
// versioned one and the version-independent one with CurVer); the type
// manager's script also names the view kinds' category, with its
// description under "400". A class enters the class table of Module.cpp with
// its own script.
#pragma once

namespace orvane {

extern const char kCalendarFormViewTypeManagerScript[];
// The view object: its class key and both ProgIDs.
extern const char kCalendarFormViewScript[];
// The type page: its class key only (it has no ProgID).
extern const char kCalendarFormViewTypeInfoPropPageScript[];

}  // namespace orvane
