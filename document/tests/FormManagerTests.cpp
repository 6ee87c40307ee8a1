// The form manager: numbering and naming of forms, the "FormManager" storage,
// recalculation of changed forms and their dependents, undo.
#include <gtest/gtest.h>

#include <kvcom/text.h>

#include "FormManager.h"
#include "support/DocFakes.h"

#include <filesystem>
#include <map>

#include <unistd.h>

namespace doc::test {
namespace {

// Runs a form manager against fake forms and checks ids, names, saved bytes, load order, undo and
// the refusal of damaged data. Insert sends a form through InsertWithType, which first gives the
// manager a site that answers the type lookup; Names and Ids then read the result straight from
// Forms(). Tests that need links or damage write the FormManagerData stream themselves with I32s
// and WriteStream and load it. The order of scripts, undo and recalculation is read from a log
// shared with the fakes, which SetUp empties.
class FormManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFakes();
        // The log is not a member of the fixture, so entries of an earlier test would otherwise
        // appear in this one's comparisons.
        Log().clear();
        CFormMgr* p = nullptr;
        ASSERT_EQ(kv::CreateObject(&p), S_OK);
        mgr.Attach(p);
        // The process id and the test name keep test runs that go on side by side from using the
        // same file.
        path = std::filesystem::temp_directory_path() /
               ("kvdoc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".stg");
    }
    // remove() returns false for a file that does not exist, so tests that never call NewFile need
    // no special case.
    void TearDown() override { std::filesystem::remove(path); }

    // Inserts a new form initialised from a type of that name.
    kv::ComPtr<CFakeForm> Insert(const std::u16string& typeName, int extraFlags = 0)
    {
        auto form = Make<CFakeForm>();
        // The fixture keeps a reference, because the type is passed on as a raw pointer.
        types.push_back(MakeFormType(typeName));
        INSERT_FORM_STRUCT s{};
        s.iFlags = IFS_INSERT | IFS_INIT | extraFlags;
        s.pForm = form;
        s.pwcFormTypeName = typeName.c_str();
        s.pTypeMgr = nullptr;
        site.name = typeName;
        EXPECT_EQ(InsertWithType(s, types.back()), S_OK);
        return form;
    }

    // Sets the site's answer before the insertion, since the type is looked up by name while
    // InsertForm runs. The result is returned unchecked so that each caller can compare it.
    HRESULT InsertWithType(INSERT_FORM_STRUCT& s, IFormTypeInfo* type)
    {
        site.type = type;
        mgr->SetSite(&site);
        return mgr->InsertForm(&s);
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // The cast is unchecked. It holds because the forms here are CFakeForm objects, either
        // inserted directly or created from CLSID_TestForm.
        for (const SFormEntry& e : mgr->Forms())
            names.push_back(static_cast<CFakeForm*>(e.form.Get())->Name());
        return names;
    }

    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (const SFormEntry& e : mgr->Forms())
            ids.push_back(e.iID);
        return ids;
    }

    // A failure is only recorded and the pointer returned all the same, since ASSERT_EQ cannot be
    // used in a function that returns a value.
    kv::ComPtr<IStorage> NewFile()
    {
        kv::ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(kv::FromUtf8(path.string()).c_str(),
                                   STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
                  S_OK);
        return root;
    }

    // A stream that cannot be opened gives an empty vector, just as an empty stream does.
    static std::vector<uint8_t> StreamBytes(IStorage* stg, const char16_t* name)
    {
        kv::ComPtr<IStream> s;
        std::vector<uint8_t> bytes;
        if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
            return bytes;
        uint8_t buf[256];
        ULONG n = 0;
        // The end of the stream shows as n being 0, not as a failure, so both are tested. A stream
        // of 300 bytes takes reads of 256, 44 and 0.
        while (SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n)
            bytes.insert(bytes.end(), buf, buf + n);
        return bytes;
    }

