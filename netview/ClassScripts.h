// The registry scripts of the network view library's classes. The type
// manager's script replaces its class key as a whole, names its ProgIDs under
// the class key only (no ProgID keys of their own) and names the view kinds'
// category with its description under "400". The three type pages share one
// script that each of them registers whole: their class keys without ProgID
// or type library.
#pragma once

namespace nodrel {

// The view: its class key with its ProgIDs, and the two ProgID keys.
extern const char kNetFormViewScript[];
extern const char kNetFormViewTypeManagerScript[];
extern const char kNetTypePagesScript[];

}  // namespace nodrel
