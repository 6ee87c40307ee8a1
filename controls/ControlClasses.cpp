// Registration of the three control classes.
#include "ControlClasses.h"

#include "CoolEdit.h"
#include "CoolGrid.h"
#include "CoolTabPane.h"

#include "idl/QMCommonControlsLibrary.h"

#include <kvwin/resource.h>

namespace hestrum {
namespace {

struct ControlClass {
    const char* name;
    UINT style;  // besides CS_GLOBALCLASS
    LPCWSTR cursor;
    WNDPROC procedure;
};

// True when the class exists with `procedure` or was registered now.
bool RegisterControlClass(const ControlClass& c) noexcept
{
    HINSTANCE library = KvModuleInstance(reinterpret_cast<const void*>(&RegisterControlClasses));
    WNDCLASSA existing{};
    if (GetClassInfoA(library, c.name, &existing))
        return existing.lpfnWndProc == c.procedure;
    WNDCLASSA wc{};
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.procedure;
    wc.hCursor = c.cursor ? LoadCursorW(nullptr, c.cursor) : nullptr;
    wc.lpszClassName = c.name;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

HRESULT RegisterControlClasses() noexcept
{
    const ControlClass classes[] = {
        {QM_COOLTABPANE_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW, &ControlClassProc<CCoolTabPane>},
        {QM_COOLGRID_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr, &ControlClassProc<CCoolGrid>},
        {QM_COOLEDIT_CLASS, CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_IBEAM,
         &ControlClassProc<CCoolEdit>},
    };
    for (const ControlClass& c : classes)
        RegisterControlClass(c);  // a name held by another procedure leaves that control out
    return S_OK;
}

}  // namespace hestrum
