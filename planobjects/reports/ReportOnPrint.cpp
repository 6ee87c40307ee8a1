/*
 * Lays a built report out over a grid of pages and draws each page when the print engine asks for
 * it. SetReport stores the report and attaches an engine with this object as its site, and
 * PrintReport opens the engine's preview. The engine's calls have to come as PreparePrint,
 * GetPageCount, DrawPage: PreparePrint measures the header and footer, then Layout turns the table
 * into m_pages, a tree of cells with final sizes that DrawPage only reads. Lengths are in
 * hundredths of a millimetre with y growing upwards, so positions down the page are negative.
 */
#include "ReportOnPrint.h"

#include "common/Guarded.h"
#include "model/PagePlaceholders.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reports {

namespace {

constexpr int kMillimetre = 100;  // HIMETRIC units
// Pen widths use the same units: 0.2 mm for thin lines and 0.4 mm for thick ones.
constexpr int kThinPen = 20;
constexpr int kThickPen = 40;
constexpr int kFontScale = 25;
constexpr BYTE kRussianCharset = 204;

// Drops the fraction: 333 at a scale of 1.5 is 499.5 and gives 499.
int Scaled(int32_t size, double scale) { return int(std::trunc(size * scale)); }

LOGFONTW ReportFont(const SFontRecord& record)
{
    LOGFONTW font{};
    // A record height of -12 becomes -300, which in HIMETRIC asks for characters 3 mm high.
    font.lfHeight = record.lfHeight * kFontScale;
    font.lfWidth = record.lfWidth * kFontScale;
    font.lfEscapement = record.lfEscapement;
    font.lfOrientation = record.lfOrientation;
    font.lfWeight = record.lfWeight;
    font.lfItalic = record.lfItalic;
    font.lfUnderline = record.lfUnderline;
    font.lfStrikeOut = record.lfStrikeOut;
    // The record's own character set is passed over: all fonts of the report are requested with
    // the Russian one.
    font.lfCharSet = kRussianCharset;
    font.lfOutPrecision = record.lfOutPrecision;
    font.lfClipPrecision = record.lfClipPrecision;
    font.lfQuality = record.lfQuality;
    font.lfPitchAndFamily = record.lfPitchAndFamily;
    // The stored name may fill its array without a terminator, so its length is bounded by the
    // array size.
    const std::u16string face =
        kv::FromAnsi(std::string(record.lfFaceName.data(), strnlen(record.lfFaceName.data(), record.lfFaceName.size())));
    // At most LF_FACESIZE - 1 characters are copied; the zero-initialised structure supplies the
    // terminator.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
    return font;
}

// The drawing objects of the table, selected while they live.
class CTableTools {
public:
    // Both measuring and drawing of table text rely on the font selected here, so an instance must
    // exist before TextNeed or DrawCell is called.
    CTableTools(HDC dc, const SFontRecord& record) : m_dc(dc)
    {
        const LOGFONTW lf = ReportFont(record);
        m_font = CreateFontIndirectW(&lf);
        m_pen = CreatePen(PS_SOLID, kThinPen, RGB(0, 0, 0));
        m_oldFont = SelectObject(dc, m_font);
        m_oldPen = SelectObject(dc, m_pen);
        m_oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    }
    ~CTableTools()
    {
        // The old objects go back first, because a font or pen must not be deleted while it is
        // selected. The white brush is a stock object and is not deleted.
        SelectObject(m_dc, m_oldFont);
        SelectObject(m_dc, m_oldPen);
        SelectObject(m_dc, m_oldBrush);
        DeleteObject(m_font);
        DeleteObject(m_pen);
    }
    // A copy would restore the context and delete the same handles a second time.
    CTableTools(const CTableTools&) = delete;
    CTableTools& operator=(const CTableTools&) = delete;

private:
    HDC m_dc;
    HFONT m_font;
    HPEN m_pen;
    HGDIOBJ m_oldFont, m_oldPen, m_oldBrush;
};

// The first child of a split column is its row of period captions, so it has one data row fewer
// than children. It must have that caption row, or the subtraction would wrap around.
size_t DataRows(const CReportCell& column)
{
    return IsFlatColumn(column) ? column.children.size() : column.children.size() - 1;
}

// Where a column (or a part of a split column) lies on the pages.
struct SColumnPart {
    // `column` indexes the report table, `strip` the pages across and `block` the children of that
    // page. A split column of 12 periods broken after the fifth has two parts, with firstPeriod 0
    // and periods 5, then firstPeriod 5 and periods 7.
    size_t column = 0;
    int strip = 0;
    size_t block = 0;
    size_t firstPeriod = 0;
    size_t periods = 0;  // 0 for a plain column
};

}  // namespace

