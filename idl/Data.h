// Data objects: the value holders inside line cells and properties.
// IData and IDataSite are published by the planning-objects type library;
// _IData is the dual face every data object shows to scripts.
#pragma once

#include <kvcom/unknown.h>

struct IStream;
struct IDataSite;
struct _IData;

struct IData : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B7E17F03-A4A7-11D5-ADD0-A6B12664010D");
    virtual HRESULT SetSite(IDataSite* pSite, ULONG dwCookie) noexcept = 0;  // null clears
    virtual HRESULT GetClassID(GUID* pClassID) noexcept = 0;
    virtual HRESULT Load(IStream* pStream) noexcept = 0;
    virtual HRESULT Save(IStream* pStream) noexcept = 0;
};

struct IDataSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "1D87D5C4-A4A8-11D5-ADD0-A6B12664010D");
    virtual HRESULT OnDataChange(ULONG dwCookie, _IData* pData) noexcept = 0;
};

// DISPIDs of _IData.
inline constexpr DISPID DISPID_IDATA_VALUE = 0;
inline constexpr DISPID DISPID_IDATA_INT = 1;
inline constexpr DISPID DISPID_IDATA_DOUBLE = 2;
inline constexpr DISPID DISPID_IDATA_STRING = 3;
inline constexpr DISPID DISPID_IDATA_TYPE = 4;
inline constexpr DISPID DISPID_IDATA_ISEQUAL = 5;
inline constexpr DISPID DISPID_IDATA_COPYTO = 6;
inline constexpr DISPID DISPID_IDATA_CLONE = 7;
inline constexpr DISPID DISPID_IDATA_FORCERECALC = 8;

// "Базовый дисп-интерфейс объекта данных"
struct _IData : IDispatch {
    KV_INTERFACE_ID(IDispatch, "994BFE61-C6AB-4EDB-8DDD-A37DCD8DC872");
    virtual HRESULT get_Value(VARIANT* pVal) noexcept = 0;         // [0] "Значение"
    virtual HRESULT put_Value(VARIANT newVal) noexcept = 0;
    virtual HRESULT get_Int(int* pVal) noexcept = 0;               // [1] "Целочисленное представление"
    virtual HRESULT put_Int(int newVal) noexcept = 0;
    virtual HRESULT get_Double(double* pVal) noexcept = 0;         // [2] "Вещественное представление"
    virtual HRESULT put_Double(double newVal) noexcept = 0;
    virtual HRESULT get_String(BSTR* pVal) noexcept = 0;           // [3] "Текстовое представление"
    virtual HRESULT put_String(BSTR newVal) noexcept = 0;
    virtual HRESULT get_type(int* pVal) noexcept = 0;              // [4] "Тип объекта данных"
    virtual HRESULT IsEqual(_IData* pData, VARIANT_BOOL* pResult) noexcept = 0;  // [5] "Проверка на равенство"
    virtual HRESULT CopyTo(_IData* pTarget) noexcept = 0;          // [6] "Копирование"
    virtual HRESULT Clone(_IData** ppClone) noexcept = 0;          // [7] "Клонирование"
    virtual HRESULT ForceRecalc() noexcept = 0;                    // [8]
};

inline constexpr IID IID_IData = IData::iid;
inline constexpr IID IID_IDataSite = IDataSite::iid;
inline constexpr IID IID__IData = _IData::iid;
