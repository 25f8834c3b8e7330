// The settings page's Explorer menu controls: install, remove, check, and the five switches.
#include "ui/app/window/app_window.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
// Reads the package state, the menu switches and, through refreshAssociationState, the association
// afresh into the settings page, so that the page shows what is in place.
void AppWindow::refreshIntegrationState() {
  PageState& s = pageState;
  s.settingsPage.package = packageState();
  s.settingsPage.menuSettings = loadMenuSettings();
  refreshAssociationState();
}

// A command that is neither install, remove, check nor one of the menu switches returns without a
// repaint.
void AppWindow::onExplorerMenuCommand(Command id) {
  PageState& s = pageState;
  switch (id) {
    case Command::InstallExplorerMenu: {
      // Success only means the install has started, so an information box is shown, and only when
      // host_ is set.
      Status started = installShellExtension(L"");
      if (started.failed()) {
        showError(statusText(started.failure().code, started.failure().message));
      } else if (host_) {
        // Only started: the user checks the state once the script has finished.
        host_->showMessage(i18n::translate("dialog.explorer_install_started"), MessageIcon::Information);
      }
      return requestRepaint();
    }
    case Command::RemoveExplorerMenu: {
      Status started = uninstallShellExtension();
      if (started.failed()) showError(statusText(started.failure().code, started.failure().message));
      return requestRepaint();
    }
    case Command::CheckIntegration:
      refreshIntegrationState();
      return requestRepaint();
    default:
      break;
  }
  // The switch commands are kMenuSwitchCount consecutive ids from MenuSwitchEnabled; the offset
  // picks the flag to flip in place before saving.
  if (!inCommandRun(Command::MenuSwitchEnabled, kMenuSwitchCount, id)) return;
  bool& flag = menuSwitch(s.settingsPage.menuSettings, commandOffset(Command::MenuSwitchEnabled, id));
  flag = !flag;
  Status saved = saveMenuSettings(s.settingsPage.menuSettings);
  if (saved.failed()) {
    showError(statusText(saved.failure().code, saved.failure().message));
    // Show what is really stored.
    s.settingsPage.menuSettings = loadMenuSettings();
  }
  // Repaints whether the save succeeded or the stored switches were reloaded.
  requestRepaint();
}

}  // namespace tolzeb::ui
