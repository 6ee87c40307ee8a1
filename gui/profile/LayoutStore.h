// Where a profile's bands sit, kept in the settings store per profile name
// and screen size: the values' byte layouts, the rescaling of floating
// positions to another screen size, the default placement of bands without
// a saved one, and saving and loading a docking panel.
#pragma once

#include <kvwin/windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dwnd {

class CPanelBar;

// One band's value (band name + ".Placement"), 40 bytes.
struct StoredPlacement {
    RECT floating{};  // screen coordinates
    RECT docked{};    // relative to the docking area's top-left corner
    int32_t side = 0;
    int32_t preferredSide = 0;
};

constexpr size_t kPlacementBytes = 40;
constexpr size_t kWorkspaceBytes = 32;

std::vector<uint8_t> WritePlacement(const StoredPlacement& placement);
// Nothing unless bytes are exactly 40.
std::optional<StoredPlacement> ReadPlacement(const uint8_t* bytes, size_t length);
// The docking area, then the workspace: 32 bytes.
std::vector<uint8_t> WriteWorkspace(const RECT& area, const RECT& workspace);
bool ReadWorkspace(const uint8_t* bytes, size_t length, RECT* area, RECT* workspace);
// "Resolution": the height in the high 16 bits, the width in the low 16.
int32_t ResolutionValue(int width, int height) noexcept;
// A floating rectangle saved on a screen of saved size, placed on one of
// current size: its top-left scales, its size stays, and it is pulled back
// from beyond the right and bottom edges (not from the left or top).
RECT ScaleFloating(const RECT& rc, SIZE saved, SIZE current) noexcept;

// The settings store's section of a profile.
std::u16string LayoutSection(const std::u16string& profileName);
// Saves the panel's layout; nothing when the store cannot be made.
void SaveLayout(const std::u16string& profileName, const CPanelBar& panel) noexcept;
// Loads the panel's layout (or the default placement) and places the bands;
// nothing at all when the store cannot be made.
void LoadLayout(const std::u16string& profileName, CPanelBar& panel, const RECT& client) noexcept;

}  // namespace dwnd
