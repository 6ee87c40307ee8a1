// What the three command classes of a view share: the link to their view,
// the whole command ID, and the ICommand slots that answer alike.
#pragma once

#include <kvcom/object.h>
#include <kvcom/variant.h>

#include "idl/QMGUILibrary.h"
#include "kit/ViewLink.h"

#include <string>

namespace tavrin::kit {

// Derived supplies Execute and IsEnabled. Each live command holds the
// library's lock (the object framework's default), so the library stays
// loaded while the GUI framework keeps commands.
template <class Derived, class T>
class CCommandBase : public kv::ComImpl<Derived, ICommand> {
public:
    CCommandBase(ViewLinkPtr<T> link, std::u16string id) : m_link(std::move(link)), m_id(std::move(id)) {}

    HRESULT GetID(BSTR* id) noexcept override
    {
        if (!id)
            return E_POINTER;
        *id = SysAllocStringLen(m_id.data(), UINT(m_id.size()));
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT UpdateState() noexcept override { return S_OK; }
    HRESULT IsChecked() noexcept override { return S_FALSE; }

protected:
    ~CCommandBase() override = default;

    // The view, or null once the view is gone: a command without a view is off.
    T* View() const noexcept { return m_link ? m_link->view : nullptr; }
    const std::u16string& Id() const noexcept { return m_id; }

private:
    ViewLinkPtr<T> m_link;
    std::u16string m_id;
};

}  // namespace tavrin::kit