// Gives all four edges a weight, 0 where the map has none, so that a lookup with at() finds every
// edge. At the page's sides the outer edge takes the weight of the bottom edge, which closes the
// table where it was cut: a thick bottom and no left edge give a thick left edge on the first
// block.
BorderMap EffectiveBorders(bool firstOnPage, bool lastOnPage, const BorderMap& borders)
{
    BorderMap edges;
    for (int32_t edge : {BE_LEFT, BE_TOP, BE_BOTTOM, BE_RIGHT}) {
        const auto it = borders.find(edge);
        edges[edge] = it == borders.end() ? 0 : it->second;
    }
    if (firstOnPage)
        edges[BE_LEFT] = edges[BE_BOTTOM];
    if (lastOnPage)
        edges[BE_RIGHT] = edges[BE_BOTTOM];
    return edges;
}

void DrawCellBorders(HDC dc, bool firstOnPage, bool lastOnPage, const RECT& rect, const BorderMap& borders)
{
    const BorderMap edges = EffectiveBorders(firstOnPage, lastOnPage, borders);
    auto weightOf = [&](int32_t edge) { return edges.at(edge); };
    struct Segment {
        int32_t edge;
        POINT from, to;
    };
    const Segment segments[] = {
        {BE_TOP, {rect.left, rect.top}, {rect.right, rect.top}},
        {BE_LEFT, {rect.left, rect.bottom}, {rect.left, rect.top}},
        {BE_BOTTOM, {rect.right, rect.bottom}, {rect.left, rect.bottom}},
        {BE_RIGHT, {rect.right, rect.top}, {rect.right, rect.bottom}},
    };
    // Each side is a line of its own because its weight may differ. Any weight other than thin or
    // thick gets the null pen, with which LineTo draws nothing.
    for (const Segment& s : segments) {
        const int weight = weightOf(s.edge);
        HPEN pen = weight == BW_THIN    ? CreatePen(PS_SOLID, kThinPen, RGB(0, 0, 0))
                   : weight == BW_THICK ? CreatePen(PS_SOLID, kThickPen, RGB(0, 0, 0))
                                        : static_cast<HPEN>(GetStockObject(NULL_PEN));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, s.from.x, s.from.y, nullptr);
        LineTo(dc, s.to.x, s.to.y);
        SelectObject(dc, old);
        // Only pens created above are deleted, and only after the old pen is back; the null pen is
        // a stock object.
        if (weight == BW_THIN || weight == BW_THICK)
            DeleteObject(pen);
    }
}

void CReportOnPrint::SetReport(CGenerateReport* report) noexcept
{
    if (!report)
        return;
    m_report = report;
    // An engine attached earlier is kept, so a host can supply its own through AttachEngine before
    // this call. If none can be created, m_engine stays null and CanPrint and PrintReport return
    // E_FAIL.
    if (m_engine)
        return;
    kv::ComPtr<IPrintEngine> engine;
    if (FAILED(CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IPrintEngine::iid, engine.PutVoid())) ||
        !engine)
        return;
    AttachEngine(engine.Get());
}

void CReportOnPrint::AttachEngine(IPrintEngine* engine) noexcept
{
    m_engine = engine;
    if (!m_engine)
        return;
    m_engine->Init(0);
    // Makes this object the one the engine calls back for the layout and the pages.
    m_engine->SetSite(this);
}

HRESULT CReportOnPrint::PrintReport() noexcept
{
    if (!m_report)
        return E_INVALIDARG;
    if (!m_engine)
        return E_FAIL;
    // The preview's own result is not passed on: S_OK means that the engine was asked.
    m_engine->PrintPreview(GetDesktopWindow(), 3);
    return S_OK;
}

