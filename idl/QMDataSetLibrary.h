// QMDataSetLibrary: the line contract (lines, their owners, cells, the data
// cache and the line cache) and the form-manager contract (form manager, its
// site and the site it gives to forms).
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include "idl/Data.h"

// Host and storage interfaces that these declarations only name.
struct IStream;
struct IStorage;
struct ITypeManager2;
struct ILineTypeInfo;
struct IMasterTypeInfo;
struct IFormTypeInfo;
struct IForm;

struct ILine;
struct ILineSite;
struct ICell;
struct IEnumCell;
struct IDataCache;
struct _ILine;
struct _ICells;
struct _ILines;

inline constexpr GUID LIBID_QMDataSetLibrary = kv::MakeGuid("023836D0-9BFC-11D5-ADD0-DE5A33A3780D");
inline constexpr kv::TypeLibEntry kQMDataSetLibrary = {
    LIBID_QMDataSetLibrary, 1, 0, u"QM DataSet 1.0 Type Library - Стандартная реализация набора данных"};

inline constexpr CLSID CLSID_QMLine = kv::MakeGuid("023836DF-9BFC-11D5-ADD0-DE5A33A3780D");          // "QM DataSet Object"
inline constexpr CLSID CLSID_QMCells = kv::MakeGuid("674FDBE1-9C19-11D5-ADD0-86666BDCF50D");         // "QM Cell Collection Object"
inline constexpr CLSID CLSID_QMSubLines = kv::MakeGuid("3B5E81EF-E2CD-476F-91CD-5A5EF866A6B0");      // "QM Subline Collection Object"
inline constexpr CLSID CLSID_QMLinePropPage = kv::MakeGuid("34FDA083-66F2-473A-8B23-50C8186B2788");  // "QM DataSet Property Page Object"

// ---------------------------------------------------------------------------
// Sub-line insertion.

// Steps of ILine::InsertSubLine, applied in this order.
inline constexpr int ISS_CREATE = 0x001;       // CoCreateInstance (clsid, or the type's CLSID) for ILine
inline constexpr int ISS_INIT = 0x002;         // ILine::Init with the type information
inline constexpr int ISS_LOAD = 0x004;         // ILine::Load(pStream, pDataCache)
inline constexpr int ISS_NEW_IDS = 0x008;      // with ISS_LOAD: new GUIDs for the line and its subtree
inline constexpr int ISS_INSERT = 0x010;       // insert at iPos and site the line
inline constexpr int ISS_NOTIFY = 0x020;       // ILineSite::OnSubLineAdded
inline constexpr int ISS_ON_CREATE = 0x040;    // run the line's "OnCreate" script
inline constexpr int ISS_RETURN_LINE = 0x080;  // *ppRetLine receives the line with a reference
inline constexpr int ISS_RETURN_ID = 0x100;    // guidRetID receives the line's ID

// Position codes of InsertSubLine and MoveSubLine; any other value places at the end.
inline constexpr int ISP_FIRST = 0;
inline constexpr int ISP_LAST = 1;
inline constexpr int ISP_BEFORE = 2;
inline constexpr int ISP_AFTER = 3;

// Cell flag: changes of the cell's value are reported to the line's owner.
inline constexpr int CELL_FLAG_NOTIFY = 0x1;

struct INSERT_SUBLINE_STRUCT {
    int iFlags;
    ILine* pLine;
    GUID clsid;
    GUID guidLineTypeID;
    const OLECHAR* pwcLineTypeName;  // plain null-terminated text, not a BSTR
    ITypeManager2* pTypeMgr;
    IStream* pStream;
    IDataCache* pDataCache;
    GUID guidPosLineID;
    int iPos;
    ILine** ppRetLine;
    GUID guidRetID;
};

// ---------------------------------------------------------------------------
// The line and its owner.