    static void WriteStream(IStorage* stg, const char16_t* name, const std::vector<uint8_t>& bytes)
    {
        kv::ComPtr<IStream> s;
        // STGM_CREATE replaces a stream of the same name, so no old bytes stay behind shorter new
        // ones. A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    }

    // Lays out a version byte and then each value as four bytes, lowest first: I32s({3}) gives 01
    // 03 00 00 00. The cast to unsigned before the shift makes -1 come out as FF FF FF FF.
    static std::vector<uint8_t> I32s(std::initializer_list<int32_t> values, uint8_t version = 1)
    {
        std::vector<uint8_t> b{version};
        for (int32_t v : values)
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return b;
    }

    // The document's side: form types by name.
    struct Site : IFormManagerSite {
        std::u16string name;
        kv::ComPtr<IFormTypeInfo> type;
        HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
        {
            if (riid == IID_IUnknown || riid == IID_IFormManagerSite) {
                *ppv = this;
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The site is a plain member of the fixture and must not be deleted by its last user, so
        // the counts are fixed numbers and nothing is counted.
        ULONG AddRef() noexcept override { return 2; }
        ULONG Release() noexcept override { return 1; }
        HRESULT GetLineTypeInfo(GUID, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
        HRESULT GetLineTypeInfoByName(BSTR, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
        HRESULT GetMasterTypeInfo(GUID, IMasterTypeInfo**) noexcept override { return E_NOTIMPL; }
        HRESULT GetMasterTypeInfoByName(BSTR, IMasterTypeInfo**) noexcept override { return E_NOTIMPL; }
        HRESULT GetFormTypeInfo(GUID, IFormTypeInfo**) noexcept override { return E_NOTIMPL; }
        // The requested name is not looked at; the answer is whatever type was set last.
        HRESULT GetFormTypeInfoByName(BSTR, IFormTypeInfo** pp) noexcept override { return type.CopyTo(pp); }
        HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    } site;

    // Declared after the site and therefore destroyed before it, so a manager that still points to
    // the site goes first.
    kv::ComPtr<CFormMgr> mgr;
    std::vector<kv::ComPtr<IFormTypeInfo>> types;
    std::filesystem::path path;
};

// While no form's name ends in a dash and a number, a new name stays as it is unless it repeats
// another, and then it gets -2. Once such a number exists, the next form gets the largest one plus
// 1 even if its name is new: Costs after Plan-3 becomes Costs-4.
TEST_F(FormManagerTest, FormsGetUniqueNames)
{
    // The number goes behind the whole name, so X-5 after X-5-6 becomes X-5-7. Latin letters are
    // compared without case, which makes PLAN a repeat of Plan; the Cyrillic pair differs only in
    // case and gets no number.
    struct Case {
        std::vector<std::u16string> inserted;
        std::vector<std::string> names;
    } cases[] = {
        {{u"Plan", u"Plan", u"Plan"}, {"Plan", "Plan-2", "Plan-3"}},
        {{u"Plan", u"PLAN"}, {"Plan", "PLAN-2"}},
        {{u"Costs", u"Plan-3", u"Sheet"}, {"Costs", "Plan-3", "Sheet-4"}},
        {{u"Plan-3", u"Costs"}, {"Plan-3", "Costs-4"}},
        {{u"Costs-7", u"Plan"}, {"Costs-7", "Plan-8"}},
        {{u"X-5-6", u"X-5"}, {"X-5-6", "X-5-7"}},
        {{u"План", u"план"}, {"План", "план"}},
    };
    for (const Case& c : cases) {
        // Replaces the manager, because numbers left from the case before would change the names
        // of this one.
        SetUp();
        for (const auto& name : c.inserted)
            Insert(name);
        EXPECT_EQ(Names(), c.names);
    }
}

TEST_F(FormManagerTest, NewFormIdIsOneMoreThanTheLargest)
{
    auto a = Insert(u"A");
    auto b = Insert(u"B");
    auto c = Insert(u"C");
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
    GUID cid{};
    c->GetID(&cid);
    REMOVE_FORM_STRUCT r{RFS_RETURN_FORM, cid, nullptr};
    kv::ComPtr<IForm> removed;
    r.ppRetForm = &removed;
    ASSERT_EQ(mgr->RemoveForm(&r), S_OK);
    EXPECT_TRUE(kv::SameObject(removed, c->GetUnknown()));
    // The caller may keep a removed form longer than the manager lives, so the form must not point
    // back to it.
    EXPECT_EQ(c->Site(), nullptr);
    // Ids are counted from the forms still present: with 2 gone the largest is 1, so the new form
    // gets 2 again. An id therefore does not identify a form for good.
    Insert(u"D");
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
    int count = 0;
    EXPECT_EQ(mgr->GetFormCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mgr->GetFormCount(nullptr), E_FAIL);
    EXPECT_EQ(mgr->GetForm(cid, nullptr), E_INVALIDARG);
}

TEST_F(FormManagerTest, SaveWritesTheDataStreamAndOneStorageForEachForm)
{
    for (auto n : {u"A", u"B", u"C", u"D"})
        Insert(n);
    GUID third{};
    mgr->Forms()[2].form->GetID(&third);
    REMOVE_FORM_STRUCT r{0, third, nullptr};
    ASSERT_EQ(mgr->RemoveForm(&r), S_OK);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 3}));

    auto root = NewFile();
    kv::ComPtr<IStorage> stale;
    // Stands for the remains of an earlier save: a storage for the form just removed, which Save
    // has to delete. The stream Notes is not the manager's and has to survive.
    ASSERT_EQ(root->CreateStorage(u"Form2", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stale), S_OK);
    stale = nullptr;
    WriteStream(root, u"FormManagerData", std::vector<uint8_t>(64, 0xEE));  // longer than what follows
    WriteStream(root, u"Notes", {1, 2, 3});
    ASSERT_EQ(mgr->Save(root, TRUE), S_OK);

    // Three forms, then an id and a link count for each: 0, 1 and 3, without links. One version
    // byte and seven numbers of four bytes make 29, so nothing is left of the 64 old bytes.
    EXPECT_EQ(StreamBytes(root, u"FormManagerData"), I32s({3, 0, 0, 1, 0, 3, 0}));
    EXPECT_EQ(StreamBytes(root, u"FormManagerData").size(), 29u);
    std::map<std::string, CLSID> storages;
    kv::ComPtr<IEnumSTATSTG> e;
    root->EnumElements(0, nullptr, 0, &e);
    STATSTG st{};
    std::vector<std::string> streams;
    while (e->Next(1, &st, nullptr) == S_OK) {
        if (st.type == STGTY_STORAGE)
            storages[kv::ToUtf8(st.pwcsName)] = st.clsid;
        else
            streams.push_back(kv::ToUtf8(st.pwcsName));
        // Next allocates the name and the caller frees it.
        CoTaskMemFree(st.pwcsName);
    }
    EXPECT_EQ(storages, (std::map<std::string, CLSID>{
                            {"Form0", CLSID_TestForm}, {"Form1", CLSID_TestForm}, {"Form3", CLSID_TestForm}}));
    // The order of enumeration is not part of the check; the map sorts the storages, and the
    // streams are sorted here.
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, (std::vector<std::string>{"FormManagerData", "Notes"}));
}

TEST_F(FormManagerTest, LoadRestoresFormsLinksAndRunsMasterThenFormScripts)
{
    auto a = Insert(u"A");
    auto b = Insert(u"B");
    a->AddMaster("m1");
    a->AddMaster("m2");
    b->AddMaster("m3");
    auto root = NewFile();
    ASSERT_EQ(mgr->Save(root, TRUE), S_OK);
    // Links come only from files: form 0 is followed by form 1 (tag 7).
    WriteStream(root, u"FormManagerData", I32s({2, 0, 1, 1, 7, 1, 0}));

    // A second manager does the loading, so that what is found must come from the file. It gets no
    // site, hence loading has to work without a type lookup.
    CFormMgr* p = nullptr;
    kv::CreateObject(&p);
    kv::ComPtr<CFormMgr> loaded;
    loaded.Attach(p);
    Log().clear();
    ASSERT_EQ(loaded->Load(root), S_OK);
    ASSERT_EQ(loaded->Forms().size(), 2u);
    EXPECT_EQ(loaded->Forms()[0].iID, 0);
    ASSERT_EQ(loaded->Forms()[0].links.size(), 1u);
    EXPECT_EQ(loaded->Forms()[0].links[0].iTarget, 1);
    EXPECT_EQ(loaded->Forms()[0].links[0].iTag, 7);
    GUID aid{}, loadedId{};
    a->GetID(&aid);
    loaded->Forms()[0].form->GetID(&loadedId);
    EXPECT_EQ(aid, loadedId);
    // The masters of all forms run before the first form script: m3 belongs to form B and still
    // comes before form A.
    EXPECT_EQ(Log(), (std::vector<std::string>{"add Master", "master m1 OnLoad", "add Master", "master m2 OnLoad",
                                               "add Master", "master m3 OnLoad", "add Form", "form A OnLoad",
                                               "add Form", "form B OnLoad"}));

    // The form site answers from the links.
    auto* formA = static_cast<CFakeForm*>(loaded->Forms()[0].form.Get());
    auto* formB = static_cast<CFakeForm*>(loaded->Forms()[1].form.Get());
    kv::ComPtr<IFormSite> fs;
    ASSERT_EQ(formA->Site()->QueryInterface(IID_IFormSite, fs.PutVoid()), S_OK);
    tagCAL ids{};
    ASSERT_EQ(fs->GetDestFormIDs(formA->Cookie(), &ids), S_OK);
    EXPECT_EQ(std::vector<LONG>(ids.pElems, ids.pElems + ids.cElems), (std::vector<LONG>{1}));
    CoTaskMemFree(ids.pElems);
    // The stream gives form 1 no links, so its source can only be found by searching the other
    // forms' links for target 1.
    ASSERT_EQ(fs->GetSrcFormIDs(formB->Cookie(), &ids), S_OK);
    EXPECT_EQ(std::vector<LONG>(ids.pElems, ids.pElems + ids.cElems), (std::vector<LONG>{0}));
    CoTaskMemFree(ids.pElems);
    // An unknown cookie is no error when asking for sources, which gives an empty list, but it is
    // one when asking for destinations.
    EXPECT_EQ(fs->GetSrcFormIDs(12345, &ids), S_OK);
    EXPECT_EQ(ids.cElems, 0u);
    EXPECT_EQ(fs->GetDestFormIDs(12345, &ids), E_INVALIDARG);

    // A change of form A recalculates A, then the form that follows it.
    Log().clear();
    GUID bid{};
    formB->GetID(&bid);
    loaded->Forms()[0].form->GetID(&aid);
    // The link and two of the three events concern form B, yet it is recalculated once, and after
    // A.
    EXPECT_EQ(loaded->OnEvents(MakeContext({MakeItem(EK_CELL_CHANGED, aid), MakeItem(EK_TYPE_INFO_CHANGED, bid),
                                             MakeItem(20, bid)})),
              S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"recalc A", "recalc B"}));
}

