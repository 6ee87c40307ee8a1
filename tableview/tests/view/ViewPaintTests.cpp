// Painting read back pixel by pixel: job rows with their top line and level
// marks, the background left alone inside the table, and a repaint of one
// cell that draws only what meets it.
#include "ViewFixture.h"

#include <kvgdi/gdi.h>

namespace tavrin::view::test {
namespace {

class ViewPaint : public ViewFixture {
protected:
    kv::ComPtr<CTableFormViewObject> Shown()
    {
        auto group = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка", "5дн");
        child = korvelt::InsertJob(*plan, group.Get(), "2", "Кладка", "5дн");
        top = group;
        kv::ComPtr<CTableFormViewObject> view = MakeView();
        MoveWindow(view->Window(), 0, 0, 700, 300, TRUE);
        ShowWindow(view->Window(), SW_SHOW);
        view->UpdateExtents();
        return view;
    }
    // The picture of the view window and one of its pixels.
    static COLORREF Pixel(HWND window, int x, int y)
    {
        HBITMAP picture = KvRenderWindowToBitmap(window);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        const COLORREF colour = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
        return colour;
    }
    static RECT RowOf(CTableFormViewObject* view, ILine* line)
    {
        const auto& masterView = *view->Model().MasterViews().front();
        RECT r{};
        view->Model().GetLineRect(masterView.masterViewId, masterView.FindLineView(IdOf(line))->lineViewId, &r);
        return r;
    }
    kv::ComPtr<ILine> top, child;
};

bool Dark(COLORREF c) { return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100; }

TEST_F(ViewPaint, JobRowsGetATopLineAndOneMarkPerLevelBelowTheFirst)
{
    kv::ComPtr<CTableFormViewObject> view = Shown();
    const RECT first = RowOf(view.Get(), top.Get()), second = RowOf(view.Get(), child.Get());
    const int markY = (second.top + second.bottom) / 2;
    struct Case {
        const char* label;
        bool jobRow;
    } cases[] = {{"Работа", true}, {"работа", false}, {"Работа ", false}};
    kv::ComPtr<ILineTblViewTypeInfo> jobs;
    ASSERT_EQ(view->Source().TableTypeManager()->GetLineViewTypeInfo(kShippedMasterViewType, kJobLineViewType, &jobs), S_OK);
    kv::ComPtr<ICellTblViewTypeInfo> label;
    ASSERT_EQ(jobs->GetCellViewTypeInfo(1, &label), S_OK);
    for (const Case& c : cases) {
        kv::Bstr text = kv::Bstr::FromUtf8(c.label);
        label->SetText(text);
        view->UpdateContent();
        const HWND w = view->Window();
        // The line along the top of the row, away from the cell borders.
        EXPECT_EQ(Dark(Pixel(w, first.left + 200, second.top + 1)), c.jobRow) << c.label;
        // The level-2 row's mark 8 pixels left of the table; none for level 1.
        EXPECT_EQ(Dark(Pixel(w, first.left - 6, markY)), c.jobRow) << c.label;
        EXPECT_FALSE(Dark(Pixel(w, first.left - 12, markY))) << c.label;
        EXPECT_FALSE(Dark(Pixel(w, first.left - 6, (first.top + first.bottom) / 2))) << c.label;
    }
}

TEST_F(ViewPaint, BackgroundIsErasedOnlyOutsideTheTable)
{
    kv::ComPtr<CTableFormViewObject> view = Shown();
    const RECT row = RowOf(view.Get(), top.Get());
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 700, 300);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 700, 300};
    HBRUSH red = CreateSolidBrush(0x0000FF);
    FillRect(dc, &all, red);
    DeleteObject(red);
    EXPECT_EQ(SendMessageW(view->Window(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(GetPixel(dc, row.left + 20, row.top + 5), COLORREF(0x0000FF));
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetPixel(dc, row.right + 10, row.top + 5), GetSysColor(COLOR_WINDOW));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(ViewPaint, RepaintingOneCellDrawsOnlyWhatMeetsIt)
{
    kv::ComPtr<CTableFormViewObject> view = Shown();
    const HWND w = view->Window();
    UpdateWindow(w);
    const auto& masterView = *view->Model().MasterViews().front();
    int allCells = 0;
    for (const auto& row : masterView.lineViews)
        allCells += int(row->cellViews.size());
    RECT cell{};
    const int lineViewId = masterView.FindLineView(IdOf(child.Get()))->lineViewId;
    ASSERT_TRUE(view->Model().GetCellRect(masterView.masterViewId, lineViewId, 3, &cell));
    InflateRect(&cell, -2, -2);
    InvalidateRect(w, &cell, FALSE);
    UpdateWindow(w);
    // The header row is always drawn (6 cells); of the rest only the cell
    // and its neighbours that touch the repainted rectangle.
    EXPECT_GE(view->Painter().CellsDrawn(), 7);
    EXPECT_LE(view->Painter().CellsDrawn(), 6 + 3);
    EXPECT_LT(view->Painter().CellsDrawn(), allCells);
}

}  // namespace
}  // namespace tavrin::view::test
