/*
 * Keeps the bytes of each undo object in a map and plays both the storage and the buffer in one
 * COM object. BeginObject and OpenObject choose the current record, which Write appends to and
 * Read takes from. The read position is separate from writing: OpenObject sets it to 0 and reads
 * move it on. Counters note the calls as they come, for a test to check.
 */
#include "common/testing/RecordingUndo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace common::testing {

HRESULT RecordingUndo::NewObjectID(int* id) noexcept
{
    if (!id)
        return E_POINTER;
    ++idsGiven;
    *id = m_nextID++;
    return S_OK;
}

HRESULT RecordingUndo::BeginObject(int id) noexcept
{
    ++begun;
    m_current = id;
    m_records[id].clear();
    return S_OK;
}

HRESULT RecordingUndo::Read(void* pv, ULONG cb) noexcept
{
    // Noted before the bounds check, so that a request refused as too large is seen as well.
    largestRead = std::max(largestRead, cb);
    auto it = m_records.find(m_current);
    if (it == m_records.end() || cb > it->second.size() - m_pos)
        return E_FAIL;
    if (cb)
        std::memcpy(pv, it->second.data() + m_pos, cb);
    m_pos += cb;
    return S_OK;
}

HRESULT RecordingUndo::ReadString(LPWSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    // The slot is noexcept, so a failed allocation has to become a result code here.
    try {
        std::u16string s;
        // Goes through Read one UTF-16 unit at a time; a record that ends before the zero unit
        // gives E_FAIL and leaves *text unset.
        for (char16_t c = 0; SUCCEEDED(Read(&c, 2));) {
            if (!c) {
                m_strings.push_back(std::move(s));
                *text = m_strings.back().data();
                return S_OK;
            }
            s.push_back(c);
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}

HRESULT RecordingUndo::Write(const void* pv, ULONG cb) noexcept
{
    if (failWrites)
        return STG_E_MEDIUMFULL;
    try {
        auto p = static_cast<const uint8_t*>(pv);
        auto& record = m_records[m_current];
        record.insert(record.end(), p, p + cb);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT RecordingUndo::WriteString(LPCWSTR text) noexcept
{
    // A null text is stored like an empty one, as the two zero bytes alone; u"ab" takes 4 + 2 = 6
    // bytes.
    const std::u16string_view s = text ? text : u"";
    HRESULT hr = Write(s.data(), ULONG(s.size() * 2));
    const char16_t zero = 0;
    return FAILED(hr) ? hr : Write(&zero, 2);
}

HRESULT RecordingUndo::HasObject(int id) noexcept
{
    auto it = m_records.find(id);
    // "No" is S_FALSE, which is a success code: callers must compare with S_OK and not use
    // SUCCEEDED.
    return it != m_records.end() && !it->second.empty() ? S_OK : S_FALSE;
}

HRESULT RecordingUndo::OpenObject(int id, IUndoBuffer** buffer) noexcept
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    // Looked up with count, since operator[] would create the record it asks about.
    if (!m_records.count(id))
        return E_FAIL;
    ++opened;
    m_current = id;
    m_pos = 0;
    // The caller gets a reference of its own to this same object, so opening a second object also
    // redirects a buffer obtained earlier.
    AddRef();
    *buffer = this;
    return S_OK;
}

void RecordingUndo::Clear()
{
    m_records.clear();
    m_strings.clear();
    // m_nextID and failWrites are left as they are.
    idsGiven = begun = opened = 0;
    largestRead = 0;
    m_current = 0;
    m_pos = 0;
}

kv::ComPtr<RecordingUndo> NewRecordingUndo(int firstID)
{
    kv::ComPtr<RecordingUndo> undo;
    EXPECT_EQ(kv::CreateObject(undo.ReleaseAndGetAddressOf(), firstID), S_OK);
    return undo;
}

}  // namespace common::testing