HRESULT CReportOnPrint::GetPaperSize(int* iX, int* iY) noexcept
{
    if (!iX || !iY)
        return E_POINTER;
    // Without an engine the size is 0 by 0, still with S_OK.
    int size[2] = {0, 0};
    if (m_engine)
        m_engine->GetPaperSize(size);
    *iX = size[0];
    *iY = size[1];
    return S_OK;
}

HRESULT CReportOnPrint::GetUserMargins(RECT* rcUserMargins) noexcept
{
    if (!rcUserMargins)
        return E_POINTER;
    *rcUserMargins = RECT{};
    if (m_engine)
        m_engine->GetUserMargins(rcUserMargins);
    return S_OK;
}

HRESULT CReportOnPrint::CanPrint() noexcept { return m_engine ? m_engine->CanPrint() : E_FAIL; }

std::span<const kv::DispMember> CReportOnPrint::DispTable()
{
    using M = CReportOnPrint;
    static const kv::DispMember table[] = {
        kv::DispMethod<M, &M::PrintReport>(DISPID_PRINTREPORTS_PRINTREPORT, u"PrintReport"),
        kv::DispMethod<M, &M::CanPrint>(DISPID_PRINTREPORTS_CANPRINT, u"CanPrint"),
    };
    return table;
}

// Reads the paper anew at each call, so the margins follow the engine's present settings. m_paper
// holds the width, then the height; without an engine everything is 0.
void CReportOnPrint::ReadPaper()
{
    m_paper[0] = m_paper[1] = 0;
    m_margins = RECT{};
    if (m_engine) {
        m_engine->GetPaperSize(m_paper);
        m_engine->GetUserMargins(&m_margins);
    }
}

int CReportOnPrint::TextNeed(HDC dc, const std::string& text, int width, UINT format) const
{
    if (text.empty())
        return 0;
    const std::u16string wide = kv::FromAnsi(text);
    // Leaves 1 mm free at each side, as DrawCell does, and keeps the width at 1 or more for very
    // narrow cells. For a width of 2100 the text wraps at 1900, and a text 400 high needs 600.
    RECT r{0, 0, std::max(width - 2 * kMillimetre, 1), 0};
    const int height = DrawTextW(dc, wide.c_str(), int(wide.size()), &r, DT_CALCRECT | DT_WORDBREAK | format);
    // With y growing upwards the height can come back negative, hence the absolute value.
    return std::abs(height) + 2 * kMillimetre;
}

// The tallest cell decides the height of the whole row. Columns that end before this row add
// nothing, and a row with only empty texts gets 0.
int CReportOnPrint::MeasureRowHeight(HDC dc, size_t row) const
{
    int need = 0;
    for (const CReportCell& column : m_report->Table()) {
        if (IsFlatColumn(column)) {
            if (row < column.children.size()) {
                const CReportCell& cell = column.children[row];
                // This is the width Layout gives the column; with another one the text would wrap
                // differently when drawn. The mask keeps only the centre and right alignment bits
                // of the format.
                need = std::max(need, TextNeed(dc, cell.GetText(), Scaled(column.width, column.scaleX) + kMillimetre,
                                               cell.format & 3));
            }
            continue;
        }
        // Child 0 holds the captions, so data row 0 is child 1.
        if (row + 1 < column.children.size())
            for (const CReportCell& cell : column.children[row + 1].children)
                need = std::max(need, TextNeed(dc, cell.GetText(), Scaled(cell.width, cell.scaleX) + kMillimetre,
                                               cell.format & 3));
    }
    return need;
}

// Repeats the captions on a page further down, without data cells. The blocks keep their number
// and order, which lets Layout use one block index on all pages of a strip.
void CReportOnPrint::CopyCaptionBand(CReportCell& page, const CReportCell& source) const
{
    page.children.clear();
    for (const CReportCell& block : source.children) {
        CReportCell copy(block.GetText(), kFormatCenter, block.width, block.height, block.GetBorders(), 1.0, 1.0);
        if (!block.children.empty() && !block.children.front().children.empty()) {
            CReportCell row = block.children.front();
            for (CReportCell& caption : row.children)
                caption.children.clear();
            copy.children.push_back(row);
        }
        page.children.push_back(copy);
    }
}

