// Editing members of the view that do nothing yet: their own files replace
// these bodies.
#include "TableViewObject.h"

namespace tavrin {

void CTableFormViewObject::BeginEdit(SSelItem, bool, char) noexcept {}
void CTableFormViewObject::EndEdit(SSelItem) noexcept {}
void CTableFormViewObject::OnEditorChanged() noexcept {}
bool CTableFormViewObject::IsEditing() const noexcept { return false; }
void CTableFormViewObject::CreateEditor(HWND) noexcept {}
void CTableFormViewObject::FocusEditor() noexcept {}
void CTableFormViewObject::MoveEditor(const RECT&) noexcept {}

}  // namespace tavrin
