// The view's state kept with the plan: the storage's streams and their bytes,
// a load into a new view giving the same model, damaged and cut state failing
// cleanly, and undo through a recording undo driver.
#include "ViewFixture.h"

#include "common/FormViewHeader.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

namespace tavrin::view::test {
namespace {

// Saves table form views into in-memory storages, changes or cuts what was written, and loads the
// result into another view, judging it by text dumps of both models. The helpers list a storage,
// read a stream whole or replace it, and the fixture makes either a view with two master views as
// the source or a bare one as the target. Damage is done to a complete save, so a failure comes
// from the damaged part alone. The later tests take the model through undo records, an undo driver
// and a view frame that keeps its view's state in a storage.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The element names of a storage, sorted as it lists them, sub-storages with
// their elements in brackets.
std::string Listing(IStorage* storage)
{
    // Calls itself for each sub-storage. Every element ends with a space, also inside the
    // brackets, which is why the expected strings end in one; a storage that cannot be opened or
    // enumerated shows as "?".
    std::string out;
    kv::ComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)))
        return "?";
    STATSTG st{};
    ULONG got = 0;
    while (elements->Next(1, &st, &got) == S_OK && got == 1) {
        const std::string name = kv::ToUtf8(std::u16string(st.pwcsName));
        if (st.type == STGTY_STORAGE) {
            kv::ComPtr<IStorage> sub;
            storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
            out += name + "[" + (sub ? Listing(sub.Get()) : "?") + "] ";
        } else {
            out += name + " ";
        }
        // The enumerator allocates each name and leaves it to the caller, so it is freed here,
        // after its last use in OpenStorage.
        CoTaskMemFree(st.pwcsName);
    }
    return out;
}

std::vector<uint8_t> StreamBytes(IStorage* storage, const char16_t* name)
{
    // A stream that cannot be opened gives the same empty result as one without bytes. A test that
    // must tell the two apart also checks Listing.
    kv::ComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return {};
    return common::testing::AllBytes(stream.Get());
}