// Works in two modes: with DT_CALCRECT it stores the band heights and the printable width that
// Layout needs, otherwise it draws with the stored heights. Neither mode wraps words, so a line
// count measured is also the one drawn.
void CReportOnPrint::DrawHeaderFooter(HDC dc, UINT format)
{
    const CReportTemplate& t = m_report->m_template;
    SYSTEMTIME today{};
    GetLocalTime(&today);
    const bool measure = (format & DT_CALCRECT) != 0;
    ReadPaper();
    if (measure) {
        m_headerHeight = m_footerHeight = 0;
        m_printableWidth = m_paper[0] - m_margins.left - m_margins.right;
    }
    const int w = m_printableWidth;
    // Splits the printable width into thirds. Paper 21000 wide with margins of 1000 gives the
    // borders 1000, 7333, 13666 and 20000, the last zone taking what the division leaves.
    const int zones[4] = {m_margins.left, m_margins.left + w / 3, m_margins.left + 2 * w / 3,
                          m_paper[0] - m_margins.right};
    const UINT aligns[3] = {0, DT_CENTER, DT_RIGHT};
    auto band = [&](const PageDesign& design, int top, int& height) {
        const std::string* texts[3] = {&design.LeftText, &design.CenterText, &design.RightText};
        const SFontRecord* fonts[3] = {&design.LeftFont, &design.CenterFont, &design.RightFont};
        int tallest = 0;
        for (int z = 0; z < 3; ++z) {
            const std::u16string text = kv::FromAnsi(ReplacePagePlaceholders(*texts[z], t, today));
            const LOGFONTW lf = ReportFont(*fonts[z]);
            HFONT font = CreateFontIndirectW(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            RECT r{zones[z], top, zones[z + 1], top - height};
            const int drawn = text.empty() ? 0 : DrawTextW(dc, text.c_str(), int(text.size()), &r, format | aligns[z]);
            // The tallest of the three texts sets the height of the band; an empty text counts as
            // 0.
            tallest = std::max(tallest, std::abs(drawn));
            SelectObject(dc, old);
            DeleteObject(font);
        }
        if (measure)
            height = tallest;
    };
    band(t.Header, -m_margins.top, m_headerHeight);
    // The footer ends at the bottom margin. On paper 29700 high with a margin of 1000 and a footer
    // of 800 it starts at -28700 + 800 = -27900. While measuring, the footer height is still 0 and
    // this value is not used.
    const int footerTop = -(m_paper[1] - m_margins.bottom) + m_footerHeight;
    if (measure) {
        band(t.Footer, 0, m_footerHeight);
    } else {
        int height = m_footerHeight;
        band(t.Footer, footerTop, height);
    }
}

// Works in four steps: columns are spread over strips, caption heights are settled, rows are
// spread over page rows, and the data cells are filled in. The order matters: a page's index is
// strip + page row * m_across, so the number of strips must be final before pages are added
// downwards.
void CReportOnPrint::Layout(HDC dc)
{
    const CReportTemplate& t = m_report->m_template;
    const std::vector<CReportCell>& table = m_report->Table();
    CTableTools tools(dc, t.Font);
    m_across = m_down = 1;
    m_pages.children.assign(1, CReportCell());

    size_t rows = 0;
    for (const CReportCell& column : table)
        rows = std::max(rows, DataRows(column));

    std::vector<SColumnPart> parts;
    int x = 0;
    int plainCaption = 0, splitCaption = 0, periodCaption = 0;
    // Only a plain first column can be repeated; a split one is left out whatever the template
    // says.
    const bool repeatFirst = t.FirstParamEachPage && !table.empty() && IsFlatColumn(table.front());
    auto page = [&](int strip) -> CReportCell& { return m_pages.children[size_t(strip)]; };
    auto newStrip = [&](size_t column) {
        m_pages.children.emplace_back();
        ++m_across;
        x = 0;
        if (repeatFirst && column != 0) {
            // The reference is taken after the new page was added, since growing the page list can
            // move the pages.
            const CReportCell& first = page(0).children.front();
            page(m_across - 1).children.push_back(first);
            page(m_across - 1).children.back().children.clear();
            // The repeated column gets a part of its own, so the last step fills its data cells on
            // this strip too.
            parts.push_back({0, m_across - 1, 0, 0, 0});
            x += first.width;
        }
    };

    for (size_t c = 0; c < table.size(); ++c) {
        const CReportCell& column = table[c];
        if (m_report->m_progress)
            SendMessageW(m_report->m_progress, PBM_STEPIT, 0, 0);
        if (IsFlatColumn(column)) {
            // With 19000 printable and x at 17000, a width of 2500 would end at 19500, so the
            // column moves to a new strip.
            const int w = Scaled(column.width, column.scaleX) + kMillimetre;
            // A new strip only when this one holds something: a column wider
            // than the paper gets a strip of its own, not a blank page first.
            if (x + w > m_printableWidth && x > 0)
                newStrip(c);
            CReportCell& strip = page(m_across - 1);
            strip.children.emplace_back(column.GetText(), kFormatCenter, w, 0, column.GetBorders(), 1.0, 1.0);
            parts.push_back({c, m_across - 1, strip.children.size() - 1, 0, 0});
            x += w;
            plainCaption = std::max(plainCaption, TextNeed(dc, column.GetText(), w, DT_CENTER));
            continue;
        }
        const CReportCell& captions = column.children.front();
        // Starts a block with width 0 and an empty caption row on the current strip; both grow as
        // the periods are added.
        auto openBlock = [&](size_t firstPeriod) {
            CReportCell& strip = page(m_across - 1);
            CReportCell block(column.GetText(), kFormatCenter, 0, 0, column.GetBorders(), 1.0, 1.0);
            block.children.emplace_back(std::string(), kFormatCenter, 0, 0, captions.GetBorders(), 1.0, 1.0);
            strip.children.push_back(block);
            parts.push_back({c, m_across - 1, strip.children.size() - 1, firstPeriod, 0});
        };
        openBlock(0);
        for (size_t p = 0; p < captions.children.size(); ++p) {
            const CReportCell& caption = captions.children[p];
            const int w = Scaled(caption.width, caption.scaleX) + kMillimetre;
            if (x + w > m_printableWidth && x > 0) {
                // The block just opened has no period yet, so it is taken back with its part and
                // opened again on the new strip. Otherwise an empty block would stay at the end of
                // the old one.
                if (parts.back().periods == 0) {
                    page(parts.back().strip).children.pop_back();  // nothing of the column fits here
                    parts.pop_back();
                }
                newStrip(c);
                openBlock(p);
            }
            // Looked up anew for each period, because newStrip and openBlock can move pages and
            // blocks in memory.
            CReportCell& block = page(parts.back().strip).children[parts.back().block];
            block.children.front().children.emplace_back(caption.GetText(), kFormatCenter, w, 0, caption.GetBorders(),
                                                         1.0, 1.0);
            block.width += w;
            ++parts.back().periods;
            x += w;
            periodCaption = std::max(periodCaption, TextNeed(dc, caption.GetText(), w, DT_CENTER));
        }
        // The column's caption is repeated above each of its parts and wraps by that part's width,
        // so it is measured once the widths are known.
        for (const SColumnPart& part : parts)
            if (part.column == c) {
                const CReportCell& block = page(part.strip).children[part.block];
                splitCaption = std::max(splitCaption, TextNeed(dc, column.GetText(), block.width, DT_CENTER));
            }
    }

    // The caption band.
    const int band = std::max(plainCaption, splitCaption + periodCaption);
    for (CReportCell& strip : m_pages.children)
        for (CReportCell& block : strip.children) {
            // Children tell a split block from a plain one only as long as no data cells have been
            // added, so this has to come before the last step.
            const bool split = !block.children.empty();
            // Both kinds of block end at the same height. Plain 900, split 500 and period 600 give
            // a band of 1100, with 500 for the column caption and 600 for the periods.
            block.height = split ? band - periodCaption : band;
            if (split)
                for (CReportCell& caption : block.children.front().children)
                    caption.height = periodCaption;
            if (split)
                block.children.front().height = periodCaption;
        }

    // The rows down: each row's page row.
    const int bottom = m_paper[1] - m_margins.bottom - m_footerHeight;
    std::vector<int> heights(rows), pageRow(rows);
    // `y` counts down from the top of the table, captions included. With a bottom of 27900, a
    // header of 600 and a top margin of 1000 the rows may reach 26300.
    int y = band;
    for (size_t r = 0; r < rows; ++r) {
        const int h = MeasureRowHeight(dc, r);
        heights[r] = h;
        // A row that does not fit on a fresh page still goes on one: no page
        // row is left empty.
        if (m_headerHeight + m_margins.top + y + h > bottom && y > band) {
            ++m_down;
            // Adds a whole row of pages at once, one for each strip, as the page index requires.
            for (int a = 0; a < m_across; ++a) {
                m_pages.children.emplace_back();
                // The arguments are evaluated after the new page exists, so both references are
                // valid.
                CopyCaptionBand(m_pages.children.back(), m_pages.children[size_t(a)]);
            }
            y = band + h;
        } else {
            y += h;
        }
        pageRow[r] = m_down - 1;
    }

    // The cells under their blocks.
    for (const SColumnPart& part : parts) {
        const CReportCell& column = table[part.column];
        // Each column moves the progress bar twice in all, here and in the first pass; later parts
        // and the repeated first column do not count.
        if (m_report->m_progress && part.firstPeriod == 0 && !(part.column == 0 && part.strip > 0))
            SendMessageW(m_report->m_progress, PBM_STEPIT, 0, 0);
        for (size_t r = 0; r < rows; ++r) {
            // With three strips, strip 1 on page row 2 is page 1 + 2 * 3 = 7.
            CReportCell& block =
                m_pages.children[size_t(part.strip + pageRow[r] * m_across)].children.at(part.block);
            if (part.periods == 0 && IsFlatColumn(column)) {
                if (r >= column.children.size())
                    continue;
                const CReportCell& cell = column.children[r];
                // The block's width and the common row height keep the cells aligned across the
                // page.
                block.children.emplace_back(cell.GetText(), cell.format, block.width, heights[r], cell.GetBorders(),
                                            1.0, 1.0);
                continue;
            }
            if (r + 1 >= column.children.size())
                continue;
            const CReportCell& source = column.children[r + 1];
            const CReportCell& captionRow = block.children.front();
            CReportCell row(std::string(), kFormatCenter, block.width, heights[r], source.GetBorders(), 1.0, 1.0);
            // A data row may have fewer cells than there are captions, so both ends are checked.
            for (size_t p = 0; p < part.periods && part.firstPeriod + p < source.children.size(); ++p) {
                const CReportCell& cell = source.children[part.firstPeriod + p];
                row.children.emplace_back(cell.GetText(), cell.format, captionRow.children[p].width, heights[r],
                                          cell.GetBorders(), 1.0, 1.0);
            }
            block.children.push_back(row);
        }
    }
}

HRESULT CReportOnPrint::PreparePrint(HDC printer, BOOL, void** pagePlan) noexcept
{
    // No plan is handed to the engine: the layout stays in this object, and the later calls ignore
    // their plan argument.
    if (pagePlan)
        *pagePlan = nullptr;
    if (!m_report)
        return E_FAIL;
    return common::Guarded([&] {
        // Must precede all measuring, because text sizes come back in the units of the mapping
        // mode.
        SetMapMode(printer, MM_HIMETRIC);
        ReadPaper();
        m_pages.children.clear();
        // Comes before Layout, which reads the header and footer heights and the printable width
        // set here.
        DrawHeaderFooter(printer, DT_CALCRECT);
        Layout(printer);
        return S_OK;
    });
}

HRESULT CReportOnPrint::GetPageCount(HDC, int* across, int* down, void*) noexcept
{
    if (!across || !down)
        return E_POINTER;
    *across = m_across;
    *down = m_down;
    return S_OK;
}

HRESULT CReportOnPrint::GetDocName(BSTR* name, void*) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (!m_report)
        return E_FAIL;
    return common::Guarded([&] {
        const std::u16string text = kv::FromAnsi(m_report->m_template.Name);
        *name = SysAllocStringLen(text.data(), UINT(text.size()));
        // An empty template name still gives an allocated string of length 0, so null here means
        // lack of memory.
        return *name ? S_OK : E_OUTOFMEMORY;
    }, E_OUTOFMEMORY);
}

