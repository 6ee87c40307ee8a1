// The print engine as a view meets it: the page set-up it starts with and
// keeps, the call-backs of a print job in their order, the PDF file that
// comes out, the preview, the settings block in a view's state stream and
// the undo record.
#include "PrintEngine.h"
#include "PrintPreview.h"
#include "RecordingPrintSite.h"
#include "UndoDriver.h"

#include "common/testing/MemoryStreams.h"
#include "gui/tests/support/PngCompare.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

namespace kvhost::test {

using common::testing::Position;
using common::testing::StreamOf;
using Calls = std::vector<std::string>;

// Gives each test an initialised engine joined to a recording site. Dialogs are answered from a
// queue filled beforehand, so an answer has to be queued before the call that opens the dialog.
class PrintEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        ASSERT_EQ(kv::CreateInstance<CPrintEngine>(IID_IPrintEngine, engine.PutVoid()), S_OK);
        ASSERT_EQ(kv::CreateObject(site.ReleaseAndGetAddressOf()), S_OK);
        site->engine = engine;
        ASSERT_EQ(engine->Init(0), S_OK);
        ASSERT_EQ(engine->SetSite(site.Get()), S_OK);
    }
    void TearDown() override
    {
        // SetUp gave the engine to the site and the site to the engine. Clearing this side takes
        // the ring apart before the fixture's pointers go.
        site->engine = nullptr;
        kv::win::ResetWindowManager();
    }

    // A fresh output file of this test.
    static std::string Pdf(const std::string& name)
    {
        const std::string path = gui::test::OutputPath("print_" + name + ".pdf");
        // A file left by an earlier run would make the checks on whether the job wrote one
        // meaningless.
        std::remove(path.c_str());
        return path;
    }
    // With from and to both 0 the answer names no range and the whole document is printed.
    static void AnswerPrint(const std::string& path, WORD from = 0, WORD to = 0)
    {
        kv::win::QueuePrintAnswer(kv::win::PrintAnswer{kv::FromUtf8(path), from, to});
    }

    kv::ComPtr<IPrintEngine> engine;
    kv::ComPtr<RecordingPrintSite> site;
};

