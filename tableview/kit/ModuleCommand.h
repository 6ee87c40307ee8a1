// CModuleCommand: "$DataForm.Module." followed by a module of the view's data
// form and one of its methods (T::RunModuleCommand).
#pragma once

#include "kit/CommandBase.h"
#include "kit/CommandIds.h"

namespace tavrin::kit {

template <class T>
class CModuleCommand : public CCommandBase<CModuleCommand<T>, T> {
    using Base = CCommandBase<CModuleCommand<T>, T>;

public:
    CModuleCommand(ViewLinkPtr<T> link, std::u16string id)
        : Base(std::move(link), std::move(id)), m_target(ParseModuleMethod(this->Id()))
    {
    }

    HRESULT Execute() noexcept override
    {
        T* view = this->View();
        if (view && Named())
            view->RunModuleCommand(m_target.module, m_target.method);
        return S_OK;
    }
    HRESULT IsEnabled() noexcept override { return this->View() && Named() ? S_OK : S_FALSE; }

protected:
    ~CModuleCommand() override = default;

private:
    bool Named() const noexcept { return !m_target.module.empty() && !m_target.method.empty(); }

    ModuleMethod m_target;
};

}  // namespace tavrin::kit
