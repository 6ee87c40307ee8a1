// CGuiObjectFactory: the command factory a view hands the GUI framework, one
// per GetGuiObjectFactory call. It makes one command object per command ID
// and keeps it: the view's standard commands first, then what the default
// factory offers, then script and module commands of the data form.
//
// T supplies `static std::span<const char16_t* const> StandardCommandNames()`
// and the members the commands call (see the command classes).
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "common/Guarded.h"
#include "idl/QMGUILibrary.h"
#include "kit/CommandIds.h"
#include "kit/ModuleCommand.h"
#include "kit/ScriptCommand.h"
#include "kit/StdCommand.h"
#include "kit/ViewLink.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::kit {

template <class T>
class CGuiObjectFactory : public kv::ComImpl<CGuiObjectFactory<T>, IGuiObjectFactory> {
public:
    explicit CGuiObjectFactory(ViewLinkPtr<T> link) : m_link(std::move(link)) {}

    // The views define no elements of their own: the framework then builds
    // its standard element for the profile entry.
    HRESULT CreateElement(BSTR, IUnknown** element) noexcept override
    {
        if (element)
            *element = nullptr;
        return E_INVALIDARG;
    }

    HRESULT CreateCommand(BSTR id, IUnknown** command) noexcept override
    {
        if (!id || !command)
            return E_POINTER;
        *command = nullptr;
        return common::Guarded([&] {
            const std::u16string_view text(id, SysStringLen(id));
            for (const auto& [cachedId, object] : m_cache) {
                if (cachedId == text)
                    return object.CopyTo(command);
            }
            kv::ComPtr<IUnknown> made;
            HRESULT hr = Make(id, text, made);
            if (FAILED(hr))
                return hr;
            m_cache.emplace_back(std::u16string(text), made);
            *command = made.Detach();
            return S_OK;
        });
    }

    HRESULT SetDefaultFactory(IGuiObjectFactory* fallback) noexcept override
    {
        m_default = fallback;
        return S_OK;
    }

    // The framework's site object is neither kept nor used.
    HRESULT SetSite(IUnknown*) noexcept override { return S_OK; }

protected:
    ~CGuiObjectFactory() override = default;

private:
    template <class Command>
    HRESULT MakeCommand(std::u16string_view text, kv::ComPtr<IUnknown>& made)
    {
        Command* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, m_link, std::u16string(text));
        if (FAILED(hr))
            return hr;
        made.Attach(static_cast<ICommand*>(p));
        return S_OK;
    }

    HRESULT Make(BSTR id, std::u16string_view text, kv::ComPtr<IUnknown>& made)
    {
        for (const char16_t* name : T::StandardCommandNames()) {
            if (text == name)
                return MakeCommand<CStdCommand<T>>(text, made);
        }
        if (m_default) {
            // Only the object counts: a fallback that fails but hands one out
            // has it taken.
            m_default->CreateCommand(id, made.ReleaseAndGetAddressOf());
            if (made)
                return S_OK;
        }
        if (IsScriptCommandId(text))
            return MakeCommand<CScriptCommand<T>>(text, made);
        if (IsModuleCommandId(text))
            return MakeCommand<CModuleCommand<T>>(text, made);
        return E_INVALIDARG;
    }

    ViewLinkPtr<T> m_link;
    kv::ComPtr<IGuiObjectFactory> m_default;
    // Released in order of the entries, then the default factory.
    std::vector<std::pair<std::u16string, kv::ComPtr<IUnknown>>> m_cache;
};

}  // namespace tavrin::kit