// A line of pdfinfo's report on the file ("Pages", "Page size"), or "".
std::string PdfInfo(const std::string& pdf, const std::string& field)
{
    std::FILE* p = popen(("/usr/bin/pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return {};
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // The colon belongs to the match, so "Pages" does not pick up the "Page size" line. For
        // "Pages:   4" the text after six characters is taken, and stripping the spaces in front
        // and the line end behind leaves "4".
        if (s.rfind(field + ":", 0) == 0) {
            found = s.substr(field.size() + 1);
            found.erase(0, found.find_first_not_of(' '));
            found.erase(found.find_last_not_of("\n ") + 1);
        }
    }
    pclose(p);
    return found;
}

// Sizes are in hundredths of a millimetre, width first: 21000 by 29700 is 210 by 297 mm, and a
// margin of 2000 is 2 cm.
TEST_F(PrintEngine, StartsWithA4PortraitTwoCentimetreMarginsAndFullScale)
{
    // A separate engine is needed because the fixture's own has already been initialised and
    // sited.
    kv::ComPtr<IPrintEngine> fresh;
    ASSERT_EQ(kv::CreateInstance<CPrintEngine>(IID_IPrintEngine, fresh.PutVoid()), S_OK);
    int paper[2] = {};
    RECT margins{};
    double sx = 0, sy = 0;
    ASSERT_EQ(fresh->GetPaperSize(paper), S_OK);
    ASSERT_EQ(fresh->GetUserMargins(&margins), S_OK);
    ASSERT_EQ(fresh->GetPrintScale(&sx, &sy), S_OK);
    EXPECT_EQ(paper[0], 21000);
    EXPECT_EQ(paper[1], 29700);
    EXPECT_EQ(margins.left, 2000);
    EXPECT_EQ(margins.top, 2000);
    EXPECT_EQ(margins.right, 2000);
    EXPECT_EQ(margins.bottom, 2000);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    EXPECT_EQ(fresh->CanPrint(), S_FALSE) << "not sited";
    EXPECT_EQ(fresh->Print(nullptr, FALSE), E_UNEXPECTED);
    EXPECT_EQ(engine->CanPrint(), S_OK);
    EXPECT_EQ(fresh->Init(1), S_OK);
}

// The cases run in order on one engine, and each is judged against what the earlier ones left
// behind. The values read at the end show that the accepted calls took effect and the refused ones
// changed nothing.
TEST_F(PrintEngine, SettersRefuseAPageSetUpWithoutRoomToPrint)
{
    // The narrow paper fails because the starting margins of 2000 on each side need 4000, more
    // than its width of 3000.
    const int a3[2] = {29700, 42000}, narrow[2] = {3000, 29700}, none[2] = {0, 29700}, huge[2] = {21000, 600000};
    // The meeting margins add up to 30000, more than the 29700 width of the A3 sheet set by the
    // first case.
    const RECT meeting{15000, 0, 15000, 0}, negative{-1, 0, 0, 0}, fine{1000, 1500, 1000, 1500};
    // Every ordered comparison with NaN is false, so a plain test for zero or less would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    IPrintEngine* e = engine.Get();
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"A3", [&] { return e->SetPaperSize(a3); }, S_OK},
        {"paper narrower than the margins", [&] { return e->SetPaperSize(narrow); }, E_INVALIDARG},
        {"no paper", [&] { return e->SetPaperSize(none); }, E_INVALIDARG},
        {"longer than a PDF page", [&] { return e->SetPaperSize(huge); }, E_INVALIDARG},
        {"margins meeting", [&] { return e->SetUserMargins(&meeting); }, E_INVALIDARG},
        {"negative margin", [&] { return e->SetUserMargins(&negative); }, E_INVALIDARG},
        {"margins", [&] { return e->SetUserMargins(&fine); }, S_OK},
        {"zero scale", [&] { return e->SetPrintScale(0.0, 1.0); }, E_INVALIDARG},
        {"NaN scale", [&] { return e->SetPrintScale(1.0, nan); }, E_INVALIDARG},
        {"half scale", [&] { return e->SetPrintScale(0.5, 0.75); }, S_OK},
        {"orientation 2", [&] { return e->SetOrientation(2); }, E_INVALIDARG},
        {"landscape", [&] { return e->SetOrientation(1); }, S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    int paper[2] = {};
    RECT margins{};
    double sx = 0, sy = 0;
    engine->GetPaperSize(paper);
    engine->GetUserMargins(&margins);
    engine->GetPrintScale(&sx, &sy);
    // Landscape swaps the two sides, so the former height of 42000 is now the width.
    EXPECT_EQ(paper[0], 42000) << "A3 turned to landscape";
    EXPECT_EQ(paper[1], 29700);
    EXPECT_EQ(margins.top, 1500);
    EXPECT_EQ(sx, 0.5);
    EXPECT_EQ(sy, 0.75);
}

TEST_F(PrintEngine, PrintCallsTheSiteInOrderAndWritesOneA4PagePerPage)
{
    site->across = 2;
    site->down = 2;
    const std::string pdf = Pdf("grid");
    AnswerPrint(pdf);
    ASSERT_EQ(engine->Print(nullptr, FALSE), S_OK);
    // Pages are drawn row by row: the first number of DrawPage is the column and runs faster than
    // the second, the row.
    EXPECT_EQ(site->calls, (Calls{"PreparePrint 0", "GetPageCount", "GetDocName", "GetFormName", "DrawPage 0 0",
                                  "DrawPage 1 0", "DrawPage 0 1", "DrawPage 1 1", "EndPrint"}));
    EXPECT_EQ(site->mapModes, (std::vector<int>{MM_HIMETRIC, MM_HIMETRIC, MM_HIMETRIC, MM_HIMETRIC}));
    // The order of calls has been checked by now; only the checks on the file itself need the
    // tool.
    if (!std::filesystem::exists("/usr/bin/pdfinfo"))
        GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "4");
    EXPECT_NE(PdfInfo(pdf, "Page size").find("(A4)"), std::string::npos) << PdfInfo(pdf, "Page size");
    EXPECT_EQ(PdfInfo(pdf, "Title"), "Test Document");
}