// "Доступ к данным строки"
struct ILine : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F8A71181-5306-435C-8EA2-257051E8606B");
    virtual HRESULT GetID(GUID* pID) noexcept = 0;
    virtual HRESULT SetID(GUID guidID) noexcept = 0;
    virtual HRESULT GetType(GUID* pTypeID) noexcept = 0;
    virtual HRESULT GetTypeName(BSTR* pbstrName) noexcept = 0;
    virtual HRESULT SetSite(ILineSite* pLineSite, ULONG dwCookie) noexcept = 0;
    virtual HRESULT Init(ILineTypeInfo* pTypeInfo) noexcept = 0;
    virtual HRESULT GetLevel(int* piLevel) noexcept = 0;
    virtual HRESULT GetHost(IUnknown** ppHost) noexcept = 0;
    virtual HRESULT ExecuteScript(BSTR bstrName) noexcept = 0;
    virtual HRESULT GetCellIDs(tagCAL* pIDs) noexcept = 0;
    virtual HRESULT GetCellEnum(IEnumCell** ppEnum) noexcept = 0;
    virtual HRESULT GetCellByID(int iCellID, ICell** ppCell) noexcept = 0;
    virtual HRESULT GetCellByName(BSTR bstrName, ICell** ppCell) noexcept = 0;
    virtual HRESULT GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept = 0;
    virtual HRESULT GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept = 0;
    virtual HRESULT GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept = 0;
    virtual HRESULT GetSubLine(GUID guidID, ILine** ppLine) noexcept = 0;
    virtual HRESULT InsertSubLine(INSERT_SUBLINE_STRUCT* pInsert) noexcept = 0;
    virtual HRESULT RemoveSubLine(GUID guidID, ILine** ppLine) noexcept = 0;
    virtual HRESULT MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept = 0;
    virtual HRESULT ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept = 0;
    virtual HRESULT RemoveAllSubLines() noexcept = 0;
    virtual HRESULT GetClassID(GUID* pClassID) noexcept = 0;
    virtual HRESULT Load(IStream* pStream, IDataCache* pDataCache) noexcept = 0;
    virtual HRESULT Save(IStream* pStream, IDataCache* pDataCache) noexcept = 0;
    virtual HRESULT GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount,
                                              int bOnlyFirstLevel) noexcept = 0;
    virtual HRESULT GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines,
                                          int bOnlyFirstLevel) noexcept = 0;
    virtual HRESULT OnCellDataChanged(ULONG dwCookie) noexcept = 0;
    virtual HRESULT CreateCell(int iID, BSTR bstrName, GUID clsidType, _IData* pData, int iFlags) noexcept = 0;
    virtual HRESULT ForceRecalcCell(int iCellID) noexcept = 0;
};

