// The small shared functions of the table view library.
#include "kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstring>

namespace tavrin::kit {

namespace {

// This library's own resources: the module that holds this code.
HINSTANCE LibraryInstance() noexcept { return KvModuleInstance(reinterpret_cast<const void*>(&CreateToolbar)); }

// The tool-bar resource (RT_TOOLBAR): 16-bit version, image width, image
// height, item count, then the items' command IDs (0 for a separator).
struct ToolbarResource {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> items;
};

// Fills out only after both size checks have passed, so a missing or short resource leaves it as
// it was.
bool ReadToolbarResource(HINSTANCE instance, int resourceId, ToolbarResource& out) noexcept
{
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), RT_TOOLBAR);
    if (!found)
        return false;
    const DWORD size = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    // The four 16-bit header words take 8 bytes and must be there before the item count is read.
    if (!bytes || size < 8)
        return false;
    // Words are put together low byte first, so bytes 0x10 0x00 give 16.
    auto word = [bytes](size_t i) { return uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    const size_t count = word(3);
    // Three items, for example, need 8 + 2 * 3 = 14 bytes.
    if (size < 8 + 2 * count)
        return false;
    out.width = word(1);
    out.height = word(2);
    out.items.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.items.push_back(word(4 + i));
    return true;
}

}  // namespace

HRESULT CopyToCountedArray(SCountedInts* out, const std::vector<int32_t>& list) noexcept
{
    if (!out)
        return E_INVALIDARG;
    // The old array is freed only when the count is not zero, so the caller must set the count
    // before the first call. With a count of 0 the old pointer is overwritten unread.
    if (out->count != 0)
        CoTaskMemFree(out->items);
    out->count = 0;
    out->items = nullptr;
    if (list.empty())
        return S_OK;
    auto* items = static_cast<int32_t*>(CoTaskMemAlloc(list.size() * sizeof(int32_t)));
    if (!items)
        return E_OUTOFMEMORY;
    std::memcpy(items, list.data(), list.size() * sizeof(int32_t));
    out->count = int32_t(list.size());
    out->items = items;
    return S_OK;
}

HRESULT CreateTahomaFont(HFONT* font) noexcept
{
    if (!font)
        return E_INVALIDARG;
    LOGFONTW lf{};
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    // At 96 dpi the height below is 80 * 96 / 720 = 10.67, rounded by MulDiv to 11. The minus sign
    // asks for that character height instead of a cell height.
    if (dpi <= 0)
        dpi = 96;  // a screen without a drawing layer: the layer's fixed resolution
    // 80 tenths of a point at the screen's vertical resolution.
    lf.lfHeight = -MulDiv(80, dpi, 720);
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    *font = CreateFontIndirectW(&lf);
    return *font ? S_OK : E_FAIL;
}

HWND CreateToolbar(const POINT* position, HWND parent, int controlId, int resourceId, const int* buttonIds) noexcept
{
    try {
        const HINSTANCE instance = LibraryInstance();
        ToolbarResource resource;
        if (!ReadToolbarResource(instance, resourceId, resource))
            return nullptr;
        // Counts up to the -1 that ends the list, and a null list counts as empty. The count also
        // sets the bar's width below.
        int requested = 0;
        while (buttonIds && buttonIds[requested] != -1)
            ++requested;

        // CCS_NOPARENTALIGN and CCS_NORESIZE stop the control from placing and sizing itself,
        // which leaves both to the SetWindowPos call below.
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_FLAT |
                            TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_TOP;
        HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(INT_PTR(controlId)), instance, nullptr);
        if (!bar)
            return nullptr;
        // The control must know the size of TBBUTTON before any button is added.
        SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);

        std::vector<TBBUTTON> buttons;
        for (int i = 0; i < requested; ++i) {
            const int id = buttonIds[i];
            // The image index is the number of non-separator items before the command. With items
            // 100, 0, 101, command 101 gets image 1, because the separator has no picture.
            int image = 0;
            auto item = resource.items.begin();
            for (; item != resource.items.end() && *item != id; ++item) {
                if (*item != 0)
                    ++image;
            }
            // An id of 0 would match a separator, so it is turned away as well.
            if (item == resource.items.end() || id == 0)
                continue;  // not in the resource: no button
            // The tip text: the string resource of the command, at most 31
            // characters, ended by two zero bytes for TB_ADDSTRINGA.
            char tip[33] = {};
            LoadStringA(instance, UINT(id), tip, 32);
            const LRESULT stringIndex = SendMessageW(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(tip));
            TBBUTTON b{};
            b.iBitmap = image;
            b.idCommand = id;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
            b.iString = INT_PTR(stringIndex);
            buttons.push_back(b);
        }

        TBADDBITMAP bitmap{instance, UINT_PTR(resourceId)};
        SendMessageW(bar, TB_ADDBITMAP, resource.items.size(), reinterpret_cast<LPARAM>(&bitmap));
        SendMessageW(bar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
        SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(resource.width, resource.height));
        SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(resource.width + 7, resource.height + 7));
        // With no text rows the button strings are not drawn on the buttons, and the bar shows
        // them as tool tips instead.
        SendMessageW(bar, TB_SETMAXTEXTROWS, 0, 0);

        const POINT at = position ? *position : POINT{0, 0};
        // Images of 16 by 15 with 5 listed commands give a bar of 23 * 5 = 115 by 22 pixels.
        SetWindowPos(bar, nullptr, at.x, at.y, (resource.width + 7) * requested, resource.height + 7,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(bar, nullptr, TRUE);
        return bar;
    } catch (...) {
        return nullptr;
    }
}

