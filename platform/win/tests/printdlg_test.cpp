// The page set-up and print dialogs as a caller sees them: what the user's
// answer changes, what it keeps, which answers the dialog refuses, and the
// printer names handed back.
#include <kvstorage/storage.h>
#include <kvwin/commdlg.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvwin::test {

using kv::win::PageSetupAnswer;
using kv::win::PrintAnswer;

// Opens the page set-up and print dialogs on queued answers and checks the caller's structure
// afterwards. Each test fills a request, queues zero or more answers and makes the call; the
// dialog takes the answers in turn until one is acceptable, and fails when none is left. Page
// set-up answers are in 0.01 mm whatever unit the request uses. The window manager is reset after
// each test.
class PrintDialogs : public ::testing::Test {
protected:
    void TearDown() override { kv::win::ResetWindowManager(); }

    // A page set-up call on A4 portrait with 20 mm margins in 0.01 mm.
    static PAGESETUPDLGW A4Request()
    {
        PAGESETUPDLGW psd{};
        psd.lStructSize = sizeof psd;
        psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
        psd.ptPaperSize = POINT{21000, 29700};
        psd.rtMargin = RECT{2000, 2000, 2000, 2000};
        return psd;
    }
};

TEST_F(PrintDialogs, PageSetupTakesWhatTheAnswerGivesAndKeepsTheRest)
{
    struct Case {
        const char* name;
        // The answer holds paper, landscape and margins, each optional. A3 given as 42000 by 29700
        // without an orientation comes back as 29700 by 42000, because the request was portrait.
        // A5 given as 14800 by 21000 with landscape set comes back as 21000 by 14800.
        PageSetupAnswer answer;
        POINT paper;
        RECT margins;
    } cases[] = {
        {"margins only", {std::nullopt, std::nullopt, RECT{1000, 1500, 2500, 3000}}, {21000, 29700}, {1000, 1500, 2500, 3000}},
        {"landscape turns the sheet", {std::nullopt, true, std::nullopt}, {29700, 21000}, {2000, 2000, 2000, 2000}},
        {"A3 keeps the orientation", {SIZE{42000, 29700}, std::nullopt, std::nullopt}, {29700, 42000}, {2000, 2000, 2000, 2000}},
        {"A5 landscape", {SIZE{14800, 21000}, true, RECT{0, 0, 0, 0}}, {21000, 14800}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PAGESETUPDLGW psd = A4Request();
        kv::win::QueuePageSetupAnswer(c.answer);
        ASSERT_TRUE(PageSetupDlgW(&psd)) << c.name;
        EXPECT_EQ(psd.ptPaperSize.x, c.paper.x) << c.name;
        EXPECT_EQ(psd.ptPaperSize.y, c.paper.y) << c.name;
        EXPECT_EQ(psd.rtMargin.left, c.margins.left) << c.name;
        EXPECT_EQ(psd.rtMargin.top, c.margins.top) << c.name;
        EXPECT_EQ(psd.rtMargin.right, c.margins.right) << c.name;
        EXPECT_EQ(psd.rtMargin.bottom, c.margins.bottom) << c.name;
    }
}

TEST_F(PrintDialogs, MarginsWithoutRoomToPrintAreRefusedAndTheNextAnswerCounts)
{
    PAGESETUPDLGW psd = A4Request();
    // Left and right take 10500 + 10500 = 21000, the whole paper width, so nothing is left to
    // print on. The next answer fails on its negative left margin, and the third is the one that
    // counts.
    kv::win::QueuePageSetupAnswer(PageSetupAnswer{std::nullopt, std::nullopt, RECT{10500, 0, 10500, 0}});
    kv::win::QueuePageSetupAnswer(PageSetupAnswer{std::nullopt, std::nullopt, RECT{-1, 0, 0, 0}});
    kv::win::QueuePageSetupAnswer(PageSetupAnswer{std::nullopt, std::nullopt, RECT{500, 600, 700, 800}});
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.rtMargin.left, 500);
    EXPECT_EQ(psd.rtMargin.bottom, 800);

    // Refused answers with nothing behind them cancel and leave the caller's values.
    psd = A4Request();
    // Top and bottom add up to 30000, more than the 29700 of the sheet.
    kv::win::QueuePageSetupAnswer(PageSetupAnswer{std::nullopt, std::nullopt, RECT{0, 15000, 0, 15000}});
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.rtMargin.top, 2000);
}

