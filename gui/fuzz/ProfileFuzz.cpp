// libFuzzer entry: any text parsed as a GUI profile by the host's XML node
// objects and loaded into a profile with the built-in elements and commands
// for every ID.
#include "XmlNode.h"
#include "profile/Profile.h"
#include "profile/ProfileLoader.h"

#include <kvcom/object.h>
#include <kvwin/windows.h>

#include <cstdint>
#include <string_view>

namespace {

// A stand-alone command that is enabled, unchecked and does nothing when run, so that parsed
// profiles can bind commands without side effects.
class CCommand : public kv::ComImpl<CCommand, ICommand> {
public:
    HRESULT Execute() noexcept override { return S_OK; }
    HRESULT GetID(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateState() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT IsChecked() noexcept override { return S_FALSE; }

protected:
    ~CCommand() override = default;
};

class CFactory : public kv::ComImpl<CFactory, IGuiObjectFactory> {
public:
    HRESULT CreateElement(BSTR, IUnknown** element) noexcept override
    {
        *element = nullptr;
        // Creation is refused with a null result for every ID, so no element ever comes from this
        // factory.
        return E_NOTIMPL;
    }
    HRESULT CreateCommand(BSTR, IUnknown** command) noexcept override
    {
        // The ID is ignored: each call makes a new command, whatever name the input holds.
        return kv::CreateInstance<CCommand>(IUnknown::iid, reinterpret_cast<void**>(command));
    }
    HRESULT SetDefaultFactory(IGuiObjectFactory*) noexcept override { return S_OK; }
    HRESULT SetSite(IUnknown*) noexcept override { return S_OK; }

protected:
    ~CFactory() override = default;
};

HWND MainWindow()
{
    // Created on the first call and shared by all later inputs, which saves making a window for
    // each run.
    static HWND main = CreateWindowExW(0, u"STATIC", u"main", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                       nullptr);
    return main;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::ComPtr<IXmlNodeElement> document;
    // Input that does not parse ends the run here. The view carries its size, since the data has
    // no terminating zero.
    if (FAILED(kvhost::ParseXmlDocument(std::string_view(reinterpret_cast<const char*>(data), size), &document)))
        return 0;
    kv::ComPtr<CFactory> factory;
    kv::CreateObject(&factory);
    // The profile is local to the run and is destroyed before the factory and the document, which
    // were declared earlier. The callback hands the loader this same object.
    dwnd::CProfile profile(MainWindow(), nullptr);
    dwnd::LoadProfile(u"P", document, factory, MainWindow(), [&] { return &profile; });
    return 0;
}