// Load has to finish its checks before it gives up the forms it holds, so form A must still be
// listed after every refusal.
TEST_F(FormManagerTest, DamagedDataStreamIsRefusedAndKeepsTheFormsThere)
{
    Insert(u"A");
    auto root = NewFile();
    ASSERT_EQ(mgr->Save(root, TRUE), S_OK);
    // Counts are held against the bytes behind them: 100000 forms cannot fit in the two numbers
    // that follow. The last case has a sound length, but both of its entries have id 0 and would
    // share the storage Form0.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"no count", {1}},
        {"negative count", I32s({-1})},
        {"count beyond the stream", I32s({100000, 0, 0})},
        {"negative link count", I32s({1, 0, -3})},
        {"link count beyond the stream", I32s({1, 0, 50000})},
        {"cut inside a link", I32s({1, 0, 1, 4})},
        {"missing form storage", I32s({1, 5, 0})},
        {"one storage named twice", I32s({2, 0, 0, 0, 0})},
    };
    for (auto& c : cases) {
        WriteStream(root, u"FormManagerData", c.bytes);
        EXPECT_TRUE(FAILED(mgr->Load(root))) << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"A"})) << c.what;
    }
}

TEST_F(FormManagerTest, RemovingAFormDropsOnlyTheFirstLinkToIt)
{
    Insert(u"A");
    Insert(u"B");
    auto root = NewFile();
    ASSERT_EQ(mgr->Save(root, TRUE), S_OK);
    // Two forms. Form 0 has three links, written as target and tag: 1 with 1, 1 with 2, and 0 with
    // 9. Form 1 has none.
    WriteStream(root, u"FormManagerData", I32s({2, 0, 3, 1, 1, 1, 2, 0, 9, 1, 0}));
    ASSERT_EQ(mgr->Load(root), S_OK);
    GUID bid{};
    mgr->Forms()[1].form->GetID(&bid);
    REMOVE_FORM_STRUCT r{0, bid, nullptr};
    ASSERT_EQ(mgr->RemoveForm(&r), S_OK);
    ASSERT_EQ(mgr->Forms().size(), 1u);
    std::vector<int> targets;
    for (auto& l : mgr->Forms()[0].links)
        targets.push_back(l.iTarget);
    // The second link to form 1 stays, so code that follows links has to allow for a target
    // without a form.
    EXPECT_EQ(targets, (std::vector<int>{1, 0}));
}