HRESULT CReportOnPrint::GetFormName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (!m_report || !m_report->m_form)
        return E_FAIL;
    return m_report->m_form->GetName(name);
}

void CReportOnPrint::DrawCell(HDC dc, const CReportCell& cell, int x, int y, bool first, bool last,
                              bool caption) const
{
    // The bottom lies at y - height because y grows upwards.
    const RECT rect{x, y, x + cell.width, y - cell.height};
    DrawCellBorders(dc, first, last, rect, cell.GetBorders());
    const std::u16string text = kv::FromAnsi(cell.GetText());
    if (text.empty())
        return;
    RECT inner{rect.left + kMillimetre, rect.top, rect.right - kMillimetre, rect.bottom};
    // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured.
    RECT measured = inner;
    const UINT format = caption ? (cell.format | DT_WORDBREAK | DT_END_ELLIPSIS) : (cell.format | DT_WORDBREAK);
    const int need = std::abs(DrawTextW(dc, text.c_str(), int(text.size()), &measured, DT_CALCRECT | format));
    // A caption too high for its cell keeps the full cell, starts at the top and is cut with an
    // ellipsis. Otherwise the text is centred: y -2000, height 1000 and need 400 give a top of
    // -2300 and a bottom of -2700.
    if (!caption || need <= cell.height) {
        // Centred vertically (y grows upwards).
        const int top = y - (cell.height - need) / 2;
        inner.top = top;
        inner.bottom = top - need;
    }
    DrawTextW(dc, text.c_str(), int(text.size()), &inner, format);
}