TEST_F(PrintEngine, ACancelledDialogCallsNothingAndWritesNothing)
{
    // With no answer queued the dialog counts as cancelled, the same as with the explicit empty
    // answer below. The site hears nothing in either case, so the dialog comes before
    // PreparePrint.
    EXPECT_EQ(engine->Print(nullptr, FALSE), S_FALSE);
    kv::win::QueuePrintAnswer(std::nullopt);
    EXPECT_EQ(engine->Print(nullptr, TRUE), S_FALSE);
    EXPECT_TRUE(site->calls.empty());
}

// Pages are numbered from 1, row by row. On the 2 by 2 grid, page 2 is column 1 of row 0 and page
// 3 is column 0 of row 1. The range 4 to 9 is cut to page 4, while 5 to 9 holds no page and
// answers S_FALSE.
TEST_F(PrintEngine, APageRangePrintsOnlyItsPages)
{
    site->across = 2;
    site->down = 2;
    struct Case {
        WORD from, to;
        Calls drawn;
        HRESULT answer;
    } cases[] = {
        {2, 3, {"DrawPage 1 0", "DrawPage 0 1"}, S_OK},
        {4, 9, {"DrawPage 1 1"}, S_OK},
        {5, 9, {}, S_FALSE},  // past the document: nothing printed, no file
    };
    for (const Case& c : cases) {
        site->calls.clear();
        const std::string pdf = Pdf("range");
        AnswerPrint(pdf, c.from, c.to);
        EXPECT_EQ(engine->Print(nullptr, FALSE), c.answer) << c.from;
        Calls drawn;
        for (const auto& call : site->calls)
            if (call.rfind("DrawPage", 0) == 0)
                drawn.push_back(call);
        EXPECT_EQ(drawn, c.drawn) << c.from;
        // Even a range without pages has been prepared by then, so the site still gets its
        // EndPrint.
        EXPECT_EQ(site->calls.back(), "EndPrint") << c.from;
        EXPECT_EQ(std::filesystem::exists(pdf), !c.drawn.empty()) << c.from;
    }
}

// Once PreparePrint has succeeded, EndPrint closes the job whatever fails after it. When
// PreparePrint itself fails there is nothing to end, and EndPrint is not called. The site's own
// error code comes back from Print unchanged.
TEST_F(PrintEngine, AFailingCallBackEndsTheJobWithItsAnswerAndLeavesNoFile)
{
    struct Case {
        const char* failing;
        Calls calls;
    } cases[] = {
        {"PreparePrint", {"PreparePrint 0"}},
        {"GetPageCount", {"PreparePrint 0", "GetPageCount", "EndPrint"}},
        {"GetDocName", {"PreparePrint 0", "GetPageCount", "GetDocName", "EndPrint"}},
        {"DrawPage 1 0",
         {"PreparePrint 0", "GetPageCount", "GetDocName", "GetFormName", "DrawPage 0 0", "DrawPage 1 0", "EndPrint"}},
    };
    // With three pages, a failure on the second leaves a third undrawn, which shows that the job
    // stops at once.
    site->across = 3;
    for (const Case& c : cases) {
        site->calls.clear();
        site->failing = c.failing;
        site->failure = STG_E_MEDIUMFULL;
        const std::string pdf = Pdf("failing");
        AnswerPrint(pdf);
        EXPECT_EQ(engine->Print(nullptr, FALSE), STG_E_MEDIUMFULL) << c.failing;
        EXPECT_EQ(site->calls, c.calls) << c.failing;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.failing;
    }
    // A form name is only shown: a site without a form still prints.
    site->calls.clear();
    // The failure code is still the one set in the loop, yet Print succeeds and runs through to
    // EndPrint.
    site->failing = "GetFormName";
    AnswerPrint(Pdf("no_form"));
    EXPECT_EQ(engine->Print(nullptr, FALSE), S_OK);
    EXPECT_EQ(site->calls.back(), "EndPrint");
}

