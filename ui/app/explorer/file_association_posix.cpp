// There is no shell registry here: registration says so, removal and the state find nothing.
#include "ui/app/explorer/file_association.h"

namespace tolzeb::ui {

std::unique_ptr<ClassesStore> currentUserClasses() { return nullptr; }

Status registerFileAssociation() {
  return Status(StatusCode::general, L"The file association is not available on this system");
}

Status unregisterFileAssociation() { return Status(); }

AssociationState fileAssociationState() { return AssociationState(); }

}  // namespace tolzeb::ui
