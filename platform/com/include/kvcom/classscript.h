// The registry script of a class in the common form, put together from string
// literals by the compiler, so that a component's class table names each
// class's ID, name, ProgIDs and threading model once:
//
//   const kv::ClassEntry kClasses[] = {
//       kv::ClassEntryOf<CThing>(CLSID_Thing, KV_CLASS_SCRIPT("Maker.Thing", "{...}", "Thing Object",
//                                                             "Apartment", KV_SCRIPT_TYPELIB_KEY("{...}"))),
//   };
//
// Every form registers the class key under HKCR\CLSID (ForceRemove, its name
// as the default value) with its in-process server (%MODULE%) and threading
// model; Keys are further lines of the class key (a type library, categories,
// values). The registrar reads the text (platform/com/src/registrar.cpp).
#pragma once

// The class key: ProgIDValues first (the class's ProgID values), then the
// server, then Keys.
#define KV_SCRIPT_CLASS_KEY(Clsid, Name, ProgIDValues, Threading, Keys)                  \
    " NoRemove CLSID {\n"                                                                \
    "  ForceRemove " Clsid " = s '" Name "' {\n" ProgIDValues                            \
    "   InprocServer32 = s '%MODULE%' { val ThreadingModel = s '" Threading "' }\n" Keys \
    "  }\n"                                                                              \
    " }\n"

// A ProgID key naming the class.
#define KV_SCRIPT_PROGID_KEY(ProgID, Clsid, Name) " " ProgID " = s '" Name "' { CLSID = s '" Clsid "' }\n"

// The versioned ProgID "ProgID.1" and the version-independent "ProgID" whose
// CurVer names it.
#define KV_SCRIPT_VERSIONED_PROGID_KEYS(ProgID, Clsid, Name) \
    KV_SCRIPT_PROGID_KEY(ProgID ".1", Clsid, Name)           \
    " " ProgID " = s '" Name "' { CLSID = s '" Clsid "' CurVer = s '" ProgID ".1' }\n"

// The class key's values for those two ProgIDs.
#define KV_SCRIPT_VERSIONED_PROGID_VALUES(ProgID) \
    "   ProgID = s '" ProgID ".1'\n"              \
    "   VersionIndependentProgID = s '" ProgID "'\n"

// The same two ProgIDs as named values of the class key, for a class that
// has no ProgID keys of its own.
#define KV_SCRIPT_VERSIONED_PROGID_NAMED_VALUES(ProgID) \
    "   val ProgID = s '" ProgID ".1'\n"                 \
    "   val VersionIndependentProgID = s '" ProgID "'\n"

// The class key's line naming the component category Catid it implements.
#define KV_SCRIPT_IMPLEMENTED_CATEGORY_KEY(Catid) "   'Implemented Categories' { " Catid " }\n"

// The component category Catid with its name ("400"); the category stays when
// a class that implements it unregisters.
#define KV_SCRIPT_CATEGORY_KEY(Catid, CategoryName) \
    " NoRemove 'Component Categories' { NoRemove " Catid " { val 400 = s '" CategoryName "' } }\n"

// The class's "Programmable" subkey, replaced whole when the class registers.
#define KV_SCRIPT_PROGRAMMABLE_KEY "   ForceRemove 'Programmable'\n"

// The class's type library as the default value of its "TypeLib" subkey.
#define KV_SCRIPT_TYPELIB_KEY(Libid) "   'TypeLib' = s '" Libid "'\n"

// The class's type library as a value of the class key.
#define KV_SCRIPT_TYPELIB_VALUE(Libid) "   val TypeLib = s '" Libid "'\n"

// A class with a versioned and a version-independent ProgID.
#define KV_CLASS_SCRIPT(ProgID, Clsid, Name, Threading, Keys)       \
    "HKCR {\n" KV_SCRIPT_VERSIONED_PROGID_KEYS(ProgID, Clsid, Name) \
        KV_SCRIPT_CLASS_KEY(Clsid, Name, KV_SCRIPT_VERSIONED_PROGID_VALUES(ProgID), Threading, Keys) "}\n"

// A class with one ProgID and no version.
#define KV_UNVERSIONED_CLASS_SCRIPT(ProgID, Clsid, Name, Threading, Keys) \
    "HKCR {\n" KV_SCRIPT_PROGID_KEY(ProgID, Clsid, Name)                  \
        KV_SCRIPT_CLASS_KEY(Clsid, Name, "   ProgID = s '" ProgID "'\n", Threading, Keys) "}\n"

// A class created by its class ID only.
#define KV_CLSID_SCRIPT(Clsid, Name, Threading, Keys) \
    "HKCR {\n" KV_SCRIPT_CLASS_KEY(Clsid, Name, "", Threading, Keys) "}\n"

// A class with a versioned and a version-independent ProgID that implements
// the component category Catid, registered with its name ("400") as well.
#define KV_CATEGORY_CLASS_SCRIPT(ProgID, Clsid, Name, Threading, Keys, Catid, CategoryName)    \
    "HKCR {\n" KV_SCRIPT_VERSIONED_PROGID_KEYS(ProgID, Clsid, Name)                            \
        KV_SCRIPT_CLASS_KEY(Clsid, Name, KV_SCRIPT_VERSIONED_PROGID_VALUES(ProgID), Threading, \
                            Keys KV_SCRIPT_IMPLEMENTED_CATEGORY_KEY(Catid))                    \
            KV_SCRIPT_CATEGORY_KEY(Catid, CategoryName) "}\n"

// A class created by its class ID that implements the component category
// Catid, registered with its name ("400") as well.
#define KV_CATEGORY_CLSID_SCRIPT(Clsid, Name, Threading, Keys, Catid, CategoryName)                        \
    "HKCR {\n" KV_SCRIPT_CLASS_KEY(Clsid, Name, "", Threading, Keys KV_SCRIPT_IMPLEMENTED_CATEGORY_KEY(Catid)) \
        KV_SCRIPT_CATEGORY_KEY(Catid, CategoryName) "}\n"
