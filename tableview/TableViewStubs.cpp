// Command members of the view that do nothing yet: their own files replace
// these bodies.
#include "TableViewObject.h"

namespace tavrin {

bool CTableFormViewObject::CreateMaster(int, int) noexcept { return false; }
bool CTableFormViewObject::CreateLine(int, int, int) noexcept { return false; }
void CTableFormViewObject::ExecuteCommand(const std::u16string&) noexcept {}
bool CTableFormViewObject::UpdateCommand(const std::u16string&) noexcept { return false; }
void CTableFormViewObject::SetAlignment(int) noexcept {}

}  // namespace tavrin
