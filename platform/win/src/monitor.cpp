// Monitors and the screen size that tests set.
#include "state.h"

#include <kvwin/user.h>

#include <algorithm>
#include <climits>

// Models the screen as a list of monitor rectangles that tests can set, and answers which monitor
// a point, rectangle or window belongs to. The list is created on first use and its first entry is
// the primary. Queries by point or rectangle first make sure the primary has a size, then search
// for a hit and otherwise fall back as the flags ask. Setting the screen drops added monitors, so
// extra ones must be added afterwards.
struct KvMonitor {
    RECT monitor;
    RECT work;
};

namespace kvw {

namespace {

constexpr int kTaskBarHeight = 30;
constexpr int kCaptionHeight = 19;

// The monitors of the process, the primary first; handles stay valid for the
// process's life (a reset reuses the first record).
struct Screen {
    std::vector<KvMonitor*> monitors;
    SIZE fullScreen{};
};

Screen& TheScreen()
{
    static Screen* s = [] {
        auto* screen = new Screen();
        screen->monitors.push_back(new KvMonitor{});
        return screen;
    }();
    return *s;
}

void Configure(int width, int height, const RECT* work)
{
    Screen& s = TheScreen();
    KvMonitor* primary = s.monitors.front();
    primary->monitor = RECT{0, 0, width, height};
    // Without a given work area the task bar is taken off the bottom: 1024 by 768 leaves 738 rows,
    // and the caption then leaves a full-screen height of 719.
    primary->work = work ? *work : RECT{0, 0, width, std::max(0, height - kTaskBarHeight)};
    // Added monitors are freed here, so their handles end; the primary's record is reused and its
    // handle survives.
    for (size_t i = 1; i < s.monitors.size(); ++i)
        delete s.monitors[i];
    s.monitors.resize(1);
    s.fullScreen = SIZE{primary->work.right - primary->work.left,
                        std::max<LONG>(0, primary->work.bottom - primary->work.top - kCaptionHeight)};
    // The desktop window covers the primary monitor.
    if (KvWindow* desktop = S().desktop) {
        desktop->rect = primary->monitor;
        desktop->client = primary->monitor;
    }
}

// Right and bottom are exclusive, so x = 1024 belongs to the neighbour of a monitor 1024 wide.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Squared distance from a point to a rectangle (0 inside).
long long Distance(const RECT& r, POINT p)
{
    // The extra 1 is there because right itself lies outside. Point (1030, -3) against 1024 by 768
    // gives 7 and 3, so 58. The squares need 64 bits: 50000 squared already exceeds a 32-bit int.
    long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

HMONITOR Fallback(DWORD flags, POINT p)
{
    Screen& s = TheScreen();
    if (flags & MONITOR_DEFAULTTONEAREST) {
        KvMonitor* best = s.monitors.front();
        // The strict comparison keeps the earlier monitor on a tie, which favours the primary.
        for (KvMonitor* m : s.monitors)
            if (Distance(m->monitor, p) < Distance(best->monitor, p))
                best = m;
        return best;
    }
    if (flags & MONITOR_DEFAULTTOPRIMARY)
        return s.monitors.front();
    return nullptr;
}

}  // namespace

RECT PrimaryMonitorRect()
{
    // A right edge of 0 marks a screen not yet configured, so the default size is applied on first
    // use.
    if (TheScreen().monitors.front()->monitor.right == 0)
        Configure(1024, 768, nullptr);
    return TheScreen().monitors.front()->monitor;
}

RECT PrimaryWorkArea()
{
    // Called for its effect of applying the default size; the result is not needed.
    PrimaryMonitorRect();
    return TheScreen().monitors.front()->work;
}

SIZE FullScreenSize()
{
    PrimaryMonitorRect();
    return TheScreen().fullScreen;
}

void ResetScreen() { Configure(1024, 768, nullptr); }

}  // namespace kvw

using namespace kvw;

extern "C" {

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) noexcept
{
    PrimaryMonitorRect();
    for (KvMonitor* m : TheScreen().monitors)
        if (Contains(m->monitor, pt))
            return m;
    return Fallback(flags, pt);
}

HMONITOR MonitorFromRect(LPCRECT rc, DWORD flags) noexcept
{
    if (!rc)
        return nullptr;
    PrimaryMonitorRect();
    // The monitor with the largest intersection; none: as for the centre.
    KvMonitor* best = nullptr;
    long long bestArea = 0;
    for (KvMonitor* m : TheScreen().monitors) {
        long long w = std::min(rc->right, m->monitor.right) - std::max(rc->left, m->monitor.left);
        long long h = std::min(rc->bottom, m->monitor.bottom) - std::max(rc->top, m->monitor.top);
        // Touching edges do not count as overlap. A rectangle from x = 1000 to 1100 across two
        // monitors meeting at 1024 shares 24 and 76 columns, so the second wins.
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = m;
            bestArea = w * h;
        }
    }
    if (best)
        return best;
    // Widened before adding so that large coordinates cannot overflow.
    POINT centre{LONG((rc->left + (long long)rc->right) / 2), LONG((rc->top + (long long)rc->bottom) / 2)};
    return Fallback(flags, centre);
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags) noexcept
{
    RECT r{};
    // Without a window rectangle the origin is used, which is the primary's top-left corner.
    if (!GetWindowRect(hWnd, &r))
        return Fallback(flags, POINT{0, 0});
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) noexcept
{
    auto& all = TheScreen().monitors;
    // The handle is looked up before it is followed. A larger structure is accepted, but only the
    // basic fields are filled.
    if (!info || info->cbSize < sizeof(MONITORINFO) || std::find(all.begin(), all.end(), monitor) == all.end())
        return FALSE;
    info->rcMonitor = monitor->monitor;
    info->rcWork = monitor->work;
    info->dwFlags = monitor == all.front() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

}  // extern "C"

namespace kv::win {

void SetScreen(int width, int height, const RECT* workArea) { Configure(width, height, workArea); }

void AddMonitor(const RECT& monitor, const RECT& workArea)
{
    // The primary must have its size first; otherwise the next query would configure the screen
    // and delete the monitor added here.
    PrimaryMonitorRect();
    TheScreen().monitors.push_back(new KvMonitor{monitor, workArea});
}

}  // namespace kv::win
