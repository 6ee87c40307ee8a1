// QMDocumentLibrary: the plan document, its properties, and the site the
// document gives its type manager. The form-manager interfaces this library
// also publishes are declared with the line contract in QMDataSetLibrary.h.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"

struct IStorage;
struct ITypeManager2;
struct IProperty;
struct IEnumProperty;

inline constexpr GUID LIBID_QMDocumentLibrary = kv::MakeGuid("9D5D2B59-FE5D-4785-A08D-FDAD1A45223D");
inline constexpr kv::TypeLibEntry kQMDocumentLibrary = {LIBID_QMDocumentLibrary, 1, 0,
                                                        u"QMDocument 1.0 Type Library"};

inline constexpr CLSID CLSID_QMDocument = kv::MakeGuid("91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2");
inline constexpr CLSID CLSID_QMFormManager = kv::MakeGuid("9A1EC942-A895-11D5-ADD1-A2F56FED4A0D");
inline constexpr CLSID CLSID_QMDocDefPropPage = kv::MakeGuid("30411D50-4418-44C2-A357-0B6D8CFC5B72");

// Property kinds of IProperty::GetType.
inline constexpr int PROPERTY_DATA_CELL = 1;
inline constexpr int PROPERTY_DATA_SET = 2;

struct IDocument : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3C4C2CC6-94E3-4ABB-86A2-B1BAFC9433C4");
    virtual HRESULT GetID(GUID* pID) noexcept = 0;
    virtual HRESULT GetTypeID(GUID* pTypeID) noexcept = 0;
};

struct IQMDocument : IDocument {
    KV_INTERFACE_ID(IDocument, "F133E57D-CEE1-4D24-A9BC-0E1167DC933D");
    virtual HRESULT GetTypeManager(ITypeManager2** ppTypeMgr) noexcept = 0;
    virtual HRESULT LoadTypeManager(IStorage* pDocStg) noexcept = 0;
    virtual HRESULT GetFormManager(IFormManager** ppFormMgr) noexcept = 0;
    virtual HRESULT GetPropertyIDs(tagCAUUID* pIDs) noexcept = 0;              // "Получение списка ID свойств"
    virtual HRESULT GetPropertyEnum(IEnumProperty** ppEnum) noexcept = 0;      // "Получение перечислителя описаний свойств"
    virtual HRESULT GetPropertyByID(GUID guidID, IProperty** ppProp) noexcept = 0;    // "Получение описания свойства по его ID"
    virtual HRESULT GetPropertyByName(BSTR bstrName, IProperty** ppProp) noexcept = 0;  // "Получение описания свойства по его имени"
    virtual HRESULT GetModuleByName(BSTR bstrName, IDispatch** ppModule) noexcept = 0;  // "Получение модуля по его имени"
    virtual HRESULT GetCurrentDocVersion(int* piVersion) noexcept = 0;  // "Получение текущей версии документа"
    virtual HRESULT SetCurrentDocVersion(int iVersion) noexcept = 0;    // "Установка текущей версии документа"
};

struct IProperty : IUnknown {
    KV_INTERFACE_ID(IUnknown, "8D1F75B2-6E5C-4154-9733-FDF79D638794");
    virtual HRESULT GetID(GUID* pID) noexcept = 0;
    virtual HRESULT GetType(int* piType) noexcept = 0;
    virtual HRESULT GetName(BSTR* pbstrName) noexcept = 0;
    virtual HRESULT GetFlags(int* piFlags) noexcept = 0;
    virtual HRESULT GetDataCell(_IData** ppData) noexcept = 0;
    virtual HRESULT GetDataSet(ILine** ppLine) noexcept = 0;
};

struct IEnumProperty : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F796BF87-D771-4F6A-9BC4-9A086013F210");
    virtual HRESULT Next(ULONG celt, IProperty** rgelt, ULONG* pceltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumProperty** ppEnum) noexcept = 0;
    virtual HRESULT GetAt(int iIndex, IProperty** ppProp) noexcept = 0;
};

// Given by the document to its type manager (ITypeManager2::SetSite).
struct ITypeManagerSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "38102FFC-CA8B-435F-80C5-65D72664619E");
    virtual HRESULT OnTypeInfoChanged() noexcept = 0;
};

inline constexpr IID IID_IDocument = IDocument::iid;
inline constexpr IID IID_IQMDocument = IQMDocument::iid;
inline constexpr IID IID_IProperty = IProperty::iid;
inline constexpr IID IID_IEnumProperty = IEnumProperty::iid;
inline constexpr IID IID_ITypeManagerSite = ITypeManagerSite::iid;
