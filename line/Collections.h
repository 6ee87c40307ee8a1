// The objects a line makes on demand over its cells: a cell description,
// the cell enumerator and the script collection of cells. The sub-line
// collection and the variant enumerator are in LineColl.h.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/QMDataSetLibrary.h"

#include "Line.h"
#include "LineColl.h"

#include <span>
#include <vector>

namespace ostrel {

// Holds its own copy of the cell and its key (sharing the data object) and a
// reference on the line, so it stays valid whatever happens to the line's list.
class CCellInfo : public kv::ComImpl<CCellInfo, ICell> {
public:
    CCellInfo(_ILine* pOwner, const CCellKey& key, const SLineCell& cell) : m_pOwner(pOwner), m_Key(key), m_Cell(cell)
    {
    }
    HRESULT GetID(int* piID) noexcept override;
    HRESULT GetName(BSTR* pbstrName) noexcept override;
    HRESULT GetData(_IData** ppData) noexcept override;
    HRESULT GetFlags(int* piFlags) noexcept override;

protected:
    ~CCellInfo() override = default;

private:
    kv::ComPtr<_ILine> m_pOwner;
    CCellKey m_Key;
    SLineCell m_Cell;
};

class CCellEnum : public kv::ComImpl<CCellEnum, IEnumCell> {
public:
    explicit CCellEnum(CLine* pLine) : m_pLine(pLine), m_pOwner(pLine->AsDispatch()) {}
    HRESULT Next(ULONG celt, ICell** rgelt, ULONG* pceltFetched) noexcept override;
    HRESULT Skip(ULONG celt) noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT Clone(IEnumCell** ppEnum) noexcept override;
    HRESULT GetAt(int iIndex, ICell** ppCell) noexcept override;

protected:
    ~CCellEnum() override = default;

private:
    CLine* m_pLine;
    kv::ComPtr<_ILine> m_pOwner;
    size_t m_Pos = 0;
};

// QMCells: a copy of the cell list and its keys taken when the collection is made.
class CCellColl : public kv::ComImpl<CCellColl, _ICells> {
public:
    CCellColl(_ILine* pOwner, CCellLayoutRef layout, std::vector<SLineCell> cells)
        : m_pOwner(pOwner), m_Layout(std::move(layout)), m_Cells(std::move(cells))
    {
    }
    static std::span<const kv::DispMember> DispTable();
    HRESULT get_Item(VARIANT varIndex, VARIANT* pvarItem) noexcept override;
    HRESULT get_Count(int* piCount) noexcept override;
    HRESULT get__NewEnum(IUnknown** ppEnum) noexcept override;

protected:
    ~CCellColl() override = default;

private:
    kv::ComPtr<_ILine> m_pOwner;
    CCellLayoutRef m_Layout;  // the keys of m_Cells
    std::vector<SLineCell> m_Cells;
};

}  // namespace ostrel
