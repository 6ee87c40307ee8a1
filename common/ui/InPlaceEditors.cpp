// The window of an in-place editor.
#include "common/ui/InPlaceEditors.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <string>

namespace common {

namespace {

// Creates the windows of in-place editors from a superclass registered per module. The module
// handle, found from the address of a function inside it, becomes part of the class name, so
// modules loaded side by side use different names.
HINSTANCE LibraryInstance() noexcept { return KvModuleInstance(reinterpret_cast<const void*>(&LibraryInstance)); }

std::u16string ClassName(const char16_t* prefix, HINSTANCE instance)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string name = prefix;
    auto value = reinterpret_cast<uintptr_t>(instance);
    // Writes every hex digit from the highest down, zeros included, so the length is fixed: a
    // 32-bit 0x00400000 gives 00400000.
    for (int shift = int(sizeof value * 8) - 4; shift >= 0; shift -= 4)
        name += kHex[(value >> shift) & 0xF];
    return name;
}

}  // namespace

HWND CreateEditorWindow(const char16_t* prefix, const char16_t* baseClass, DWORD exStyle, DWORD style,
                        HWND parent) noexcept
{
    try {
        HINSTANCE instance = LibraryInstance();
        std::u16string cls = ClassName(prefix, instance);
        if (!kv::win::RegisterSuperclass(instance, cls.c_str(), baseClass, nullptr))
            return nullptr;
        // The window starts with zero size, so the caller has to place it.
        HWND h = CreateWindowExW(exStyle, cls.c_str(), u"", style, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
        if (h)
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        return h;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace common
