// dwnd::CDockLayout: where docked bands sit, without windows. Bands form rows
// along the top and bottom and columns along the left and right of the
// docking area, rows stacked from the window edge inward; what is left in the
// middle is the workspace. The layout derives the rows from the bands' docked
// rectangles, builds the drop targets, computes the frame of a band dragged
// over a target, re-arranges rows on a drop, follows a change of the docking
// area and resizes bands and rows when a sizing bar is dragged. Coordinates
// are client coordinates of the main window.
#pragma once

#include <kvwin/windows.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace dwnd {

// One band as the layout sees it.
struct DockBand {
    int side = 0;          // 0 floating, 1 left, 2 right, 3 top, 4 bottom
    RECT docked{};         // including its sizing bar's strip
    RECT floating{};       // screen coordinates
    int preferredSide = 0; // the side last docked at
    bool single = false;
    bool resizeable = true;
    unsigned sides = 0;    // bit (side - 1) set when the band may dock there
    // Derived by RebuildStructure.
    int rowKey = 0;
    int position = 0;
    int next = -1;
    bool firstInRow = true;
    bool lastInRow = true;

    bool CanDock(int s) const noexcept { return s >= 1 && s <= 4 && (sides & (1u << (s - 1))); }
};

struct DropTarget {
    int side = 0;
    int band = -1;   // -1 for an edge of the workspace
    RECT hit{};
    RECT frame{};    // a coordinate of -1 comes from the dragged band's size
    bool intoRow = false;
};

class CDockLayout {
public:
    // The natural size of band at side (0: floating).
    using Measure = std::function<SIZE(size_t band, int side)>;

    static constexpr int kDropStrip = 16;
    static constexpr int kBar = 2;            // sizing-bar thickness, both ways
    static constexpr int kMinMargin = 13;     // beyond the natural length, between neighbours
    static constexpr int kSecondMargin = 2;   // beyond the natural thickness of a row
    static constexpr int kMinWorkspace = 64;  // the workspace keeps more than this
    static constexpr int kMinLength = 40;     // when the docking area changes

    explicit CDockLayout(Measure measure) : m_measure(std::move(measure)) {}

    std::vector<DockBand> bands;
    RECT dockingArea{};
    RECT workspace{};
    int heads[4] = {-1, -1, -1, -1};
    std::vector<DropTarget> targets;

    // The derived fields and side heads from the docked rectangles.
    void RebuildStructure();
    // The drop targets and the workspace.
    void BuildDropTargets();
    // The first target whose hit rectangle holds point, or -1.
    int TargetAt(POINT point) const noexcept;
    // Follows a new docking area: bands and workspace scale and move.
    void ChangeDockingArea(const RECT& area);

    // The docked frame of band dragged with the cursor at point, and the
    // target it would drop on; nothing when it would float.
    struct Frame {
        RECT rect;
        int target;
    };
    std::optional<Frame> DockedFrame(size_t band, POINT cursor, bool control) const;
    // Drops band on target with frame (from DockedFrame).
    void Drop(size_t band, const Frame& frame);
    // Takes a docked band out of its row and lets it float at rect.
    void Float(size_t band, const RECT& rect);

    // The band window's rectangle (the docked rectangle less the bar's strip)
    // and the bar's rectangle; whether the bar runs horizontally.
    RECT WindowRect(size_t band) const noexcept;
    RECT BarRect(size_t band) const noexcept;
    bool BarIsHorizontal(size_t band) const noexcept;

    // Sizing-bar drags: Begin answers false when nothing can be resized;
    // Move answers the displacement it could place.
    bool BeginSplit(size_t band);
    int MoveSplit(int displacement);
    void EndSplit() noexcept { m_split = -1; }
    int SplitKind() const noexcept { return m_splitKind; }

private:
    SIZE Natural(size_t band, int side) const { return m_measure(band, side); }
    int NaturalLength(size_t band, int side) const;
    int NaturalThickness(size_t band, int side) const;
    std::vector<size_t> Row(int side, int rowKey) const;   // ordered along the row
    std::vector<std::vector<size_t>> Rows(int side) const; // from the window edge inward
    void RemoveFromRow(size_t band);
    void InsertNewRow(size_t band, const DropTarget& target, RECT frame);
    void InsertIntoRow(size_t band, const DropTarget& target, RECT frame);
    void FitColumnsToRows();
    bool Alone(size_t band) const;
    int MaxRowKey(int side) const;

    Measure m_measure;
    int m_split = -1;
    int m_splitKind = 0;
};

}  // namespace dwnd
