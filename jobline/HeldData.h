// The stand-in for the host's data types of the two held cells (the
// distribution of costs over days and the resource map) where the host does
// not register them: it keeps their stream data as an opaque block in the
// host's own frame (byte version 1, uint32 payload length, the payload), so
// that a job line stream stays readable past it and the streams of both
// read back with either.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/ResourceData.h"

#include <vector>

namespace brask {

// Class IDs of the stand-ins (they are not registered: the job line makes
// them itself when the host's classes cannot be created).
inline constexpr CLSID CLSID_JobLineDaysCostData = kv::MakeGuid("9D6A4E31-0C57-4B8F-8E22-4A1B3C5D6E71");
inline constexpr CLSID CLSID_JobLineResourceMapData = kv::MakeGuid("9D6A4E31-0C57-4B8F-8E22-4A1B3C5D6E72");

class CHeldData : public kv::ComImpl<CHeldData, _IData, IData, IPersistMemberData> {
public:
    CHeldData(const CLSID& clsid, const IID& face) noexcept : m_Clsid(clsid), m_Face(face) {}
    HRESULT QueryInterfaceExtra(REFIID riid, void** ppv) noexcept;

    // _IData
    HRESULT get_Value(VARIANT* pVal) noexcept override;
    HRESULT put_Value(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT get_Int(int*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Int(int) noexcept override { return E_NOTIMPL; }
    HRESULT get_Double(double*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Double(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_String(BSTR* pVal) noexcept override;
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int* pVal) noexcept override;
    HRESULT IsEqual(_IData* pData, VARIANT_BOOL* pResult) noexcept override;
    HRESULT CopyTo(_IData* pTarget) noexcept override;
    HRESULT Clone(_IData** ppClone) noexcept override;
    HRESULT ForceRecalc() noexcept override;

    // IData and IPersistMemberData (one Load and Save serve both)
    HRESULT SetSite(IDataSite* pSite, ULONG dwCookie) noexcept override;
    HRESULT GetClassID(GUID* pClassID) noexcept override;
    HRESULT Load(IStream* pStream) noexcept override;
    HRESULT Save(IStream* pStream) noexcept override;

    const std::vector<uint8_t>& Bytes() const noexcept { return m_Bytes; }

protected:
    ~CHeldData() override = default;

private:
    CLSID m_Clsid;
    IID m_Face;
    // The payload; a new object holds an empty list (a zero count).
    std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(4, 0);
    kv::ComPtr<IDataSite> m_pSite;
    ULONG m_dwCookie = 0;
};

// The host's object when its class is registered, else the stand-in; answers
// the object's `face` interface as _IData.
HRESULT CreateHeldData(const CLSID& hostClass, const CLSID& standIn, const IID& face, _IData** ppData) noexcept;

}  // namespace brask
