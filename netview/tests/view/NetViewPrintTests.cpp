// Printing of the diagram through a print engine of the test's own (paper,
// margins and print scale as the test sets them): page counts, the document
// name, a page drawn into a context in 0.01 mm; and the JPEG picture through
// the scriptable user's save dialog.
#include "NetViewFixture.h"

#include "common/testing/CommandOutput.h"
#include "common/testing/PrintEngineStub.h"
#include "common/testing/OwnRegistry.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <filesystem>
#include <unistd.h>

namespace nodrel::view::test {
namespace {

using common::testing::PrintEngineStub;

class NetViewPrint : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        view = QuietPlanView(600, 400);
        ASSERT_EQ(kv::CreateObject(&engine), S_OK);
        view->UsePrintEngine(engine.Get());
    }
    void TearDown() override
    {
        view = nullptr;
        kv::win::ResetUser();
        NetViewFixture::TearDown();
    }
    // The right and bottom edge of the diagram's boxes at the print scale.
    POINT DiagramEdge()
    {
        POINT edge{0, 0};
        for (ILine* line : {a.Get(), b.Get(), c.Get(), d.Get(), e.Get()}) {
            const JobNode* node = NodeOf(view.Get(), line);
            const RECT box = view->GetBoxRect(node->row, node->column);
            edge.x = std::max<LONG>(edge.x, box.right);
            edge.y = std::max<LONG>(edge.y, box.bottom);
        }
        return edge;
    }
    std::pair<int, int> Pages()
    {
        int across = -1, down = -1;
        EXPECT_EQ(view->GetPageCount(nullptr, &across, &down, nullptr), S_OK);
        return {across, down};
    }
    kv::ComPtr<CNetFormView> view;
    kv::ComPtr<PrintEngineStub> engine;
};

TEST_F(NetViewPrint, PageCountsFollowTheBoxEdgesAtTwentyUnitsAPixel)
{
    const POINT edge = DiagramEdge();
    // Everything fits: one page.
    engine->paper = SIZE{edge.x * 20 + 2000 + 20, edge.y * 20 + 2000 + 20};
    EXPECT_EQ(Pages(), std::make_pair(1, 1));
    // The right edge times 20 equal to the printable width: the second column.
    engine->paper.cx = edge.x * 20 + 2000;
    EXPECT_EQ(Pages(), std::make_pair(2, 1));
    // Twice the print scale: twice the diagram.
    engine->paper = SIZE{edge.x * 20 + 2000 + 20, edge.y * 20 + 2000 + 20};
    engine->scale = 2.0;
    EXPECT_EQ(Pages(), std::make_pair(2, 2));
    EXPECT_EQ(view->ScaleX(), 1.0) << "the print scale is the engine's only while it asks";
    // Margins as large as the paper: nothing to divide by.
    engine->margins = RECT{15000, 1000, 15000, 1000};
    int across = -1;
    EXPECT_EQ(view->GetPageCount(nullptr, &across, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(across, -1);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(view->DrawPage(screen, 0, 0, nullptr), E_FAIL);
    ReleaseDC(nullptr, screen);

    kv::Bstr name;
    EXPECT_EQ(view->GetDocName(&name, nullptr), S_OK);
    EXPECT_EQ(name.Utf8(), "KVT Net Form");
    void* plan = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->PreparePrint(nullptr, FALSE, &plan), S_OK);
    EXPECT_EQ(plan, nullptr);
    view->UsePrintEngine(nullptr);
    EXPECT_EQ(view->GetDocName(&name, nullptr), E_FAIL);
    EXPECT_EQ(view->GetPageCount(nullptr, &across, nullptr, nullptr), E_FAIL);
}

TEST_F(NetViewPrint, APageIsDrawnInHundredthsOfAMillimetreInsideItsMargins)
{
    // A page as the print engine hands it over: 0.01 mm, y upward, here on a
    // bitmap of A4 at 50 pixels an inch.
    const int width = 413, height = 585;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 21000, 29700, nullptr);
    SetViewportExtEx(dc, width, -height, nullptr);
    EXPECT_EQ(view->DrawPage(dc, 0, 0, nullptr), S_OK);
    EXPECT_EQ(view->ScaleX(), 1.0);
    SetMapMode(dc, MM_TEXT);
    SelectClipRgn(dc, nullptr);
    // Something was drawn inside the margins, nothing outside them.
    int inside = 0, outside = 0;
    const int left = 1000 * width / 21000 - 1, right = 20000 * width / 21000 + 1;
    const int top = 1000 * height / 29700 - 1, bottom = 28700 * height / 29700 + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
    SelectObject(dc, old);
    if (const char* keep = std::getenv("NODREL_KEEP_PAGE"))
        KvSaveBitmapPng(bitmap, keep);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(NetViewPrint, ThePictureIsAJpegOfWholeCellsAndTheZoomStaysTheUsers)
{
    view->SetZoom(125);
    view->SetScrollOffset(30, 20, false);
    const POINT scrolled = view->ScrollOffset();
    const std::string dir = std::filesystem::temp_directory_path() / ("nodrel-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    common::testing::OwnRegistry registry(dir + "/registry.txt");
    // Typed as .png: saved as .jpg.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/net.png"));
    EXPECT_EQ(view->SaveImage(), S_OK);
    EXPECT_EQ(view->Zoom(), 125);
    EXPECT_EQ(view->ScrollOffset().x, scrolled.x);
    EXPECT_EQ(view->ScrollOffset().y, scrolled.y);
    ASSERT_TRUE(std::filesystem::exists(dir + "/net.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/net.png"));
    const std::string header = common::testing::CommandOutput("/usr/bin/djpeg '" + dir + "/net.jpg' | head -c 20");
    view->SetZoom(100);
    const SIZE cell = view->GetCellSize();
    const SIZE expected = view->PictureSize();
    view->SetZoom(125);
    EXPECT_EQ(expected.cx % cell.cx, 0);
    EXPECT_EQ(expected.cy % cell.cy, 0);
    EXPECT_EQ(header.rfind("P6\n" + std::to_string(expected.cx) + " " + std::to_string(expected.cy) + "\n", 0), 0u)
        << header;
    kv::ComPtr<IAppRegistry> settings;
    ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid, settings.PutVoid()), S_OK);
    kv::Bstr folder;
    ASSERT_EQ(settings->ReadString(u"MainWindow\\Recent", u"ImagePath", &folder), S_OK);
    EXPECT_EQ(folder.Utf8(), dir + "/");

    // A diagram of 5000 x 5000 pixels at zoom 100: refused, the zoom stays.
    JobNode* far = NodeOf(view.Get(), e.Get());
    far->column = 5000 / cell.cx + 1;
    far->row = 5000 / cell.cy + 1;
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/huge.jpg"));
    EXPECT_EQ(view->SaveImage(), E_FAIL);
    EXPECT_EQ(view->Zoom(), 125);
    EXPECT_FALSE(std::filesystem::exists(dir + "/huge.jpg"));
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Невозможно создать изображение заданного размера.");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nodrel::view::test