// "Интерфейс обратной связи строки со своим контейнером"
struct ILineSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "06F6D7EF-859F-4F5B-B7D1-BE7430455CDE");
    virtual HRESULT OnCellDataChanged(ULONG dwCookie, GUID guidLineID, int iCellID) noexcept = 0;
    virtual HRESULT OnSubLineAdded(ULONG dwCookie, GUID guidSubLineID, int iFlags) noexcept = 0;
    virtual HRESULT OnSubLineRemoved(ULONG dwCookie, IUnknown* pLineUnk, GUID guidHostLineID) noexcept = 0;
    virtual HRESULT OnSubLineMoved(ULONG dwCookie, GUID guidSubLineID, GUID guidOldPosLine,
                                   GUID guidNewPosLine) noexcept = 0;
    virtual HRESULT OnLineLevelChanged(ULONG dwCookie, GUID guidLineID, GUID guidOldHostLineID,
                                       GUID guidNewHostLineID) noexcept = 0;
    virtual HRESULT GetLineTypeInfo(ULONG dwCookie, GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetLineTypeInfoByName(ULONG dwCookie, BSTR bstrTypeName, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetLevel(ULONG dwCookie, int* piLevel) noexcept = 0;
    virtual HRESULT GetHost(ULONG dwCookie, IUnknown** ppHost) noexcept = 0;
    virtual HRESULT GetMasterProperty(BSTR bstrName, _IData** ppData) noexcept = 0;
    virtual HRESULT GetFormProperty(BSTR bstrName, _IData** ppData) noexcept = 0;
};

// "Описание ячейки строки"
struct ICell : IUnknown {
    KV_INTERFACE_ID(IUnknown, "4B9BB8CF-270D-435A-A370-5609B6545306");
    virtual HRESULT GetID(int* piID) noexcept = 0;
    virtual HRESULT GetName(BSTR* pbstrName) noexcept = 0;
    virtual HRESULT GetData(_IData** ppData) noexcept = 0;
    virtual HRESULT GetFlags(int* piFlags) noexcept = 0;
};

// "Перечислитель описаний ячеек строки"
struct IEnumCell : IUnknown {
    KV_INTERFACE_ID(IUnknown, "24DDEA0C-816E-4B68-A046-D5F41CB2CE42");
    virtual HRESULT Next(ULONG celt, ICell** rgelt, ULONG* pceltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumCell** ppEnum) noexcept = 0;
    virtual HRESULT GetAt(int iIndex, ICell** ppCell) noexcept = 0;
};

// "Интерфейс кэша данных". Lines store the indices as unsigned 16-bit numbers.
struct IDataCache : IUnknown {
    KV_INTERFACE_ID(IUnknown, "253B571F-878F-45F6-BE84-9FE80BCA024F");
    virtual HRESULT GetGUID(int iIndex, GUID* pGuid) noexcept = 0;
    virtual HRESULT SetGUID(GUID guid, int* piIndex) noexcept = 0;
    virtual HRESULT GetBSTR(int iIndex, BSTR* pbstr) noexcept = 0;
    virtual HRESULT SetBSTR(BSTR bstr, int* piIndex) noexcept = 0;  // text up to its terminating null
    virtual HRESULT GetLOGFONT(int iIndex, unsigned char* pFont) noexcept = 0;
    virtual HRESULT SetLOGFONT(unsigned char* pFont, int* piIndex) noexcept = 0;
    virtual HRESULT Load(IStream* pStream) noexcept = 0;
    virtual HRESULT Save(IStream* pStream) noexcept = 0;
};

// Kept between lines and their sites so that a tree's top line can keep its
// GUID index current. No type library.
struct ILineCache : IUnknown {
    KV_INTERFACE_ID(IUnknown, "AB43D4C3-BAD4-44E9-A0D0-7CDBDE1B1399");
    virtual HRESULT AddLine(ILine* pLine) noexcept = 0;
    virtual HRESULT RemoveLine(ILine* pLine) noexcept = 0;
    virtual HRESULT ChangeLineID(GUID guidOld, GUID guidNew) noexcept = 0;
};

// ---------------------------------------------------------------------------
// Scripting faces.

inline constexpr DISPID DISPID_ILINE_CELLS = 0;
inline constexpr DISPID DISPID_ILINE_TYPENAME = 1;
inline constexpr DISPID DISPID_ILINE_PARENT = 2;
inline constexpr DISPID DISPID_ILINE_SUBLINES = 3;
inline constexpr DISPID DISPID_ILINE_ADDSUBLINE = 4;
inline constexpr DISPID DISPID_ILINE_DELSUBLINE = 5;

// "Дисп-интерфейс строки данных"
struct _ILine : IDispatch {
    KV_INTERFACE_ID(IDispatch, "023836DE-9BFC-11D5-ADD0-DE5A33A3780D");
    virtual HRESULT get_Cells(_ICells** ppCells) noexcept = 0;                        // [0] "Коллекция ячеек"
    virtual HRESULT get_TypeName(BSTR* pbstrName) noexcept = 0;                       // [1] "Имя типа строки"
    virtual HRESULT get_Parent(IDispatch** ppParent) noexcept = 0;                    // [2] "Владелец"
    virtual HRESULT get_SubLines(VARIANT varType, _ILines** ppLines) noexcept = 0;    // [3] "Коллекция подстрок"
    virtual HRESULT AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine,
                               _ILine** ppNewLine) noexcept = 0;                      // [4] "Добавление подстроки"
    virtual HRESULT DelSubLine(_ILine* pDelLine) noexcept = 0;                        // [5] "Удаление подстроки"
};

inline constexpr DISPID DISPID_ICOLL_ITEM = 0;
inline constexpr DISPID DISPID_ICOLL_COUNT = 1;

// "Коллекция объектов данных ячеек"
struct _ICells : IDispatch {
    KV_INTERFACE_ID(IDispatch, "E9B28BE2-9C10-11D5-ADD0-86666BDCF50D");
    virtual HRESULT get_Item(VARIANT varIndex, VARIANT* pvarItem) noexcept = 0;  // [0] "Доступ к ячейке по ID или по имени"
    virtual HRESULT get_Count(int* piCount) noexcept = 0;                        // [1] "Количество ячеек в коллекции"
    virtual HRESULT get__NewEnum(IUnknown** ppEnum) noexcept = 0;                // [-4] "Перечислитель ячеек"
};

// "Коллекция строк"
struct _ILines : IDispatch {
    KV_INTERFACE_ID(IDispatch, "D1D28582-FBC2-44AC-B131-D75777B2C45D");
    virtual HRESULT get_Item(int iIndex, VARIANT* pvarItem) noexcept = 0;  // [0] "Доступ к строке по ее индексу в коллекции"
    virtual HRESULT get_Count(int* piCount) noexcept = 0;                  // [1] "Количество строк в коллекции"
    virtual HRESULT get__NewEnum(IUnknown** ppEnum) noexcept = 0;          // [-4] "Перечислитель строк"
};

