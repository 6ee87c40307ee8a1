// A job line created through the registry, with the host's data types, as
// the host and scripts use it.
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CSite : public kv::ComImpl<CSite, ILineSite> {
public:
    HRESULT OnCellDataChanged(ULONG, GUID, int iCellID) noexcept override
    {
        cells.push_back(iCellID);
        return S_OK;
    }
    HRESULT OnSubLineAdded(ULONG, GUID, int) noexcept override { return S_OK; }
    HRESULT OnSubLineRemoved(ULONG, IUnknown*, GUID) noexcept override { return S_OK; }
    HRESULT OnSubLineMoved(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT OnLineLevelChanged(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT GetLineTypeInfo(ULONG, GUID, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLineTypeInfoByName(ULONG, BSTR, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLevel(ULONG, int* p) noexcept override
    {
        *p = 0;
        return S_OK;
    }
    HRESULT GetHost(ULONG, IUnknown** pp) noexcept override
    {
        *pp = nullptr;
        return S_OK;
    }
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    HRESULT GetFormProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    std::vector<int> cells;

protected:
    ~CSite() override = default;
};

class RegisteredJobLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanJobLine", IID_IPlanJobLine, job.PutVoid()), S_OK)
            << kv::LastActivationError();
        job->QueryInterface(IID__IPlanJobLine, disp.PutVoid());
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        job->SetSite(site.Get(), 5);
        disp->get_Cells(&cells);
    }
    void TearDown() override
    {
        if (job)
            job->SetSite(nullptr, 0);
    }
    kv::ComPtr<_IData> Item(kv::Variant key)
    {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(cells->get_Item(key, &out), S_OK);
        kv::ComPtr<_IData> data;
        if (out.vt == VT_DISPATCH && out.pdispVal)
            out.pdispVal->QueryInterface(IID__IData, data.PutVoid());
        VariantClear(&out);
        return data;
    }

    kv::ComPtr<IPlanJobLine> job;
    kv::ComPtr<_IPlanJobLine> disp;
    kv::ComPtr<CSite> site;
    kv::ComPtr<_ICells> cells;
};

// Reads a property through IDispatch, by name, as a script does.
kv::Variant GetByName(IDispatch* d, const char16_t* name)
{
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << kv::ToUtf8(name);
    DISPPARAMS none{};
    kv::Variant result;
    EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    return result;
}

}  // namespace

TEST_F(RegisteredJobLine, ScriptsSeeTheDefaultsAndTheNumbering)
{
    ASSERT_TRUE(disp);
    EXPECT_EQ(GetByName(disp.Get(), u"Volume").dblVal, -1.0);
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"WorkType").bstrVal), "Работа");
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"text7").bstrVal), "Создание");
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"TypeName").bstrVal), "Работа");
    struct Case {
        const char16_t* name;
        DISPID id;
    } cases[] = {{u"Number", 0x60030000}, {u"Code", 0x60030002}, {u"Volume", 0x60030006},
                 {u"Description", 0x600300C8}, {u"Cells", 0}, {u"DelSubLine", 5}};
    for (const Case& c : cases) {
        DISPID id = -1;
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id) << kv::ToUtf8(c.name);
    }
    // A put through Invoke follows the setter's rounding.
    DISPID put = DISPID_PROPERTYPUT;
    kv::Variant value(1.23456789);
    DISPPARAMS params{&value, &put, 1, 1};
    EXPECT_EQ(disp->Invoke(0x60030006, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_DOUBLE_EQ(GetByName(disp.Get(), u"Volume").dblVal, 1.234568);
    EXPECT_EQ(site->cells, std::vector<int>{103});
}

TEST_F(RegisteredJobLine, CellItemsAreDataObjectsOfTheRightType)
{
    kv::ComPtr<_IData> volume = Item(kv::Variant(LONG(3)));
    ASSERT_TRUE(volume);
    double d = 0;
    EXPECT_EQ(volume->get_Double(&d), S_OK);
    EXPECT_EQ(d, -1.0);
    kv::ComPtr<INumberFormat> format;
    ASSERT_EQ(volume->QueryInterface(IID_INumberFormat, format.PutVoid()), S_OK);
    int shown = 0, kept = 0;
    format->GetDisplayDecimals(&shown);
    format->GetDecimals(&kept);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(kept, 6);
    kv::ComPtr<_IData> again = Item(kv::Variant(LONG(3)));
    EXPECT_FALSE(kv::SameObject(volume.Get(), again.Get())) << "a new object on every request";

    kv::ComPtr<_IData> id = Item(kv::Variant(u"ID"));
    ASSERT_TRUE(id);
    kv::Bstr text;
    id->get_String(&text);
    EXPECT_EQ(text.Utf8(), "{00000000-0000-0000-0000-000000000000}");

    kv::ComPtr<_IData> delay = Item(kv::Variant(u"Delay"));
    ASSERT_TRUE(delay);
    kv::ComPtr<IDateTimeData> date;
    EXPECT_EQ(delay->QueryInterface(IID_IDateTimeData, date.PutVoid()), S_OK);
}

TEST_F(RegisteredJobLine, EditsThroughDataObjectsReachTheLine)
{
    kv::ComPtr<_IData> labour = Item(kv::Variant(u"Labour"));
    ASSERT_TRUE(labour);
    EXPECT_EQ(labour->put_Double(5), S_OK);
    double v = 0;
    job->GetLabour(&v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(site->cells, std::vector<int>{121});

    site->cells.clear();
    kv::ComPtr<_IData> completion = Item(kv::Variant(u"CompletionPer"));
    ASSERT_TRUE(completion);
    completion->put_Double(40);
    int calcType = 0;
    job->GetVolumeCalcType(&calcType);
    EXPECT_EQ(calcType, 2);
    EXPECT_EQ(site->cells, (std::vector<int>{147, 139}));

    site->cells.clear();
    kv::ComPtr<_IData> index = Item(kv::Variant(u"PerformanceVolumeIndex"));
    ASSERT_TRUE(index);
    index->put_Double(0.5);
    EXPECT_EQ(site->cells, std::vector<int>{180});

    // A line without an owner takes no edits from its data objects.
    job->SetSite(nullptr, 0);
    labour->put_Double(9);
    job->GetLabour(&v);
    EXPECT_EQ(v, 5);
}

TEST_F(RegisteredJobLine, ADurationOverTheLimitIsToldToTheUser)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(disp->put_Duration(kv::Bstr(u"3001")), E_FAIL);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Введенная продолжительность превысила максимально допустимое значение."), std::string::npos)
        << told;
    EXPECT_TRUE(site->cells.empty());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(disp->put_Duration(kv::Bstr(u"3000")), S_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(site->cells, std::vector<int>{113});
}
