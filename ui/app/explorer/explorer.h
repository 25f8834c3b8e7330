// The Explorer road as the window owns it: the intake of the menu's jobs, and the per-user file
// association and the packaged Explorer menu with its five switches, which the settings page shows
// and whose commands it hands here. Like the pages, it reaches the task queue, the other pages and
// the window's boxes only through the PageHost it is given.
#pragma once

#include <utility>

#include "engine/core/status.h"
#include "ui/app/explorer/file_association.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/app/explorer/shell_job_intake.h"
#include "ui/app/shared/page_host.h"

namespace tolzeb::ui {

// The association, the packaged menu and the switches, as last read or written.
struct ExplorerIntegration {
  AssociationState association;
  PackageStatus package;
  shell::MenuSettings menuSettings;
};

class Explorer {
 public:
  Explorer(PageHost& host, const EngineCalls* engine, ShellJobProber::Post post,
           JobFileReader jobReader = shell::readShellJobFileNow)
      : host_(host), jobs_(host, engine, std::move(post), std::move(jobReader)) {}
  Explorer(const Explorer&) = delete;
  Explorer& operator=(const Explorer&) = delete;

  ShellJobIntake& jobs() { return jobs_; }

  // What is in place now, read afresh.
  static ExplorerIntegration readIntegration();
  // RegisterAssociation to MenuSwitchTestArchive: the change made, `shown` left holding what is
  // in place afterwards, a box with the reason when it failed, and a repaint.
  void onCommand(Command id, ExplorerIntegration& shown);

 private:
  // Registering (true) or removing the file association.
  void changeAssociation(bool registering, ExplorerIntegration& shown);
  void showFailure(const Status& status);

  PageHost& host_;
  ShellJobIntake jobs_;
};

}  // namespace tolzeb::ui
