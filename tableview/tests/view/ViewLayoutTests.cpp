// Rows laid out on their grids: heights from the wrapped texts, the table
// width from the print engine's page, pixel sizes at the zoom, the scroll
// extents; the wrapping itself as a table of texts; the picture export.
#include "ViewFixture.h"

#include "CellText.h"
#include "Himetric.h"
#include "paint/CellFont.h"

#include "common/testing/OwnRegistry.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>

namespace tavrin::view::test {
namespace {

// A print engine that answers a page and margins of the test's choosing.
class CPageEngine : public kv::ComImpl<CPageEngine, IPrintEngine> {
public:
    // LayoutWidthComesFromThePrintEnginesPage changes these two fields between cases. Its expected
    // width is the paper less the left and right margins: 21000 - 2000 - 2000 = 17000.
    int paperWidth = 21000;
    RECT margins{2000, 2000, 2000, 2000};
    HRESULT Init(int) noexcept override { return S_OK; }
    HRESULT SetSite(IPrintSupportSite*) noexcept override { return S_OK; }
    HRESULT CanPrint() noexcept override { return S_FALSE; }
    HRESULT GetPaperSize(int size[2]) noexcept override
    {
        // The height stays fixed because the tests here vary only the paper width and the margins.
        size[0] = paperWidth;
        size[1] = 29700;
        return S_OK;
    }
    HRESULT SetPaperSize(const int[2]) noexcept override { return S_OK; }
    HRESULT SetOrientation(int) noexcept override { return S_OK; }
    HRESULT GetUserMargins(RECT* out) noexcept override
    {
        *out = margins;
        return S_OK;
    }
    HRESULT SetUserMargins(const RECT*) noexcept override { return S_OK; }
    HRESULT GetPrintScale(double*, double*) noexcept override { return E_NOTIMPL; }
    HRESULT SetPrintScale(double, double) noexcept override { return E_NOTIMPL; }
    HRESULT PageSetup(HWND) noexcept override { return S_OK; }
    HRESULT Print(HWND, BOOL) noexcept override { return S_OK; }
    HRESULT PrintPreview(HWND, int) noexcept override { return S_OK; }
    HRESULT LoadSettings(IStream*) noexcept override { return S_OK; }
    HRESULT SaveSettings(IStream*) noexcept override { return S_OK; }

protected:
    // The protected destructor leaves destruction to the reference count, so a test makes the
    // engine with kv::CreateObject and holds it in a ComPtr, never on the stack.
    ~CPageEngine() override = default;
};

// The width and height of a JPEG file, from its frame header; 0 x 0 when
// the file is no JPEG.
SIZE JpegSize(const std::string& path)
{
    // A file that cannot be opened also answers 0 x 0, so the caller's size comparison fails
    // instead of the read.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return SIZE{};
    std::vector<unsigned char> bytes;
    int c;
    // The variable c is an int so that EOF stays distinct from the byte 0xFF, which begins every
    // JPEG marker.
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back((unsigned char)c);
    std::fclose(f);
    // The length is tested first, so the two signature bytes are read only when they exist.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return SIZE{};
    // Walks from segment to segment. The two length bytes count themselves but not the two marker
    // bytes, so the step is 2 + length: a segment of length 16 at offset 2 leads to offset 20. The
    // bound on i + 9 keeps the furthest byte read, i + 8, inside the file.
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (bytes[i] != 0xFF)
            return SIZE{};
        const unsigned char marker = bytes[i + 1];
        const size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        // C0 to C2 are the baseline, extended and progressive frame headers. After the length and
        // one precision byte comes the height, then the width, both with the high byte first, so
        // cx is taken from the later pair. The bytes 01 2C give 1 << 8 | 0x2C = 300.
        if (marker >= 0xC0 && marker <= 0xC2)
            return SIZE{LONG(bytes[i + 7]) << 8 | bytes[i + 8], LONG(bytes[i + 5]) << 8 | bytes[i + 6]};
        i += 2 + length;
    }
    return SIZE{};
}

class ViewLayout : public ViewFixture {
protected:
    // The jobs go into the plan before the view is made, so its first content already has them.
    // The rows are then the header at index 0, job i at index i, and the closing row last: three
    // jobs give five rows.
    kv::ComPtr<CTableFormViewObject> ShownView(int jobs, int width = 600, int height = 400)
    {
        for (int i = 1; i <= jobs; ++i)
            korvelt::InsertJob(*plan, plan->Jobs(), std::to_string(i), "Работа номер " + std::to_string(i), "5дн");
        kv::ComPtr<CTableFormViewObject> view = MakeView();
        MoveWindow(view->Window(), 0, 0, width, height, TRUE);
        ShowWindow(view->Window(), SW_SHOW);
        // Runs after the window has its final size, because the scroll extents depend on how much
        // of the content the window shows.
        view->UpdateExtents();
        return view;
    }
    // Changes the zoom the way a user does, through the combo box notification, so the view's
    // command handler runs and not just the model's setter. The percentage travels as item data;
    // the item's text is only "zoom", so it cannot be the source of the number.
    static void Zoom(CTableFormViewObject* view, int percent)
    {
        HWND box = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 200,
                                   GetParent(view->Window()), nullptr, nullptr, nullptr);
        // The returned index is used for both the item data and the selection, so the two always
        // refer to the same item.
        const LRESULT item = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"zoom"));
        SendMessageW(box, CB_SETITEMDATA, WPARAM(item), LPARAM(percent));
        // Selecting by message sends no notification to the parent, which is why the WM_COMMAND is
        // sent by hand afterwards.
        SendMessageW(box, CB_SETCURSEL, WPARAM(item), 0);
        SendMessageW(view->Window(), WM_COMMAND, MAKEWPARAM(kZoomBoxId, kZoomBoxNotification),
                     reinterpret_cast<LPARAM>(box));
        // SendMessageW returns only after the view has handled the command, so the box is no
        // longer needed for reading its selection.
        DestroyWindow(box);
    }
};

