// The network view's own state: the stream "FormNetViewData" read back by an
// independent script (olefile) and by a new view, refused versions and
// titles, a stored job whose line is gone, the settings block's bytes, and
// the undo record through the host's undo driver.
#include "NetViewDataFuzz.h"
#include "NetViewFixture.h"

#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace nodrel::view::test {
namespace {

// STGM_CREATE replaces an element of the same name, which lets PutStreamBytes write the same
// stream again and again.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Reads the whole stream. A stream that cannot be opened is reported by EXPECT and gives an empty
// vector, because ASSERT cannot be used in a function that returns a value. The stream is released
// on return, so its exclusive open does not block the next one.
std::vector<uint8_t> StreamBytes(IStorage* storage)
{
    kv::ComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(u"FormNetViewData", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    return stream ? common::testing::Rest(stream.Get()) : std::vector<uint8_t>{};
}

// Replaces the stream as a whole, so bytes shorter than the last ones leave no old tail behind. A
// failed ASSERT ends this helper but not the test that called it.
void PutStreamBytes(IStorage* storage, const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(u"FormNetViewData", kCreate, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
}

// Runs the command through the shell and gathers its standard output; fgets hands it over in
// pieces of at most 511 characters. If the pipe cannot be opened the result is empty. Errors are
// seen only when the command itself redirects them.
std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

struct SPlace {
    int column, row;
    bool operator==(const SPlace&) const = default;
};

class NetViewState : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
    }
    void TearDown() override
    {
        kv::win::ResetUser();
        NetViewFixture::TearDown();
    }
    // The boxes' cells in the fixed order a to e. A line without a box is left out, so an index
    // stands for a certain line only while all the lines before it have boxes: with all five
    // present, 3 is d and 4 is e.
    std::vector<SPlace> Places(CNetFormView* view)
    {
        std::vector<SPlace> places;
        for (ILine* line : {a.Get(), b.Get(), c.Get(), d.Get(), e.Get()})
            if (JobNode* node = NodeOf(view, line))
                places.push_back({node->column, node->row});
        return places;
    }
};

TEST_F(NetViewState, TheStreamHoldsTheJobRecordsAndTheSettingsBlockAtItsEnd)
{
    a = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Котлован", "5дн");
    b = korvelt::InsertJob(*plan, plan->Jobs(), "2", "Фундамент", "4дн");
    Deliver();
    auto view = MakeView(600, 400, false);
    // The process ID in the name keeps test runs going on at the same time from writing the same
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("net_view_state_" + std::to_string(getpid()) + ".kvt")).string();
    {
        // The block ends the storage's life, and with it the exclusive hold on the file, before
        // the script opens it.
        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(kv::FromUtf8(path).c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(view->Save(root.Get(), FALSE), S_OK);
    }
    // The script's error output is joined to its normal output, so a failing expectation prints
    // the reason.
    const std::string listed = Output("/usr/bin/python3 " NODREL_VIEW_TEST_SCRIPTS "/read_net_view_state.py " + path +
                                      " 2>&1");
    // Output returns after the script has ended, so the file can go before the checks.
    std::filesystem::remove(path);
    const std::string ids = kv::ToUtf8(kv::GuidToString(IdOf(a.Get()))) + " " +
                            kv::ToUtf8(kv::GuidToString(IdOf(b.Get())));
    // The order of the job records is not part of the format's promise here, so either order of
    // the two IDs is accepted.
    const std::string idsSwapped = kv::ToUtf8(kv::GuidToString(IdOf(b.Get()))) + " " +
                                   kv::ToUtf8(kv::GuidToString(IdOf(a.Get())));
    // The line ends belong to the searched text; without the last one, a version 20 would match
    // too.
    EXPECT_NE(listed.find("streams FormNetViewData\nversion 2\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("block 0 zoom 75 font Tahoma 12 204 grid 1 list 100 150\n"), std::string::npos) << listed;
    EXPECT_TRUE(listed.find("jobs 2 " + ids + "\n") != std::string::npos ||
                listed.find("jobs 2 " + idsSwapped + "\n") != std::string::npos)
        << listed;
    EXPECT_NE(listed.find("automatic 1\n"), std::string::npos) << listed;
}

TEST_F(NetViewState, TheSettingsBlockKeepsItsColoursInOrderAndTheSecondCopiesWin)
{
    // The colours get 1 to 8 in the order of their places in the block, so place i must hold i +
    // 1: the background at byte 78, the text colour at 78 + 4 * 7 = 106.
    CNetViewSettings settings;
    settings.backgroundColor = 0x000001;
    settings.cyclicLinkColor = 0x000002;
    settings.criticalLinkColor = 0x000003;
    settings.redundantLinkColor = 0x000004;
    settings.boxColor = 0x000005;
    settings.isolatedLinkColor = 0x000006;
    settings.linkColor = 0x000007;
    settings.textColor = 0x000008;
    auto block = settings.ToBytes(0);
    // A literal and not kBlockSize, so a change of the block's length shows up here.
    ASSERT_EQ(block.size(), 187u);
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t colour = 0;
        // Copied out with memcpy because offset 78 is not a multiple of four.
        std::memcpy(&colour, block.data() + 78 + 4 * i, 4);
        EXPECT_EQ(colour, i + 1);
    }
    // The second zoom and grid are the ones read; a zoom out of range is
    // brought into 50 to 200.
    const int32_t firstZoom = 150, secondZoom = -7;
    // The zoom is stored at 74 and again at 170. The first copy gets 150, which is in range, so
    // reading it by mistake would give 150, while -7 from the second is raised to 50.
    std::memcpy(block.data() + 74, &firstZoom, 4);
    std::memcpy(block.data() + 170, &secondZoom, 4);
    block[178] = 0;
    CNetViewSettings read;
    read.FromBytes(block);
    EXPECT_EQ(read.zoom, 50);
    EXPECT_FALSE(read.grid);
    EXPECT_EQ(read.textColor, 8u);
}

TEST_F(NetViewState, ANewViewTakesBackManualCellsZoomAndScroll)
{
    BuildPlan();
    Deliver();
    auto view = MakeView(300, 200);
    // Placement is automatic at first; switched to manual, the cells set below are the view's own
    // state, which has to travel through the stream.
    view->ToggleAutoPlacement();
    JobNode* moved = NodeOf(view.Get(), e.Get());
    moved->column = 6;
    moved->row = 3;
    // The cell was written straight into the node, so the index by cell has to be built anew to
    // agree with it.
    view->Groups().RebuildCellIndex();
    view->Settings().font.lfHeight = 10;
    view->SetZoom(125);
    view->UpdateScrollSizes();
    view->SetScrollOffset(40, 30, false);
    // The offset is read back instead of taken as 40 and 30, so the test holds whatever the view
    // made of the request.
    const POINT scroll = view->ScrollOffset();
    const std::vector<SPlace> places = Places(view.Get());
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    // The node height is derived and not a setting, so comparing it shows that Load also brings
    // the geometry up to date.
    const int nodeHeight = view->Geometry().NodeHeight();

    // The same window size as the first view, so that the scroll offsets can be compared.
    auto other = MakeView(300, 200, false);
    ASSERT_EQ(other->Load(storage.Get()), S_OK);
    EXPECT_FALSE(other->AutoPlacement());
    EXPECT_EQ(Places(other.Get()), places);
    EXPECT_EQ(other->Zoom(), 125);
    EXPECT_EQ(other->Settings().font.lfHeight, 10);
    EXPECT_EQ(other->Geometry().NodeHeight(), nodeHeight);
    EXPECT_EQ(other->ScrollOffset().x, scroll.x);
    EXPECT_EQ(other->ScrollOffset().y, scroll.y);
    // The types Init gave stay the only ones.
    ASSERT_EQ(other->Save(storage.Get(), FALSE), S_OK);
    EXPECT_EQ(StreamBytes(storage.Get()).size(), StreamBytes(storage.Get()).size());
    const size_t once = StreamBytes(storage.Get()).size();
    // Loading into a view that already holds these types must replace them; if they were added,
    // the next Save would write a longer stream.
    ASSERT_EQ(other->Load(storage.Get()), S_OK);
    ASSERT_EQ(other->Save(storage.Get(), FALSE), S_OK);
    EXPECT_EQ(StreamBytes(storage.Get()).size(), once);
}

TEST_F(NetViewState, DamagedStreamsAreRefusedAndAGoneJobIsSkipped)
{
    BuildPlan();
    Deliver();
    auto view = MakeView(300, 200);
    // The saved view is manual and at its first zoom, while the one loading stays automatic and
    // goes to 150. Anything a refused stream managed to change would therefore show.
    view->ToggleAutoPlacement();
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    const std::vector<uint8_t> good = StreamBytes(storage.Get());

    auto other = MakeView(300, 200);
    other->SetZoom(150);
    const std::vector<SPlace> before = Places(other.Get());
    struct Damage {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // The version takes the first 2 bytes and 64 bytes of header follow, so the title's byte count
    // is at 66. A text that is not null needs at least 2 bytes for its zero unit, which rules out
    // 1. The bytes 0, 0, 0x20, 0 are 0x200000 in little-endian order, 2 MiB.
    const Damage damages[] = {
        {"version 1", 0, {1}},
        {"title of byte length 1", 2 + 64, {1, 0, 0, 0}},
        {"title over 1 MiB", 2 + 64, {0, 0, 0x20, 0}},
    };
    for (const Damage& damage : damages) {
        // Starts from the good stream again, so each case carries just its own damage.
        std::vector<uint8_t> bytes = good;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + ptrdiff_t(damage.at));
        PutStreamBytes(storage.Get(), bytes);
        EXPECT_EQ(other->Load(storage.Get()), E_FAIL) << damage.what;
        EXPECT_TRUE(other->AutoPlacement()) << damage.what;
        EXPECT_EQ(other->Zoom(), 150) << damage.what;
        EXPECT_EQ(Places(other.Get()), before) << damage.what;
    }
    // Cut short anywhere: a failure, never a crash; cut within the header
    // (after the view instance ID), nothing of the header is taken.
    const GUID instance = other->Header().viewInstanceID;
    // The cuts fall inside the version, inside the header (62 of its 66 bytes with the version),
    // in the middle, and one byte before the end.
    for (size_t length : {size_t(1), size_t(2 + 60), good.size() / 2, good.size() - 1}) {
        PutStreamBytes(storage.Get(), std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
        EXPECT_TRUE(FAILED(other->Load(storage.Get()))) << length;
        // Longer cuts hold the whole header, which may have been taken before the failure, so the
        // ID is compared for the short ones alone.
        if (length < 2 + 64) {
            EXPECT_EQ(other->Header().viewInstanceID, instance) << length;
        }
    }

    // A job deleted since: its record is dropped, the others load.
    PutStreamBytes(storage.Get(), good);
    // Taken while d still has its box: Places leaves out a line without one, and e would then no
    // longer be at index 4.
    const std::vector<SPlace> stored = Places(view.Get());
    ASSERT_EQ(plan->Jobs()->RemoveSubLine(IdOf(d.Get()), nullptr), S_OK);
    Deliver();
    auto third = MakeView(300, 200, false);
    ASSERT_EQ(third->Load(storage.Get()), S_OK);
    EXPECT_EQ(NodeOf(third.Get(), d.Get()), nullptr);
    // The parentheses around SPlace are needed because the preprocessor would take the comma in
    // the braces as the end of a macro argument.
    EXPECT_EQ((SPlace{NodeOf(third.Get(), e.Get())->column, NodeOf(third.Get(), e.Get())->row}), stored[4]);
}

TEST_F(NetViewState, RandomlyDamagedStreamsFailWithoutHarmingThePlan)
{
    BuildPlan();
    Deliver();
    auto view = MakeView(300, 200);
    kv::ComPtr<IStorage> storage = common::testing::NewMemoryStorage();
    ASSERT_EQ(view->Save(storage.Get(), FALSE), S_OK);
    const std::vector<uint8_t> good = StreamBytes(storage.Get());
    int jobsBefore = 0;
    plan->Jobs()->GetSubLineCount(GUID{}, &jobsBefore, FALSE);
    auto other = MakeView(300, 200, false);
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    // Steps the generator and hands out the upper 24 bits; the lowest bits of such a generator
    // repeat after a few steps. The unsigned overflow is meant to wrap.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + int(next() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[next() % bytes.size()] = uint8_t(next());
        // Rounds 0, 5, 10 and so on are also cut short, to a length from 0 up to one byte less
        // than the whole.
        if (round % 5 == 0)
            bytes.resize(next() % bytes.size());
        PutStreamBytes(storage.Get(), bytes);
        const HRESULT hr = other->Load(storage.Get());
        // Damage may fall on bytes where another value is just as valid, so S_OK is allowed; a
        // success code such as S_FALSE is not.
        EXPECT_TRUE(hr == S_OK || FAILED(hr));
        // The same view goes through all the rounds, so what a failed load leaves behind is the
        // next round's start. The zoom has to be in range after failures too.
        EXPECT_GE(other->Zoom(), 50);
        EXPECT_LE(other->Zoom(), 200);
    }
    // A settings block of random bytes: a zoom the view can use.
    for (int round = 0; round < 50; ++round) {
        std::array<uint8_t, CNetViewSettings::kBlockSize> block{};
        for (uint8_t& b : block)
            b = uint8_t(next());
        CNetViewSettings settings;
        settings.FromBytes(block);
        EXPECT_GE(settings.zoom, 50);
        EXPECT_LE(settings.zoom, 200);
        // A length below LF_FACESIZE means that the closing zero lies inside the array, even when
        // the random bytes had none.
        EXPECT_LT(std::strlen(settings.font.lfFaceName), size_t(LF_FACESIZE));
        // The sign is dropped because a font height may be negative.
        EXPECT_LE(std::abs(settings.font.lfHeight), CNetViewSettings::kMaxFontPoints);
    }
    int jobsAfter = 0;
    plan->Jobs()->GetSubLineCount(GUID{}, &jobsAfter, FALSE);
    EXPECT_EQ(jobsAfter, jobsBefore);
}

TEST_F(NetViewState, TheHostsUndoDriverPutsMovedBoxesBack)
{
    BuildPlan();
    Deliver();
    auto view = MakeView(300, 200);
    // Done before the first checkpoint, so manual placement belongs to the state that Undo returns
    // to.
    view->ToggleAutoPlacement();
    kv::ComPtr<IUndoDriver> driver;
    ASSERT_EQ(CoCreateInstance(CLSID_UndoDriver, nullptr, CLSCTX_ALL, IUndoDriver::iid, driver.PutVoid()), S_OK);
    ASSERT_EQ(driver->AddRoot(static_cast<IFormViewWindow*>(view.Get())), S_OK);
    // The changes have to lie between two checkpoints: Undo goes back to the state of this one,
    // Redo forward to that of "move".
    ASSERT_EQ(driver->Checkpoint(u"open"), S_OK);
    const std::vector<SPlace> before = Places(view.Get());
    JobNode* moved = NodeOf(view.Get(), d.Get());
    moved->column += 3;
    moved->row += 2;
    // The node's cell was changed directly, past the index, which must match before the state is
    // recorded.
    view->Groups().RebuildCellIndex();
    view->SetZoom(150);
    ASSERT_EQ(driver->Checkpoint(u"move"), S_OK);
    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(Places(view.Get()), before);
    EXPECT_EQ(view->Zoom(), 75);
    EXPECT_FALSE(view->AutoPlacement());
    ASSERT_EQ(driver->Redo(), S_OK);
    EXPECT_EQ(view->Zoom(), 150);
    // Index 3 is d, the box moved by three columns.
    EXPECT_EQ(NodeOf(view.Get(), d.Get())->column, before[3].column + 3);
    driver->RemoveRoot(static_cast<IFormViewWindow*>(view.Get()));
}

TEST_F(NetViewState, AnUndoStepWithoutTheViewsRecordStillRestoresTheSettings)
{
    BuildPlan();
    Deliver();
    auto view = MakeView(300, 200);
    auto undo = common::testing::NewRecordingUndo();
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), S_OK);
    int viewID = 0;
    view->GetUndoID(nullptr, &viewID);
    view->SetZoom(180);
    // The view's own record is gone; the settings' record is there.
    undo->Record(viewID).clear();
    // Success with the view's record empty, and the zoom back from 180 to 75, show that the
    // settings are read from a record of their own.
    ASSERT_EQ(view->LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(view->Zoom(), 75);
    EXPECT_EQ(view->LoadUndo(nullptr, 0), E_POINTER);
    // Without a print engine nothing is written or read.
    view->UsePrintEngine(nullptr);
    EXPECT_EQ(view->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), E_NOINTERFACE);
    EXPECT_EQ(view->Save(common::testing::NewMemoryStorage().Get(), FALSE), E_FAIL);
}

