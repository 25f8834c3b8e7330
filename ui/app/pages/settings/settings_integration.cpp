// The settings page's file association and Explorer menu: registering and removing the
// association for the current user, installing, removing and checking the packaged menu, its five
// switches, and reading what is in place now.
#include "ui/app/explorer/file_association.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

void SettingsPage::refreshIntegration() {
  state_.package = packageState();
  state_.menuSettings = loadMenuSettings();
  state_.association = fileAssociationState();
}

// The page shows what the registry holds afterwards, whether or not the change went through:
// a registration that failed half way has still written its first values.
void SettingsPage::changeAssociation(bool registering) {
  const Status changed = registering ? registerFileAssociation() : unregisterFileAssociation();
  state_.association = fileAssociationState();
  host_.repaint();
  showFailure(changed);
}

void SettingsPage::onExplorerMenuCommand(Command id) {
  switch (id) {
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
      refreshIntegration();
      return host_.repaint();
    default:
      break;
  }
  if (!inCommandRun(Command::MenuSwitchEnabled, kMenuSwitchCount, id)) return;
  bool& flag = menuSwitch(state_.menuSettings, commandOffset(Command::MenuSwitchEnabled, id));
  flag = !flag;
  Status saved = saveMenuSettings(state_.menuSettings);
  if (saved.failed()) {
    showFailure(saved);
    // Show what is really stored.
    state_.menuSettings = loadMenuSettings();
  }
  host_.repaint();
}

void SettingsPage::showFailure(const Status& status) {
  if (status.failed())
    host_.showMessage(statusText(status.failure().code, status.failure().message), MessageIcon::Error);
}

}  // namespace tolzeb::ui