TEST_F(ViewLayout, LayoutWidthComesFromThePrintEnginesPage)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    kv::ComPtr<CPageEngine> engine;
    kv::CreateObject(&engine);
    struct Case {
        const char* name;
        bool withEngine;
        int paper, margin;
        int expected;
    } cases[] = {
        {"no engine: A4 portrait", false, 0, 0, 17000},
        {"A4 with margins of 2000", true, 21000, 2000, 17000},
        {"a wide page", true, 30000, 1000, 28000},
    };
    // One engine serves all cases and is changed in place, then set again in each round. In the
    // first case a null engine is set, so the zeros in its row play no part and 17000 has to come
    // from the default page. The wide page gives 30000 - 2 * 1000 = 28000.
    for (const Case& c : cases) {
        engine->paperWidth = c.paper;
        engine->margins = RECT{c.margin, c.margin, c.margin, c.margin};
        view->Source().SetPrintEngine(c.withEngine ? engine.Get() : nullptr);
        EXPECT_EQ(view->Model().GetLayoutWidth(), c.expected) << c.name;
    }
    view->Source().SetPrintEngine(nullptr);
    // With fitting to the paper off, the width follows the line width setting and not a page: 50
    // with unit 2 gives 500, whereas the default page would give 17000.
    view->SetFitToPaper(0);
    view->SetLineWidth(50, 2);
    EXPECT_EQ(view->Model().GetLayoutWidth(), 500);
}