// The fuzz target's seeds: its view's own stream, the stream with a huge
// value put at every fourth byte (counts and lengths among them), cut short,
// and a settings block of random bytes.
TEST_F(NetViewState, TheFuzzTargetsSeedsLeaveThePlanAsItWas)
{
    CNetViewDataFuzz target;
    ASSERT_TRUE(target.Ready());
    const std::vector<uint8_t> good = target.SavedStream();
    // A stream no longer than the settings block would hold no header or records, and the damage
    // below would miss them.
    ASSERT_GT(good.size(), size_t(CNetViewSettings::kBlockSize));
    EXPECT_TRUE(target.Feed(good.data(), good.size()));
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        // The four bytes are 0x7fffffff, the largest positive int32, which gets past a test for
        // negative counts. A field off the four-byte grid is hit in halves: the title's count at
        // 66 gets 0x7fff in its low half at step 64 and 0xffff in its high half at step 68.
        std::vector<uint8_t> bytes = good;
        const uint8_t huge[4] = {0xff, 0xff, 0xff, 0x7f};
        std::copy(huge, huge + 4, bytes.begin() + ptrdiff_t(at));
        EXPECT_TRUE(target.Feed(bytes.data(), bytes.size())) << "at " << at;
    }
    for (size_t length : {size_t(0), size_t(1), good.size() / 3, good.size() - 1})
        EXPECT_TRUE(target.Feed(good.data(), length)) << length;
    std::array<uint8_t, CNetViewSettings::kBlockSize> block{};
    uint32_t seed = 777;
    // Takes bits 16 to 23 of each state, as the low bits vary too regularly.
    for (uint8_t& b : block)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    EXPECT_TRUE(target.Feed(block.data(), block.size()));
}

}  // namespace
}  // namespace nodrel::view::test
