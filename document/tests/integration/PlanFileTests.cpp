// The document, the form manager and generic lines together, created through
// the registry as the host creates them, with the host's type manager.
#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include "DocTypes.h"
#include "support/DocFakes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace doc::test {
namespace {

// The owner of a tree's top line, standing in for a master.
class COwner : public kv::ComImpl<COwner, ILineSite> {
public:
    // One text for each change, made of cookie, line id and cell number, so a test can compare
    // sender and count at once.
    std::vector<std::string> events;
    HRESULT OnCellDataChanged(ULONG cookie, GUID line, int cell) noexcept override
    {
        events.push_back(std::to_string(cookie) + " " + kv::GuidToUtf8(line) + " " + std::to_string(cell));
        return S_OK;
    }
    HRESULT OnSubLineAdded(ULONG, GUID, int) noexcept override { return S_OK; }
    HRESULT OnSubLineRemoved(ULONG, IUnknown*, GUID) noexcept override { return S_OK; }
    HRESULT OnSubLineMoved(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT OnLineLevelChanged(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT GetLineTypeInfo(ULONG, GUID, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLineTypeInfoByName(ULONG, BSTR, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    // The comma expression stores the level first and then returns S_OK. Level 0 makes the line
    // below this owner the top one.
    HRESULT GetLevel(ULONG, int* level) noexcept override { return *level = 0, S_OK; }
    // The owner names itself as host. The reference is added for the caller, who has to release
    // it.
    HRESULT GetHost(ULONG, IUnknown** host) noexcept override
    {
        *host = GetUnknown();
        (*host)->AddRef();
        return S_OK;
    }
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_NOTIMPL; }
    HRESULT GetFormProperty(BSTR, _IData**) noexcept override { return E_NOTIMPL; }

protected:
    ~COwner() override = default;
};

class PlanFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFakes();
        Log().clear();
        path = std::filesystem::temp_directory_path() /
               ("kvplan-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".kvt");
    }
    void TearDown() override { std::filesystem::remove(path); }

    // The type comes from the document's own type manager, so a new document must know it before
    // anything is loaded.
    kv::ComPtr<ILineTypeInfo> JobType(IQMDocument* d)
    {
        kv::ComPtr<ITypeManager2> tm;
        EXPECT_EQ(d->GetTypeManager(&tm), S_OK);
        kv::ComPtr<ILineTypeInfo> info;
        EXPECT_EQ(tm->GetLineTypeInfoByName(u"Работа", &info), S_OK);
        return info;
    }

    // A failure is recorded, but the pointer is returned even when it is null, so callers that go
    // on to use it check it first.
    kv::ComPtr<IQMDocument> NewDocument()
    {
        kv::ComPtr<IQMDocument> d;
        EXPECT_EQ(kv::CreateByProgId(u"Stavel4.Document", IQMDocument::iid, d.PutVoid()), S_OK)
            << kv::LastActivationError();
        return d;
    }

    // The storage functions take UTF-16 names, while the path is kept in the form the file system
    // uses.
    std::u16string Path() const { return kv::FromUtf8(path.string()); }

    std::filesystem::path path;
};

TEST_F(PlanFileTest, GenericLineFromTheCatalogueReportsOneCellChange)
{
    kv::ComPtr<ILine> line;
    ASSERT_EQ(kv::CreateByProgId(u"KVT.Line", IID_ILine, line.PutVoid()), S_OK) << kv::LastActivationError();
    auto d = NewDocument();
    ASSERT_TRUE(d);
    ASSERT_EQ(line->Init(JobType(d)), S_OK);
    auto owner = Make<COwner>();
    // The cookie 31 is the owner's own mark for this line and has to come back unchanged in every
    // report.
    ASSERT_EQ(line->SetSite(owner, 31), S_OK);

    kv::ComPtr<_ILine> disp;
    ASSERT_EQ(line->QueryInterface(IID__ILine, disp.PutVoid()), S_OK);
    kv::ComPtr<_ICells> cells;
    ASSERT_EQ(disp->get_Cells(&cells), S_OK);
    kv::Variant item;
    // The odd case is deliberate in its effect: the cell is found by name without regard to upper
    // and lower case.
    ASSERT_EQ(cells->get_Item(kv::Variant(u"vOLUME"), &item), S_OK);
    kv::ComPtr<_IData> volume;
    // The pointer in the variant belongs to item. QueryInterface gives volume a reference of its
    // own.
    ASSERT_EQ(item.pdispVal->QueryInterface(IID__IData, volume.PutVoid()), S_OK);
    ASSERT_EQ(volume->put_Double(12.5), S_OK);
    GUID id{};
    line->GetID(&id);
    // The whole list is compared, so a second report of the same change would fail the test too.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"31 " + kv::GuidToUtf8(id) + " 103"}));
    double v = 0;
    volume->get_Double(&v);
    EXPECT_EQ(v, 12.5);
}

TEST_F(PlanFileTest, PlanFileHoldsTheDocumentElementsAndOpensAgain)
{
    auto d = NewDocument();
    ASSERT_TRUE(d);
    kv::ComPtr<IFormManager> fm;
    ASSERT_EQ(d->GetFormManager(&fm), S_OK);
    std::vector<kv::ComPtr<IForm>> forms;
    for (int i = 0; i < 4; ++i) {
        // Cleared for each form, so that no returned value or flag is carried into the next
        // insertion.
        INSERT_FORM_STRUCT s{};
        kv::ComPtr<IForm> form;
        s.iFlags = IFS_CREATE | IFS_INSERT | IFS_INIT | IFS_RETURN_FORM;
        s.clsid = CLSID_TestForm;
        s.pwcFormTypeName = u"План работ";
        s.ppRetForm = &form;
        ASSERT_EQ(fm->InsertForm(&s), S_OK);
        forms.push_back(form);
    }
    std::vector<std::string> names;
    for (auto& f : forms)
        names.push_back(static_cast<CFakeForm*>(f.Get())->Name());
    // All four forms ask for the same name; the first keeps it and the others are numbered from 2.
    EXPECT_EQ(names, (std::vector<std::string>{"План работ", "План работ-2", "План работ-3", "План работ-4"}));

    // Form 2 goes, so the forms are 0, 1 and 3; form 0 carries a line tree.
    GUID removed{};
    forms[2]->GetID(&removed);
    REMOVE_FORM_STRUCT r{0, removed, nullptr};
    ASSERT_EQ(fm->RemoveForm(&r), S_OK);
    auto* first = static_cast<CFakeForm*>(forms[0].Get());
    first->AddMaster("Расчет");
    // The fake form owns the tree through its member lines, so the tree is saved and loaded along
    // with the form.
    ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, first->lines.PutVoid()), S_OK);
    first->lines->Init(JobType(d));
    GUID subID{};
    for (int i = 0; i < 3; ++i) {
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_ID;
        s.clsid = CLSID_QMLine;
        // The struct takes a plain pointer, so the type manager has to be held until InsertSubLine
        // returns.
        kv::ComPtr<ITypeManager2> tm;
        d->GetTypeManager(&tm);
        s.pTypeMgr = tm;
        s.pwcLineTypeName = u"Работа";
        ASSERT_EQ(first->lines->InsertSubLine(&s), S_OK);
        // Overwritten in each round, so after the loop it holds the id of the third sub-line,
        // which is looked up again after loading.
        subID = s.guidRetID;
    }