// The popup still belongs to its parent menu and is destroyed with it, so the caller must not
// destroy it separately.
HRESULT GetFirstSubMenu(HMENU menu, HMENU* subMenu) noexcept
{
    if (!subMenu)
        return E_INVALIDARG;
    *subMenu = nullptr;
    // A null menu counts as empty, and GetMenuItemCount gives -1 on failure. Either way the loop
    // does not run and the answer is S_FALSE.
    const int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        if (HMENU popup = GetSubMenu(menu, i)) {
            *subMenu = popup;
            return S_OK;
        }
    }
    return S_FALSE;
}

COLORREF ScaleColor(COLORREF color, int multiplier, int divisor) noexcept
{
    auto scale = [&](int shift) -> COLORREF {
        const long long part = (color >> shift) & 0xFF;
        // A channel of 200 scaled by 3 / 2 gives 300, which is then held to 255. The 64-bit
        // product cannot overflow, a negative result becomes 0, and a divisor of 0 gives 255 in
        // each channel, which is white.
        const long long scaled = divisor ? part * multiplier / divisor : 255;
        return COLORREF(std::clamp<long long>(scaled, 0, 255)) << shift;
    };
    return scale(0) | scale(8) | scale(16);
}

// The returned pointer is good only while its entry stays in keep. When the vector grows it moves
// the owning pointers, not the buffers, so earlier texts stay valid.
const char16_t* LoadTextResource(HRSRC resource, HMODULE module, TextKeepList& keep) noexcept
{
    try {
        const DWORD size = SizeofResource(module, resource);
        HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        const auto* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (!bytes)
            return nullptr;
        // A byte yields at most one UTF-16 unit, so size units hold the text. The extra one is for
        // the zero, which MultiByteToWideChar does not add when given an explicit length.
        auto text = std::make_unique<char16_t[]>(size_t(size) + 1);
        const int converted = size ? MultiByteToWideChar(CP_ACP, 0, bytes, int(size), text.get(), int(size)) : 0;
        // A failed conversion returns 0, so the caller gets an empty text, not null.
        text[size_t(std::max(converted, 0))] = u'\0';
        keep.push_back(std::move(text));
        return keep.back().get();
    } catch (...) {
        return nullptr;
    }
}

// Null pointers keep their place in the copy, so indexes match the source list. References are
// added only once the array exists, so a failed allocation leaves nothing to release.
SCountedUnknowns MakeCountedUnknowns(const std::vector<IUnknown*>& list) noexcept
{
    if (list.empty())
        return {0, nullptr};
    auto* items = static_cast<IUnknown**>(CoTaskMemAlloc(list.size() * sizeof(IUnknown*)));
    if (!items)
        return {0, nullptr};
    for (size_t i = 0; i < list.size(); ++i) {
        items[i] = list[i];
        if (items[i])
            items[i]->AddRef();
    }
    return {int32_t(list.size()), items};
}

// Items are released before the array holding them is freed. Resetting the list afterwards means a
// second call finds nothing to release.
void FreeCountedUnknowns(SCountedUnknowns* list) noexcept
{
    if (!list)
        return;
    for (int32_t i = 0; list->items && i < list->count; ++i)
        if (list->items[i])
            list->items[i]->Release();
    CoTaskMemFree(list->items);
    *list = {0, nullptr};
}

}  // namespace tavrin::kit
