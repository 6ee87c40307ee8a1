// The type info object of one calendar view type: it reads and writes the
// record of the list itself, marks it modified only on a change, streams one
// record and names the type page.
#include "FormCalViewTypeInfo.h"

#include "common/testing/MemoryStreams.h"
#include "TestFormType.h"

#include <kvstorage/storage.h>

#include <gtest/gtest.h>

namespace {

using orvane::CalViewTypePtr;
using orvane::CCalViewTypeList;

using caltest::kForm;

// A failing Create is recorded with EXPECT, since ASSERT needs a void function. The caller then
// gets a null pointer and would crash on its first call, so read the Create failure before any
// crash that follows it.
kv::ComPtr<IFormCalViewTypeInfo> InfoOn(const CalViewTypePtr& record)
{
    kv::ComPtr<IFormCalViewTypeInfo> info;
    EXPECT_EQ(orvane::CFormCalViewTypeInfo::Create(record, nullptr, &info), S_OK);
    return info;
}

TEST(FormCalViewTypeInfo, SettersChangeTheRecordAndMarkOnlyChanges)
{
    CCalViewTypeList list;
    CalViewTypePtr record = list.Create();
    kv::ComPtr<IFormCalViewTypeInfo> info = InfoOn(record);

    using Setter = HRESULT (IFormCalViewTypeInfo::*)(GUID);
    using Getter = HRESULT (IFormCalViewTypeInfo::*)(GUID*);
    // Setters and getters are paired as member pointers, so every GUID field goes through the same
    // checks and a new field needs only one more row.
    const std::pair<Setter, Getter> fields[] = {
        {&IFormCalViewTypeInfo::SetTypeID, &IFormCalViewTypeInfo::GetTypeID},
        {&IFormCalViewTypeInfo::SetDataFormTypeID, &IFormCalViewTypeInfo::GetDataFormTypeID},
        {&IFormCalViewTypeInfo::SetCalPropID, &IFormCalViewTypeInfo::GetCalPropID},
        {&IFormCalViewTypeInfo::SetStartDatePropID, &IFormCalViewTypeInfo::GetStartDatePropID},
        {&IFormCalViewTypeInfo::SetFinishDatePropID, &IFormCalViewTypeInfo::GetFinishDatePropID},
    };
    // Each round writes back the value it has just read, which must leave the flag alone, and then
    // kForm, which must raise it. The flag is cleared by hand first because the previous round
    // left it set. The second half works only while kForm differs from the value the field starts
    // with.
    for (size_t i = 0; i < std::size(fields); ++i) {
        auto [set, get] = fields[i];
        GUID now{};
        ASSERT_EQ((info.Get()->*get)(&now), S_OK);
        record->modified = false;
        EXPECT_EQ((info.Get()->*set)(now), S_OK);
        EXPECT_FALSE(record->modified) << i;  // the same value changes nothing
        EXPECT_EQ((info.Get()->*set)(kForm), S_OK);
        EXPECT_TRUE(record->modified) << i;
        GUID back{};
        EXPECT_EQ((info.Get()->*get)(&back), S_OK);
        EXPECT_EQ(back, kForm) << i;
        EXPECT_EQ((info.Get()->*get)(nullptr), E_INVALIDARG) << i;
    }
    // Read through the list and not through the local pointer: the setters must have reached the
    // record the list holds, not a copy of it.
    EXPECT_EQ(list.Types()[0]->finishDatePropID, kForm);

    record->modified = false;
    kv::Bstr same(record->name);
    EXPECT_EQ(info->SetTypeName(same), S_OK);
    EXPECT_FALSE(record->modified);
    kv::Bstr other(u"Другое имя");
    EXPECT_EQ(info->SetTypeName(other), S_OK);
    EXPECT_TRUE(record->modified);
    // The refused null must also leave the name alone, which the GetTypeName below confirms by
    // still returning the second name.
    EXPECT_EQ(info->SetTypeName(nullptr), E_INVALIDARG);
    kv::Bstr name;
    EXPECT_EQ(info->GetTypeName(&name), S_OK);
    EXPECT_EQ(name.Str(), u"Другое имя");
    EXPECT_EQ(info->GetTypeName(nullptr), E_INVALIDARG);
}

TEST(FormCalViewTypeInfo, StreamsOneRecordAndNamesItsPage)
{
    CCalViewTypeList list;
    CalViewTypePtr from = list.Create();
    from->dataFormTypeID = kForm;
    from->name = u"Календарь работ";
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(InfoOn(from)->Save(stream.Get()), S_OK);

    // The target lives in the same list as the source, so after the Load two records there carry
    // one typeID. That does no harm here because the test never looks a type up by its id.
    CalViewTypePtr to = list.Create();
    to->modified = false;
    // Writing left the stream position behind the record, and Load reads from the current
    // position, so without the rewind it would find nothing to read.
    common::testing::Rewind(stream.Get());
    kv::ComPtr<IFormCalViewTypeInfo> info = InfoOn(to);
    ASSERT_EQ(info->Load(stream.Get()), S_OK);
    EXPECT_EQ(to->typeID, from->typeID);
    EXPECT_EQ(to->name, from->name);
    EXPECT_EQ(to->dataFormTypeID, kForm);
    EXPECT_TRUE(to->modified);
    EXPECT_EQ(info->Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->Save(nullptr), E_INVALIDARG);

    // A cut record leaves the type as it was.
    const std::vector<uint8_t> bytes = common::testing::Contents(stream.Get());
    // Dropping only the last three bytes lets the load start normally and run out near the end.
    // The name is changed first to one the stream does not hold, so a Load that stored fields
    // before it knew the whole record was readable would show up as a changed name.
    kv::ComPtr<IStream> cut = common::testing::StreamOf({bytes.begin(), bytes.end() - 3});
    to->name = u"как было";
    EXPECT_TRUE(FAILED(info->Load(cut.Get())));
    EXPECT_EQ(to->name, u"как было");

    kv::ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(info->QueryInterface(ISpecifyPropertyPages::iid, pages.PutVoid()), S_OK);
    CAUUID list2{0, nullptr};
    ASSERT_EQ(pages->GetPages(&list2), S_OK);
    ASSERT_EQ(list2.cElems, 1u);
    EXPECT_EQ(list2.pElems[0], CLSID_QMCalendarFormViewTypeInfoPropPage);
    // The array comes from the task allocator and belongs to the caller once GetPages succeeds.
    CoTaskMemFree(list2.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);
}

TEST(FormCalViewTypeInfo, AnswersOnItsRecordAfterTheListLetItGo)
{
    CCalViewTypeList list;
    CalViewTypePtr record = list.Create();
    kv::ComPtr<IFormCalViewTypeInfo> info = InfoOn(record);
    // The id is copied out because the record pointer is dropped next. After the reset and the
    // Delete neither the test nor the list holds the record, so the calls below work only if the
    // info object keeps it alive itself.
    const GUID id = record->typeID;
    record.reset();
    ASSERT_TRUE(list.Delete(id));
    GUID read{};
    EXPECT_EQ(info->GetTypeID(&read), S_OK);
    EXPECT_EQ(read, id);
    // Writing still succeeds on the detached record, and the empty list afterwards shows that a
    // write does not put the type back.
    EXPECT_EQ(info->SetCalPropID(kForm), S_OK);
    EXPECT_TRUE(list.Types().empty());
}

}  // namespace
