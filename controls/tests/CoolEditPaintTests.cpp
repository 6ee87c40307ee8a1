// The edit control as a person sees it: plain mode with a two-line text in
// its colours, line mode with an empty line table (background only).
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>

#include "ControlClasses.h"
#include "CoolEdit.h"
#include "gui/tests/support/PngCompare.h"
#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <string>

namespace hestrum::test {
namespace {

// Renders the edit control to a PNG and counts the pixels that differ from a stored picture; a
// separate test checks how FitAdvances spreads a width over characters. The fixture creates a
// control with a two-line text and its colours, and each picture test changes what it needs and
// calls Compare. TwoLines and TableLines stand in for the owner's layout procedure, which the
// control asks for the line count and for the start and top of a line.
LONG TwoLines(UINT operation, UINT line, LONG)
{
    switch (operation) {
    case CELO_LINECOUNT: return 2;
    case CELO_LINESTART: return LONG(line) * 4;
    case CELO_LINETOP: return LONG(line) * 20;
    }
    return 0;
}

// Lines "Смета " and "план 2026" of the text "Смета план 2026", 20 pixels high.
LONG TableLines(UINT operation, UINT line, LONG)
{
    // There are three starts for two lines: the last one, 15, is the length of the text and closes
    // the second line.
    static const LONG starts[] = {0, 6, 15};
    switch (operation) {
    case CELO_LINECOUNT: return 2;
    case CELO_LINESTART: return line < 3 ? starts[line] : 15;
    case CELO_LINETOP: return LONG(line) * 20;
    }
    return 0;
}

TEST(CoolEditFit, AdvancesAreFittedOnePixelAtATime)
{
    struct Case {
        const char* name;
        std::vector<int> advances;
        int target;
        std::vector<int> fitted;
    };
    // From 15 to 20 five pixels are missing; dealt in turn to the first two characters they add 3
    // and 2. From 11 to 8 three must go: the first, the third and again the first character give
    // one each, and the 1 in the middle is passed over.
    const Case cases[] = {
        {"wider: all but the last grow in turn", {5, 5, 5}, 20, {8, 7, 5}},
        {"narrower: each above 1 shrinks in turn", {5, 1, 5}, 8, {3, 1, 4}},
        {"nothing can shrink", {1, 1}, 0, {1, 1}},
        {"one character cannot grow", {4}, 10, {4}},
        {"exact", {3, 4}, 7, {3, 4}},
        {"empty", {}, 5, {}},
    };
    for (const Case& c : cases) {
        // The advances are fitted in place, so the test works on a copy.
        std::vector<int> advances = c.advances;
        CCoolEdit::FitAdvances(advances, c.target);
        EXPECT_EQ(advances, c.fitted) << c.name;
    }
}

class CoolEditPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        ASSERT_EQ(RegisterControlClasses(), S_OK);
        m_edit = m_host.CreateChild(u"QMCoolEditClass", 1, 160, 48);
        ASSERT_NE(m_edit, nullptr);
        SendMessageW(m_edit, CEM_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Смета\r\nplan 2026"));
        SendMessageW(m_edit, CEM_SETTEXTCOLOR, RGB(255, 255, 0), 0);
        SendMessageW(m_edit, CEM_SETBKCOLOR, RGB(0, 0, 128), 0);
    }
    long Compare(const char* name)
    {
        const std::string rendered = gui::test::OutputPath(std::string("hestrum_") + name);
        // A picture that could not be drawn gives -2, which the tests reject with their lower
        // bound of 0 or their demand for exactly 0.
        if (!KvRenderWindowToPng(m_edit, rendered.c_str()))
            return -2;
        return gui::test::DifferingPixels(rendered, std::string(HESTRUM_TEST_RENDER) + "/" + name);
    }

    ControlHost m_host;
    HWND m_edit = nullptr;
};

TEST_F(CoolEditPicture, PlainModeDrawsTheTextLineByLineInItsColours)
{
    const long differing = Compare("cooledit_plain.png");
    EXPECT_GE(differing, 0);
    // Up to 20 pixels may differ where text is drawn; the background-only picture has to match
    // exactly.
    EXPECT_LE(differing, 20);
}

TEST_F(CoolEditPicture, LineModeWithAnEmptyLineTablePaintsOnlyTheBackground)
{
    // The procedure reports two lines, but no line table has been set, so there is no line to
    // draw.
    SendMessageW(m_edit, CEM_SETLAYOUTPROC, reinterpret_cast<WPARAM>(&TwoLines), 0);
    const long differing = Compare("cooledit_lines_empty.png");
    EXPECT_EQ(differing, 0);
}

TEST_F(CoolEditPicture, LineModeDrawsEachLineOfTheTableFittedAlignedAndSelected)
{
    SendMessageW(m_edit, CEM_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Смета план 2026"));
    auto* edit = dynamic_cast<CCoolEdit*>(CControlWindow::FromHandle(m_edit));
    ASSERT_NE(edit, nullptr);
    // The first numbers repeat the starts in TableLines and the third ones its tops, 20 pixels
    // apart; the last entry closes the table at position 15.
    edit->SetLineTable({{0, 6000, 0}, {6, 10000, 20}, {15, 0, 40}});
    SendMessageW(m_edit, CEM_SETALIGN, 1, 0);
    // Positions 7 to 10 lie inside the second line, which starts at 6, so part of a line is drawn
    // selected.
    SendMessageW(m_edit, CEM_SETSEL, 7, 10);
    SendMessageW(m_edit, CEM_SETLAYOUTPROC, reinterpret_cast<WPARAM>(&TableLines), 0);
    const long differing = Compare("cooledit_lines.png");
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 20);
}

}  // namespace
}  // namespace hestrum::test