void PutStream(IStorage* storage, const char16_t* name, const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name, so nothing of a longer old one remains
    // behind shorter new bytes. ASSERT_EQ needs a void function, and when it fails it leaves only
    // PutStream, not the test that called it.
    ASSERT_EQ(storage->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
    ULONG written = 0;
    if (!bytes.empty())
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
}

// Every stream of the view's storage, for comparing two saves.
std::string AllStreams(IStorage* storage)
{
    // Covers the master view storages named MasterView1 and MasterView2 only. One that is absent
    // adds nothing, so two saves with a different number of them compare as different.
    std::string out;
    for (const char16_t* name : {u"FormViewData", u"FontCache", u"MasterViewsData"}) {
        const auto bytes = StreamBytes(storage, name);
        out += kv::ToUtf8(std::u16string(name)) + ":" + std::string(bytes.begin(), bytes.end()) + "|";
    }
    kv::ComPtr<IStorage> masters;
    if (SUCCEEDED(storage->OpenStorage(u"MasterViews", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                       &masters)))
        for (const char16_t* sub : {u"MasterView1", u"MasterView2"}) {
            kv::ComPtr<IStorage> master;
            if (FAILED(masters->OpenStorage(sub, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &master)))
                continue;
            for (const char16_t* name : {u"MasterViewData", u"LineViews", u"Cache"}) {
                const auto bytes = StreamBytes(master.Get(), name);
                out += std::string(bytes.begin(), bytes.end()) + "|";
            }
        }
    return out;
}

class ViewState : public ViewFixture {
protected:
    // A view of a plan with two jobs, with a second master view made from
    // the first one's rows (the plan form has one master).
    kv::ComPtr<CTableFormViewObject> TwoMasterView()
    {
        korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка", "5дн");
        korvelt::InsertJob(*plan, plan->Jobs(), "2", "Кровля", "3дн");
        kv::ComPtr<CTableFormViewObject> view = MakeView();
        auto& masters = view->Model().MasterViews();
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function and this one returns the view.
        EXPECT_EQ(masters.size(), 1u);
        auto second = std::make_unique<model::CMasterView>();
        second->masterViewId = 77;
        second->typeId = masters.front()->typeId;
        // Each row is copied into an object of its own, as both master views own their rows
        // through unique pointers.
        for (const auto& row : masters.front()->lineViews)
            second->lineViews.push_back(std::make_unique<model::CLineView>(*row));
        // The master view joins the model before the layout below, so that its rows are laid out
        // with the others.
        masters.push_back(std::move(second));
        view->Model().LayoutAllLines(false);
        return view;
    }
    kv::ComPtr<CTableFormViewObject> BareView()
    {
        // Made directly instead of from a form view type, so it has no master views until
        // something is loaded. It still gets its site and window first, as the tests load into it
        // at once.
        kv::ComPtr<CTableFormViewObject> view;
        EXPECT_EQ(kv::CreateObject(&view), S_OK);
        view->SetSite(site.Get());
        EXPECT_EQ(view->CreateWnd(main), S_OK);
        return view;
    }
};

TEST_F(ViewState, TwoMasterViewsStoreAndLoadIntoTheSameModel)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    view->Model().SetZoom(150);
    // The zoom was changed after TwoMasterView had laid out the rows, so they are laid out again
    // for the pixel heights compared below to belong to 150.
    view->Model().LayoutAllLines(false);
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    // The storage enumerates shorter names first and not by the alphabet: FontCache has 9 letters,
    // MasterViews 11, FormViewData 12 and MasterViewsData 15.
    EXPECT_EQ(Listing(storage.Get()),
              "FontCache MasterViews[MasterView1[Cache LineViews MasterViewData ] "
              "MasterView2[Cache LineViews MasterViewData ] ] FormViewData MasterViewsData ");
    const auto entries = StreamBytes(storage.Get(), u"MasterViewsData");
    // Two entries of 44 bytes: a name field of 40 bytes, which is 20 UTF-16 units with the
    // terminator, then a 4-byte master view ID. The second entry starts at 44 and its ID at 44 +
    // 40 = 84.
    ASSERT_EQ(entries.size(), 88u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entries.data())), u"MasterView1");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entries.data() + 44)), u"MasterView2");
    int32_t secondId = 0;
    std::memcpy(&secondId, entries.data() + 84, 4);
    EXPECT_EQ(secondId, 77);

    kv::ComPtr<CTableFormViewObject> loaded = BareView();
    ASSERT_EQ(loaded->Load(storage.Get()), S_OK);
    EXPECT_EQ(Dump(loaded.Get()), Dump(view.Get()));
    EXPECT_EQ(loaded->Model().GetZoom(), 150);
    EXPECT_EQ(loaded->FormViewTypeName(), view->FormViewTypeName());
    // Every visible row has its pixel size at the stored zoom.
    for (size_t m = 0; m < view->Model().MasterViews().size(); ++m)
        for (size_t r = 0; r < view->Model().MasterViews()[m]->lineViews.size(); ++r) {
            const auto& row = *loaded->Model().MasterViews()[m]->lineViews[r];
            if (row.IsVisible())
                EXPECT_EQ(row.pixelHeight, view->Model().MasterViews()[m]->lineViews[r]->pixelHeight) << m << "." << r;
        }
    // Saving the loaded view must give the same bytes again, which also catches stored values that
    // the dump does not show.
    kv::ComPtr<IStorage> again = common::testing::NewMemoryStorage();
    ASSERT_EQ(loaded->Save(again.Get(), FALSE), S_OK);
    EXPECT_EQ(AllStreams(again.Get()), AllStreams(storage.Get()));
}

