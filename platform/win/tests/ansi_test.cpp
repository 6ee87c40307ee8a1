// ANSI classes and windows: texts converted through code page 1251 between
// wide callers and ANSI window procedures, and the ANSI calls on wide windows.
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Raw bytes as they came in, shared by all windows of StoringAnsiProc, so a test can check just
// one such window at a time.
std::string g_stored;  // what the ANSI test window was last given

// Keeps the text itself instead of leaving it to DefWindowProcA, so a test sees the exact bytes
// that are left after conversion. Set, get and length must agree on the same string.
LRESULT StoringAnsiProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT:
        g_stored = reinterpret_cast<const char*>(lParam);
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0)
            return 0;
        auto* out = reinterpret_cast<char*>(lParam);
        // wParam counts the terminator, so one place is held back: room for 3 with 4 bytes stored
        // gives min(4, 2) = 2. The return for zero above keeps the subtraction from wrapping to a
        // huge size.
        const size_t n = std::min(g_stored.size(), size_t(wParam) - 1);
        g_stored.copy(out, n);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(g_stored.size());
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

HWND CreateOf(const char* className) { return CreateWindowExA(0, className, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr); }

TEST(AnsiWindows, WideTextsReachAnAnsiProcedureInCodePage1251)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &StoringAnsiProc;
    wc.lpszClassName = "KvAnsiStoring";
    ASSERT_NE(RegisterClassA(&wc), 0);
    WNDCLASSA found{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "KvAnsiStoring", &found));
    // The class must hand back the procedure itself, not some converting wrapper around it.
    EXPECT_EQ(found.lpfnWndProc, &StoringAnsiProc);

    HWND h = CreateOf("KvAnsiStoring");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindowUnicode(h));
    ASSERT_TRUE(SetWindowTextW(h, u"План"));
    // One byte for each letter: П is CF, л is EB, а is E0 and н is ED.
    EXPECT_EQ(g_stored, "\xCF\xEB\xE0\xED");

    char16_t wide[8]{};
    EXPECT_EQ(GetWindowTextW(h, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"План");
    // Room for 3 includes the terminator, so two letters fit and the answer is 2.
    EXPECT_EQ(GetWindowTextW(h, wide, 3), 2);
    EXPECT_EQ(std::u16string(wide), u"Пл");

    // Caller and window are both ANSI here, so the bytes must pass unchanged.
    EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xD1\xEC")));
    EXPECT_EQ(g_stored, "\xD1\xEC");
    char ansi[8]{};
    EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof ansi, reinterpret_cast<LPARAM>(ansi)), 2);
    EXPECT_EQ(std::string(ansi), "\xD1\xEC");
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(wide)), 0);
    DestroyWindow(h);
}

TEST(AnsiWindows, TheDefaultAnsiProcedureAndWideWindowsKeepTheirTexts)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "KvAnsiDefault";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND ansiWindow = CreateOf("KvAnsiDefault");
    ASSERT_TRUE(SetWindowTextW(ansiWindow, u"Смета"));
    char16_t wide[16]{};
    EXPECT_EQ(GetWindowTextW(ansiWindow, wide, 16), 5);
    EXPECT_EQ(std::u16string(wide), u"Смета");

    // A wide window given ANSI texts through SendMessageA.
    HWND wideWindow = CreateWindowExW(0, u"KvAnsiDefault", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
    // The wide call finds the class by the name RegisterClassA was given. The ANSI texts below go
    // to the window named plain, not to this one.
    ASSERT_NE(wideWindow, nullptr);
    WNDCLASSW wideClass{};
    wideClass.lpfnWndProc = &DefWindowProcW;
    wideClass.lpszClassName = u"KvWideDefault";
    ASSERT_NE(RegisterClassW(&wideClass), 0);
    HWND plain = CreateWindowExW(0, u"KvWideDefault", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    EXPECT_TRUE(IsWindowUnicode(plain));
    EXPECT_TRUE(SendMessageA(plain, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xCF\xEB\xE0\xED")));
    EXPECT_EQ(GetWindowTextW(plain, wide, 16), 4);
    EXPECT_EQ(std::u16string(wide), u"План");
    char ansi[3]{};
    // Three bytes hold two letters and the terminator, cut after the conversion from wide.
    EXPECT_EQ(SendMessageA(plain, WM_GETTEXT, sizeof ansi, reinterpret_cast<LPARAM>(ansi)), 2);
    EXPECT_EQ(std::string(ansi), "\xCF\xEB");
    DestroyWindow(plain);
    DestroyWindow(wideWindow);
    DestroyWindow(ansiWindow);
}

}  // namespace

namespace {

std::vector<WPARAM> g_chars;  // the WM_CHAR codes the ANSI test window received

// Records the code before passing the message on, so the list shows what arrived in the order of
// arrival.
LRESULT CharRecordingAnsiProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR)
        g_chars.push_back(wParam);
    return DefWindowProcA(h, msg, wParam, lParam);
}

}  // namespace

TEST(AnsiWindows, CharactersReachAnAnsiProcedureAsCodePage1251Bytes)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CharRecordingAnsiProc;
    wc.lpszClassName = "KvAnsiChars";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND h = CreateOf("KvAnsiChars");
    ASSERT_NE(h, nullptr);
    g_chars.clear();
    SendMessageW(h, WM_CHAR, u'Ж', 0);
    SendMessageW(h, WM_CHAR, u'a', 0);
    SendMessageW(h, WM_CHAR, 0x4E00, 0);  // outside the code page
    SendMessageA(h, WM_CHAR, 0xC6, 0);    // already a 1251 byte
    // Posted, not sent: the conversion must also happen on the way through the queue, PeekMessageW
    // and DispatchMessageW. The loop runs until the queue is empty.
    PostMessageW(h, WM_CHAR, u'я', 0);
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    // In order: Ж becomes C6, a stays as it is, U+4E00 has no place in the code page and becomes a
    // question mark, C6 passes through, and я becomes FF.
    EXPECT_EQ(g_chars, (std::vector<WPARAM>{0xC6, 'a', '?', 0xC6, 0xFF}));
    DestroyWindow(h);
}
