// The type manager: lookups, storage round trip, refusal of damaged storage.
#include "DataTypes.h"
#include "Stream.h"
#include "TypeManager.h"

#include "idl/Calendar.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

using namespace kvhost;

namespace {

// A compound file in global memory, so no test touches the disk. TRUE lets the byte array free its
// memory on its last release; the storage holds its own reference to the array, so the local one
// may go on return.
kv::ComPtr<IStorage> MemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> stg;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    return stg;
}

// A new manager already knows the built-in types: the tests look some of them up without loading
// or defining anything first.
kv::ComPtr<ITypeManager2> NewManager()
{
    kv::ComPtr<ITypeManager2> tm;
    EXPECT_EQ(kv::CreateInstance<CTypeManager>(IID_ITypeManager2, tm.PutVoid()), S_OK);
    return tm;
}

TEST(TypeManager, LooksUpTypesAndCellsAndAnswersErrorsForUnknownOnes)
{
    auto tm = NewManager();
    kv::ComPtr<ILineTypeInfo> job;
    ASSERT_EQ(tm->GetLineTypeInfoByName(u"Работа", &job), S_OK);
    GUID id{};
    job->GetTypeID(&id);
    EXPECT_EQ(id, TYPEID_JobLine);
    // The ID array is allocated for the caller, who frees it with CoTaskMemFree after the last use
    // of its elements.
    CAL cells{};
    ASSERT_EQ(job->GetCellIDs(&cells), S_OK);
    // 102 is the size of the whole range from 100 to 201, both ends included (201 - 100 + 1).
    EXPECT_EQ(cells.cElems, 102u);
    EXPECT_EQ(cells.pElems[0], 100);
    EXPECT_EQ(cells.pElems[101], 201);
    CoTaskMemFree(cells.pElems);
    kv::ComPtr<ICellInfo> cell;
    ASSERT_EQ(job->GetCellInfo(113, &cell), S_OK);
    kv::Bstr cellName;
    cell->GetName(&cellName);
    EXPECT_EQ(std::u16string(cellName.Get()), u"Duration");

    kv::ComPtr<ILineTypeInfo> none;
    EXPECT_TRUE(FAILED(tm->GetLineTypeInfoByName(u"Нет такого", &none)));
    EXPECT_EQ(none.Get(), nullptr);
    // 99 is just below the first cell ID, 100.
    EXPECT_TRUE(FAILED(job->GetCellInfo(99, &cell)));
    EXPECT_TRUE(FAILED(tm->GetFormTypeInfo(GUID_NULL, nullptr)));
    kv::ComPtr<IMasterTypeInfo> master;
    // The ID exists, but as a line type. Each kind is looked up on its own, so it must not be
    // found among the master types.
    EXPECT_TRUE(FAILED(tm->GetMasterTypeInfo(TYPEID_JobLine, &master)));
}

TEST(TypeManager, InitialValuesLoadIntoNewObjectsOfTheirType)
{
    auto tm = NewManager();
    kv::ComPtr<IFormTypeInfo> form;
    ASSERT_EQ(tm->GetFormTypeInfoByName(u"План работ", &form), S_OK);
    kv::ComPtr<IPropertyInfo> round;
    ASSERT_EQ(form->GetPropertyInfoByName(u"RoundOne", &round), S_OK);
    CLSID clsid{};
    round->GetDataTypeCLSID(&clsid);
    EXPECT_EQ(clsid, CLSID_IntegerData);
    kv::ComPtr<IStream> init;
    ASSERT_EQ(round->GetInitValue(&init), S_OK);
    kv::ComPtr<_IData> d;
    ASSERT_EQ(CreateBasicData(clsid, &d), S_OK);
    kv::ComPtr<IData> data;
    // The object is loaded through IData and read through _IData; both pointers refer to the same
    // object, so `d` sees what Load brought in.
    d->QueryInterface(IID_IData, data.PutVoid());
    ASSERT_EQ(data->Load(init), S_OK);
    // Starts at 0 so that the 2 can only come from the stored initial value.
    int v = 0;
    d->get_Int(&v);
    EXPECT_EQ(v, 2);
    // The calendar's data type is the calendar data object of its own
    // library: its initial value is a fresh calendar's stored form.
    kv::ComPtr<IPropertyInfo> cal;
    ASSERT_EQ(form->GetPropertyInfoByName(u"Calendar", &cal), S_OK);
    cal->GetDataTypeCLSID(&clsid);
    EXPECT_EQ(clsid, CLSID_CalendarSettings);
    kv::ComPtr<IStream> calInit;
    ASSERT_EQ(cal->GetInitValue(&calInit), S_OK);
    kv::ComPtr<IData> calendar;
    // CoCreateInstance takes the place of CreateBasicData, which made the integer object above.
    // The stored form must be one that this class itself can load.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IData, calendar.PutVoid()), S_OK);
    EXPECT_EQ(calendar->Load(calInit), S_OK);
}

