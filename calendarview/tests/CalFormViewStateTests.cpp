// The calendar view's stream "FormViewData": refused without a print engine,
// its settings carried to a new view around the engine's own block, and
// damaged values refused before anything reaches the layouts.
#include "CalFormView.h"

#include "CalFormViewDataFuzz.h"
#include "common/FormViewHeader.h"
#include "common/testing/RecordingUndo.h"
#include "support/StateEngine.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using caltest::CCalStateEngine;

struct CalStateFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateObject(&engine), S_OK);
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        view->UsePrintEngine(engine);
        kv::ComPtr<ILockBytes> bytes;
        ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
                  S_OK);
    }
    void TearDown() override
    {
        if (view)
            view->Release();
        if (engine)
            engine->Release();
    }
    std::vector<uint8_t> StreamBytes()
    {
        kv::ComPtr<IStream> stream;
        EXPECT_EQ(storage->OpenStream(u"FormViewData", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
        std::vector<uint8_t> bytes(4096);
        ULONG read = 0;
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
        bytes.resize(read);
        return bytes;
    }
    void WriteStream(const std::vector<uint8_t>& bytes)
    {
        kv::ComPtr<IStream> stream;
        ASSERT_EQ(storage->CreateStream(u"FormViewData", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                        &stream),
                  S_OK);
        ULONG written = 0;
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    }

    CCalStateEngine* engine = nullptr;
    orvane::CCalFormView* view = nullptr;
    kv::ComPtr<IStorage> storage;
};

TEST_F(CalStateFixture, WithoutAPrintEngineNothingIsWrittenOrRead)
{
    view->UsePrintEngine(nullptr);
    EXPECT_EQ(view->Save(storage, TRUE), E_FAIL);
    EXPECT_EQ(view->Load(storage), E_FAIL);
    EXPECT_EQ(view->Save(nullptr, TRUE), E_INVALIDARG);
}

TEST_F(CalStateFixture, SettingsReachANewViewAroundTheEnginesBlock)
{
    view->SetColor(orvane::ECalColor::Holiday, RGB(1, 2, 3));
    view->SetFontHeight(14);
    view->SetLayout(3);
    view->SetYear(2031);
    view->SetHeaderMode(0);
    view->SetLegendShown(false);
    ASSERT_EQ(view->Save(storage, TRUE), S_OK);
    const std::vector<uint8_t> bytes = StreamBytes();
    // Version bytes, four IDs, an empty title with its terminator, no profile,
    // three property IDs, the engine's block, scroll, colours, font, layout,
    // year, header mode.
    ASSERT_EQ(bytes.size(), 2u + 64 + 4 + 2 + 4 + 48 + 4 + 8 + 28 + 60 + 12);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(std::memcmp(bytes.data() + 2 + 64 + 6 + 4 + 48, "PENG", 4), 0);

    orvane::CCalFormView* second = nullptr;
    ASSERT_EQ(kv::CreateObject(&second), S_OK);
    second->UsePrintEngine(engine);
    // No site, hence no data form: the values are taken, the load still fails.
    EXPECT_EQ(second->Load(storage), E_FAIL);
    EXPECT_EQ(engine->loads, 1);
    EXPECT_EQ(second->Color(orvane::ECalColor::Holiday), RGB(1, 2, 3));
    LOGFONTA font{};
    EXPECT_EQ(second->GetFont(&font)->lfHeight, 14);
    EXPECT_EQ(second->LayoutIndexValue(), 3);
    EXPECT_EQ(second->GetYear(), 2031);
    EXPECT_EQ(second->HeaderModeValue(), 0);
    EXPECT_TRUE(second->IsLegendShown());  // the legend is not stored
    second->Release();
}

TEST_F(CalStateFixture, DamagedValuesAreRefusedAndLeaveTheSettings)
{
    ASSERT_EQ(view->Save(storage, TRUE), S_OK);
    const std::vector<uint8_t> good = StreamBytes();
    const size_t end = good.size();
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"title length 1", 66, 1},
        {"title past 1 MiB", 66, (1u << 20) + 2},
        {"profile past the stream", 72, 0x7FFFFFFF},
        {"layout 4", end - 12, 4},
        {"layout -1", end - 12, 0xFFFFFFFF},
        {"font height 0", end - 72, 0},
        {"font height 73", end - 72, 73},
        {"year 0", end - 8, 0},
        {"year 10000", end - 8, 10000},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        WriteStream(bad);
        orvane::CCalFormView* fresh = nullptr;
        ASSERT_EQ(kv::CreateObject(&fresh), S_OK);
        fresh->UsePrintEngine(engine);
        const int year = fresh->GetYear();
        EXPECT_TRUE(FAILED(fresh->Load(storage))) << c.what;
        EXPECT_EQ(fresh->GetYear(), year) << c.what;
        EXPECT_EQ(fresh->LayoutIndexValue(), 2) << c.what;
        fresh->Release();
    }
    // Cut short: the read's error; cut within the header (after the view
    // instance ID, within the title), nothing of the header is taken.
    common::ByteWriter header;
    ASSERT_EQ(common::WriteFormViewHeader(header, view->Header()), S_OK);
    const size_t headerEnd = 1 + header.Bytes().size();
    for (size_t length : {size_t(60), size_t(71), size_t(100)}) {
        WriteStream(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
        orvane::CCalFormView* fresh = nullptr;
        ASSERT_EQ(kv::CreateObject(&fresh), S_OK);
        fresh->UsePrintEngine(engine);
        const GUID instance = fresh->Header().viewInstanceID;
        EXPECT_TRUE(FAILED(fresh->Load(storage))) << length;
        if (length < headerEnd) {
            EXPECT_EQ(fresh->Header().viewInstanceID, instance) << length;
        }
        fresh->Release();
    }
}

