/*
 * Provides a COM data object that carries a payload it never interprets, and the factory that
 * falls back to it when the host's own object cannot be had. Load and Save move the payload
 * through a versioned, length-prefixed frame, and Clone copies it into a second object of the same
 * class and face. The value getters answer neutral defaults, since nothing is decoded from the
 * bytes. A site set with SetSite is told of a change only when ForceRecalc is called.
 */
#include "HeldData.h"

#include "common/Guarded.h"
#include "line/StreamIO.h"

#include <kvcom/module.h>

namespace brask {

// The frame of the host's resource data types in a stream.
static constexpr uint8_t kHeldVersion = 1;
// Payloads larger than this are not taken from a stream.
static constexpr int32_t kMaxHeldBytes = 64 * 1024 * 1024;

// Answers the one face given at construction. The face interfaces add no methods to _IData, so the
// _IData pointer can serve as either of them.
HRESULT CHeldData::QueryInterfaceExtra(REFIID riid, void** ppv) noexcept
{
    if (riid != m_Face)
        return E_NOINTERFACE;
    *ppv = static_cast<_IData*>(this);
    AddRef();
    return S_OK;
}

HRESULT CHeldData::get_Value(VARIANT* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    VariantInit(pVal);
    return S_OK;
}

HRESULT CHeldData::get_String(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocString(u"");
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CHeldData::get_type(int* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    return S_OK;
}

// Compares identity, not content: a clone with the same bytes is reported as different.
HRESULT CHeldData::IsEqual(_IData* pData, VARIANT_BOOL* pResult) noexcept
{
    if (!pResult)
        return E_POINTER;
    *pResult = kv::SameObject(pData, static_cast<_IData*>(this)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CHeldData::CopyTo(_IData*) noexcept { return E_NOTIMPL; }

HRESULT CHeldData::Clone(_IData** ppClone) noexcept
{
    if (!ppClone)
        return E_POINTER;
    CHeldData* copy = nullptr;
    HRESULT hr = kv::CreateObject(&copy, m_Clsid, m_Face);
    if (FAILED(hr))
        return hr;
    // The vector copy can throw, which must not leave a noexcept method. On failure the new object
    // is released and *ppClone stays unwritten.
    const HRESULT copied = common::Guarded([&] {
        copy->m_Bytes = m_Bytes;
        return S_OK;
    }, E_OUTOFMEMORY);
    if (FAILED(copied)) {
        copy->Release();
        return copied;
    }
    *ppClone = copy;
    return S_OK;
}

HRESULT CHeldData::ForceRecalc() noexcept
{
    if (m_pSite)
        m_pSite->OnDataChange(m_dwCookie, this);
    return S_OK;
}

HRESULT CHeldData::SetSite(IDataSite* pSite, ULONG dwCookie) noexcept
{
    m_pSite = pSite;
    m_dwCookie = dwCookie;
    return S_OK;
}

HRESULT CHeldData::GetClassID(GUID* pClassID) noexcept
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = m_Clsid;
    return S_OK;
}

// Reads what Save writes: the version byte, the payload length, then exactly that many bytes, so
// the holder can go on reading behind the payload.
HRESULT CHeldData::Load(IStream* pStream) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    ostrel::CStreamReader r(pStream);
    uint8_t version = 0;
    HRESULT hr = r.U8(version);
    if (FAILED(hr))
        return hr;
    if (version != kHeldVersion)
        return STG_E_DOCFILECORRUPT;
    int32_t n = 0;
    if (FAILED(hr = r.Count(n, 1)))
        return hr;
    // The length is checked before the allocation, so a damaged count cannot ask for more than 64
    // MiB.
    if (n > kMaxHeldBytes)
        return STG_E_DOCFILECORRUPT;
    KV_TRY(common::Guarded([&] {
        // Reading into a local buffer keeps the old payload when the stream ends early or fails;
        // m_Bytes is replaced only after a full read.
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        hr = r.Bytes(bytes.data(), ULONG(n));
        if (FAILED(hr))
            return hr;
        m_Bytes = std::move(bytes);
        return S_OK;
    }));
    return S_OK;
}

// A new object holds four zero bytes, so it writes 9 bytes: 1 for the version, 4 for the length
// (4) and 4 of payload.
HRESULT CHeldData::Save(IStream* pStream) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    ostrel::CStreamWriter w(pStream);
    KV_TRY(w.U8(kHeldVersion));
    KV_TRY(w.I32(int32_t(m_Bytes.size())));
    KV_TRY(w.Bytes(m_Bytes.data(), ULONG(m_Bytes.size())));
    return w.Flush();
}

HRESULT CreateHeldData(const CLSID& hostClass, const CLSID& standIn, const IID& face, _IData** ppData) noexcept
{
    *ppData = nullptr;
    kv::ComPtr<_IData> data;
    // A job line made by a load finds the class object the load keeps.
    if (SUCCEEDED(ostrel::CreateLoadedObject(hostClass, IID__IData, data.PutVoid())) && data &&
        data->QueryInterface(face, reinterpret_cast<void**>(ppData)) == S_OK)
        return S_OK;
    // An unregistered class, or one without the expected face, is not used:
    // the stand-in keeps the job line usable and its stream readable.
    *ppData = nullptr;
    CHeldData* held = nullptr;
    HRESULT hr = kv::CreateObject(&held, standIn, face);
    if (FAILED(hr))
        return E_NOINTERFACE;
    *ppData = held;
    return S_OK;
}

}  // namespace brask
