// Error information: one current object per thread, as automation callers expect.
#include <kvcom/object.h>
#include <kvcom/errorinfo.h>
#include <kvcom/ptr.h>

#include <string>

namespace {

// The same object is filled through ICreateErrorInfo and read through IErrorInfo, so no copying is
// needed between the two steps.
class CErrorInfo : public kv::ComImpl<CErrorInfo, IErrorInfo, ICreateErrorInfo> {
public:
    static constexpr bool kLocksModule = false;

    HRESULT GetGUID(GUID* p) noexcept override
    {
        if (!p)
            return E_INVALIDARG;
        *p = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) noexcept override { return Out(m_source, p); }
    HRESULT GetDescription(BSTR* p) noexcept override { return Out(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) noexcept override { return Out(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) noexcept override
    {
        if (!p)
            return E_INVALIDARG;
        *p = m_helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID g) noexcept override
    {
        m_guid = g;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) noexcept override { return In(m_source, s); }
    HRESULT SetDescription(LPOLESTR s) noexcept override { return In(m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) noexcept override { return In(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD c) noexcept override
    {
        m_helpContext = c;
        return S_OK;
    }

protected:
    ~CErrorInfo() override = default;

private:
    // An empty text still yields an allocated BSTR of length 0, so a null result here means that
    // memory ran out. The caller frees the string.
    static HRESULT Out(const std::u16string& s, BSTR* p) noexcept
    {
        if (!p)
            return E_INVALIDARG;
        *p = SysAllocStringLen(s.data(), UINT(s.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    // Null clears the field. The new string is built before it is assigned, so a failed allocation
    // leaves the old text in place.
    static HRESULT In(std::u16string& s, LPOLESTR v) noexcept
    {
        try {
            s = v ? std::u16string(v) : std::u16string();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    GUID m_guid{};
    std::u16string m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// Owns one reference to the current object and gives it up when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* current = nullptr;
    ~ThreadErrorInfo()
    {
        if (current)
            current->Release();
    }
};
thread_local ThreadErrorInfo t_error;

}  // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) noexcept
{
    // The new object is referenced before the old one is released: setting the object that is
    // already current could otherwise destroy it in between.
    if (perrinfo)
        perrinfo->AddRef();
    if (t_error.current)
        t_error.current->Release();
    t_error.current = perrinfo;
    return S_OK;
}

// Reading empties the slot, so a second call in a row answers S_FALSE and null.
HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) noexcept
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = t_error.current;  // the thread's reference moves to the caller
    t_error.current = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) noexcept
{
    if (!pperrinfo)
        return E_INVALIDARG;
    return kv::CreateInstance<CErrorInfo>(ICreateErrorInfo::iid, reinterpret_cast<void**>(pperrinfo));
}

}  // extern "C"

namespace kv {

// Returns hr whatever happens, so a member can end with it as its return statement. If memory runs
// out, the caller may lose the description but not the code.
HRESULT SetError(HRESULT hr, REFIID iid, std::u16string_view description, std::u16string_view source) noexcept
{
    kv::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    try {
        // The setters read up to a terminating zero, which a view need not have, hence the copies.
        std::u16string d(description), s(source);
        create->SetGUID(iid);
        create->SetDescription(d.data());
        create->SetSource(s.data());
    } catch (...) {
        return hr;
    }
    kv::ComPtr<IErrorInfo> info;
    // SetErrorInfo takes its own reference, so the object outlives the local pointers released on
    // return.
    if (SUCCEEDED(create.As(&info)))
        SetErrorInfo(0, info);
    return hr;
}

void ClearError() noexcept { SetErrorInfo(0, nullptr); }

// Takes the error object off the thread as well, so the description can be fetched once; without
// one the answer is an empty string.
std::u16string TakeErrorDescription()
{
    kv::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    kv::Bstr d;
    info->GetDescription(&d);
    return d.Str();
}

}  // namespace kv