TEST_F(FormManagerTest, UndoBringsBackARemovedForm)
{
    auto a = Insert(u"A");
    Insert(u"B");
    auto undo = Make<CUndoDriver>();
    ASSERT_EQ(mgr->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
    GUID aid{};
    a->GetID(&aid);
    REMOVE_FORM_STRUCT r{0, aid, nullptr};
    ASSERT_EQ(mgr->RemoveForm(&r), S_OK);
    // Drops the test's own reference, so that the form has to be made again from the undo data.
    a = nullptr;
    Log().clear();
    ASSERT_EQ(mgr->LoadUndo(undo, 0), S_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1}));
    // A no longer exists and is recreated, while B is still there and only takes its state back.
    EXPECT_EQ(Log(), (std::vector<std::string>{"undo A recreated", "undo B"}));
    EXPECT_EQ(mgr->LoadUndo(nullptr, 0), E_POINTER);
}

TEST_F(FormManagerTest, InsertOptionsCreateReturnAndRunOnCreate)
{
    types.push_back(MakeFormType(u"Plan"));
    INSERT_FORM_STRUCT s{};
    kv::ComPtr<IForm> created;
    s.iFlags = IFS_CREATE | IFS_INSERT | IFS_INIT | IFS_ON_CREATE | IFS_RETURN_FORM | IFS_RETURN_ID;
    s.clsid = CLSID_TestForm;
    s.pwcFormTypeName = u"Plan";
    s.ppRetForm = &created;
    ASSERT_EQ(InsertWithType(s, types.back()), S_OK);
    ASSERT_TRUE(created);
    GUID id{};
    created->GetID(&id);
    EXPECT_EQ(s.guidRetID, id);
    EXPECT_EQ(Log(), (std::vector<std::string>{"add Form", "form Plan OnCreate"}));
    // Without IFS_CREATE the form must come from pForm, which is null here.
    INSERT_FORM_STRUCT none{};
    none.iFlags = IFS_INSERT;
    EXPECT_EQ(mgr->InsertForm(&none), E_FAIL);
    EXPECT_EQ(mgr->InsertForm(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace doc::test
