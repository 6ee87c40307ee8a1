// CScriptCommand: "$DataForm.Script." followed by a procedure of the view's
// data form, run by the form's script engine (T::RunScriptCommand).
#pragma once

#include "kit/CommandBase.h"
#include "kit/CommandIds.h"

namespace tavrin::kit {

template <class T>
class CScriptCommand : public CCommandBase<CScriptCommand<T>, T> {
    using Base = CCommandBase<CScriptCommand<T>, T>;

public:
    CScriptCommand(ViewLinkPtr<T> link, std::u16string id)
        : Base(std::move(link), std::move(id)), m_procedure(GetProcedureName(this->Id()))
    {
    }

    HRESULT Execute() noexcept override
    {
        T* view = this->View();
        if (view && !m_procedure.empty())
            view->RunScriptCommand(m_procedure);
        return S_OK;
    }
    HRESULT IsEnabled() noexcept override { return this->View() && !m_procedure.empty() ? S_OK : S_FALSE; }

protected:
    ~CScriptCommand() override = default;

private:
    std::u16string m_procedure;
};

}  // namespace tavrin::kit
