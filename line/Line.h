// CLine: the generic data line. Its cells, scripts, external modules and
// property pages come from its line type at run time, so one class serves
// every line type that names QMLine as the class of its lines.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/Undo.h"

#include "CacheableLine.h"
#include "HostTypes.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class CSiteObject;

struct SLineCell {
    int iID = 0;
    std::u16string name;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IPersistUndo> undo;
    int iFlags = 0;
    ULONG dwCookie = 0;
    int iRestoreMark = 0;
};

struct SLineScript {
    kv::Bstr name;
    kv::Bstr text;
};

struct SLineModule {
    kv::Bstr name;
    kv::Bstr progId;
    int iFlags = 0;
    kv::ComPtr<IDispatch> object;
};

struct SSubLine {
    kv::ComPtr<ILine> line;
    kv::ComPtr<IPersistUndo> undo;
    int iRestoreMark = 0;
};

struct STypeIndexEntry {
    int count = 0;
    std::vector<int> positions;
};

// Everything a stream holds of one line, read in full before any of it
// replaces the line's state, so a damaged stream leaves the line untouched.
struct SLoadedLine;

class CLine : public kv::ComImpl<CLine, _ILine, ILine, IPersistUndo, ISpecifyPropertyPages>,
              public CCacheableLine<CLine> {
public:
    CLine();
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;
    static std::span<const kv::DispMember> DispTable();

    ILine* AsLine() noexcept { return static_cast<ILine*>(this); }
    _ILine* AsDispatch() noexcept { return static_cast<_ILine*>(this); }
    bool TypeNameIs(std::u16string_view name) const noexcept { return m_TypeName == name; }

    // ILine
    HRESULT GetID(GUID* pID) noexcept override { return DoGetID(pID); }
    HRESULT SetID(GUID guidID) noexcept override { return DoSetID(guidID); }
    HRESULT GetType(GUID* pTypeID) noexcept override;
    HRESULT GetTypeName(BSTR* pbstrName) noexcept override;
    HRESULT SetSite(ILineSite* pLineSite, ULONG dwCookie) noexcept override { return DoSetSite(pLineSite, dwCookie); }
    HRESULT Init(ILineTypeInfo* pTypeInfo) noexcept override;
    HRESULT GetLevel(int* piLevel) noexcept override;
    HRESULT GetHost(IUnknown** ppHost) noexcept override;
    HRESULT ExecuteScript(BSTR bstrName) noexcept override;
    HRESULT GetCellIDs(tagCAL* pIDs) noexcept override;
    HRESULT GetCellEnum(IEnumCell** ppEnum) noexcept override;
    HRESULT GetCellByID(int iCellID, ICell** ppCell) noexcept override;
    HRESULT GetCellByName(BSTR bstrName, ICell** ppCell) noexcept override;
    HRESULT GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept override;
    HRESULT GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept override;
    HRESULT GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept override;
    HRESULT GetSubLine(GUID guidID, ILine** ppLine) noexcept override;
    HRESULT InsertSubLine(INSERT_SUBLINE_STRUCT* pInsert) noexcept override;
    HRESULT RemoveSubLine(GUID guidID, ILine** ppLine) noexcept override;
    HRESULT MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept override;
    HRESULT ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept override;
    HRESULT RemoveAllSubLines() noexcept override;
    HRESULT GetClassID(GUID* pClassID) noexcept override;
    HRESULT Load(IStream* pStream, IDataCache* pDataCache) noexcept override;
    HRESULT Save(IStream* pStream, IDataCache* pDataCache) noexcept override;
    HRESULT GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount, int bOnlyFirstLevel) noexcept override;
    HRESULT GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept override;
    HRESULT OnCellDataChanged(ULONG dwCookie) noexcept override;
    HRESULT CreateCell(int iID, BSTR bstrName, GUID clsidType, _IData* pData, int iFlags) noexcept override;
    HRESULT ForceRecalcCell(int iCellID) noexcept override;

    // _ILine
    HRESULT get_Cells(_ICells** ppCells) noexcept override;
    HRESULT get_TypeName(BSTR* pbstrName) noexcept override;
    HRESULT get_Parent(IDispatch** ppParent) noexcept override;
    HRESULT get_SubLines(VARIANT varType, _ILines** ppLines) noexcept override;
    HRESULT AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine, _ILine** ppNewLine) noexcept override;
    HRESULT DelSubLine(_ILine* pDelLine) noexcept override;

    // IPersistUndo (GetClassID is shared with ILine)
    HRESULT GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept override;
    HRESULT SetUndoID(int iID) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) noexcept override;

    // Used by the site object.
    ILineSite* Owner() const noexcept { return m_pLineSite.Get(); }
    ULONG OwnerCookie() const noexcept { return m_dwCookie; }

    // Used by the cell objects.
    const std::vector<SLineCell>& Cells() const noexcept { return m_Cells; }

    bool IsModified() const noexcept { return m_bModified; }

protected:
    ~CLine() override;

private:
    HRESULT AddCellFromInfo(ICellInfo* pInfo) noexcept;
    HRESULT SiteCell(SLineCell& cell, size_t position) noexcept;
    void DetachCells() noexcept;
    void RebuildTypeIndex() noexcept;
    void AppendToTypeIndex(size_t position) noexcept;
    int FindSubLine(const GUID& id) const noexcept;
    ULONG SubLineCookie(ILine* line) const noexcept;
    HRESULT SiteSubLine(ILine* line) noexcept;
    HRESULT GetTypeInfoFor(const INSERT_SUBLINE_STRUCT& s, kv::ComPtr<ILineTypeInfo>& info) noexcept;
    HRESULT AssignNewIDs(ILine* line) noexcept;
    HRESULT ReadLine(IStream* pStream, IDataCache* pDataCache, SLoadedLine& out) noexcept;
    HRESULT ReadCell(class CStreamReader& r, IDataCache* pDataCache, SLineCell& cell) noexcept;
    HRESULT WriteLine(IStream* pStream, IDataCache* pDataCache) noexcept;
    void CommitLoaded(SLoadedLine& loaded) noexcept;
    HRESULT WriteUndoRecord(IUndoBuffer* pBuffer) noexcept;
    HRESULT ReadUndoRecord(IUndoBuffer* pBuffer) noexcept;

    GUID m_TypeID{};
    int m_iTypeFlags = 0;
    std::u16string m_TypeName;
    std::vector<SLineCell> m_Cells;
    std::vector<SLineScript> m_Scripts;
    std::vector<SLineModule> m_Modules;
    std::vector<kv::Bstr> m_PropPages;
    std::vector<SSubLine> m_SubLines;
    std::unordered_map<GUID, STypeIndexEntry> m_TypeIndex;
    kv::ComPtr<CSiteObject> m_pSiteObject;
    int m_iUndoID = 0;
    bool m_bModified = true;

    friend class CSiteObject;
};

// Creates a line of this library's class (for the module's class table and tests).
HRESULT CreateLine(ILine** ppLine) noexcept;

}  // namespace ostrel