TEST_F(ViewState, EmptyViewNullTitleAndVersions)
{
    kv::ComPtr<CTableFormViewObject> view = BareView();
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    EXPECT_TRUE(StreamBytes(storage.Get(), u"MasterViewsData").empty());
    // StreamBytes would read a missing stream as empty too, so the listing proves that the streams
    // and the empty MasterViews storage are written even without master views.
    EXPECT_EQ(Listing(storage.Get()), "FontCache MasterViews[] FormViewData MasterViewsData ");
    auto data = StreamBytes(storage.Get(), u"FormViewData");
    // version, base version, four IDs, then the title "" (count 2, one zero).
    ASSERT_GT(data.size(), 2u + 64 + 6);
    // The count is in bytes, not characters: the empty title is one 2-byte zero. It lies at 1 + 1
    // + 4 * 16 = 66, and this is the low byte of its four.
    EXPECT_EQ(data[66], 2);

    struct Case {
        const char* name;
        uint32_t titleCount;
        uint8_t version;
        HRESULT expected;
    } cases[] = {
        {"null title", 0, 1, S_OK},
        {"other version", 0, 7, S_OK},
        {"count 1", 1, 1, E_FAIL},
        {"odd count", 3, 1, E_FAIL},
        {"over-long count", 0x100002, 1, E_FAIL},
    };
    for (const Case& c : cases) {
        // The title "" (6 bytes) replaced by the count alone plus what it claims.
        std::vector<uint8_t> bytes(data.begin(), data.begin() + 66);
        bytes[0] = bytes[1] = c.version;
        const uint8_t* count = reinterpret_cast<const uint8_t*>(&c.titleCount);
        // Only the four count bytes go in. With a count above 0 the reader meets the fields that
        // follow where it expects the title, and it has to refuse the count itself: 1 and 3 are no
        // whole number of UTF-16 units, and 0x100002 is even but too long.
        bytes.insert(bytes.end(), count, count + 4);
        // The old title took 4 + 2 bytes from 66 on, so the fields after it start at 72.
        bytes.insert(bytes.end(), data.begin() + 72, data.end());
        kv::ComPtr<IStorage> changed = common::testing::NewMemoryStorage();
        // A full save first, so that all the other streams are intact and only FormViewData
        // differs.
        ASSERT_EQ(view->Save(changed.Get(), FALSE), S_OK);
        PutStream(changed.Get(), u"FormViewData", bytes);
        kv::ComPtr<CTableFormViewObject> loaded = BareView();
        EXPECT_EQ(loaded->Load(changed.Get()), c.expected) << c.name;
        if (c.expected == S_OK) {
            // Starts with text, so that it is not null before the call. A count of 0 loads as a
            // null title, which is distinct from the empty title with its count of 2.
            kv::Bstr title(u"x");
            EXPECT_EQ(loaded->GetTitle(&title), S_OK);
            EXPECT_EQ(title.Get(), nullptr) << c.name;
        }
    }
}

TEST_F(ViewState, MissingOrDamagedMasterViewsAreLeftOut)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    // The second master view has the ID 77 and comes last, so the dump up to its "M77" is what a
    // load without it must give.
    const std::string firstOnly = [&] {
        std::string dump = Dump(view.Get());
        return dump.substr(0, dump.find("M77"));
    }();
    struct Case {
        const char* name;
        std::function<void(IStorage*)> damage;
        HRESULT expected;
        std::string model;
    } cases[] = {
        {"second storage missing",
         [](IStorage* s) {
             kv::ComPtr<IStorage> masters;
             s->OpenStorage(u"MasterViews", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &masters);
             masters->DestroyElement(u"MasterView2");
         },
         S_OK, firstOnly},
        {"second without Cache",
         [](IStorage* s) {
             kv::ComPtr<IStorage> masters, second;
             s->OpenStorage(u"MasterViews", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &masters);
             masters->OpenStorage(u"MasterView2", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                  &second);
             // A master view storage that lacks one of its streams is dropped whole, and the load
             // still succeeds with the other one.
             second->DestroyElement(u"Cache");
         },
         S_OK, firstOnly},
        {"a name that is not a master view storage",
         [](IStorage* s) {
             auto entries = StreamBytes(s, u"MasterViewsData");
             const char16_t other[] = u"FontCache";
             // Copies 20 bytes, nine letters and the terminator. The last letter of "MasterView2"
             // stays in the field behind the terminator and is not part of the name. FontCache
             // does exist, but as a stream beside MasterViews and not as a storage in it.
             std::memcpy(entries.data() + 44, other, sizeof other);
             PutStream(s, u"MasterViewsData", entries);
         },
         S_OK, firstOnly},
        {"a name without its terminator",
         [](IStorage* s) {
             auto entries = StreamBytes(s, u"MasterViewsData");
             // Fills all 20 units, bytes 44 to 83, so the name has no end inside its field, while
             // the ID at 84 stays as it was.
             for (int i = 0; i < 20; ++i)
                 std::memcpy(entries.data() + 44 + 2 * i, u"1", 2);
             PutStream(s, u"MasterViewsData", entries);
         },
         S_OK, firstOnly},
        {"more entries counted than stored",
         [](IStorage* s) {
             auto entries = StreamBytes(s, u"MasterViewsData");
             // Leaves one entry of two. Unlike a bad name, which costs only its own master view, a
             // stream shorter than the count fails the whole load.
             entries.resize(44);
             PutStream(s, u"MasterViewsData", entries);
         },
         E_FAIL, ""},
    };
    for (const Case& c : cases) {
        // Each case damages a new save, so the damage of one case does not reach the next.
        kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
        ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
        c.damage(storage.Get());
        kv::ComPtr<CTableFormViewObject> loaded = BareView();
        EXPECT_EQ(loaded->Load(storage.Get()), c.expected) << c.name;
        if (c.expected == S_OK)
            EXPECT_EQ(Dump(loaded.Get()), c.model) << c.name;
    }
}

