// CLine: the generic data line. Its cells, scripts, external modules and
// property pages come from its line type at run time, so one class serves
// every line type that names QMLine as the class of its lines.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/CellValues.h"
#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/Undo.h"

#include "common/TypeContents.h"
#include "common/UndoSlot.h"

#include "CacheableLine.h"
#include "CellName.h"
#include "HostTypes.h"
#include "SubLineList.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class CSiteObject;

struct SLineCell {
    int iID = 0;
    int iFlags = 0;
    CCellName name;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IPersistUndo> undo;
    ULONG dwCookie = 0;
    int iRestoreMark = 0;
};

using SLineScript = common::STypeScript;
using SLineModule = common::STypeModule;

// Everything a stream holds of one line, read in full before any of it
// replaces the line's state, so a damaged stream leaves the line untouched.
struct SLoadedLine;

class CLine : public kv::ComImpl<CLine, _ILine, ILine, IPersistUndo, ISpecifyPropertyPages, ICellValues>,
              public CCacheableLine<CLine> {
public:
    CLine();
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;
    static std::span<const kv::DispMember> DispTable();

    ILine* AsLine() noexcept { return static_cast<ILine*>(this); }
    _ILine* AsDispatch() noexcept { return static_cast<_ILine*>(this); }
    bool TypeNameIs(std::u16string_view name) const noexcept { return m_TypeName == name; }

    // ILine, _ILine and IPersistUndo.
    KV_LINE_FACES

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) noexcept override;

    // ICellValues: straight from the cells' data objects, with no cell object.
    HRESULT ReadCellInt(int iCellID, int* piValue) noexcept override;
    HRESULT ReadCellDouble(int iCellID, double* pdValue) noexcept override;
    HRESULT ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept override;
    HRESULT ReadCellGuid(int iCellID, GUID* pValue) noexcept override;
    HRESULT ReadCellString(int iCellID, BSTR* pbstrValue) noexcept override;
    HRESULT FindCellID(LPCOLESTR pszName, int* piCellID) noexcept override;

    // Used by the site object.
    ILineSite* Owner() const noexcept { return m_pLineSite.Get(); }
    ULONG OwnerCookie() const noexcept { return m_dwCookie; }

    // Used by the cell objects.
    const std::vector<SLineCell>& Cells() const noexcept { return m_Cells; }

    bool IsModified() const noexcept { return m_Undo.modified; }

protected:
    ~CLine() override;

private:
    const SLineCell* FindCell(int iCellID) const noexcept;
    // The data object of a cell for a read, or null when the read is left to the cell object.
    _IData* CellDataForRead(int iCellID) const noexcept;
    HRESULT AddCellFromInfo(ICellInfo* pInfo) noexcept;
    HRESULT SiteCell(SLineCell& cell, size_t position) noexcept;
    void DetachCells() noexcept;
    // This line as its sub-line list sees it during one call.
    SSubLineOwner SubLineOwner() noexcept;
    HRESULT SiteSubLine(ILine* line) noexcept;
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
    CSubLineList m_SubLines;
    kv::ComPtr<CSiteObject> m_pSiteObject;
    // The undo ID and the "changed since the last record" mark.
    common::UndoSlot m_Undo;

    friend class CSiteObject;
};

// Creates a line of this library's class (for the module's class table and tests).
HRESULT CreateLine(ILine** ppLine) noexcept;

}  // namespace ostrel
