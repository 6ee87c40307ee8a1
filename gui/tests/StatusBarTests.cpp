// The status bar every component of a thread shares: temporary texts,
// nested progress bars and the progress control in the pane.
#include "status/ProgressBar.h"
#include "support/GuiTestHost.h"
#include "support/PngCompare.h"

#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

#include <thread>

namespace gui::test {
namespace {

// Goes through COM on each call, as any component would. The class answers with the calling
// thread's one object rather than a new one, which OnePerThread checks.
kv::ComPtr<IGUIStatusBar> ThreadStatusBar()
{
    kv::ComPtr<IGUIStatusBar> bar;
    EXPECT_EQ(CoCreateInstance(CLSID_QMStatusBar, nullptr, CLSCTX_ALL, IGUIStatusBar::iid, bar.PutVoid()), S_OK);
    return bar;
}

class StatusBar : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        bar = ThreadStatusBar();
        ASSERT_TRUE(bar);
    }
    void TearDown() override
    {
        // The test's own reference goes before the base fixture tears down.
        bar = nullptr;
        GuiTestHost::TearDown();
    }
    // Asks the control itself, so tests see what is displayed, in whole percent.
    int Position() { return int(SendMessageW(ProgressWindow(), PBM_GETPOS, 0, 0)); }
    bool ProgressShown() { return IsWindowVisible(ProgressWindow()); }
    kv::ComPtr<IGUIStatusBar> bar;
};

TEST_F(StatusBar, OnePerThread)
{
    EXPECT_TRUE(kv::SameObject(bar, ThreadStatusBar()));
    ASSERT_EQ(bar->SetStatus(kv::Bstr(u"Готово")), S_OK);
    EXPECT_EQ(StatusText(), u"Готово");  // in the window the root made
    kv::ComPtr<IUnknown> other;
    // The reference in other outlives the thread, so the comparison after join is between two
    // living objects and cannot be fooled by a reused address.
    std::thread([&] {
        kv::ComPtr<IGUIStatusBar> own = ThreadStatusBar();
        other = own.As<IUnknown>();
        // A thread without windows: the calls work without effect.
        EXPECT_EQ(own->SetStatus(kv::Bstr(u"x")), S_OK);
    }).join();
    EXPECT_FALSE(kv::SameObject(bar, other));
}

TEST_F(StatusBar, TemporaryTextsComeBackUnlessAPermanentOneCame)
{
    kv::ComPtr<IUnknown> restorer;
    // Before any SetStatus the restorer puts the old (empty) text back.
    ASSERT_EQ(bar->SetTemporaryStatus(kv::Bstr(u"Экспорт..."), &restorer), S_OK);
    EXPECT_EQ(StatusText(), u"Экспорт...");
    // Releasing the restorer is what puts the former text back; there is no separate call for it.
    restorer = nullptr;
    EXPECT_EQ(StatusText(), u"");

    bar->SetStatus(kv::Bstr(u"Готово"));
    ASSERT_EQ(bar->SetTemporaryStatus(kv::Bstr(u"Экспорт..."), &restorer), S_OK);
    restorer = nullptr;
    EXPECT_EQ(StatusText(), u"Готово");

    ASSERT_EQ(bar->SetTemporaryStatus(kv::Bstr(u"Экспорт..."), &restorer), S_OK);
    // A permanent text set while the restorer is alive wins: the later release must not bring back
    // the older "Готово".
    bar->SetStatus(kv::Bstr(u"Сохранено"));
    restorer = nullptr;
    EXPECT_EQ(StatusText(), u"Сохранено");

    // Without a place for the restorer nobody could undo the text, so the call fails and leaves
    // the pane as it was.
    EXPECT_EQ(bar->SetTemporaryStatus(kv::Bstr(u"Экспорт..."), nullptr), E_POINTER);
    EXPECT_EQ(StatusText(), u"Сохранено");
}

TEST_F(StatusBar, NestedBarsShareTheOuterStep)
{
    kv::ComPtr<IGUIProgressBar> outer, inner;
    ASSERT_EQ(bar->GetProgressBar(&outer), S_OK);
    EXPECT_TRUE(ProgressShown());
    outer->SetRange(0, 4);
    outer->SetPos(1);
    EXPECT_EQ(Position(), 25);
    ASSERT_EQ(bar->GetProgressBar(&inner), S_OK);
    inner->SetRange(0, 10);
    inner->SetPos(5);
    // The outer bar stands at 1 of 4, so the inner one fills the stretch from 25 to 50 percent.
    // Its 5 of 10 is half of that: 25 + 12.5 = 37.5, which the control shows as 37.
    EXPECT_EQ(Position(), 37);
    inner = nullptr;
    EXPECT_TRUE(ProgressShown());
    // The inner bar did not move the outer one, which steps from 1 to 2 of 4. The control stays
    // visible until the last bar is released.
    outer->StepIt();
    EXPECT_EQ(Position(), 50);
    outer = nullptr;
    EXPECT_FALSE(ProgressShown());
}

