// CStdCommand: one of the view's standard commands, run and enabled by the
// view itself (T::ExecuteCommand, T::UpdateCommand), and checked by it when
// the view has T::IsCommandChecked.
#pragma once

#include "kit/CommandBase.h"

namespace tavrin::kit {

template <class T>
class CStdCommand : public CCommandBase<CStdCommand<T>, T> {
    using Base = CCommandBase<CStdCommand<T>, T>;

public:
    using Base::Base;

    HRESULT Execute() noexcept override
    {
        if (T* view = this->View())
            view->ExecuteCommand(this->Id());
        return S_OK;
    }
    HRESULT IsEnabled() noexcept override
    {
        T* view = this->View();
        return view && view->UpdateCommand(this->Id()) ? S_OK : S_FALSE;
    }
    HRESULT IsChecked() noexcept override
    {
        if constexpr (requires(T& v, const std::u16string& id) { v.IsCommandChecked(id); }) {
            T* view = this->View();
            return view && view->IsCommandChecked(this->Id()) ? S_OK : S_FALSE;
        } else {
            return S_FALSE;
        }
    }

protected:
    ~CStdCommand() override = default;
};

}  // namespace tavrin::kit