TEST_F(ViewLayout, RowsGrowToTheirTextAndScaleWithTheZoom)
{
    kv::ComPtr<CTableFormViewObject> view = ShownView(3);
    // A reference into the model, not a copy: after the zoom the same rows are read again with
    // their new heights. The values to compare with are therefore copied out before zooming.
    const auto& rows = view->Model().MasterViews().front()->lineViews;
    // The closing row's one empty cell: one line of its font and the margin.
    const model::CLineView& closing = *rows.back();
    // The grid's height is in layout units, as are the line height and the margin; pixelHeight is
    // the one that follows the zoom.
    EXPECT_EQ(closing.grid.GetHeight(), closing.cellViews.front().GetLineHeight() + kCellTextMargin);
    // The line starts hold the start of each line and then the end of the text, so one line has
    // two entries.
    EXPECT_EQ(closing.cellViews.front().GetLineStarts().size(), 2u);
    std::vector<int> heights;
    std::vector<std::vector<uint16_t>> starts;
    for (const auto& row : rows) {
        heights.push_back(row->pixelHeight);
        EXPECT_GT(row->pixelHeight, 1);
        // A row without cells adds an empty entry, so that starts[i] keeps belonging to rows[i].
        starts.push_back(row->cellViews.empty() ? std::vector<uint16_t>{} : row->cellViews.front().GetLineStarts());
    }
    Zoom(view.Get(), 200);
    EXPECT_EQ(view->Model().GetZoom(), 200);
    for (size_t i = 0; i < rows.size(); ++i) {
        // One pixel of tolerance, since each zoom rounds on its own: a height of 20.4 pixels may
        // become 20, and its double, 40.8, may become 41 and not 40.
        EXPECT_NEAR(rows[i]->pixelHeight, 2 * heights[i], 1) << i;
        if (!rows[i]->cellViews.empty()) {
            // The line breaks must not move with the zoom, otherwise a row would change its number
            // of lines and its height would no longer scale.
            EXPECT_EQ(rows[i]->cellViews.front().GetLineStarts(), starts[i]) << i;
        }
    }
    // A zoom that makes the content smaller than the window scrolls back to 0.
    view->Model().SetZoom(200);
    // The zoom was set on the model directly, past the view's command handler, so the extents are
    // brought up to date here before scrolling by them.
    view->UpdateExtents();
    // Going to the end first gives the vertical offset a chance to be stale when the content
    // shrinks to 25 percent.
    SendMessageW(view->Window(), WM_VSCROLL, SB_BOTTOM, 0);
    Zoom(view.Get(), 25);
    EXPECT_EQ(view->ScrollOffset().y, 0);
    EXPECT_EQ(view->ScrollOffset().x, 0);
}

TEST_F(ViewLayout, ThreeWrappedLinesNeedThreeLineHeightsAndTheMargin)
{
    korvelt::InsertJob(*plan, plan->Jobs(), "1",
                       "Очень длинное наименование работы, которое не помещается в одну строку ячейки таблицы "
                       "и переносится на несколько строк по словам",
                       "5дн");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    // Index 0 is the header, so the only job is at index 1. Its cell 2 shows the name.
    const model::CLineView& row = *view->Model().MasterViews().front()->lineViews[1];
    const model::SCellView& name = row.cellViews[2];
    // One entry of the line starts is the end of the text and is no line, hence the minus one.
    const int lines = int(name.GetLineStarts().size()) - 1;
    // How many lines the text takes depends on the font's widths, so the test asks only for a real
    // wrap and uses the count found.
    EXPECT_GE(lines, 2);
    // The name needs more lines than the short texts beside it and so decides the row's height.
    // The margin is added once for the cell, not once for each line.
    EXPECT_EQ(row.grid.GetHeight(), lines * name.GetLineHeight() + kCellTextMargin);
}

TEST_F(ViewLayout, HiddenRowsKeepTheirSizeAndAddNothing)
{
    kv::ComPtr<CTableFormViewObject> view = ShownView(2);
    const SIZE before = view->Model().GetContentSize();
    model::CLineView& row = *view->Model().MasterViews().front()->lineViews[1];
    const int height = row.pixelHeight;
    // Clearing the flags hides the row without removing it from lineViews.
    row.flags = 0;
    // LayoutLine answers what the row adds to the height, which is 0 here, while pixelHeight keeps
    // its last value. Code that sums heights must therefore look at the visibility and not at
    // pixelHeight alone.
    EXPECT_EQ(view->Model().LayoutLine(&row, true), 0);
    EXPECT_EQ(row.pixelHeight, height);
    EXPECT_EQ(view->Model().GetContentSize().cy, before.cy - height);
}

