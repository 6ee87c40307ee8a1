// Drawing speed: a table of 2,000 rows (grid lines and cell texts in Tahoma
// 8 pt) rendered into an off-screen bitmap, reported as frames per second;
// and text measuring, which layout does for every cell.
#include <kvgdi/gdi.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 2000, kRowHeight = 18, kWidth = 800;
const int kColumns[] = {0, 60, 340, 460, 580, 800};

// Fills the list row by row, five texts to a row, so the text of row r and column c sits at r * 5
// + c. BM_TableFrame indexes it that way, so both have to change together with the five columns.
std::vector<std::u16string> CellTexts()
{
    const char16_t* names[] = {u"Работа", u"Монтаж каркаса", u"Отделка фасада", u"Кровля", u"Сети"};
    std::vector<std::u16string> out;
    for (int r = 0; r < kRows; ++r) {
        std::u16string n = u"";
        // Digits come off the low end and go in at the front: for r = 11 the value 12 gives "2",
        // then "12". Starting from r + 1 keeps the value above zero, so the text is not empty.
        for (int v = r + 1; v; v /= 10)
            n.insert(n.begin(), char16_t(u'0' + v % 10));
        out.push_back(n);
        out.push_back(std::u16string(names[r % 5]) + u" " + n);
        out.push_back(u"12.03.2026");
        out.push_back(u"1 234,50");
        out.push_back(u"Бригада " + n);
    }
    return out;
}

HFONT Tahoma()
{
    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading: 8 pt at 96 dpi is
    // 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = RUSSIAN_CHARSET;
    // Copies the six letters without a terminator; the zeroed structure supplies it.
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"Tahoma", 6);
    return CreateFontIndirectW(&lf);
}

void BM_TableFrame(benchmark::State& state)
{
    std::vector<std::u16string> texts = CellTexts();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(kWidth, kRows * kRowHeight, 1, 32, nullptr);
    HGDIOBJ oldBm = SelectObject(dc, bm);
    HFONT font = Tahoma();
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    HGDIOBJ oldFont = SelectObject(dc, font), oldPen = SelectObject(dc, grid);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    RECT all{0, 0, kWidth, kRows * kRowHeight};
    for (auto _ : state) {
        FillRect(dc, &all, white);
        for (int r = 0; r < kRows; ++r) {
            int y = r * kRowHeight;
            MoveToEx(dc, 0, y + kRowHeight - 1, nullptr);
            LineTo(dc, kWidth, y + kRowHeight - 1);
            for (int c = 0; c < 5; ++c) {
                // Three pixels of padding on each side and one left free below for the grid line:
                // column 1 runs from 63 to 337, and row 0 from 0 to 17.
                RECT cell{kColumns[c] + 3, y, kColumns[c + 1] - 3, y + kRowHeight - 1};
                const std::u16string& t = texts[(size_t)r * 5 + c];
                DrawTextW(dc, t.c_str(), (int)t.size(), &cell,
                          (c >= 3 ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            }
        }
        for (int x : kColumns) {
            MoveToEx(dc, x, 0, nullptr);
            LineTo(dc, x, kRows * kRowHeight);
        }
        // Reading a pixel back needs finished drawing, so calls that GDI has batched are carried
        // out inside the timed frame.
        benchmark::DoNotOptimize(GetPixel(dc, 5, 5));
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    // The original objects go back first, because a GDI object should not be deleted while it is
    // selected into a device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBm);
    DeleteObject(font);
    DeleteObject(grid);
    DeleteObject(bm);
    DeleteDC(dc);
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMillisecond);

void BM_TextExtent(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Tahoma();
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string text = u"Монтаж каркаса здания, секция 4";
    SIZE s{};
    for (auto _ : state) {
        GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &s);
        benchmark::DoNotOptimize(s);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
BENCHMARK(BM_TextExtent);

}  // namespace