    {
        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
                  S_OK);
        // Prepares the remains of an earlier save: a Form2 storage whose form has just been
        // removed. Save must not leave it in the file.
        kv::ComPtr<IStorage> stale;
        ASSERT_EQ(root->CreateStorage(u"FormManager", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stale), S_OK);
        kv::ComPtr<IStorage> form2;
        ASSERT_EQ(stale->CreateStorage(u"Form2", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &form2), S_OK);
        // Both storages were opened for exclusive use and have to be released, the inner one
        // first, before Save can open FormManager itself.
        form2 = nullptr;
        stale->Commit(STGC_DEFAULT);
        stale = nullptr;
        // FALSE says that this is not the storage the document was loaded from, so everything has
        // to be written.
        ASSERT_EQ(d.As<IPersistStorage>()->Save(root, FALSE), S_OK);
        // The storage is released at the end of this block, which frees the file for the reader
        // below.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }

    // An independent reader sees exactly the document's elements.
    std::string script = std::string(KV_SOURCE_DIR) + "/document/tests/integration/list_plan.py";
    std::string cmd = "/usr/bin/python3 " + script + " '" + path.string() + "'";
    // The pipe carries the script's standard output only; a failure shows in the exit status that
    // pclose returns.
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::string testForm = kv::GuidToUtf8(CLSID_TestForm);
    // The long number is version 01, count 3, then an id and a link count for forms 0, 1 and 3,
    // lowest byte first. Form2 is absent, and each form storage carries the class id from which
    // the form is created on loading.
    std::string expected = "DocData 01\n"
                           "FormManager\n"
                           "FormManager/Form0 " + testForm + "\n"
                           "FormManager/Form1 " + testForm + "\n"
                           "FormManager/Form3 " + testForm + "\n"
                           "FormManager/FormManagerData 01030000000000000000000000010000000000000003000000"
                           "00000000\n"
                           "TypeManager\n";
    EXPECT_EQ(out, expected);