TEST_F(PrintDialogs, PageSetupInThousandthsOfInchesConverts)
{
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
    psd.ptPaperSize = POINT{8500, 11000};  // US letter
    psd.rtMargin = RECT{1000, 1000, 1000, 1000};
    // 2540 hundredths of a millimetre are one inch, hence 1000 thousandths, and 1270 are half of
    // that, 500. The answer names no paper, so the size must stay at exactly 8500.
    kv::win::QueuePageSetupAnswer(PageSetupAnswer{std::nullopt, std::nullopt, RECT{2540, 1270, 2540, 1270}});
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.ptPaperSize.x, 8500);
    EXPECT_EQ(psd.rtMargin.left, 1000);
    EXPECT_EQ(psd.rtMargin.top, 500);
}

TEST_F(PrintDialogs, WithoutAnAnswerBothDialogsAreCancelled)
{
    PAGESETUPDLGW psd = A4Request();
    EXPECT_FALSE(PageSetupDlgW(&psd));
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(pd.hDevNames, nullptr);
    // An explicit empty answer must cancel just as an empty queue does above.
    kv::win::QueuePrintAnswer(std::nullopt);
    EXPECT_FALSE(PrintDlgW(&pd));
    // A wrong structure size fails even with a usable answer queued, and the extended error tells
    // this apart from a plain cancel.
    pd.lStructSize = 8;
    kv::win::QueuePrintAnswer(PrintAnswer{u"/tmp/x.pdf"});
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(PrintDialogs, PrintNamesThePdfPrinterAndTheOutputFile)
{
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_NOSELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = 20;
    kv::win::QueuePrintAnswer(PrintAnswer{u"/tmp/план.pdf"});
    ASSERT_TRUE(PrintDlgW(&pd));
    // The answer gives no page range, so the flag that announces one must stay clear.
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, 0u);
    ASSERT_NE(pd.hDevNames, nullptr);
    // The offsets in DEVNAMES count characters from the start of the block, not bytes, so they are
    // added to a char16_t pointer. The block must stay locked while the names are read.
    auto* base = static_cast<const char16_t*>(GlobalLock(pd.hDevNames));
    const auto* names = reinterpret_cast<const DEVNAMES*>(base);
    EXPECT_EQ(std::u16string(base + names->wDeviceOffset), KV_PDF_PRINTER_NAME);
    EXPECT_EQ(std::u16string(base + names->wDriverOffset), KV_PDF_PRINTER_DRIVER);
    EXPECT_EQ(std::u16string(base + names->wOutputOffset), u"/tmp/план.pdf");
    GlobalUnlock(pd.hDevNames);
    // The caller owns the handle after a successful call and has to free it.
    GlobalFree(pd.hDevNames);
}

TEST_F(PrintDialogs, PageRangesOutsideTheDocumentAreRefused)
{
    struct Case {
        // The limits are 1 to 20, both included. A single page, 5 to 5, is a range; 0 lies below
        // the minimum, 4 to 3 runs backwards and 21 lies above the maximum.
        WORD from, to;
        bool taken;
    } cases[] = {{2, 5, true}, {5, 5, true}, {0, 3, false}, {4, 3, false}, {3, 21, false}};
    for (const auto& c : cases) {
        PRINTDLGW pd{};
        pd.lStructSize = sizeof pd;
        pd.nMinPage = 1;
        pd.nMaxPage = 20;
        kv::win::QueuePrintAnswer(PrintAnswer{u"/tmp/x.pdf", c.from, c.to});
        EXPECT_EQ(PrintDlgW(&pd) != FALSE, c.taken) << c.from << ".." << c.to;
        if (c.taken) {
            EXPECT_NE(pd.Flags & PD_PAGENUMS, 0u);
            EXPECT_EQ(pd.nFromPage, c.from);
            EXPECT_EQ(pd.nToPage, c.to);
        }
        // pd starts zeroed, so the handle is null unless the call filled it in.
        if (pd.hDevNames)
            GlobalFree(pd.hDevNames);
    }
}

}  // namespace kvwin::test
