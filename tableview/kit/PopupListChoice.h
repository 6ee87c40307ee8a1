// The item records of an in-place drop-down list (`CPopupList`) and the key
// of the chosen one: each list-box string carries the index of its record
// as item data, so the order the list box shows does not matter.
#pragma once

#include <kvcom/types.h>
#include <kvwin/windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::kit {

// A text as a list shows it after the ANSI code page (1251): characters
// the code page lacks become '?'.
std::u16string ThroughAnsi(std::u16string_view text) noexcept;

// One entry: a 16-byte key (a GUID, or an integer in its first four bytes),
// the text shown, and whether the entry is selected when the list is filled.
struct SPopupListItem {
    uint8_t key[16] = {};
    BSTR text = nullptr;
    int32_t selected = 0;
};

// The records of one list; they free their texts.
class CPopupListItems {
public:
    CPopupListItems() = default;
    CPopupListItems(const CPopupListItems&) = delete;
    CPopupListItems& operator=(const CPopupListItems&) = delete;
    ~CPopupListItems() { Clear(); }

    // Appends {integer key, text, selected}.
    void Add(int32_t value, const char16_t* text, bool selected);
    void Clear() noexcept;
    const std::vector<SPopupListItem>& Items() const noexcept { return m_items; }

    // Empties the list box and adds each record's text (through the ANSI
    // code page) with its index as item data; a record marked selected
    // selects its string and scrolls it to the top.
    void Fill(HWND listBox) const noexcept;

private:
    std::vector<SPopupListItem> m_items;
};

// The key of the list box's current selection: false, `key` untouched,
// when nothing is selected, the item data is negative or lies beyond the
// records.
bool GetPopupListChoice(HWND listBox, const std::vector<SPopupListItem>& items, uint8_t key[16]) noexcept;

}  // namespace tavrin::kit
