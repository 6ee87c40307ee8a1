// Small fakes over data objects for the tests' in-memory plans: a cell that
// hands out the data object it holds, and a new-object helper for fakes made
// without arguments.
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
