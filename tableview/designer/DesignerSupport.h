// What the designer's dialogs, pages and controls share: counted arrays
// taken into vectors, list and combo entries carrying the index of their
// ID, the position rule of a refilled list, and window texts.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/variant.h>
#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace tavrin::designer {

// The IDs of a counted array, which is freed.
std::vector<GUID> TakeIds(CAUUID& ids);
std::vector<int> TakeIds(CAL& ids);

// Whether `id` is in `ids`.
bool Contains(const std::vector<GUID>& ids, const GUID& id) noexcept;

// The kind of list a window is: a combo box or a list box.
enum class ListKind { Combo, List };

// Adds `text` (through the ANSI code page) with `index` as item data;
// answers the new entry's position, or -1.
int AddEntry(HWND list, ListKind kind, std::u16string_view text, size_t index) noexcept;
// The item data of the selected entry; -1 when none is selected.
int SelectedIndex(HWND list, ListKind kind) noexcept;
int SelectedPosition(HWND list, ListKind kind) noexcept;
void Select(HWND list, ListKind kind, int position) noexcept;
void Reset(HWND list, ListKind kind) noexcept;
int Count(HWND list, ListKind kind) noexcept;
// Selects the remembered position when the list has entries: -1 becomes
// 0, a position past the end the last one.
void SelectRemembered(HWND list, ListKind kind, int remembered) noexcept;

std::u16string WindowText(HWND window);

}  // namespace tavrin::designer
