// Resources compiled into a library: dialog templates in dialog units, menu
// templates, accelerator tables, strings and raw data (icons, cursors,
// bitmaps, "XMLDATA", ...). A library describes them in a static table and
// registers it once for its module handle; FindResource, LoadString,
// DialogBoxParam, LoadMenu and LoadAccelerators then find them by module,
// type and name as on Windows. LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE
// opens a resource container file as data only; a library loaded as code
// may export KvGetResources to hand over its table.
#pragma once

#include <kvwin/windows.h>

// One control of a dialog template; positions in dialog units.
struct KvDialogItem {
    LPCWSTR className;  // "BUTTON", "EDIT", "SysListView32", ... or a registered class
    LPCWSTR text;
    WORD id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
};

struct KvDialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    LPCWSTR caption;
    LPCWSTR className;  // null: the dialog class
    WORD pointSize;
    LPCWSTR faceName;
    const KvDialogItem* items;
    int itemCount;
};

// Menu templates are flat lists as in a menu resource: an item with MF_POPUP
// opens a sub-list, and the item flagged MF_END closes the list it is in.
#define MF_END 0x0080
struct KvMenuItem {
    WORD flags;
    WORD id;
    LPCWSTR text;
};

// One resource: type and name are MAKEINTRESOURCE values or texts.
//  RT_DIALOG      data: const KvDialogTemplate*, size: sizeof(KvDialogTemplate)
//  RT_MENU        data: const KvMenuItem[],       size: bytes of the array
//  RT_ACCELERATOR data: const ACCEL[],            size: bytes of the array
//  RT_STRING      data: const char16_t* (name is the string ID), size: bytes without the terminator
//  anything else  data: the bytes, size: their count
struct KvResource {
    LPCWSTR type;
    LPCWSTR name;
    const void* data;
    DWORD size;
};

struct KvResourceTable {
    const KvResource* resources;
    size_t count;
};

extern "C" {
// Registers a library's table under its module handle (the handle that
// KvModuleInstance answers for any address inside the library). A second
// registration for the same module replaces the first.
KV_EXPORT void KvRegisterResources(HINSTANCE module, const KvResource* resources, size_t count) noexcept;
KV_EXPORT void KvUnregisterResources(HINSTANCE module) noexcept;
// The module handle of the library that holds `anchor` (its load address).
KV_EXPORT HINSTANCE KvModuleInstance(const void* anchor) noexcept;
}

// Writes a resource container (FORMATS.md): a file that LoadLibraryEx with
// LOAD_LIBRARY_AS_DATAFILE opens without running anything of it. Types and
// names are numbers or texts of 1 to 255 characters.
extern "C" KV_EXPORT BOOL KvWriteResourceContainer(const char* path, const KvResource* resources,
                                                   size_t count) noexcept;

// The entry a resource-only library exports for LoadLibraryEx(..., LOAD_LIBRARY_AS_DATAFILE).
typedef const KvResourceTable* (*KvGetResourcesProc)();
#define KV_RESOURCES_ENTRY "KvGetResources"

extern "C" {
// Dialogs straight from a template in memory.
KV_EXPORT INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const KvDialogTemplate* tmpl, HWND parent,
                                          DLGPROC proc, LPARAM initParam) noexcept;
KV_EXPORT HWND CreateDialogIndirectParamW(HINSTANCE instance, const KvDialogTemplate* tmpl, HWND parent,
                                          DLGPROC proc, LPARAM initParam) noexcept;
// A menu straight from a template in memory.
KV_EXPORT HMENU LoadMenuIndirectW(const KvMenuItem* items, size_t count) noexcept;
}
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
