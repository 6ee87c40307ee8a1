// Saved layouts: the byte layouts of the settings store's values, rescaling
// to another screen size, and what activation and deactivation write and read.
#include "idl/Host.h"
#include "profile/LayoutStore.h"
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"
#include "support/ProfileFixture.h"

#include <kvcom/module.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <climits>
#include <cstring>
#include <map>

namespace gui::test {
namespace {

using dwnd::StoredPlacement;

// Pins the stored form byte by byte, since values already saved must stay readable.
TEST(LayoutBytes, LittleEndianWithExactLengths)
{
    // Two rectangles of four 32-bit numbers and two 32-bit sides make 8 * 4 + 2 * 4 = 40 bytes.
    // The -1 shows how a sign is kept, and 0x01020304 has four different bytes, so any change of
    // byte order shows.
    StoredPlacement placement{{1, 2, 3, 4}, {-1, 0x01020304, 7, 8}, GDS_TOP, GDS_LEFT};
    std::vector<uint8_t> bytes = dwnd::WritePlacement(placement);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    // The docked rectangle starts at offset 16, after the floating one; these eight bytes are its
    // left and top.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 24),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    // The sides are compared with plain numbers, not the constants, so renumbering GDS_TOP or
    // GDS_LEFT fails here instead of silently changing what old values mean.
    EXPECT_EQ(bytes[32], 3);
    EXPECT_EQ(bytes[36], 1);
    auto back = dwnd::ReadPlacement(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->docked.top, 0x01020304);
    EXPECT_EQ(back->preferredSide, GDS_LEFT);
    // One byte too many is refused just like one too few: 41 here, 39 below.
    bytes.push_back(0);
    EXPECT_FALSE(dwnd::ReadPlacement(bytes.data(), bytes.size()));
    EXPECT_FALSE(dwnd::ReadPlacement(bytes.data(), 39));

    // Two rectangles without any header: 2 * 16 = 32 bytes, the area first and the workspace after
    // it.
    std::vector<uint8_t> areas = dwnd::WriteWorkspace({0, 0, 1024, 700}, {30, 26, 1024, 700});
    ASSERT_EQ(areas.size(), 32u);
    RECT area{}, workspace{};
    EXPECT_FALSE(dwnd::ReadWorkspace(areas.data(), 31, &area, &workspace));
    ASSERT_TRUE(dwnd::ReadWorkspace(areas.data(), 32, &area, &workspace));
    EXPECT_EQ(workspace.left, 30);
    // The height goes in the high word and the width in the low one: 740 is 0x02E4 and 1024 is
    // 0x0400.
    EXPECT_EQ(dwnd::ResolutionValue(1024, 740), 0x02E40400);
}

TEST(LayoutBytes, FloatingRectanglesScaleAndComeBackOnScreen)
{
    // Only the position scales: 500 * 2048 / 1024 = 1000, and the width of 200 puts the right edge
    // at 1200. Then a right or bottom edge beyond the screen pulls the rectangle back: 1000
    // becomes 2000, its right edge 2100 is 52 too far, so left ends at 1948. The INT_MIN to
    // INT_MAX case has a width that doesn't fit 32 bits, so the arithmetic has to be wider or
    // clamped.
    struct Case {
        RECT saved;
        SIZE from, to;
        RECT expected;
    } cases[] = {
        {{500, 100, 700, 150}, {1024, 740}, {2048, 740}, {1000, 100, 1200, 150}},   // left scales, size stays
        {{1000, 10, 1100, 60}, {1024, 740}, {2048, 740}, {1948, 10, 2048, 60}},     // 2100 pulled back to 2048
        {{10, 700, 110, 760}, {1024, 740}, {1024, 740}, {10, 680, 110, 740}},       // pulled up from below
        {{-50, -20, 50, 20}, {1024, 740}, {2048, 740}, {-100, -20, 0, 20}},         // off to the left stays
        {{2000000000, 0, 2000000100, 10}, {1024, 740}, {2048, 740}, {1948, 0, 2048, 10}},  // too far: clamped
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {1024, 740}, {2048, 1480}, {INT_MIN, INT_MIN, 2048, 1480}},
        {{300, 300, 100, 100}, {1024, 740}, {1024, 740}, {300, 300, 100, 100}},     // inverted: kept as it is
    };
    for (const Case& c : cases) {
        RECT got = dwnd::ScaleFloating(c.saved, c.from, c.to);
        EXPECT_TRUE(EqualRect(&got, &c.expected))
            << c.saved.left << " -> " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

// The settings store, in memory.
class CMemorySettings : public kv::ComImpl<CMemorySettings, IAppRegistry> {
public:
    using Values = std::map<std::u16string, std::vector<uint8_t>>;
    // Static because the factory makes a new object for each request: what one instance writes on
    // deactivation must be there for the next one to read. It also outlives a test, so SetUp
    // clears it.
    static inline Values values;
    // Section and name are joined into one key, such as Profiles\Table1ViewProfile|Resolution.
    static std::u16string Key(LPCOLESTR section, LPCOLESTR name) { return std::u16string(section) + u"|" + name; }

    HRESULT WriteString(LPCOLESTR, LPCOLESTR, LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // Reports every string as missing and leaves the output alone.
    HRESULT ReadString(LPCOLESTR, LPCOLESTR, BSTR*) noexcept override { return S_FALSE; }
    HRESULT DeleteValue(LPCOLESTR, LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // Integers go into the same map as binaries, as four raw bytes, so the tests can inspect or
    // plant both kinds in one way.
    HRESULT WriteInt(LPCOLESTR section, LPCOLESTR name, int value) noexcept override
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        values[Key(section, name)] = bytes;
        return S_OK;
    }
    HRESULT ReadInt(LPCOLESTR section, LPCOLESTR name, int* value) noexcept override
    {
        auto found = values.find(Key(section, name));
        // A value of any other length counts as missing: the result is S_FALSE and the caller's
        // integer keeps what it held.
        if (found == values.end() || found->second.size() != 4)
            return S_FALSE;
        std::memcpy(value, found->second.data(), 4);
        return S_OK;
    }
    HRESULT WriteBinary(LPCOLESTR section, LPCOLESTR name, const BYTE* data, ULONG length) noexcept override
    {
        values[Key(section, name)] = std::vector<uint8_t>(data, data + length);
        return S_OK;
    }
    // The caller owns the returned block and frees it with CoTaskMemFree. An empty value still
    // gets a block of one byte with length 0, which keeps it apart from a missing one, where
    // S_FALSE comes back and both outputs stay untouched.
    HRESULT ReadBinary(LPCOLESTR section, LPCOLESTR name, BYTE** data, ULONG* length) noexcept override
    {
        auto found = values.find(Key(section, name));
        if (found == values.end())
            return S_FALSE;
        *length = ULONG(found->second.size());
        *data = static_cast<BYTE*>(CoTaskMemAlloc(*length ? *length : 1));
        std::memcpy(*data, found->second.data(), *length);
        return S_OK;
    }
    HRESULT DeleteSection(LPCOLESTR) noexcept override { return E_NOTIMPL; }

protected:
    // Protected, so an instance can't live on the stack or be deleted directly; its lifetime
    // belongs to the reference count.
    ~CMemorySettings() override = default;
};

class CMemorySettingsFactory : public kv::ComImpl<CMemorySettingsFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        // The output is already null at this point, so both refusals below leave the caller with a
        // null pointer.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (broken)
            return E_FAIL;
        return kv::CreateInstance<CMemorySettings>(iid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
    // When set, the class stays registered but no store can be created, which plays a machine
    // without a working settings store.
    bool broken = false;

protected:
    ~CMemorySettingsFactory() override = default;
};

// Must match the name the table profile is loaded under in SetUp, or planted values would sit in a
// section nobody reads.
constexpr char16_t kSection[] = u"Profiles\\Table1ViewProfile";

class SavedLayouts : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        // Values left by an earlier test would otherwise be taken for a saved layout.
        CMemorySettings::values.clear();
        ASSERT_EQ(kv::CreateInstance<CMemorySettingsFactory>(IClassFactory::iid, store.PutVoid()), S_OK);
        // From here on, creating CLSID_QMAppRegistry in this process reaches the factory above.
        // This has to come before the first activation, and the cookie is what TearDown needs to
        // undo it.
        ASSERT_EQ(CoRegisterClassObject(CLSID_QMAppRegistry, store, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        factory = new CTestFactory(std::make_shared<CallLog>());
        ASSERT_EQ(gui->CreateProfile(&table), S_OK);
        // This profile is never loaded with anything. Activating it is how the tests deactivate
        // the table profile and so make it save.
        ASSERT_EQ(gui->CreateProfile(&other), S_OK);
        ASSERT_EQ(Load(table, u"Table1ViewProfile", ReadProfileFixture(), factory), S_OK);
    }
    void TearDown() override
    {
        // Withdrawn before the base tears down, so the registration doesn't reach into the next
        // test.
        CoRevokeClassObject(cookie);
        GuiTestHost::TearDown();
    }
    // The height given is the one the stored resolution shows, not that of the screen:
    // Screen(1024, 740) makes a 1024x800 screen with a work area 759 high, and the resolution
    // saved is 1024x740.
    static void Screen(int width, int height)
    {
        RECT work{0, 0, width, height + 19};
        kv::win::SetScreen(width, height + 60, &work);
    }
    // Gives screen coordinates. An unknown name or an object that is no band leaves the window
    // null, GetWindowRect fails, and the result is the all-zero rectangle.
    RECT WindowOf(const char16_t* name)
    {
        kv::ComPtr<IUnknown> object;
        gui->GetGUIObjectByName(kv::Bstr(name), &object);
        HWND window = nullptr;
        if (auto band = object.As<IGUIBand>())
            band->GetWndHandle(&window);
        RECT rc{};
        GetWindowRect(window, &rc);
        return rc;
    }
    static void Put(const char16_t* name, const std::vector<uint8_t>& bytes)
    {
        CMemorySettings::values[CMemorySettings::Key(kSection, name)] = bytes;
    }
    // Uses the same four-byte form as WriteInt, which is the only length ReadInt accepts.
    static void PutInt(const char16_t* name, int value)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        Put(name, bytes);
    }

    kv::ComPtr<CMemorySettingsFactory> store;
    DWORD cookie = 0;
    kv::ComPtr<CTestFactory> factory;
    GUID table{}, other{};
};

TEST_F(SavedLayouts, DeactivationWritesResolutionWorkspaceAndOnePlacementPerBand)
{
    Screen(1024, 740);
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    // Measured while the profile is still active; the next line switches away from it.
    RECT menu = WindowOf(u"Menu");
    ASSERT_EQ(gui->ActivateProfile(other), S_OK);
    auto& values = CMemorySettings::values;
    // Indexing the map creates a missing entry as empty, so an unwritten value shows up as a
    // failed size check.
    auto at = [&](const char16_t* name) { return values[CMemorySettings::Key(kSection, name)]; };
    std::vector<uint8_t> resolution = at(u"Resolution");
    ASSERT_EQ(resolution.size(), 4u);
    int value = 0;
    std::memcpy(&value, resolution.data(), 4);
    EXPECT_EQ(value, 0x02E40400);
    EXPECT_EQ(at(u"Workspace").size(), 32u);
    std::vector<uint8_t> menuBytes = at(u"Menu.Placement");
    ASSERT_EQ(menuBytes.size(), 40u);
    auto placement = dwnd::ReadPlacement(menuBytes.data(), menuBytes.size());
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->side, GDS_TOP);
    EXPECT_EQ(placement->preferredSide, GDS_TOP);
    EXPECT_EQ(placement->docked.top, 0);
    EXPECT_EQ(placement->docked.bottom, menu.bottom + 2) << "the band and its sizing bar";
    // The tool band gets a value of its own, named after its IntName.
    EXPECT_EQ(at(u"Band.Std.Placement").size(), 40u);
}

TEST_F(SavedLayouts, ALayoutSavedOnOneScreenLoadsOnAnother)
{
    // The layout is planted as if saved at 1024x740, with the tool band floating at 500, 100.
    PutInt(u"Resolution", dwnd::ResolutionValue(1024, 740));
    Put(u"Workspace", dwnd::WriteWorkspace({0, 0, 400, 220}, {0, 26, 400, 220}));
    Put(u"Menu.Placement", dwnd::WritePlacement({{}, {0, 0, 400, 26}, GDS_TOP, GDS_TOP}));
    Put(u"Band.Std.Placement", dwnd::WritePlacement({{500, 100, 700, 150}, {}, GDS_FLOATING, GDS_TOP}));
    // Twice as wide and equally high, so left goes from 500 to 1000 and top stays 100.
    Screen(2048, 740);
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    RECT tools = WindowOf(u"Band.Std");
    EXPECT_EQ(tools.left, 1000);
    EXPECT_EQ(tools.top, 100);
    EXPECT_EQ(WindowOf(u"Menu").top, 0) << "docked rectangles are not scaled";

    // "Resolution" 0: no scaling; a "Workspace" of 31 bytes: no saved layout.
    ASSERT_EQ(gui->ActivateProfile(other), S_OK);
    // Planted only after the switch: deactivating the table profile has just saved its own values
    // under these names and would have overwritten them.
    PutInt(u"Resolution", 0);
    Put(u"Band.Std.Placement", dwnd::WritePlacement({{500, 100, 700, 150}, {}, GDS_FLOATING, GDS_TOP}));
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    EXPECT_EQ(WindowOf(u"Band.Std").left, 500);
    ASSERT_EQ(gui->ActivateProfile(other), S_OK);
    // The placement planted next is well formed, and the resolution saved by the switch above
    // matches the present screen. Were the layout used, the band would be at 500 again, so any
    // other position shows that the short workspace discards the whole layout.
    Put(u"Workspace", std::vector<uint8_t>(31, 0));
    Put(u"Band.Std.Placement", dwnd::WritePlacement({{500, 100, 700, 150}, {}, GDS_FLOATING, GDS_TOP}));
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    EXPECT_NE(WindowOf(u"Band.Std").left, 500) << "placed by default";
}

TEST_F(SavedLayouts, DamagedPlacementsLoadWithoutHarm)
{
    PutInt(u"Resolution", dwnd::ResolutionValue(1024, 740));
    Put(u"Workspace", dwnd::WriteWorkspace({0, 0, 400, 220}, {0, 26, 400, 220}));
    // An inverted rectangle and two sides outside the known values; the activation only has to
    // succeed with them.
    Put(u"Menu.Placement", dwnd::WritePlacement({{}, {300, 300, -5, -5}, 77, -1}));
    Put(u"Band.Std.Placement", dwnd::WritePlacement({{2000000000, 2000000000, 2000000100, 2000000050}, {}, 0, 0}));
    Screen(2048, 1480);
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    RECT tools = WindowOf(u"Band.Std");
    // Scaling 2000000000 by two gives 4000000000, beyond a 32-bit int. The band has to end up
    // flush with the lower right corner in its saved size of 100x50, at 1948, 1430.
    EXPECT_EQ(tools.left, 2048 - 100);
    EXPECT_EQ(tools.top, 1480 - 50);
}

TEST_F(SavedLayouts, BandsThatMayDockNowhereOpenFloatingInACascade)
{
    // A first activation: nothing stored for this profile.
    GUID loose{};
    // A profile of another name reads another section, so nothing saved for the table profile can
    // affect it.
    ASSERT_EQ(gui->CreateProfile(&loose), S_OK);
    const char16_t* text = uR"(<Profile Name="Loose" Version="1">)"
                           uR"(<Band ID="StandardBand" IntName="A"><Parameters><Parameter Name="Dock" Value=""/></Parameters></Band>)"
                           uR"(<Band ID="StandardBand" IntName="B"><Parameters><Parameter Name="Dock" Value=""/></Parameters></Band>)"
                           uR"(<Band ID="StandardBand" IntName="C"><Parameters><Parameter Name="Dock" Value=""/></Parameters></Band>)"
                           uR"(</Profile>)";
    ASSERT_EQ(Load(loose, u"Loose", text, factory), S_OK);
    ASSERT_EQ(gui->ActivateProfile(loose), S_OK);
    const RECT a = WindowOf(u"A"), b = WindowOf(u"B"), c = WindowOf(u"C");
    // Band j is moved by 170 + 70 j across and 70 + 70 j down from where it was made.
    EXPECT_EQ(b.left - a.left, 70);
    EXPECT_EQ(b.top - a.top, 70);
    EXPECT_EQ(c.left - b.left, 70);
    EXPECT_EQ(c.top - b.top, 70);
    RECT mainRect{};
    GetWindowRect(main, &mainRect);
    // Band 0 lands 170 across and 70 down from the main window's corner. By the steps above, B is
    // then at 240, 140 and C at 310, 210.
    EXPECT_EQ(a.left - mainRect.left, 170) << a.left << " " << mainRect.left;
    EXPECT_EQ(a.top - mainRect.top, 70) << a.top << " " << mainRect.top;
}

TEST_F(SavedLayouts, WithoutTheStoreNothingIsLoaded)
{
    // Set after SetUp has registered the factory; every later request for a store fails with
    // E_FAIL.
    store->broken = true;
    RECT before = WindowOf(u"Band.Std");
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    RECT after = WindowOf(u"Band.Std");
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    ASSERT_EQ(gui->ActivateProfile(other), S_OK);
    // Deactivation had no store to write to either, and the switch still succeeded.
    EXPECT_TRUE(CMemorySettings::values.empty());
}

}  // namespace
}  // namespace gui::test
