// The registry: a file-backed store with the hives the system uses, the
// Reg* calls, component categories and the registry-script registrar.
//
// HKEY_CLASSES_ROOT is the merged view Windows gives: reads look in
// HKEY_CURRENT_USER\Software\Classes first, then in
// HKEY_LOCAL_MACHINE\Software\Classes (value by value; sub-keys are the union
// of both); writes go to the machine branch, deletions to the machine branch
// when the key or value is there, else to the user's.
// Key and value names compare without regard to letter case (Cyrillic too).
// The file is named by KORVELT_REGISTRY (else ~/.config/korvelt/registry.txt);
// a missing file is an empty registry. Every change is saved atomically
// (write a temporary file, then rename) under a lock file, so parallel
// registrations do not lose each other's keys. A malformed file is reported
// once on standard error ("<file>:<line>: ..."), is not overwritten, and
// every call fails (ERROR_BADDB) until it is mended.
#pragma once

#include <kvcom/guid.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

typedef LONG LSTATUS;
typedef DWORD REGSAM;

extern "C" {
// Windows registry calls (UTF-16). Results are Win32 error codes.
KV_EXPORT LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                HKEY* phkResult) noexcept;
KV_EXPORT LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                  REGSAM samDesired, void* lpSecurityAttributes, HKEY* phkResult,
                                  DWORD* lpdwDisposition) noexcept;
KV_EXPORT LSTATUS RegCloseKey(HKEY hKey) noexcept;
KV_EXPORT LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                                   DWORD* lpcbData) noexcept;
KV_EXPORT LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                 DWORD cbData) noexcept;
KV_EXPORT LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) noexcept;
KV_EXPORT LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) noexcept;       // a key without sub-keys
KV_EXPORT LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) noexcept;      // a key and everything below
KV_EXPORT LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                                LPWSTR lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime) noexcept;
KV_EXPORT LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName,
                                DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) noexcept;
}

namespace kv {

// A value as the store keeps it.
struct RegValue {
    DWORD type = REG_SZ;
    std::u16string text;        // REG_SZ, REG_EXPAND_SZ
    uint64_t number = 0;        // REG_DWORD, REG_QWORD
    std::vector<BYTE> bytes;    // REG_BINARY and others
};

// Convenience calls over the store; paths use backslashes.
KV_EXPORT bool RegReadString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string& out);
KV_EXPORT bool RegWriteString(HKEY root, std::u16string_view path, std::u16string_view name,
                              std::u16string_view value);
KV_EXPORT bool RegReadDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD& out);
KV_EXPORT bool RegWriteDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value);
KV_EXPORT bool RegKeyExists(HKEY root, std::u16string_view path);
KV_EXPORT std::vector<std::u16string> RegSubKeys(HKEY root, std::u16string_view path);

// The store's file: the one KORVELT_REGISTRY names unless set here (tests).
KV_EXPORT void RegistrySetFile(const std::string& path);
KV_EXPORT std::string RegistryFile();
// Reloads from the file; an error message naming the file and line when it is
// malformed (the file is then left untouched and the store refuses writes).
KV_EXPORT HRESULT RegistryReload(std::string* error = nullptr);

// Groups many changes into one locked load-modify-save: the file stays
// locked from construction to destruction, changes are saved by Commit, and a
// batch destroyed without Commit drops its changes. Other threads wait for
// the batch to end. Batches nest; only the outermost one saves.
class KV_EXPORT RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // The result of the final save (S_OK when nothing failed;
    // REGDB_E_WRITEREGDB when the file is malformed or cannot be written).
    HRESULT Commit();
};

// Runs a registry script (the ATL registrar syntax: HKCR/HKCU/HKLM roots,
// ForceRemove, NoRemove, Delete, val, s/d/b values, nested keys, '%NAME%'
// replacements). Registration writes the keys; unregistration removes what
// registration wrote (keys marked NoRemove stay, ForceRemove keys go whole).
// Keys under HKCR are written to HKLM\Software\Classes, with perUser to
// HKCU\Software\Classes. Values of the script are removed on unregistration,
// and so are its keys once nothing else lives in them. '%NAME%' replacements
// (names compared without regard to case; '%%' is a percent sign) act inside
// each token, so a value never changes the script's structure.
// A malformed script is refused before anything is written: E_INVALIDARG and
// "line N: ..." in `error` (on standard error without one);
// REGDB_E_WRITEREGDB when the store refuses the change.
struct ScriptReplacement {
    std::u16string name;   // without the percent signs, e.g. u"MODULE"
    std::u16string value;
};
KV_EXPORT HRESULT RegistrarRun(std::string_view script, bool registering,
                               const std::vector<ScriptReplacement>& replacements, bool perUser,
                               std::string* error = nullptr);

// Component categories: HKCR\Component Categories\{catid} with the
// description under the value "409", and "Implemented Categories"\{catid} under a class.
KV_EXPORT HRESULT RegisterCategory(REFCATID catid, std::u16string_view description, bool perUser);
KV_EXPORT HRESULT UnregisterCategory(REFCATID catid, bool perUser);
KV_EXPORT HRESULT RegisterClassImplCategory(REFCLSID clsid, REFCATID catid, bool perUser);
KV_EXPORT HRESULT UnregisterClassImplCategory(REFCLSID clsid, REFCATID catid, bool perUser);
// Removing a class's last category removes its "Implemented Categories" key.
// Classes that declare a category (in either hive), in the order of their
// class IDs' text forms.
KV_EXPORT std::vector<CLSID> ClassesImplementing(REFCATID catid);
KV_EXPORT bool ClassImplements(REFCLSID clsid, REFCATID catid);

}  // namespace kv
