// Field-by-field writing and reading of undo records. An undo record lives
// in memory only, so numbers keep the machine's own layout (common/ByteIO.h's
// plain values); texts go through the buffer's string calls. Every line class of the tree writes its undo
// record with these, the job line included.
#pragma once

#include <kvcom/ptr.h>

#include "common/ByteIO.h"
#include "idl/Undo.h"

#include <cstdint>
#include <new>
#include <string>

namespace ostrel {

class CUndoWriter {
public:
    explicit CUndoWriter(IUndoBuffer* b) noexcept : m_b(b) {}
    HRESULT Bytes(const void* p, ULONG n) noexcept { return common::WriteExact(m_b, p, n); }
    HRESULT U8(uint8_t v) noexcept { return common::WriteValue(m_b, v); }
    HRESULT I32(int32_t v) noexcept { return common::WriteValue(m_b, v); }
    HRESULT Double(double v) noexcept { return common::WriteValue(m_b, v); }
    HRESULT Guid(const GUID& g) noexcept { return common::WriteValue(m_b, g); }
    HRESULT SystemTime(const SYSTEMTIME& st) noexcept { return common::WriteValue(m_b, st); }
    HRESULT Text(const std::u16string& s) noexcept { return m_b->WriteString(s.c_str()); }
    HRESULT Text(const char16_t* s) noexcept { return m_b->WriteString(s); }
    HRESULT Text(const kv::Bstr& s) noexcept { return m_b->WriteString(s ? s.Get() : u""); }

private:
    IUndoBuffer* m_b;
};

class CUndoReader {
public:
    explicit CUndoReader(IUndoBuffer* b) noexcept : m_b(b) {}
    HRESULT Bytes(void* p, ULONG n) noexcept { return common::ReadExact(m_b, p, n); }
    HRESULT U8(uint8_t& v) noexcept { return common::ReadValue(m_b, v); }
    HRESULT I32(int32_t& v) noexcept { return common::ReadValue(m_b, v); }
    HRESULT Double(double& v) noexcept { return common::ReadValue(m_b, v); }
    HRESULT Guid(GUID& g) noexcept { return common::ReadValue(m_b, g); }
    HRESULT SystemTime(SYSTEMTIME& st) noexcept { return common::ReadValue(m_b, st); }
    HRESULT Text(std::u16string& s) noexcept
    {
        LPWSTR text = nullptr;
        HRESULT hr = m_b->ReadString(&text);
        if (FAILED(hr))
            return hr;
        return common::Guarded([&] {
            s = text ? text : u"";
            return hr;
        });
    }
    // An i32 count of entries: negative counts and counts above max are refused.
    HRESULT Count(int32_t& n, int32_t max = INT32_MAX) noexcept
    {
        HRESULT hr = I32(n);
        if (FAILED(hr))
            return hr;
        return n < 0 || n > max ? E_FAIL : S_OK;
    }

private:
    IUndoBuffer* m_b;
};

}  // namespace ostrel
