// A line for the tests whose every ILine slot answers E_NOTIMPL (the site,
// init, script and change calls S_OK): a fake derives from it and overrides
// the slots it plays.
#pragma once

#include <kvcom/object.h>

#include "idl/QMDataSetLibrary.h"

namespace common::testing {

// The base of a line fake: each slot has a body here, so a derived fake compiles with just the
// slots its test plays. The slots answering S_OK have no out parameter, so no success leaves a
// caller with a value that was not written. The E_NOTIMPL slots leave their out parameters as they
// were, null pointers included, and a caller must not read them after the failure. Derived is
// handed on to kv::ComImpl, so a fake names itself as the argument, as in `class OneCellLine :
// public LineStub<OneCellLine>`.
template <class Derived>
class LineStub : public kv::ComImpl<Derived, ILine> {
public:
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetID(GUID) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeName(BSTR*) noexcept override { return E_NOTIMPL; }
    // The site is accepted but not kept and gets no reference; a fake that has to call its site
    // must override this slot and hold the pointer itself.
    HRESULT SetSite(ILineSite*, ULONG) noexcept override { return S_OK; }
    HRESULT Init(ILineTypeInfo*) noexcept override { return S_OK; }
    HRESULT GetLevel(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT ExecuteScript(BSTR) noexcept override { return S_OK; }
    HRESULT GetCellIDs(tagCAL*) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellEnum(IEnumCell**) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellByID(int, ICell**) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellByName(BSTR, ICell**) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLineCount(GUID, int*, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLineIDs(GUID, tagCAUUID*, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLines(GUID, tagCAUNK*, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLine(GUID, ILine**) noexcept override { return E_NOTIMPL; }
    HRESULT InsertSubLine(INSERT_SUBLINE_STRUCT*) noexcept override { return E_NOTIMPL; }
    HRESULT RemoveSubLine(GUID, ILine**) noexcept override { return E_NOTIMPL; }
    HRESULT MoveSubLine(GUID, GUID, int) noexcept override { return E_NOTIMPL; }
    HRESULT ChangeLineLevel(GUID, int, int) noexcept override { return E_NOTIMPL; }
    HRESULT RemoveAllSubLines() noexcept override { return E_NOTIMPL; }
    HRESULT GetClassID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*, IDataCache*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*, IDataCache*) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLineCountByTypeName(const OLECHAR*, int*, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetSubLinesByTypeName(const OLECHAR*, tagCAUNK*, int) noexcept override { return E_NOTIMPL; }
    HRESULT OnCellDataChanged(ULONG) noexcept override { return S_OK; }
    HRESULT CreateCell(int, BSTR, GUID, _IData*, int) noexcept override { return E_NOTIMPL; }
    HRESULT ForceRecalcCell(int) noexcept override { return S_OK; }

protected:
    // Protected, so that code outside cannot put a fake on the stack or delete it; its life is
    // left to its reference count.
    ~LineStub() override = default;
};

}  // namespace common::testing