TEST_F(CalStateFixture, UndoRestoresTheYearAndSkipsAnUnchangedView)
{
    auto undo = common::testing::NewRecordingUndo();
    view->SetYear(2031);
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), S_OK);
    int id = 0;
    ASSERT_EQ(view->GetUndoID(nullptr, &id), S_OK);
    const size_t written = undo->Record(id).size();
    EXPECT_GT(written, 0u);
    EXPECT_FALSE(view->Modified());

    // Nothing changed since: only the engine saves.
    ASSERT_EQ(view->SaveUndo(undo.Get(), UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    EXPECT_EQ(undo->Record(id).size(), written);
    EXPECT_EQ(engine->undoSaves, 2);

    view->SetYear(2040);
    // No site, hence no data form: the values come back, the load says E_FAIL.
    EXPECT_EQ(view->LoadUndo(undo.Get(), 0), E_FAIL);
    EXPECT_EQ(view->GetYear(), 2031);

    // A step without a record of the view restores nothing and is no failure.
    orvane::CCalFormView* other = nullptr;
    ASSERT_EQ(kv::CreateObject(&other), S_OK);
    other->UsePrintEngine(engine);
    other->SetUndoID(999);
    EXPECT_EQ(other->LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(other->LoadUndo(nullptr, 0), E_POINTER);
    other->Release();
}

}  // namespace

namespace {

TEST_F(CalStateFixture, EveryCutAndFlippedByteOfAStreamIsReadWithoutHarm)
{
    view->SetYear(2031);
    ASSERT_EQ(view->Save(storage, TRUE), S_OK);
    const std::vector<uint8_t> good = StreamBytes();
    ASSERT_GT(good.size(), 100u);
    // Cut at every length, and every byte set to 0xFF (which turns the title
    // and profile counts into huge or negative ones).
    for (size_t n = 0; n <= good.size(); ++n)
        caltest::FuzzCalFormViewData(good.data(), n);
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] = 0xFF;
        caltest::FuzzCalFormViewData(bad.data(), bad.size());
    }
}

}  // namespace