TEST_F(PrintEngine, APageGridOutsideWhatTheDialogCanNumberIsRefused)
{
    struct Case {
        int across, down;
    } cases[] = {{0, 1}, {1, -3}, {256, 257}};
    for (const Case& c : cases) {
        site->calls.clear();
        site->across = c.across;
        site->down = c.down;
        AnswerPrint(Pdf("grid_refused"));
        EXPECT_EQ(engine->Print(nullptr, FALSE), E_UNEXPECTED) << c.across << "x" << c.down;
        // The grid is judged straight after GetPageCount: the names are not asked for, but the
        // prepared job is still ended.
        EXPECT_EQ(site->calls, (Calls{"PreparePrint 0", "GetPageCount", "EndPrint"}));
    }
}

TEST_F(PrintEngine, PageSetupTakesTheUsersPaperAndMarginsAndCancelKeepsThem)
{
    // The answer leaves the paper unnamed and asks for landscape, so the A4 sheet the engine
    // already has is turned to 29700 by 21000.
    kv::win::QueuePageSetupAnswer(kv::win::PageSetupAnswer{std::nullopt, true, RECT{1000, 1200, 1400, 1600}});
    ASSERT_EQ(engine->PageSetup(nullptr), S_OK);
    int paper[2] = {};
    RECT m{};
    engine->GetPaperSize(paper);
    engine->GetUserMargins(&m);
    EXPECT_EQ(paper[0], 29700);
    EXPECT_EQ(paper[1], 21000);
    EXPECT_EQ(m.left, 1000);
    EXPECT_EQ(m.bottom, 1600);

    // No answer is queued for this second call, so it counts as cancelled and the turned paper
    // stays.
    EXPECT_EQ(engine->PageSetup(nullptr), S_FALSE);
    engine->GetPaperSize(paper);
    EXPECT_EQ(paper[0], 29700);
    EXPECT_TRUE(site->calls.empty());
}

