/*
 * Implements an apartment-threaded, in-process COM object whose members can be reached directly
 * through ITestThing or by number and name through a dispatch table. Both routes are declared
 * against the same methods, so a change to one member affects each kind of caller. The class entry
 * ties the object to its id and registration script, and the module macro receives that entry with
 * the type library entry.
 */
#include "TestThing.h"

#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/module.h>

namespace {

class CTestThing : public kv::ComImpl<CTestThing, ITestThing, ISupportErrorInfo> {
public:
    HRESULT get_Name(BSTR* pName) noexcept override { return m_name.CopyTo(pName); }
    HRESULT put_Name(BSTR name) noexcept override
    {
        m_name = kv::Bstr(name);
        return S_OK;
    }
    HRESULT Add(LONG a, LONG b, LONG* pSum) noexcept override
    {
        if (!pSum)
            return E_POINTER;
        *pSum = a + b;
        return S_OK;
    }
    HRESULT Fail(BSTR description) noexcept override
    {
        // A null BSTR counts as an empty string in COM, so null becomes empty text here.
        return kv::SetError(E_FAIL, ITestThing::iid, description ? description : u"", u"KvTest.Thing");
    }
    HRESULT Describe(VARIANT optional, BSTR* pText) noexcept override
    {
        if (!pText)
            return E_POINTER;
        // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND. Both parts
        // are tested, so a VT_ERROR holding another code yields "other".
        const char16_t* text = (optional.vt == VT_ERROR && optional.scode == DISP_E_PARAMNOTFOUND) ? u"missing"
                               : optional.vt == VT_BSTR                                             ? u"text"
                                                                                                     : u"other";
        *pText = SysAllocString(text);
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override
    {
        // S_FALSE is itself a success code, so callers must compare with S_OK.
        return riid == ITestThing::iid ? S_OK : S_FALSE;
    }

    static std::span<const kv::DispMember> DispTable()
    {
        // The getter and putter share id 1 because they form one property. The static table keeps
        // the returned span valid.
        static const kv::DispMember table[] = {
            kv::DispGet<CTestThing, &CTestThing::get_Name>(1, u"Name"),
            kv::DispPut<CTestThing, &CTestThing::put_Name>(1, u"Name"),
            kv::DispMethodRet<CTestThing, &CTestThing::Add>(2, u"Add"),
            kv::DispMethod<CTestThing, &CTestThing::Fail>(3, u"Fail"),
            kv::DispMethodRet<CTestThing, &CTestThing::Describe>(4, u"Describe"),
        };
        return table;
    }

protected:
    ~CTestThing() override = default;

private:
    kv::Bstr m_name{u"thing"};
};

// The class id is spelled out again here and must match CLSID_TestThing.
const char kScript[] = R"(HKCR
{
    KvTest.Thing.1 = s 'Test Thing'
    {
        CLSID = s '{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}'
    }
    KvTest.Thing = s 'Test Thing'
    {
        CLSID = s '{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}'
        CurVer = s 'KvTest.Thing.1'
    }
    NoRemove CLSID
    {
        ForceRemove {6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02} = s 'Test Thing'
        {
            ProgID = s 'KvTest.Thing.1'
            VersionIndependentProgID = s 'KvTest.Thing'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<CTestThing>(CLSID_TestThing, kScript)};
const kv::TypeLibEntry kTypeLibs[] = {{LIBID_TestThingLibrary, 1, 0, u"Test Thing 1.0 Type Library"}};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