TEST_F(ViewLayout, CellWiderThanTheWindowScrollsToItsLeftEdge)
{
    kv::ComPtr<CTableFormViewObject> view = ShownView(3, 150, 120);
    const auto& masterView = *view->Model().MasterViews().front();
    const model::CLineView& row = *masterView.lineViews[2];
    RECT cell{};
    ASSERT_TRUE(view->Model().GetCellRect(masterView.masterViewId, row.lineViewId, 3, &cell));
    // The case only means something when the cell cannot fit in the window's 150 pixels, so a
    // layout that makes it narrower stops the test here.
    ASSERT_GT(cell.right - cell.left, 150);
    EXPECT_EQ(view->OnSelChange(masterView.masterViewId, row.lineViewId, 3, TRUE, TRUE), S_OK);
    // Both edges cannot be in view at once, and the left one wins: the offset is exactly the
    // cell's left.
    EXPECT_EQ(view->ScrollOffset().x, cell.left);
    // The vertical offset may not pass the cell's top, or the start of its text would be cut off.
    EXPECT_LE(view->ScrollOffset().y, cell.top);
}

TEST(PictureSize, TwentyMillionPixelsAtMost)
{
    // The limit itself still fits: 5000 * 4000 is exactly 20,000,000, and one more row makes
    // 20,005,000. An empty side does not fit either. The last size has 10,000,000,000 pixels, more
    // than a 32-bit product can hold.
    struct Case {
        SIZE size;
        bool fits;
    } cases[] = {{{5000, 4000}, true}, {{5000, 4001}, false}, {{1, 1}, true}, {{0, 10}, false}, {{100000, 100000}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CTableFormViewObject::PictureFits(c.size), c.fits) << c.size.cx << " x " << c.size.cy;
}

TEST_F(ViewLayout, OddFontsLongTextsAndExtremeZoomsLayOutAndPaint)
{
    // A single word of 20000 letters has no blank to break at, so its lines have to be cut between
    // characters.
    korvelt::InsertJob(*plan, plan->Jobs(), "1", std::string(20000, 'W'), "5дн");
    kv::ComPtr<CTableFormViewObject> view = ShownView(1, 400, 300);
    kv::ComPtr<ILineTblViewTypeInfo> jobs;
    ASSERT_EQ(view->Source().TableTypeManager()->GetLineViewTypeInfo(kShippedMasterViewType,
                                                             kJobLineViewType,
                                                             &jobs),
              S_OK);
    struct Font {
        int points;
        const char* face;
    } fonts[] = {{0, "Tahoma"}, {500, "Times New Roman"}, {10, "Нет такого шрифта"}};
    // The three fonts go to the cell view types 2, 3 and 4 of the job line, one each.
    int cellId = 2;
    for (const Font& f : fonts) {
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        ASSERT_EQ(jobs->GetCellViewTypeInfo(cellId++, &cell), S_OK);
        LOGFONTA lf{};
        lf.lfHeight = f.points;
        lf.lfCharSet = RUSSIAN_CHARSET;
        // The record starts zeroed and one byte less than the field is copied, so the face name
        // stays terminated however long it is.
        std::strncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        cell->SetFont(reinterpret_cast<unsigned char*>(&lf));
    }
    // The fonts were set on the shared view types, not on the rows, so the content is built anew
    // to take them up.
    view->UpdateContent();
    for (int zoom : {25, 400, 100}) {
        Zoom(view.Get(), zoom);
        for (const auto& row : view->Model().MasterViews().front()->lineViews)
            EXPECT_GT(row->pixelHeight, 0) << zoom;
        // Rendering makes the window paint, so the odd fonts pass through the drawing code as well
        // as the layout. The bitmap belongs to the caller and is deleted in each round.
        HBITMAP picture = KvRenderWindowToBitmap(view->Window());
        EXPECT_TRUE(picture) << zoom;
        DeleteObject(picture);
    }
}

// A measure that has laid out texts before answers each one as a new measure
// does: the same line height, line starts and widths, whatever came between
// (another font, another width, the same text).
TEST(CellWrapping, AMeasureAnswersTextsItLaidOutBeforeAsANewOneDoes)
{
    // This test has no fixture, so it installs the drawing layer itself before a measure is made.
    KvGdiInstall();
    auto record = [](int points, int weight) {
        LOGFONTA lf{};
        lf.lfHeight = points;
        lf.lfWeight = weight;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::strncpy(lf.lfFaceName, "Arial", LF_FACESIZE - 1);
        model::FontRecord r{};
        // The font record is the raw bytes of a LOGFONTA. Both are zeroed first, so equal fonts
        // give equal records byte for byte.
        std::memcpy(r.data(), &lf, sizeof lf);
        return r;
    };
    const model::FontRecord fonts[] = {record(10, FW_NORMAL), record(14, FW_BOLD)};
    const char* texts[] = {"01.03.2027 08:00", "Alpha Beta Gamma Delta", "Iy", "Abcdefghijklmnop"};
    const int widths[] = {300, 1500, 6000};
    // One layout result in a comparable form. Line starts are kept as offsets and not as pointers,
    // because the two measures are asked about the same text at different addresses: in "Alpha
    // Beta Gamma Delta" the line at "Beta" is 6 in both.
    struct SAnswer {
        int lineHeight = 0;
        std::vector<ptrdiff_t> starts;
        std::vector<uint16_t> widths;
        bool operator==(const SAnswer&) const = default;
    };
    auto ask = [](paint::CDcTextMeasure& m, const model::FontRecord& f, const char* text, int width) {
        SAnswer a;
        std::vector<const char*> starts;
        m.LayoutCellText(f, text, width, a.lineHeight, starts, a.widths);
        for (const char* p : starts)
            a.starts.push_back(p - text);
        return a;
    };
    // This measure lives through the whole test, while the one it is compared with is new for each
    // question. The first round asks 2 * 4 * 3 = 24 different questions; the second repeats all of
    // them, with others in between.
    paint::CDcTextMeasure kept;
    for (int round = 0; round < 2; ++round) {
        for (const auto& f : fonts) {
            for (const char* text : texts) {
                for (int width : widths) {
                    paint::CDcTextMeasure fresh;
                    // A copy of the text elsewhere: the lines start in the text asked about.
                    const std::string copy(text);
                    // The copy dies after each comparison. Starts that pointed into a text from an
                    // earlier question would give offsets that do not match.
                    EXPECT_EQ(ask(kept, f, copy.c_str(), width), ask(fresh, f, text, width))
                        << text << " at " << width << ", round " << round;
                }
            }
        }
    }
}

TEST(CellWrapping, LinesAreTheLongestPrefixesThatFit)
{
    KvGdiInstall();
    // The same device context measures the expected widths and does the wrapping, so the cases
    // hold for whatever font it has selected.
    HDC dc = CreateCompatibleDC(nullptr);
    auto width = [&](const char* text) {
        SIZE s{};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
        return int(s.cx);
    };
    // An empty list of lines means that they are checked by rule further down and not one by one.
    // In the first case the room is exactly that of "Alpha ", and the blank stays at the end of
    // the line it follows.
    struct Case {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"two words, room for the first and its blank", "Alpha Beta", width("Alpha "), {"Alpha ", "Beta"}},
        {"two words that fit", "Alpha Beta", width("Alpha Beta") + 1, {"Alpha Beta"}},
        {"a word cut character by character", "Abcdefgh", width("Abc"), {}},
        {"no room at all", "Abc", 0, {"A", "b", "c"}},
        {"an empty text", "", 100, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> starts;
        std::vector<uint16_t> widths;
        const bool any = WrapCellText(c.text, dc, c.width, starts, widths);
        EXPECT_EQ(any, *c.text != 0) << c.name;
        // Even an empty text has one start, its end, so back() below has something to read.
        ASSERT_FALSE(starts.empty()) << c.name;
        EXPECT_EQ(starts.back(), c.text + std::strlen(c.text)) << c.name;
        // There is one width for each line: "Alpha Beta" in two lines has the starts 0, 6 and 10
        // and two widths.
        EXPECT_EQ(widths.size(), starts.size() - 1) << c.name;
        std::vector<std::string> lines;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            lines.emplace_back(starts[i], starts[i + 1]);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines) << c.name;
            continue;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            // A line may be wider than the room only if it is a single character, as at least one
            // is taken each time so that the wrapping moves on.
            EXPECT_LE(width(lines[i].c_str()), std::max(c.width, width(lines[i].substr(0, 1).c_str()))) << c.name;
            if (i + 1 < lines.size()) {
                // Each line is as long as it can be: with the next line's first character it would
                // no longer fit. This holds for a word without blanks; a break at a blank can
                // leave room unused, so texts with blanks are checked against their lists.
                EXPECT_GT(width((lines[i] + lines[i + 1][0]).c_str()), c.width) << c.name;
            }
        }
    }
    // A null text answers false and leaves the output vectors as they were, unlike an empty text,
    // which still gets its one start. The values put in beforehand show the difference.
    std::vector<const char*> kept{"x"};
    std::vector<uint16_t> keptWidths{7};
    EXPECT_FALSE(WrapCellText(nullptr, dc, 100, kept, keptWidths));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(keptWidths.size(), 1u);
    DeleteDC(dc);
}