TEST_F(PrintEngine, SettingsReadBackFromTheMiddleOfAStreamAndLeaveItAfterTheBlock)
{
    const int paper[2] = {42000, 29700};
    const RECT margins{1000, 1500, 2500, 3000};
    ASSERT_EQ(engine->SetPaperSize(paper), S_OK);
    ASSERT_EQ(engine->SetUserMargins(&margins), S_OK);
    ASSERT_EQ(engine->SetPrintScale(0.5, 2.0), S_OK);
    kv::ComPtr<IStream> stream = StreamOf({'A', 'B', 'C'});
    LARGE_INTEGER end{};
    // Starting at offset 3 shows that the block is written at the stream's current position and
    // not at its beginning.
    end.QuadPart = 3;
    stream->Seek(end, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(engine->SaveSettings(stream.Get()), S_OK);
    stream->Write("XYZ", 3, nullptr);
    // Numbers are stored with the low byte first: 42000 is 0xA410 and appears as 10 A4 00 00. The
    // block takes 1 byte for the version, 8 for the paper, 16 for the margins and 16 for the two
    // scales, 41 in all.
    const std::vector<uint8_t> expected = {
        'A', 'B', 'C',
        1,                                                           // version
        0x10, 0xA4, 0x00, 0x00, 0x04, 0x74, 0x00, 0x00,              // paper 42000 x 29700
        0xE8, 0x03, 0x00, 0x00, 0xDC, 0x05, 0x00, 0x00,              // margins left 1000, top 1500
        0xC4, 0x09, 0x00, 0x00, 0xB8, 0x0B, 0x00, 0x00,              // right 2500, bottom 3000
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,              // scale 0.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,              // scale 2.0
        'X', 'Y', 'Z'};
    EXPECT_EQ(common::testing::Contents(stream.Get()), expected);

    kv::ComPtr<IPrintEngine> other;
    ASSERT_EQ(kv::CreateInstance<CPrintEngine>(IID_IPrintEngine, other.PutVoid()), S_OK);
    stream->Seek(end, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(other->LoadSettings(stream.Get()), S_OK);
    // The block starts at 3 and is 41 bytes long. Loading must stop at 44, just before XYZ, so
    // that whoever reads the stream next finds its own data.
    EXPECT_EQ(Position(stream.Get()), 44u);
    int readPaper[2] = {};
    RECT readMargins{};
    double sx = 0, sy = 0;
    other->GetPaperSize(readPaper);
    other->GetUserMargins(&readMargins);
    other->GetPrintScale(&sx, &sy);
    EXPECT_EQ(readPaper[0], 42000);
    EXPECT_EQ(readPaper[1], 29700);
    EXPECT_EQ(readMargins.right, 2500);
    EXPECT_EQ(readMargins.bottom, 3000);
    EXPECT_EQ(sx, 0.5);
    EXPECT_EQ(sy, 2.0);
}

TEST_F(PrintEngine, DamagedSettingsAreRefusedAndChangeNothing)
{
    kv::ComPtr<IStream> good = StreamOf({});
    ASSERT_EQ(engine->SaveSettings(good.Get()), S_OK);
    const std::vector<uint8_t> block = common::testing::Contents(good.Get());
    ASSERT_EQ(block.size(), 41u);
    // Returns a copy of the good block with the bytes from one offset on replaced. The version is
    // at 0, the paper width at 1, the left margin at 9 and the horizontal scale at 25.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = block;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"version 2", with(0, {2}), STG_E_DOCFILECORRUPT},
        {"negative width", with(1, {0xFF, 0xFF, 0xFF, 0xFF}), STG_E_DOCFILECORRUPT},
        {"margins wider than the paper", with(9, {0x30, 0x75}), STG_E_DOCFILECORRUPT},
        {"NaN scale", with(25, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), STG_E_DOCFILECORRUPT},
        {"cut short", std::vector<uint8_t>(block.begin(), block.begin() + 30), STG_E_READFAULT},
        {"empty", {}, STG_E_READFAULT},
    };
    // Set after the block was saved with margins of 2000. A load that stored its values before it
    // had checked them all would replace the 700.
    const RECT margins{700, 700, 700, 700};
    engine->SetUserMargins(&margins);
    for (const Case& c : cases) {
        kv::ComPtr<IStream> s = StreamOf(c.bytes);
        EXPECT_EQ(engine->LoadSettings(s.Get()), c.expected) << c.name;
        RECT m{};
        engine->GetUserMargins(&m);
        EXPECT_EQ(m.left, 700) << c.name;
    }
    EXPECT_EQ(engine->LoadSettings(nullptr), E_POINTER);
}

TEST_F(PrintEngine, TheUndoDriverRestoresChangedMargins)
{
    kv::ComPtr<IUndoDriver> undo;
    ASSERT_EQ(kv::CreateInstance<CUndoDriver>(IID_IUndoDriver, undo.PutVoid()), S_OK);
    ASSERT_EQ(undo->AddRoot(engine.Get()), S_OK);
    // Records the starting state; the later Undo goes back to this one.
    ASSERT_EQ(undo->Checkpoint(u"open"), S_OK);
    const RECT changed{500, 600, 700, 800};
    ASSERT_EQ(engine->SetUserMargins(&changed), S_OK);
    // Margins and orientation both change before the next checkpoint, so a single Undo has to
    // bring back both.
    ASSERT_EQ(engine->SetOrientation(1), S_OK);
    ASSERT_EQ(undo->Checkpoint(u"margins"), S_OK);
    // Nothing has changed since the last checkpoint, so no step is added and the Undo below still
    // meets the margins.
    EXPECT_EQ(undo->Checkpoint(u"nothing"), S_FALSE);

    ASSERT_EQ(undo->Undo(), S_OK);
    RECT m{};
    int paper[2] = {};
    engine->GetUserMargins(&m);
    engine->GetPaperSize(paper);
    EXPECT_EQ(m.left, 2000);
    EXPECT_EQ(m.bottom, 2000);
    EXPECT_EQ(paper[0], 21000);
    ASSERT_EQ(undo->Redo(), S_OK);
    engine->GetUserMargins(&m);
    EXPECT_EQ(m.left, 500);
    EXPECT_EQ(m.bottom, 800);
    ASSERT_EQ(undo->RemoveRoot(engine.Get()), S_OK);
}

TEST_F(PrintEngine, PreviewShowsEachPageUnderTheDocumentNameAndCanPrint)
{
    site->across = 3;
    std::string shown;
    std::vector<std::string> pictures;
    // Registered before the preview opens and called with its window, found by the document name
    // as title. The local strings are captured by reference, which holds because they outlive the
    // PrintPreview call that runs the handler.
    kv::win::OnDialog(u"Test Document", [&](HWND preview) {
        shown = kv::ToUtf8(kv::win::GetField(preview, IDC_PREVIEW_PAGE));
        kv::win::PressButton(preview, IDC_PREVIEW_NEXT);
        pictures.push_back(gui::test::OutputPath("print_preview_2.png"));
        KvRenderWindowToPng(preview, pictures.back().c_str());
        shown += " / " + kv::ToUtf8(kv::win::GetField(preview, IDC_PREVIEW_PAGE));
        // Starts a full print job from inside the preview; its dialog takes the answer queued
        // below, before PrintPreview is called.
        kv::win::PressButton(preview, IDC_PREVIEW_PRINT);
    });
    const std::string pdf = Pdf("from_preview");
    AnswerPrint(pdf);
    ASSERT_EQ(engine->PrintPreview(nullptr, 1), S_OK);
    EXPECT_EQ(shown, "Страница 1 из 3 / Страница 2 из 3");
    // The calls that follow PreparePrint are the same for the preview and for the job, so the list
    // is used twice. Each time PreparePrint receives the 1 that was passed to PrintPreview.
    const Calls job = {"GetPageCount", "GetDocName", "GetFormName", "DrawPage 0 0", "DrawPage 1 0", "DrawPage 2 0",
                       "EndPrint"};
    Calls expected = {"PreparePrint 1"};
    expected.insert(expected.end(), job.begin(), job.end());
    expected.push_back("PreparePrint 1");
    expected.insert(expected.end(), job.begin(), job.end());
    EXPECT_EQ(site->calls, expected) << "the preview's pages, then the print job it asked for";
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // The picture was taken after Next, so it shows page 2. Up to 40 differing pixels from the
    // stored picture are accepted.
    EXPECT_LE(gui::test::DifferingPixels(pictures[0], std::string(KVHOST_TEST_RENDER) + "/print_preview_2.png"), 40);
}

// No handler is registered for the dialog, so nobody presses a button. The page is still drawn and
// the site still gets EndPrint, but no print job follows.
TEST_F(PrintEngine, APreviewNobodyAnswersClosesAfterDrawingItsPages)
{
    ASSERT_EQ(engine->PrintPreview(nullptr, 0), S_OK);
    EXPECT_EQ(site->calls,
              (Calls{"PreparePrint 0", "GetPageCount", "GetDocName", "GetFormName", "DrawPage 0 0", "EndPrint"}));
}

}  // namespace kvhost::test
