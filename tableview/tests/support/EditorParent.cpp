/*
 * Creates windows whose procedure writes chosen messages as words into one static log, which tests
 * read through EditorParentLog. Each creation empties that log, so words from an earlier window
 * are lost and two living windows would share it.
 */
#include "support/EditorParent.h"

#include "TextInputCtrl.h"

namespace tavrin::test {

std::vector<std::string>& EditorParentLog()
{
    static std::vector<std::string> log;
    return log;
}

namespace editorparent {

LRESULT LoggingProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::vector<std::string>& log = EditorParentLog();
    if (msg == kEditorChangedMessage)
        log.push_back("changed");
    else if (msg == WM_CHAR)
        log.push_back("char " + std::to_string(wParam));
    else if (msg == WM_KEYDOWN)
        log.push_back("key " + std::to_string(wParam));
    else if (msg == WM_CONTEXTMENU)
        log.push_back("context");
    else if (msg == WM_MOUSEWHEEL)
        log.push_back("wheel");
    // Logged messages go on to the default handling too, and so do those that creation itself
    // depends on.
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace editorparent

HWND CreateEditorParent()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &editorparent::LoggingProc;
    wc.lpszClassName = u"TavrinEditorParent";
    // Later calls find the class already registered and fail here, which does no harm: the first
    // registration serves them.
    RegisterClassW(&wc);
    EditorParentLog().clear();
    return CreateWindowExW(0, u"TavrinEditorParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
}

}  // namespace tavrin::test
