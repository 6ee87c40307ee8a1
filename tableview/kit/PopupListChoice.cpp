// The drop-down list's records and its chosen key.
#include "kit/PopupListChoice.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>

#include <cstring>
#include <string>

namespace tavrin::kit {

// Keeps the records of a drop-down list and ties the list-box strings to them by index. Fill
// stores a record's index as item data, and GetPopupListChoice reads it back to copy that record's
// key, so it must be given the same records, in the same order, that Fill last showed.
std::u16string ThroughAnsi(std::u16string_view text) noexcept
{
    try {
        return kv::FromAnsi(kv::ToAnsi(text));
    } catch (...) {
        return {};
    }
}

void CPopupListItems::Add(int32_t value, const char16_t* text, bool selected)
{
    SPopupListItem item;
    // The other twelve bytes stay zero from the initialiser, so equal integers give equal 16-byte
    // keys.
    std::memcpy(item.key, &value, sizeof value);
    item.text = SysAllocString(text ? text : u"");
    item.selected = selected ? 1 : 0;
    try {
        m_items.push_back(item);
    } catch (...) {
        // The record has no destructor that frees its text, so a failed push_back must free it
        // here.
        SysFreeString(item.text);
        throw;
    }
}

void CPopupListItems::Clear() noexcept
{
    for (SPopupListItem& item : m_items)
        SysFreeString(item.text);
    m_items.clear();
}

void CPopupListItems::Fill(HWND listBox) const noexcept
{
    SendMessageW(listBox, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const std::u16string shown = ThroughAnsi(m_items[i].text ? m_items[i].text : u"");
        const LRESULT at = SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        // LB_ERR and LB_ERRSPACE are negative. The record is skipped, and later ones still carry
        // their own index.
        if (at < 0)
            continue;
        SendMessageW(listBox, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
        if (m_items[i].selected) {
            SendMessageW(listBox, LB_SETCURSEL, WPARAM(at), 0);
            SendMessageW(listBox, LB_SETTOPINDEX, WPARAM(at), 0);
        }
    }
}

bool GetPopupListChoice(HWND listBox, const std::vector<SPopupListItem>& items, uint8_t key[16]) noexcept
{
    if (!key)
        return false;
    const LRESULT selected = SendMessageW(listBox, LB_GETCURSEL, 0, 0);
    if (selected < 0)
        return false;
    const LRESULT index = SendMessageW(listBox, LB_GETITEMDATA, WPARAM(selected), 0);
    if (index < 0 || size_t(index) >= items.size())
        return false;
    std::memcpy(key, items[size_t(index)].key, 16);
    return true;
}

}  // namespace tavrin::kit
