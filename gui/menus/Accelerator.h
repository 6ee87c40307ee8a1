// Accelerator texts ("Ctrl+Ins", "Shift+F5") as key bindings, and the
// matching of the routed key messages against them. Shared by the hidden
// accelerator point and the menu points.
#pragma once

#include <kvcom/types.h>

#include <string_view>

namespace dwnd {

enum KeyModifier : int {
    KM_ALT = 1,
    KM_CTRL = 2,
    KM_SHIFT = 4,
};

struct KeyBinding {
    int modifiers = 0;  // KeyModifier bits
    int key = 0;        // virtual key; 0: the text names none and nothing matches
    bool latch = false; // fired, until another routed key message arrives
};

// False only for an empty text; an unknown key name gives key 0.
bool ParseAccelerator(std::u16string_view text, KeyBinding& binding);

// Whether the routed message (GM_KEYDOWN or GM_KEYUP with virtual key vk)
// fires the binding now, with the current Shift, Ctrl and Alt states. A held
// key fires once: repeats are refused until another key message arrives.
bool MatchAccelerator(KeyBinding& binding, UINT message, WPARAM vk);

}  // namespace dwnd
