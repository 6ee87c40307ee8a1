// The registry scripts of the table view library's classes. Each writes only
// below its class key HKCR\CLSID\{...}, which it replaces as a whole; no
// ProgID keys are made at the root of the classes. The type manager's script
// also names the view kinds' category, with its description under "400".
// A class enters the class table of Module.cpp with its own script.
#pragma once

namespace tavrin {

extern const char kTableFormViewScript[];
extern const char kTableFormViewTypeManagerScript[];
extern const char kLineViewTypeInfoPageScript[];
extern const char kMasterViewTypeInfoPageScript[];
extern const char kFormViewTypeInfoPageScript[];

}  // namespace tavrin
