// The edit control as a person sees it: plain mode with a two-line text in
// its colours, line mode with an empty line table (background only).
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>

#include "ControlClasses.h"
#include "gui/tests/support/PngCompare.h"
#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <string>

namespace hestrum::test {
namespace {

LONG TwoLines(UINT operation, UINT line, LONG)
{
    switch (operation) {
    case CELO_LINECOUNT: return 2;
    case CELO_LINESTART: return LONG(line) * 4;
    case CELO_LINETOP: return LONG(line) * 20;
    }
    return 0;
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
    EXPECT_LE(differing, 20);
}

TEST_F(CoolEditPicture, LineModeWithAnEmptyLineTablePaintsOnlyTheBackground)
{
    SendMessageW(m_edit, CEM_SETLAYOUTPROC, reinterpret_cast<WPARAM>(&TwoLines), 0);
    const long differing = Compare("cooledit_lines_empty.png");
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace hestrum::test