TEST_F(ViewState, CutFormViewDataFailsAndKeepsWhatItRead)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    const auto data = StreamBytes(storage.Get(), u"FormViewData");
    // The version byte and the header: cut anywhere in them, none of the
    // header is taken (the data form ID is read before the texts).
    common::ByteWriter header;
    ASSERT_EQ(common::WriteFormViewHeader(header, view->Header()), S_OK);
    // The one byte is the view's own version, written before the header; the header's size is
    // measured by writing it, as its texts vary in length.
    const size_t headerEnd = 1 + header.Bytes().size();
    // Tries every length from the empty stream to one byte short of the whole, so each byte of the
    // stream is shown to be needed. The full length is left out because it loads.
    for (size_t cut = 0; cut < data.size(); ++cut) {
        PutStream(storage.Get(), u"FormViewData", std::vector<uint8_t>(data.begin(), data.begin() + cut));
        // A new view for every cut, so that the empty ID and title checked below are not left over
        // from another load.
        kv::ComPtr<CTableFormViewObject> loaded = BareView();
        EXPECT_TRUE(FAILED(loaded->Load(storage.Get()))) << cut;
        if (cut < headerEnd) {
            GUID form{};
            EXPECT_EQ(loaded->GetDataFormID(&form), S_OK);
            EXPECT_EQ(form, GUID{}) << cut;
            EXPECT_EQ(loaded->Header().title.View(), u"") << cut;
        }
    }
}

TEST_F(ViewState, ForeignAndDamagedCompoundFilesLeaveTheModelAlone)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    const std::string before = Dump(view.Get());
    const char* data = std::getenv("KV_TEST_DATA");
    const auto dir = std::filesystem::path(data ? data : "/work/shared/testdata") / "compound-files";
    std::error_code ec;
    int opened = 0;
    // With the error code a folder that is missing gives an empty range instead of an exception;
    // the test then ends as skipped.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        kv::ComPtr<IStorage> storage;
        const std::u16string path = kv::FromUtf8(entry.path().string());
        if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)))
            continue;
        ++opened;
        // The same view takes all the files in turn, so its dump must equal the first one after
        // every refused load, not only after the last.
        EXPECT_TRUE(FAILED(view->Load(storage.Get()))) << entry.path();
        EXPECT_EQ(Dump(view.Get()), before) << entry.path();
    }
    if (opened == 0)
        GTEST_SKIP() << "no compound files in " << dir;
}