TEST_F(ViewLayout, PictureExportWritesTheWholeContentAsJpeg)
{
    // Thirty jobs with the header and closing rows are far taller than the window, so a picture of
    // the visible part alone would have the wrong size.
    kv::ComPtr<CTableFormViewObject> view = ShownView(30, 300, 200);
    // An offset other than 0 is needed to see that the export puts the scroll position back.
    SendMessageW(view->Window(), WM_VSCROLL, SB_PAGEDOWN, 0);
    const POINT scrolled = view->ScrollOffset();
    ASSERT_GT(scrolled.y, 0);
    const SIZE content = view->Model().GetContentSize();
    // The process ID in the name keeps test runs at the same time out of each other's folder.
    const std::string dir = std::filesystem::temp_directory_path() / ("tavrin-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The settings the export keeps go to a registry of this test's own.
    common::testing::OwnRegistry registry(dir + "/registry.txt");
    const std::string typed = dir + "/table.png";
    kv::win::SetMessageBoxEcho(false);
    // Answers are queued before the call that opens the dialog, as SaveImage runs to its end
    // without a user. The name typed ends in .png, and the checks below expect .jpg in its place.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(typed));
    EXPECT_EQ(view->SaveImage(), S_OK);
    const std::string saved = dir + "/table.jpg";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(typed));
    const SIZE picture = JpegSize(saved);
    EXPECT_EQ(picture.cx, content.cx);
    EXPECT_EQ(picture.cy, content.cy);
    EXPECT_EQ(view->ScrollOffset().y, scrolled.y);
    // The folder goes to the settings store with its separator, also when
    // the dialog starts in the documents folder.
    kv::ComPtr<IAppRegistry> settings;
    ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid, settings.PutVoid()), S_OK);
    kv::Bstr folder;
    ASSERT_EQ(settings->ReadString(u"MainWindow\\Recent", u"ImagePath", &folder), S_OK);
    EXPECT_EQ(folder.Utf8(), dir + "/");
    settings->WriteInt(u"MainWindow", u"FlagOpen", 1);
    settings->WriteString(u"MainWindow", u"DocumentsPatch", u"/tmp/");
    // Emptying the path makes sure that the folder read after the second export was written by
    // that export and not left from the first.
    settings->WriteString(u"MainWindow\\Recent", u"ImagePath", u"");
    // A name without an extension gets .jpg added.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/second"));
    EXPECT_EQ(view->SaveImage(), S_OK);
    EXPECT_TRUE(std::filesystem::exists(dir + "/second.jpg"));
    ASSERT_EQ(settings->ReadString(u"MainWindow\\Recent", u"ImagePath", &folder), S_OK);
    EXPECT_EQ(folder.Utf8(), dir + "/");
    settings->WriteInt(u"MainWindow", u"FlagOpen", 0);
    // A file of the new name that the dialog never asked about: "no" keeps it.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(typed));
    // The dialog was answered with table.png, which does not exist, but the file to be written is
    // table.jpg from the first export. The view has to ask about that one itself, and this is the
    // answer it gets.
    kv::win::QueueMessageBoxAnswer(IDNO);
    const auto before = std::filesystem::last_write_time(saved);
    EXPECT_EQ(view->SaveImage(), S_OK);
    // The write time shows that the file was not replaced. Declining is no error, so SaveImage
    // still answers S_OK.
    EXPECT_EQ(std::filesystem::last_write_time(saved), before);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::view::test