    // Reading it back.
    GUID ids[3];
    // Read while the forms still exist; index 2 is skipped because that form was removed.
    forms[0]->GetID(&ids[0]);
    forms[1]->GetID(&ids[1]);
    forms[3]->GetID(&ids[2]);
    // Lets go of the forms, the manager and the document, so that what is checked next can come
    // only from the file. The plain pointer first is cleared because it refers to one of these
    // forms.
    forms.clear();
    first = nullptr;
    fm = nullptr;
    d = nullptr;
    auto again = NewDocument();
    kv::ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    Log().clear();
    ASSERT_EQ(again.As<IPersistStorage>()->Load(root), S_OK);
    // The master of form 0 runs before all form scripts. The names show that loading keeps the
    // numbers, with a gap where the third form was.
    EXPECT_EQ(Log(), (std::vector<std::string>{"add Master", "master Расчет OnLoad", "add Form",
                                               "form План работ OnLoad", "add Form", "form План работ-2 OnLoad",
                                               "add Form", "form План работ-4 OnLoad"}));
    ASSERT_EQ(again->GetFormManager(&fm), S_OK);
    CAUUID loaded{};
    ASSERT_EQ(fm->GetFormIDs(&loaded), S_OK);
    ASSERT_EQ(loaded.cElems, 3u);
    // The forms have to come back in the order in which they were saved, not merely as the same
    // set.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.pElems[i], ids[i]);
    kv::ComPtr<IForm> f0;
    ASSERT_EQ(fm->GetForm(loaded.pElems[0], &f0), S_OK);
    // The array belongs to the caller and is freed only after its last use, the id passed to
    // GetForm above.
    CoTaskMemFree(loaded.pElems);
    auto* reloaded = static_cast<CFakeForm*>(f0.Get());
    ASSERT_TRUE(reloaded->lines);
    int count = 0;
    reloaded->lines->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 3);
    kv::ComPtr<ILine> sub;
    // Finding the sub-line by its old id shows that ids are kept in the file and not given out
    // anew.
    EXPECT_EQ(reloaded->lines->GetSubLine(subID, &sub), S_OK);
}

TEST_F(PlanFileTest, DocumentAnswersItsIdentityPagesAndTypeChanges)
{
    auto one = NewDocument();
    auto two = NewDocument();
    GUID a{}, b{}, type{};
    one->GetID(&a);
    two->GetID(&b);
    // Each new document gets an id of its own, while the type id below is the class id and the
    // same for all.
    EXPECT_NE(a, b);
    one->GetTypeID(&type);
    EXPECT_EQ(type, CLSID_QMDocument);
    CAUUID pages{};
    ASSERT_EQ(one.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_QMDocDefPropPage);
    CoTaskMemFree(pages.pElems);
    // Starts at a value that is not expected, so a call that writes nothing cannot pass.
    int version = -1;
    one->SetCurrentDocVersion(32);
    one->GetCurrentDocVersion(&version);
    EXPECT_EQ(version, 32);
    kv::ComPtr<IProperty> prop;
    EXPECT_EQ(one->GetPropertyByName(kv::Bstr(u"Anything"), &prop), E_INVALIDARG);  // nothing before a load
    kv::ComPtr<IDispatch> module;
    EXPECT_EQ(one->GetModuleByName(kv::Bstr(u"Anything"), &module), E_INVALIDARG);
    kv::ComPtr<IFormManager> fm;
    ASSERT_EQ(one->GetFormManager(&fm), S_OK);
    kv::ComPtr<IUnknown> host;
    ASSERT_EQ(fm->GetHost(&host), S_OK);
    // The form manager names the document as its host. Identity is compared, since two interface
    // pointers to one object may differ.
    EXPECT_TRUE(kv::SameObject(host, one));
}

TEST_F(PlanFileTest, DamagedPlanFilesAreRefused)
{
    auto d = NewDocument();
    kv::ComPtr<IFormManager> fm;
    d->GetFormManager(&fm);
    INSERT_FORM_STRUCT s{};
    // Without IFS_INIT the form needs no type, so no type name is given.
    s.iFlags = IFS_CREATE | IFS_INSERT;
    s.clsid = CLSID_TestForm;
    ASSERT_EQ(fm->InsertForm(&s), S_OK);
    {
        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
                  S_OK);
        ASSERT_EQ(d.As<IPersistStorage>()->Save(root, FALSE), S_OK);
        root->Commit(STGC_DEFAULT);
    }
    // Takes the file in binary form, so that the copies below differ from it only where they are
    // damaged.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Every cut and a spread of overwritten bytes: opened and refused, or not opened at all.
    std::vector<std::vector<char>> damaged;
    // Starts at 0, so an empty file is among the cuts.
    for (size_t n = 0; n < good.size(); n += 512)
        damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
    for (size_t at = 0; at < good.size(); at += 97) {
        auto v = good;
        // The mask is not zero, so the byte is certain to change.
        v[at] = char(v[at] ^ 0x5A);
        damaged.push_back(v);
    }
    int refused = 0;
    for (const auto& bytes : damaged) {
        // Truncation is needed because the files differ in length: the tail of a longer one would
        // otherwise stay behind a shorter one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        kv::ComPtr<IStorage> root;
        // A file may be refused here or by Load below, and each counts once.
        if (FAILED(StgOpenStorage(Path().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
            ++refused;
            continue;
        }
        // A new document for each file, so that no state from an earlier attempt has a part in the
        // result.
        auto fresh = NewDocument();
        if (FAILED(fresh.As<IPersistStorage>()->Load(root)))
            ++refused;
    }
    // A changed byte may lie where nothing checks it, so not every file has to be refused. More
    // than a quarter must be: of 100 files, at least 26.
    EXPECT_GT(refused, int(damaged.size() / 4));
}

}  // namespace
}  // namespace doc::test
