// The front of the performer work orders that the module's two work-order
// methods run: the creation dialog and the loading dialog, each over the
// work-order data of the form.
#pragma once

#include "idl/Host.h"

#include <kvwin/windows.h>

#include <kvcom/ptr.h>

namespace osgard {

class CPerformerInfo {
public:
    CPerformerInfo(HWND owner, IForm* form) : m_owner(owner), m_form(form) {}
    virtual ~CPerformerInfo() = default;
    CPerformerInfo(const CPerformerInfo&) = delete;
    CPerformerInfo& operator=(const CPerformerInfo&) = delete;

    // "Создание нарядов", run modally; S_OK whatever it ends with.
    virtual HRESULT Save();
    // "Загрузка нарядов", run modally; S_OK whatever it ends with.
    virtual HRESULT Load();

protected:
    HWND m_owner;
    kv::ComPtr<IForm> m_form;
};

}  // namespace osgard
