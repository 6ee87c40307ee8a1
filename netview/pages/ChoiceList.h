// The values behind a drop-down list of the type pages: each entry's item
// data is the index of its value here, so a sorted list keeps the tie
// between entry and value whatever its order.
#pragma once

#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace nodrel {

template <class Value>
class ChoiceList {
public:
    // Empties the list and adds the entry `none` with its value, selected
    // when selectNone.
    void Reset(HWND combo, const char16_t* none, const Value& noneValue, bool selectNone)
    {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        m_values.clear();
        Add(combo, none, noneValue, selectNone);
    }

    // Adds an entry; it is selected when `select`.
    void Add(HWND combo, const std::u16string& text, const Value& value, bool select)
    {
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (at < 0)
            return;
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(m_values.size()));
        m_values.push_back(value);
        if (select)
            SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    }

    // The value of the selected entry; false when none is selected or its
    // item data is no index of this list.
    bool Chosen(HWND combo, Value& out) const
    {
        const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (at < 0)
            return false;
        const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, WPARAM(at), 0);
        if (index < 0 || size_t(index) >= m_values.size())
            return false;
        out = m_values[size_t(index)];
        return true;
    }

private:
    std::vector<Value> m_values;
};

}  // namespace nodrel
