// Small host services: the outer-objects collection handed to scripts, the
// settings store over the current user's registry hive, and the registry of
// data types ("QM Data Objects").
#pragma once

#include "idl/Host.h"

#include <kvcom/dispatch.h>
#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace kvhost {

// OuterObjects ("Stavel4.OuterObjects"): named objects in insertion order.
class COuterObjects : public kv::ComImpl<COuterObjects, IOuterObjects> {
public:
    static std::span<const kv::DispMember> DispTable();
    HRESULT Item(VARIANT index, IDispatch** object) noexcept override;
    HRESULT get_Count(int* count) noexcept override;
    HRESULT Add(LPCOLESTR name, IDispatch* object) noexcept override;
    HRESULT Remove(LPCOLESTR name) noexcept override;
    HRESULT Clear() noexcept override;

protected:
    ~COuterObjects() override = default;

private:
    struct Entry {
        std::u16string name;
        kv::ComPtr<IDispatch> object;
    };
    int Find(std::u16string_view name) const noexcept;
    std::vector<Entry> m_items;
};

// QMAppRegistry ("QMCommonObjects.QMAppRegistry"): values under
// HKEY_CURRENT_USER\Software\Stavel4\<section> (FORMATS.md).
class CAppRegistry : public kv::ComImpl<CAppRegistry, IAppRegistry> {
public:
    HRESULT WriteString(LPCOLESTR section, LPCOLESTR name, LPCOLESTR value) noexcept override;
    HRESULT ReadString(LPCOLESTR section, LPCOLESTR name, BSTR* value) noexcept override;
    HRESULT DeleteValue(LPCOLESTR section, LPCOLESTR name) noexcept override;
    HRESULT WriteInt(LPCOLESTR section, LPCOLESTR name, int value) noexcept override;
    HRESULT ReadInt(LPCOLESTR section, LPCOLESTR name, int* value) noexcept override;
    HRESULT WriteBinary(LPCOLESTR section, LPCOLESTR name, const BYTE* data, ULONG size) noexcept override;
    HRESULT ReadBinary(LPCOLESTR section, LPCOLESTR name, BYTE** data, ULONG* size) noexcept override;
    HRESULT DeleteSection(LPCOLESTR section) noexcept override;

protected:
    ~CAppRegistry() override = default;
};

// DataTypeRegistry ("Stavel4.DataTypeRegistry"): the classes registered in
// the category "QM Data Objects" with their TypeID and TypeName values; the
// property pages reach it as IQMDataTypeRegistry (CLSID_QMDataTypeRegistry).
class CDataTypeRegistry : public kv::ComImpl<CDataTypeRegistry, IDataTypeRegistry, IQMDataTypeRegistry> {
public:
    HRESULT GetTypeName(int typeID, BSTR* name) noexcept override;
    HRESULT GetTypeCLSID(int typeID, CLSID* clsid) noexcept override;
    HRESULT GetTypeIDs(CAL* ids) noexcept override;

protected:
    ~CDataTypeRegistry() override = default;
};

// The key of a settings section, or false for a section path that is not
// one ("", a leading, trailing or doubled backslash).
bool SettingsKey(std::u16string_view section, std::u16string& key);

}  // namespace kvhost