HRESULT CReportOnPrint::DrawPage(HDC printer, int across, int down, void*) noexcept
{
    if (!m_report)
        return E_FAIL;
    // Pages are stored strip by strip within each page row. Before PreparePrint has run the list
    // gives no page to draw, and the call ends with E_INVALIDARG.
    const size_t index = size_t(across + down * m_across);
    if (across < 0 || down < 0 || index >= m_pages.children.size())
        return E_INVALIDARG;
    return common::Guarded([&] {
        SetMapMode(printer, MM_HIMETRIC);
        // Keeps the text background from painting over lines already drawn.
        SetBkMode(printer, TRANSPARENT);
        DrawHeaderFooter(printer, 0);
        ReadPaper();
        CTableTools tools(printer, m_report->m_template.Font);
        const CReportCell& page = m_pages.children[index];
        int x = m_margins.left;
        const int top = -(m_margins.top + m_headerHeight);
        for (size_t b = 0; b < page.children.size(); ++b) {
            const CReportCell& block = page.children[b];
            const bool first = b == 0, last = b + 1 == page.children.size();
            DrawCell(printer, block, x, top, first, last, true);
            // For a split block this is where the period captions start, and they take up the rest
            // of the band. So the data rows of all blocks begin at the same height.
            int y = top - block.height;
            for (const CReportCell& child : block.children) {
                // A child without children is a single cell of a plain column; one with children
                // is a row of periods, the caption row included.
                if (child.children.empty()) {
                    DrawCell(printer, child, x, y, first, last, false);
                    y -= child.height;
                    continue;
                }
                int sx = x;
                for (const CReportCell& sub : child.children) {
                    DrawCell(printer, sub, sx, y, first, last, false);
                    sx += sub.width;
                }
                // All cells of such a row have the same height, so the first one stands for the
                // row.
                y -= child.children.front().height;
            }
            x += block.width;
        }
        return S_OK;
    }, E_FAIL);
}

// Nothing is freed: the drawing objects live only during each call, and the pages stay until the
// next PreparePrint.
HRESULT CReportOnPrint::EndPrint(HDC, void*) noexcept { return S_OK; }

}  // namespace reports