// ---------------------------------------------------------------------------
// Forms: the form manager, the site the document gives it, and the site it
// gives each form.

// INSERT_FORM_STRUCT::iFlags
inline constexpr int IFS_CREATE = 0x1;
inline constexpr int IFS_INIT = 0x2;
inline constexpr int IFS_LOAD = 0x4;
inline constexpr int IFS_NEW_ID = 0x8;
inline constexpr int IFS_INSERT = 0x10;
inline constexpr int IFS_ON_CREATE = 0x40;
inline constexpr int IFS_RETURN_FORM = 0x80;
inline constexpr int IFS_RETURN_ID = 0x100;

struct INSERT_FORM_STRUCT {
    int iFlags;
    IForm* pForm;
    GUID clsid;
    GUID guidFormTypeID;
    const OLECHAR* pwcFormTypeName;
    ITypeManager2* pTypeMgr;
    IStorage* pStorage;
    IForm** ppRetForm;
    GUID guidRetID;
};

// REMOVE_FORM_STRUCT::iFlags
inline constexpr int RFS_NOTIFY = 0x1;
inline constexpr int RFS_RETURN_FORM = 0x4;

struct REMOVE_FORM_STRUCT {
    int iFlags;
    GUID guidID;
    IForm** ppRetForm;
};

struct IFormManagerSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "BC0C1E51-4A01-4D68-AB03-66D30E1A50A1");
    virtual HRESULT GetLineTypeInfo(GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetLineTypeInfoByName(BSTR bstrName, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetMasterTypeInfo(GUID guidTypeID, IMasterTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetMasterTypeInfoByName(BSTR bstrName, IMasterTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetFormTypeInfo(GUID guidTypeID, IFormTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetFormTypeInfoByName(BSTR bstrName, IFormTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetHost(IUnknown** ppHost) noexcept = 0;
};

struct IFormManager : IUnknown {
    KV_INTERFACE_ID(IUnknown, "5563E010-7AAE-480D-A7B1-2CC6A3972ED6");
    virtual HRESULT SetSite(IFormManagerSite* pSite) noexcept = 0;
    virtual HRESULT GetFormCount(int* piCount) noexcept = 0;
    virtual HRESULT GetFormIDs(tagCAUUID* pIDs) noexcept = 0;
    virtual HRESULT GetForm(GUID guidID, IForm** ppForm) noexcept = 0;
    virtual HRESULT InsertForm(INSERT_FORM_STRUCT* pInsert) noexcept = 0;
    virtual HRESULT RemoveForm(REMOVE_FORM_STRUCT* pRemove) noexcept = 0;
    virtual HRESULT GetHost(IUnknown** ppHost) noexcept = 0;
};

struct IFormSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B9B4DA9F-374B-4C46-913B-8B2DF356E026");
    virtual HRESULT GetHost(IUnknown** ppHost) noexcept = 0;
    virtual HRESULT GetLineTypeInfo(GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetLineTypeInfoByName(BSTR bstrName, ILineTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetMasterTypeInfo(GUID guidTypeID, IMasterTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetMasterTypeInfoByName(BSTR bstrName, IMasterTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetFormTypeInfo(GUID guidTypeID, IFormTypeInfo** ppInfo) noexcept = 0;
    virtual HRESULT GetFormTypeInfoByName(BSTR bstrName, IFormTypeInfo** ppInfo) noexcept = 0;
    // "Получение ID форм, от которых зависит данная форма"
    virtual HRESULT GetSrcFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept = 0;
    // "Получение ID форм, которые зависит от данной формы"
    virtual HRESULT GetDestFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept = 0;
    virtual HRESULT GetFormByID(int iID, IUnknown** ppForm) noexcept = 0;
};

inline constexpr IID IID_ILine = ILine::iid;
inline constexpr IID IID_ILineSite = ILineSite::iid;
inline constexpr IID IID_ICell = ICell::iid;
inline constexpr IID IID_IEnumCell = IEnumCell::iid;
inline constexpr IID IID_IDataCache = IDataCache::iid;
inline constexpr IID IID_ILineCache = ILineCache::iid;
inline constexpr IID IID__ILine = _ILine::iid;
inline constexpr IID IID__ICells = _ICells::iid;
inline constexpr IID IID__ILines = _ILines::iid;
inline constexpr IID IID_IFormManagerSite = IFormManagerSite::iid;
inline constexpr IID IID_IFormManager = IFormManager::iid;
inline constexpr IID IID_IFormSite = IFormSite::iid;
