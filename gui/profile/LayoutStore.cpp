/*
 * Saves and restores the places of a docking panel's bands in a store section named after the
 * profile. SaveLayout writes the screen size, the two workspace rectangles and one fixed-size
 * value per band. LoadLayout reads them in that order, each step depending on the one before:
 * without a resolution no workspace is read, and without a workspace no band value is. A band
 * without a usable value gets a default place that builds on the bands before it, so bands must be
 * handled in index order.
 */
#include "profile/LayoutStore.h"

#include "bands/PanelBar.h"
#include "common/ByteIO.h"
#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <algorithm>
#include <cmath>
#include <climits>

namespace dwnd {

namespace {

constexpr char16_t kStoreProgId[] = u"QMCommonObjects.QMAppRegistry";

void WriteRect(common::ByteWriter& out, const RECT& rc)
{
    out.I32(rc.left);
    out.I32(rc.top);
    out.I32(rc.right);
    out.I32(rc.bottom);
}

// Assigns rc even when a read failed, so callers must go by the result or check the reader
// afterwards.
bool ReadRect(common::ByteReader& in, RECT* rc)
{
    int32_t v[4]{};
    for (int32_t& x : v)
        in.I32(x);
    *rc = RECT{v[0], v[1], v[2], v[3]};
    return in.Ok();
}

// A stored coordinate times the scale, as an int: truncated toward zero, and
// held within the int32 range (a damaged store may hold anything).
int32_t Scaled(int32_t coordinate, float scale) noexcept
{
    double value = std::trunc(double(float(coordinate) * scale));
    // The negated comparison also catches NaN, which becomes 0; a number below the range becomes
    // INT32_MIN. Converting either straight to int32_t would be undefined.
    if (!(value >= double(INT32_MIN)))
        return value != value ? 0 : INT32_MIN;
    if (value > double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

kv::ComPtr<IAppRegistry> OpenStore() noexcept
{
    kv::ComPtr<IAppRegistry> store;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(kStoreProgId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IAppRegistry::iid, store.PutVoid())))
        return nullptr;
    return store;
}

std::optional<std::vector<uint8_t>> ReadBytes(IAppRegistry* store, const std::u16string& section,
                                              const std::u16string& name)
{
    BYTE* data = nullptr;
    ULONG length = 0;
    // Only S_OK counts as found. The buffer is freed with CoTaskMemFree on both paths, which
    // accepts null.
    if (store->ReadBinary(section.c_str(), name.c_str(), &data, &length) != S_OK) {
        CoTaskMemFree(data);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // S_OK without data gives an empty vector, not nullopt; the length checks in ReadPlacement and
    // ReadWorkspace then reject it.
    if (data)
        bytes.assign(data, data + length);
    CoTaskMemFree(data);
    return bytes;
}

// Moves a rectangle by whole pixels without overflowing.
RECT Moved(const RECT& rc, long long dx, long long dy)
{
    auto clamp = [](long long v) { return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    return RECT{clamp(rc.left + dx), clamp(rc.top + dy), clamp(rc.right + dx), clamp(rc.bottom + dy)};
}

}  // namespace

// Ten 32-bit values. ReadPlacement must read them in the same order, and kPlacementBytes must
// follow any change.
std::vector<uint8_t> WritePlacement(const StoredPlacement& placement)
{
    common::ByteWriter out;
    WriteRect(out, placement.floating);
    WriteRect(out, placement.docked);
    out.I32(placement.side);
    out.I32(placement.preferredSide);
    return out.TakeBytes();
}

std::optional<StoredPlacement> ReadPlacement(const uint8_t* bytes, size_t length)
{
    if (!bytes || length != kPlacementBytes)
        return std::nullopt;
    common::ByteReader in(bytes, length);
    StoredPlacement placement;
    ReadRect(in, &placement.floating);
    ReadRect(in, &placement.docked);
    in.I32(placement.side);
    in.I32(placement.preferredSide);
    if (!in.Ok())
        return std::nullopt;
    return placement;
}

std::vector<uint8_t> WriteWorkspace(const RECT& area, const RECT& workspace)
{
    common::ByteWriter out;
    WriteRect(out, area);
    WriteRect(out, workspace);
    return out.TakeBytes();
}

bool ReadWorkspace(const uint8_t* bytes, size_t length, RECT* area, RECT* workspace)
{
    if (!bytes || length != kWorkspaceBytes)
        return false;
    common::ByteReader in(bytes, length);
    ReadRect(in, area);
    return ReadRect(in, workspace);
}

// 1920 by 1017 gives 1017 * 65536 + 1920 = 66652032. Only the low 16 bits of the width are kept,
// so it cannot spill into the height.
int32_t ResolutionValue(int width, int height) noexcept
{
    return int32_t((uint32_t(height) << 16) | (uint32_t(width) & 0xFFFF));
}

// Both sides of saved must be non-zero, which LoadLayout ensures. From 1000x1000 to 500x500, {800,
// 100, 1000, 300} first gets left 400, top 50 and right 600; the 100 beyond the edge come off
// left, giving {300, 50, 500, 250}.
RECT ScaleFloating(const RECT& rc, SIZE saved, SIZE current) noexcept
{
    float scaleX = float(current.cx) / float(saved.cx);
    float scaleY = float(current.cy) / float(saved.cy);
    // Computed in 64 bits, because a damaged rectangle may span more than an int holds.
    long long width = (long long)rc.right - rc.left, height = (long long)rc.bottom - rc.top;
    long long left = Scaled(rc.left, scaleX), top = Scaled(rc.top, scaleY);
    long long right = left + width, bottom = top + height;
    if (right > current.cx) {
        left -= right - current.cx;
        right = current.cx;
    }
    if (bottom > current.cy) {
        top -= bottom - current.cy;
        bottom = current.cy;
    }
    auto clamp = [](long long v) { return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    return RECT{clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

std::u16string LayoutSection(const std::u16string& profileName) { return u"Profiles\\" + profileName; }

void SaveLayout(const std::u16string& profileName, const CPanelBar& panel) noexcept
{
    try {
        kv::ComPtr<IAppRegistry> store = OpenStore();
        if (!store)
            return;
        std::u16string section = LayoutSection(profileName);
        const CDockLayout& layout = panel.Layout();
        // LoadLayout measures the current screen with the same two metrics; with different ones
        // floating bands would be rescaled on an unchanged screen.
        store->WriteInt(section.c_str(), u"Resolution",
                        ResolutionValue(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)));
        std::vector<uint8_t> areas = WriteWorkspace(layout.dockingArea, layout.workspace);
        store->WriteBinary(section.c_str(), u"Workspace", areas.data(), ULONG(areas.size()));
        for (size_t i = 0; i < layout.bands.size(); ++i) {
            const DockBand& band = layout.bands[i];
            StoredPlacement placement;
            placement.floating = band.floating;
            // With the docking area's left at 4, a band whose left is 104 is stored with 100.
            placement.docked = Moved(band.docked, -(long long)layout.dockingArea.left, -(long long)layout.dockingArea.top);
            placement.side = band.side;
            placement.preferredSide = band.preferredSide;
            std::vector<uint8_t> bytes = WritePlacement(placement);
            // Keyed by band name, not index, so a band keeps its place when the order of bands
            // changes.
            std::u16string name = panel.Name(i) + u".Placement";
            store->WriteBinary(section.c_str(), name.c_str(), bytes.data(), ULONG(bytes.size()));
        }
    } catch (...) {
        // A layout that cannot be written is simply not remembered.
    }
}

namespace {

// The default place of band j: floating bands cascade; a band docks at the
// first side it allows (top, left, right, bottom), beside the previous band
// of that side when that one has room, else in a new row.
void PlaceByDefault(CPanelBar& panel, size_t j, const RECT& client)
{
    CDockLayout& layout = panel.Layout();
    DockBand& band = layout.bands[j];
    // Band 2 moves 310 right and 210 down from its created rectangle.
    band.floating = Moved(panel.CreatedRect(j), 170 + 70 * (long long)j, 70 + 70 * (long long)j);
    band.docked = RECT{};
    band.side = band.preferredSide = GDS_FLOATING;
    int side = GDS_FLOATING;
    for (int candidate : {GDS_TOP, GDS_LEFT, GDS_RIGHT, GDS_BOTTOM})
        if (band.CanDock(candidate)) {
            side = candidate;
            break;
        }
    if (side == GDS_FLOATING)
        return;
    band.side = band.preferredSide = side;
    bool vertical = side == GDS_LEFT || side == GDS_RIGHT;
    int previous = -1;
    for (size_t k = 0; k < j; ++k) {
        DockBand& earlier = layout.bands[k];
        if (earlier.side != side)
            continue;
        previous = int(k);
        // A single band shares its row with no other, but it still counts as previous when a new
        // row is started.
        if (earlier.single)
            continue;
        SIZE earlierNatural = panel.Measure(k, side, SIZE{0, 0});
        SIZE natural = panel.Measure(j, side, SIZE{0, 0});
        // Measured again at the earlier band's size, to see whether this band comes out with that
        // row's thickness.
        SIZE asked = panel.Measure(j, side, earlierNatural);
        RECT& e = earlier.docked;
        // Only a band that reaches the client's right edge can give up room. With e from 0 to
        // 1000, the earlier band 300 wide and this one 200, 1000 - 2 - 300 = 698 is enough: e
        // shrinks to 0..300 and this band takes 300..1000.
        if (!vertical && e.right >= client.right && asked.cy == earlierNatural.cy &&
            (e.right - e.left) - 2 - earlierNatural.cx >= natural.cx) {
            e.right = e.left + earlierNatural.cx;
            band.docked = RECT{e.right, e.top, client.right, e.bottom};
            return;
        }
        if (vertical && e.bottom >= client.bottom && asked.cx == earlierNatural.cx &&
            (e.bottom - e.top) - 2 - earlierNatural.cy >= natural.cy) {
            e.bottom = e.top + earlierNatural.cy;
            band.docked = RECT{e.left, e.bottom, e.right, client.bottom};
            return;
        }
    }
    SIZE natural = panel.Measure(j, side, SIZE{client.right - client.left, client.bottom - client.top});
    const RECT* before = previous >= 0 ? &layout.bands[size_t(previous)].docked : nullptr;
    switch (side) {
    case GDS_TOP:
        band.docked = RECT{client.left, client.top, client.right, client.top + natural.cy + 2};
        if (before)
            OffsetRect(&band.docked, 0, before->bottom);
        break;
    case GDS_BOTTOM:
        // With client.bottom 600 and natural.cy 24 the band takes 574..600; if the previous band
        // begins at 574, the offset is -26 and it takes 548..574.
        band.docked = RECT{client.left, client.bottom - natural.cy - 2, client.right, client.bottom};
        if (before)
            OffsetRect(&band.docked, 0, before->top - band.docked.bottom);
        break;
    case GDS_LEFT:
        band.docked = RECT{client.left, client.top, client.left + natural.cx + 2, client.bottom};
        if (before)
            OffsetRect(&band.docked, before->right, 0);
        break;
    // Only GDS_RIGHT arrives here: floating returned above and the other three sides have their
    // own cases.
    default:
        band.docked = RECT{client.right - natural.cx - 2, client.top, client.right, client.bottom};
        if (before)
            OffsetRect(&band.docked, before->left - band.docked.right, 0);
        break;
    }
}

}  // namespace

void LoadLayout(const std::u16string& profileName, CPanelBar& panel, const RECT& client) noexcept
{
    try {
        kv::ComPtr<IAppRegistry> store = OpenStore();
        if (!store)
            return;
        std::u16string section = LayoutSection(profileName);
        CDockLayout& layout = panel.Layout();
        SIZE current{GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
        SIZE saved{0, 0};
        bool savedLayout = false;
        int resolution = 0;
        if (store->ReadInt(section.c_str(), u"Resolution", &resolution) == S_OK) {
            // Unpacks ResolutionValue; the unsigned shift keeps a large height from turning
            // negative.
            saved = SIZE{resolution & 0xFFFF, int(uint32_t(resolution) >> 16)};
            auto areas = ReadBytes(store, section, u"Workspace");
            RECT area{}, workspace{};
            // Read into locals first, so a bad value leaves the panel's own rectangles as they
            // were.
            if (areas && ReadWorkspace(areas->data(), areas->size(), &area, &workspace)) {
                layout.dockingArea = area;
                layout.workspace = workspace;
                savedLayout = true;
            }
        }
        // Without a usable saved size the scale becomes 1, and ScaleFloating does not divide by
        // zero.
        if (saved.cx == 0 || saved.cy < 1)
            saved = current;
        for (size_t j = 0; j < layout.bands.size(); ++j) {
            std::optional<StoredPlacement> placement;
            if (savedLayout) {
                auto bytes = ReadBytes(store, section, panel.Name(j) + u".Placement");
                if (bytes)
                    placement = ReadPlacement(bytes->data(), bytes->size());
            }
            if (!placement) {
                // A missing or malformed value sends just this band to its default place, though
                // an earlier band may be shrunk to make room for it.
                PlaceByDefault(panel, j, client);
                continue;
            }
            DockBand& band = layout.bands[j];
            band.floating = ScaleFloating(placement->floating, saved, current);
            band.docked = placement->docked;
            // A stored side outside GDS_FLOATING to GDS_BOTTOM is replaced by 0.
            band.side = placement->side >= GDS_FLOATING && placement->side <= GDS_BOTTOM ? placement->side : 0;
            band.preferredSide = placement->preferredSide;
        }
        // Comes after the loop because a later band placed by default can still change an earlier
        // band's rectangle.
        panel.Materialise();
    } catch (...) {
        // Bands stay where they are.
    }
}

}  // namespace dwnd
