/*
 * Turns an accelerator text into a virtual key with modifier bits, and tests routed key messages
 * against the result. Parsing fills a KeyBinding that the caller keeps; matching reads the current
 * modifier keys and updates the binding's latch. The same binding must be passed for each message,
 * since its latch is what makes a held key fire once.
 */
#include "menus/Accelerator.h"

#include "idl/QMGUILibrary.h"

#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <string>

namespace dwnd {

namespace {

struct KeyName {
    std::u16string_view name;
    int key;
};

constexpr KeyName kKeyNames[] = {
    {u"space", VK_SPACE}, {u"tab", VK_TAB},       {u"enter", VK_RETURN}, {u"bksp", VK_BACK},
    {u"ins", VK_INSERT},  {u"del", VK_DELETE},    {u"home", VK_HOME},    {u"end", VK_END},
    {u"pageup", VK_PRIOR}, {u"pagedn", VK_NEXT}, {u"left", VK_LEFT},    {u"right", VK_RIGHT},
    {u"up", VK_UP},       {u"down", VK_DOWN},     {u"f1", VK_F1},        {u"f2", VK_F2},
    {u"f3", VK_F3},       {u"f4", VK_F4},         {u"f5", VK_F5},        {u"f6", VK_F6},
    {u"f7", VK_F7},       {u"f8", VK_F8},         {u"f9", VK_F9},        {u"f10", VK_F10},
    {u"f11", VK_F11},     {u"f12", VK_F12},
};

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

bool ParseAccelerator(std::u16string_view text, KeyBinding& binding)
{
    if (text.empty())
        return false;
    std::u16string lower = kv::ToLower(text);
    // Resetting the whole binding also clears the latch, and an unknown key name then ends with
    // key 0.
    binding = KeyBinding{};
    if (lower.find(u"ctrl+") != std::u16string::npos)
        binding.modifiers |= KM_CTRL;
    if (lower.find(u"shift+") != std::u16string::npos)
        binding.modifiers |= KM_SHIFT;
    if (lower.find(u"alt+") != std::u16string::npos)
        binding.modifiers |= KM_ALT;
    std::u16string_view keyText = lower;
    size_t plus = lower.rfind(u'+');
    if (plus != std::u16string::npos && plus + 1 < lower.size()) {
        // "ctrl+s" has its last "+" at 4 and size 6, so "s" goes to the keyboard layout;
        // "shift+f5" has 5 and 8, so "f5" goes to the table.
        if (plus + 2 == lower.size()) {
            // One character after the last "+": the key that types it; 255 when none does.
            SHORT scan = VkKeyScanW(lower[plus + 1]);
            BYTE key = LOBYTE(scan);
            if (key != 0) {
                binding.key = key;
                return true;
            }
        }
        keyText = std::u16string_view(lower).substr(plus + 1);
    }
    for (const KeyName& k : kKeyNames)
        if (k.name == keyText)
            binding.key = k.key;
    return true;
}

bool MatchAccelerator(KeyBinding& binding, UINT message, WPARAM vk)
{
    // Modifiers must agree both ways: Ctrl+Ins does not fire while Shift is held too.
    bool exact = binding.key != 0 && int(vk) == binding.key && Down(VK_SHIFT) == ((binding.modifiers & KM_SHIFT) != 0) &&
                 Down(VK_CONTROL) == ((binding.modifiers & KM_CTRL) != 0) &&
                 Down(VK_MENU) == ((binding.modifiers & KM_ALT) != 0);
    if (exact && message == GM_KEYDOWN) {
        // A repeat leaves the latch set, so the caller can tell a held key from a miss.
        if (binding.latch)
            return false;
        binding.latch = true;
        return true;
    }
    // Key up, another key or changed modifiers re-arm the binding.
    binding.latch = false;
    return false;
}

}  // namespace dwnd
