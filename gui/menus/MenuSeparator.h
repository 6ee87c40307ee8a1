// dwnd::CMenuSeparator: the separator line of a drop-down menu ("MenuSeparator").
#pragma once

#include "ElementBase.h"

namespace dwnd {

class CMenuSeparator : public CWindowlessElement<CMenuSeparator, IGUIElement> {
public:
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT Draw(HDC dc) noexcept override;

protected:
    ~CMenuSeparator() override = default;
};

}  // namespace dwnd
