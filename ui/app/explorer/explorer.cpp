// The file association and the Explorer menu: registering and removing the association for the
// current user, installing, removing and checking the packaged menu, its five switches, and
// reading what is in place now.
#include "ui/app/explorer/explorer.h"

#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

ExplorerIntegration Explorer::readIntegration() {
  ExplorerIntegration now;
  now.package = packageState();
  now.menuSettings = loadMenuSettings();
  now.association = fileAssociationState();
  return now;
}

// The page shows what the registry holds afterwards, whether or not the change went through:
// a registration that failed half way has still written its first values.
void Explorer::changeAssociation(bool registering, ExplorerIntegration& shown) {
  const Status changed = registering ? registerFileAssociation() : unregisterFileAssociation();
  shown.association = fileAssociationState();
  host_.repaint();
  showFailure(changed);
}

void Explorer::onCommand(Command id, ExplorerIntegration& shown) {
  switch (id) {
    case Command::RegisterAssociation:
    case Command::UnregisterAssociation:
      return changeAssociation(id == Command::RegisterAssociation, shown);
    case Command::InstallExplorerMenu: {
      Status started = installShellExtension(L"");
      if (started.failed()) {
        showFailure(started);
      } else {
        // Only started: the user checks the state once the script has finished.
        host_.showMessage(i18n::translate("dialog.explorer_install_started"), MessageIcon::Information);
      }
      return host_.repaint();
    }
    case Command::RemoveExplorerMenu:
      showFailure(uninstallShellExtension());
      return host_.repaint();
    case Command::CheckIntegration:
      shown = readIntegration();
      return host_.repaint();
    default:
      break;
  }
  if (!inCommandRun(Command::MenuSwitchEnabled, kMenuSwitchCount, id)) return;
  bool& flag = menuSwitch(shown.menuSettings, commandOffset(Command::MenuSwitchEnabled, id));
  flag = !flag;
  Status saved = saveMenuSettings(shown.menuSettings);
  if (saved.failed()) {
    showFailure(saved);
    // Show what is really stored.
    shown.menuSettings = loadMenuSettings();
  }
  host_.repaint();
}

void Explorer::showFailure(const Status& status) {
  if (status.failed())
    host_.showMessage(statusText(status.failure().code, status.failure().message), MessageIcon::Error);
}

}  // namespace tolzeb::ui
