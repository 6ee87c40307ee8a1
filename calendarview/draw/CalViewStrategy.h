// The year layouts of the calendar view (the CCalViewStrategy family): twelve
// month blocks in four quarters or three decades, one group per row
// (horizontal) or per column (vertical), with group labels and the legend;
// the hit tests of days and legend swatches, and the highlight of the month
// and day under the mouse, painted straight on the window.
#pragma once

#include "MonthView.h"

#include <memory>

namespace orvane {

class CCalViewDataInfo;

class CCalViewStrategy {
public:
    virtual ~CCalViewStrategy() = default;
    // Paints the year with the first place's offsets (x, y) (y: the header's
    // height); answers (0, the year's height below y).
    virtual void Draw(SIZE* out, HDC hdc, int x, int y) = 0;
    // Client pixels of the mouse: highlights the month and day under it.
    virtual void TrackMouse(int x, int y) = 0;
    virtual void ClearHighlight(int x, int y) = 0;
    // Document coordinates: 0 working day, 1 non-standard, 2 day off, 3 holiday, -1 none.
    virtual int HitTestLegend(int x, int y) = 0;
    // Client pixels: the month under the point with its rectangle and the day
    // (0 on the title, the weekday row or an empty cell); false outside every month.
    virtual bool HitTestDay(RECT* monthRect, int x, int y, int* month, int* day) = 0;
    virtual bool GetSelectCurDate() = 0;
    virtual void SetSelectCurDate(bool on) = 0;
    virtual void ShowMonthHighlight(bool on) = 0;
    virtual void ShowDayHighlight(bool on) = 0;
};

// Where a layout puts its groups: groups of months, one per row or column.
struct SYearLayout {
    int monthsPerGroup;
    bool vertical;        // groups are columns (labels above) instead of rows (labels at the left)
    const char* label;    // the group word in code page 1251, with its blanks
    bool trailingBlank;   // a blank after the group number
    bool blockHitRect;    // a month's hit rectangle is the block itself instead of the frame one pixel out
};

// The common part: the provider, the highlight and the geometry of a layout.
class CCalYearViewStrategy : public CCalViewStrategy {
public:
    CCalYearViewStrategy(CCalViewDataInfo* provider, const SYearLayout& layout) noexcept;

    void Draw(SIZE* out, HDC hdc, int x, int y) override;
    void TrackMouse(int x, int y) override;
    void ClearHighlight(int x, int y) override;
    int HitTestLegend(int x, int y) override;
    bool HitTestDay(RECT* monthRect, int x, int y, int* month, int* day) override;
    bool GetSelectCurDate() override { return m_selectCurDate; }
    void SetSelectCurDate(bool on) override { m_selectCurDate = on; }
    void ShowMonthHighlight(bool on) override;
    void ShowDayHighlight(bool on) override;

    // Geometry for a screen unit h (unscrolled, first place's y offset Y).
    POINT MonthPlace(int month, int h, int Y) const noexcept;      // top-left of month 1..12
    RECT GroupLabelRect(int group, int h, int Y) const noexcept;   // group 1..
    POINT LegendPlace(int h, int Y) const noexcept;                // legend's top-left (14h x 16h)
    int YearHeight(int h) const noexcept;                          // the height Draw answers
    int Groups() const noexcept { return 12 / m_layout.monthsPerGroup; }

    int HoverMonth() const noexcept { return m_hoverMonth; }
    int HoverDay() const noexcept { return m_hoverDay; }

protected:
    void HighlightDay(int day, int month) noexcept;
    int Unit() noexcept;
    POINT Scroll() noexcept;
    // The month's frame one pixel outside its block, scrolled.
    RECT MonthFrame(int month, int h) noexcept;
    void DrawFrameOnWindow(const RECT& frame, COLORREF color) noexcept;

    HWND m_window = nullptr;
    bool m_selectCurDate = false;
    CCalViewDataInfo* m_provider = nullptr;
    int m_hoverMonth = -1;
    int m_hoverDay = -1;
    int m_lastX = 0;
    int m_lastY = 0;
    SYearLayout m_layout;
};

class CQuartHorViewStrategy : public CCalYearViewStrategy {
public:
    explicit CQuartHorViewStrategy(CCalViewDataInfo* provider) noexcept;
};
class CQuartVertViewStrategy : public CCalYearViewStrategy {
public:
    explicit CQuartVertViewStrategy(CCalViewDataInfo* provider) noexcept;
};
class CDecHorViewStrategy : public CCalYearViewStrategy {
public:
    explicit CDecHorViewStrategy(CCalViewDataInfo* provider) noexcept;
};
class CDecVertViewStrategy : public CCalYearViewStrategy {
public:
    explicit CDecVertViewStrategy(CCalViewDataInfo* provider) noexcept;
};

// The layouts by the view's index: 0 quarters horizontal, 1 quarters
// vertical, 2 decades horizontal, 3 decades vertical; null for any other.
std::unique_ptr<CCalYearViewStrategy> CreateCalViewStrategy(int layoutIndex, CCalViewDataInfo* provider);

// The month record a layout draws: the provider's year, font and colours.
SMonthView ProviderMonthView(CCalViewDataInfo* provider, int month) noexcept;
// Asks the provider for the month's day types, underlines and job marks.
void ReadMonthDays(CCalViewDataInfo* provider, const SMonthView& view, int dayTypes[31], int underlines[31],
                   int jobMarks[31]) noexcept;

}  // namespace orvane
