// Small fakes over data objects for the tests' in-memory plans: a data object
// whose slots a fake plays as it needs, a cell that hands out the data object
// it holds, and a new-object helper for fakes made without arguments.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"

#include <utility>

namespace common::testing {

// A new object of a fake class, held by the pointer handed back (null when it
// cannot be made).
template <class T, class... Args>
kv::ComPtr<T> NewFake(Args&&... args)
{
    T* made = nullptr;
    kv::CreateObject(&made, std::forward<Args>(args)...);
    kv::ComPtr<T> out;
    out.Attach(made);
    return out;
}

// A data object for the tests whose every _IData slot answers E_NOTIMPL
// (ForceRecalc S_OK): a fake derives from it, names the further interfaces it
// answers, and overrides the slots it plays.
template <class Derived, class... Extra>
class DataStub : public kv::ComImpl<Derived, _IData, Extra...> {
public:
    HRESULT get_Value(VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Value(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT get_Int(int*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Int(int) noexcept override { return E_NOTIMPL; }
    HRESULT get_Double(double*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Double(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_String(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int*) noexcept override { return E_NOTIMPL; }
    HRESULT IsEqual(_IData*, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    HRESULT CopyTo(_IData*) noexcept override { return E_NOTIMPL; }
    HRESULT Clone(_IData**) noexcept override { return E_NOTIMPL; }
    HRESULT ForceRecalc() noexcept override { return S_OK; }

protected:
    ~DataStub() override = default;
};

// One cell of a fake line: its ID and the data object it holds (which may be
// null); name and flags are not played.
class DataCell : public kv::ComImpl<DataCell, ICell> {
public:
    DataCell(int id, _IData* data) : m_id(id), m_data(data) {}
    HRESULT GetID(int* id) noexcept override { return id ? (*id = m_id, S_OK) : E_INVALIDARG; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetData(_IData** data) noexcept override
    {
        if (!data)
            return E_INVALIDARG;
        *data = m_data.Get();
        if (*data)
            (*data)->AddRef();
        return S_OK;
    }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }

    // A new cell handed out through out.
    static HRESULT Make(int id, _IData* data, ICell** out) noexcept
    {
        DataCell* made = nullptr;
        const HRESULT hr = kv::CreateObject(&made, id, data);
        *out = made;
        return hr;
    }

protected:
    ~DataCell() override = default;

private:
    int m_id;
    kv::ComPtr<_IData> m_data;
};

}  // namespace common::testing
