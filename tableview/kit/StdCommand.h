// CStdCommand: one of the view's standard commands, run and enabled by the
// view itself (T::ExecuteCommand, T::UpdateCommand).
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

protected:
    ~CStdCommand() override = default;
};

}  // namespace tavrin::kit