TEST(ProgressBar, RangesAndStepsAreKeptSound)
{
    // The reversed range 10..0 is taken as 0..10, so 5 gives 50 percent. Equal bounds must not
    // divide by zero. In the last row 8 + 4 = 12 is cut to the upper bound 10, hence 100 percent.
    struct Case {
        const char* what;
        int lower, upper, step, position;
        double percent;
    } cases[] = {
        {"reversed range", 10, 0, 1, 5, 50},
        {"negative step: no move", 0, 10, -3, 2, 20},
        {"equal bounds: 0 percent", 5, 5, 1, 5, 0},
        {"step stops at upper", 0, 10, 4, 8, 100},
    };
    for (const Case& c : cases) {
        kv::ComPtr<dwnd::CProgressBarWrap> bar;
        struct Site : kv::ComImpl<Site, IGUIProgressSite> {
            // No row expects -1, so a bar that never reports a position fails the comparison.
            double last = -1;
            HRESULT GetRange(double*, double*) noexcept override { return S_OK; }
            HRESULT SetPosition(double percent) noexcept override
            {
                last = percent;
                return S_OK;
            }
            HRESULT SetActiveSite(IGUIProgressSite*) noexcept override { return S_OK; }

        protected:
            ~Site() override = default;
        };
        kv::ComPtr<Site> site;
        ASSERT_EQ(kv::CreateObject(&site), S_OK);
        ASSERT_EQ(kv::CreateObject(&bar, site.Get()), S_OK);
        bar->SetRange(c.lower, c.upper);
        bar->SetStep(c.step);
        bar->SetPos(c.position);
        // A step of 1 marks the rows that test SetPos alone; the others take one step after it.
        if (c.step != 1)
            bar->StepIt();
        EXPECT_DOUBLE_EQ(site->last, c.percent) << c.what;
    }
}

TEST_F(StatusBar, TheControlFollowsTheTextInsideThePane)
{
    bar->SetStatus(kv::Bstr(u"Сохранение плана"));
    kv::ComPtr<IGUIProgressBar> progress;
    ASSERT_EQ(bar->GetProgressBar(&progress), S_OK);
    RECT pane{}, control{};
    SendMessageW(StatusWindow(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane));
    GetWindowRect(ProgressWindow(), &control);
    // SB_GETRECT answers in the status bar's client coordinates and GetWindowRect in screen
    // coordinates. The rectangle is converted as two points before the two can be compared.
    MapWindowPoints(nullptr, StatusWindow(), reinterpret_cast<POINT*>(&control), 2);
    EXPECT_GT(control.left, pane.left + 40);
    EXPECT_LE(control.right - control.left, 200);
    EXPECT_EQ(control.top, pane.top + 3);
    EXPECT_EQ(control.bottom, pane.bottom - 3);
    // The bar sits along the main window's bottom edge.
    RECT status{};
    GetWindowRect(StatusWindow(), &status);
    EXPECT_EQ(status.bottom, kMainHeight);
    EXPECT_EQ(status.right - status.left, kMainWidth);
}

TEST_F(StatusBar, PictureWithTextAndHalfProgress)
{
    bar->SetStatus(kv::Bstr(u"Сохранение"));
    kv::ComPtr<IGUIProgressBar> progress;
    ASSERT_EQ(bar->GetProgressBar(&progress), S_OK);
    progress->SetPos(50);
    ASSERT_EQ(gui->SetContainer(container), S_OK);
    RunLoop();
    std::string out = OutputPath("gui_status.png");
    ASSERT_TRUE(KvRenderWindowToPng(main, out.c_str()));
    long differ = DifferingPixels(out, std::string(GUI_TEST_RENDER) + "/status_half.png");
    // A negative count means that no comparison took place. It would pass the upper limit below,
    // so it has to stop the test first.
    ASSERT_GE(differ, 0) << "no reference beside the test; see " << out;
    // Up to half a percent of the window's pixels may differ from the reference.
    EXPECT_LT(differ, kMainWidth * kMainHeight / 200) << "see " << out;
}

}  // namespace
}  // namespace gui::test
