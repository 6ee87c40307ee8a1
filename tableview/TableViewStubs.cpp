// Editing and command members of the view that do nothing yet: their own
// files replace these bodies.
#include "TableViewObject.h"

namespace tavrin {

void CTableFormViewObject::BeginEdit(SSelItem, bool, char) noexcept {}
void CTableFormViewObject::EndEdit(SSelItem) noexcept {}
void CTableFormViewObject::OnEditorChanged() noexcept {}
bool CTableFormViewObject::IsEditing() const noexcept { return false; }
void CTableFormViewObject::CreateEditor(HWND) noexcept {}
void CTableFormViewObject::FocusEditor() noexcept {}
void CTableFormViewObject::MoveEditor(const RECT&) noexcept {}
bool CTableFormViewObject::CreateMaster(int, int) noexcept { return false; }
bool CTableFormViewObject::CreateLine(int, int, int) noexcept { return false; }
void CTableFormViewObject::ExecuteCommand(const std::u16string&) noexcept {}
bool CTableFormViewObject::UpdateCommand(const std::u16string&) noexcept { return false; }
void CTableFormViewObject::SetAlignment(int) noexcept {}

}  // namespace tavrin
