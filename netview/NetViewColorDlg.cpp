// The view's colour dialog (213) with its live preview.
#include "NetFormView.h"

namespace nodrel {

void CNetFormView::ChooseColors() noexcept {}

}  // namespace nodrel