TEST(TypeManager, StorageRoundTripKeepsDefinedTypes)
{
    auto tm = NewManager();
    // One line type with a single string cell, in the text form DefineTypes reads. It joins the
    // built-in types, so the save below covers both.
    ASSERT_EQ(tm->DefineTypes(u"line {0A0B0C0D-0000-4000-8000-000000000001} \"Проба\" "
                              u"class={023836DF-9BFC-11D5-ADD0-DE5A33A3780D}\n cell 7 \"Note\" string init=\"x\"\nend\n"),
              S_OK);
    auto stg = MemoryStorage();
    kv::ComPtr<IPersistStorage> ps;
    ASSERT_EQ(tm->QueryInterface(IPersistStorage::iid, ps.PutVoid()), S_OK);
    ASSERT_EQ(ps->Save(stg, TRUE), S_OK);

    // A second manager starts with its own built-in types and knows nothing of the defined one, so
    // finding that type later proves that it came through the storage.
    auto back = NewManager();
    kv::ComPtr<IPersistStorage> ps2;
    back->QueryInterface(IPersistStorage::iid, ps2.PutVoid());
    ASSERT_EQ(ps2->Load(stg), S_OK);
    kv::ComPtr<ILineTypeInfo> probe;
    ASSERT_EQ(back->GetLineTypeInfoByName(u"Проба", &probe), S_OK);
    int cellID = 0;
    // The cell was defined as "Note" and is asked for as "note": cell names are found regardless
    // of case.
    EXPECT_EQ(probe->GetCellIDByName(u"note", &cellID), S_OK);
    EXPECT_EQ(cellID, 7);
    // Equal counts show that Load does not add the stored types on top of the built-in ones. With
    // N built-in types the storage holds N + 1, and appending them would give 2N + 1.
    int before = 0, after = 0;
    tm->GetLineTypeCount(&before);
    back->GetLineTypeCount(&after);
    EXPECT_EQ(before, after);
}

TEST(TypeManager, DamagedStorageIsRefusedAndTheTypesStay)
{
    // The stream is a version byte, a 4-byte text length with the low byte first, and then the
    // text. The first entry promises 10 bytes and has 3; the third claims 0x7FFFFFFF. In the last
    // one the length 9 matches its text exactly, so only parsing can refuse it.
    static const std::vector<BYTE> kBad[] = {
        {1, 10, 0, 0, 0, 'l', 'i', 'n'},                        // shorter than it says
        {2, 0, 0, 0, 0},                                       // unknown version
        {1, 0xFF, 0xFF, 0xFF, 0x7F},                           // absurd length
        {1, 9, 0, 0, 0, 'c', 'e', 'l', 'l', ' ', '1', ' ', 'x', '\n'},  // text outside a type
    };
    for (const auto& bad : kBad) {
        auto stg = MemoryStorage();
        kv::ComPtr<IStream> s;
        ASSERT_EQ(stg->CreateStream(u"TypeManagerData", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        WriteExact(s, bad.data(), ULONG(bad.size()));
        // The stream was opened for exclusive use, so it must be closed before Load can open it
        // again by name.
        s = nullptr;
        auto tm = NewManager();
        kv::ComPtr<IPersistStorage> ps;
        tm->QueryInterface(IPersistStorage::iid, ps.PutVoid());
        EXPECT_TRUE(FAILED(ps->Load(stg)));
        kv::ComPtr<ILineTypeInfo> job;
        // Asked of the same manager whose Load has just failed: a refused load must not leave it
        // emptied or half replaced.
        EXPECT_EQ(tm->GetLineTypeInfoByName(u"Работа", &job), S_OK) << "the old types stay";
    }
    auto tm = NewManager();
    kv::ComPtr<IPersistStorage> ps;
    tm->QueryInterface(IPersistStorage::iid, ps.PutVoid());
    EXPECT_TRUE(FAILED(ps->Load(MemoryStorage()))) << "no TypeManagerData stream";
}

TEST(TypeManager, DefiningABrokenTypeChangesNothing)
{
    auto tm = NewManager();
    int before = 0, after = 0;
    tm->GetMasterTypeCount(&before);
    // The property names a data set ending in FF that this text does not define. One unknown
    // reference refuses the whole definition, and the equal counts show that the master type was
    // not left behind.
    EXPECT_EQ(tm->DefineTypes(u"master {0A0B0C0D-0000-4000-8000-000000000002} \"M\"\n property "
                              u"{0A0B0C0D-0000-4000-8000-000000000003} \"S\" set {0A0B0C0D-0000-4000-8000-0000000000FF}\nend\n"),
              E_INVALIDARG);
    tm->GetMasterTypeCount(&after);
    EXPECT_EQ(before, after);
    // A line type still named by a data set cannot go.
    EXPECT_EQ(tm->RemoveType(TMK_LINE, TYPEID_JobLine), E_FAIL);
}

}  // namespace