TEST_F(ViewState, ZoomOfZeroReadsAsAHundredAndAFailingMasterIsAnswered)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    view->Model().SetZoom(0);
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    kv::ComPtr<CTableFormViewObject> loaded = BareView();
    ASSERT_EQ(loaded->Load(storage.Get()), S_OK);
    EXPECT_EQ(loaded->Model().GetZoom(), 100);

    // A row the record cannot count: its master view is not stored, the
    // other one is, and the save says so.
    view->Model().MasterViews().front()->lineViews.back()->cellViews.resize(0x10000);
    kv::ComPtr<IStorage> partial = common::testing::NewMemoryStorage();
    // 0x10000 is 65536, one more than 16 bits can hold. The error does not make the storage
    // useless: the load below succeeds and finds the second master view, ID 77, since the first
    // was the one given too many cells.
    EXPECT_EQ(view->Save(partial.Get(), FALSE), E_FAIL);
    kv::ComPtr<CTableFormViewObject> rest = BareView();
    ASSERT_EQ(rest->Load(partial.Get()), S_OK);
    ASSERT_EQ(rest->Model().MasterViews().size(), 1u);
    EXPECT_EQ(rest->Model().MasterViews().front()->masterViewId, 77);
}

TEST_F(ViewState, WithoutPrintEngineNothingIsWritten)
{
    kv::ComPtr<CTableFormViewObject> view = BareView();
    view->Source().SetPrintEngine(nullptr);
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    EXPECT_EQ(view->Save(storage.Get(), FALSE), E_NOINTERFACE);
    // The print engine is asked for before any element is created, so a refused save leaves the
    // storage as empty as it was.
    EXPECT_EQ(Listing(storage.Get()), "");
    EXPECT_EQ(view->Load(storage.Get()), E_NOINTERFACE);
    kv::ComPtr<common::testing::RecordingUndo> undo;
    ASSERT_EQ(kv::CreateObject(&undo), S_OK);
    EXPECT_EQ(view->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), E_NOINTERFACE);
    EXPECT_EQ(view->LoadUndo(undo.Get(), 0), E_NOINTERFACE);
    // The view still has no print engine here, so these answers show that a null argument is
    // checked before the engine is.
    EXPECT_EQ(view->Save(nullptr, FALSE), E_INVALIDARG);
    EXPECT_EQ(view->LoadUndo(nullptr, 0), E_POINTER);
}

TEST_F(ViewState, UndoWritesChangesOnlyAndRebuildsMasterViews)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    kv::ComPtr<common::testing::RecordingUndo> undo;
    ASSERT_EQ(kv::CreateObject(&undo), S_OK);
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), S_OK);
    const int firstBegun = undo->begun;
    EXPECT_GT(firstBegun, 10);
    undo->begun = 0;
    // Nothing has changed since the full save, so no record may be begun. This holds only if that
    // save cleared the modified marks it met.
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    EXPECT_EQ(undo->begun, 0);
    // One changed cell: its record alone.
    view->Model().MasterViews().back()->lineViews.back()->cellViews.front().SetBackColor(0x123456);
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    EXPECT_EQ(undo->begun, 1);

    // Taken after the colour change, as the driver now holds the full save with the newer record
    // of that one cell on top.
    const std::string both = Dump(view.Get());
    const int secondUndoId = view->Model().MasterViews().back()->undoId;
    // Gone since the record: made again with its undo ID and its rows.
    view->Model().MasterViews().pop_back();
    ASSERT_EQ(view->LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(Dump(view.Get()), both);
    EXPECT_EQ(view->Model().MasterViews().back()->undoId, secondUndoId);
    // The colour was written by the third save alone, so the rebuilt master view must take each
    // part from its latest record.
    EXPECT_EQ(view->Model().MasterViews().back()->lineViews.back()->cellViews.front().GetBackColor(), 0x123456u);

    // Made since the record: destroyed.
    auto extra = std::make_unique<model::CMasterView>();
    extra->masterViewId = 99;
    view->Model().MasterViews().push_back(std::move(extra));
    // Loads the same records a second time; the new master view has none among them and has to go.
    ASSERT_EQ(view->LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(Dump(view.Get()), both);
}

TEST_F(ViewState, TheHostsUndoDriverTakesAMasterViewBack)
{
    kv::ComPtr<CTableFormViewObject> view = TwoMasterView();
    kv::ComPtr<IUndoDriver> driver;
    ASSERT_EQ(CoCreateInstance(CLSID_UndoDriver, nullptr, CLSCTX_ALL, IUndoDriver::iid, driver.PutVoid()), S_OK);
    ASSERT_EQ(driver->AddRoot(static_cast<IFormViewWindow*>(view.Get())), S_OK);
    ASSERT_EQ(driver->Checkpoint(u"open"), S_OK);
    const std::string both = Dump(view.Get());
    view->Model().MasterViews().pop_back();
    // The master view was taken straight out of the container, so the model is marked as modified
    // by hand for the next checkpoint to record it.
    view->Model().SetModified(true);
    ASSERT_EQ(driver->Checkpoint(u"drop"), S_OK);
    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(Dump(view.Get()), both);
    ASSERT_EQ(driver->Redo(), S_OK);
    EXPECT_EQ(view->Model().MasterViews().size(), 1u);
    // Takes the root out again while the view is still alive, by the same interface pointer it was
    // added with.
    driver->RemoveRoot(static_cast<IFormViewWindow*>(view.Get()));
}

TEST_F(ViewState, TheFrameKeepsEachViewsStateAndStartsAfreshFromADamagedOne)
{
    korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка", "5дн");
    GUID formId{}, formType{};
    plan->Form()->GetID(&formId);
    plan->Form()->GetType(&formType);
    const GUID viewType = kvview::FirstFormViewType(plan->Document(), CLSID_QMTableFormViewTypeManager, formType);
    kv::ComPtr<IStorage> views = common::testing::NewMemoryStorage();
    // Kept outside the blocks, as the dump of the first frame is compared with those of two later
    // frames. Each block ends its frame before the storage is opened again.
    std::string shown;
    {
        kvview::CViewFrame frame(site.Get(), main);
        ASSERT_EQ(frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType), S_OK);
        EXPECT_EQ(frame.LoadState(views.Get()), S_FALSE);  // nothing kept yet
        auto* view = static_cast<CTableFormViewObject*>(frame.View());
        view->Model().SetZoom(175);
        shown = Dump(view);
        ASSERT_EQ(frame.SaveState(views.Get()), S_OK);
        // The second save must find the entry of the first: the listing below has View1 and no
        // View2.
        ASSERT_EQ(frame.SaveState(views.Get()), S_OK);  // the same entry again
    }
    EXPECT_EQ(Listing(views.Get()),
              "View1[State[FontCache MasterViews[MasterView1[Cache LineViews MasterViewData ] ] FormViewData "
              "MasterViewsData ] ViewInfo ] ");
    {
        kvview::CViewFrame frame(site.Get(), main);
        ASSERT_EQ(frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType), S_OK);
        ASSERT_EQ(frame.LoadState(views.Get()), S_OK);
        auto* view = static_cast<CTableFormViewObject*>(frame.View());
        EXPECT_EQ(view->Model().GetZoom(), 175);
        EXPECT_EQ(Dump(view), shown);
    }
    // A state cut short: the view is made again from its type.
    {
        // The block releases both storages, which are opened for exclusive use, before the last
        // frame opens them.
        kv::ComPtr<IStorage> entry, state;
        ASSERT_EQ(views->OpenStorage(u"View1", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &entry),
                  S_OK);
        ASSERT_EQ(entry->OpenStorage(u"State", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &state),
                  S_OK);
        auto data = StreamBytes(state.Get(), u"FormViewData");
        data.resize(data.size() - 3);
        PutStream(state.Get(), u"FormViewData", data);
    }
    kvview::CViewFrame frame(site.Get(), main);
    ASSERT_EQ(frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType), S_OK);
    // The error is reported although the frame goes on with a usable view. That view is fetched
    // from the frame anew below, because the failed load replaced it.
    EXPECT_TRUE(FAILED(frame.LoadState(views.Get())));
    // The same rows; the header and closing rows are made anew, with new IDs.
    const std::regex rowId(R"(\n  \d+ )");
    EXPECT_EQ(std::regex_replace(Dump(static_cast<CTableFormViewObject*>(frame.View())), rowId, "\n  "),
              std::regex_replace(shown, rowId, "\n  "));
}

}  // namespace
}  // namespace tavrin::view::test
