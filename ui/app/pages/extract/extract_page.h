// The extract page: an archive picked or handed over by another page (with its password and
// the entries picked from it), checked and listed with a destination proposed beside it, the
// overwrite policy, and the start of the extract task. Below the class, its choices that are
// texts rather than drawing.
#pragma once

#include <cstdint>

#include "ui/app/pages/extract/extract_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

class ExtractPage final : public PageView {
 public:
  explicit ExtractPage(PageHost& host) : host_(host) {}

  ExtractState& state() { return state_; }
  const ExtractState& state() const { return state_; }
  // The archive handed over, listed and shown; when only a selection was to go and it is empty,
  // nothing is shown, but what the page knew of its previous archive goes.
  void take(const ArchiveHandoff& handoff);
  // Checks and lists the page's archive and proposes a destination beside it. No repaint of its
  // own.
  void load();

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowExtract, the toolbar's Extract and the home page's card (the page for everything in the
  // viewer's archive when coming from the viewer or holding no archive of its own, else for
  // everything in its own), and ChooseExtractArchive to ExtractPassword.
  void onCommand(Command id, int32_t argument) override;
  TextField* textField(Command id) override;
  // What the listing said of the password no longer speaks of the text in the field.
  void textEdited(Command field, TextEdit edit) override;
  // Enter in the password field lists the archive with the password typed.
  bool fieldKey(Command field, unsigned virtualKey) override;
  // The settings' overwrite policy, and a password field that shows bullets.
  void startWith(const Settings& settings) override;
  // A page with no archive yet follows the settings' overwrite policy.
  void settingsChanged(const Settings& settings) override;

 private:
  // The archive, selection and a copy of the password of `handoff`, unlisted.
  void receive(const ArchiveHandoff& handoff);
  // The folder beside the archive named after it, the first such name that is free.
  void proposeDestination();
  // Nothing is known of the archive yet.
  void resetFacts();
  void show();
  // Queues the extract task; nothing while the form is not ready.
  void start();

  PageHost& host_;
  ExtractState state_;
};

// An archive and a destination; a locked archive also needs a password, an unlocked one a
// listing without a message: when the start button is enabled and the extraction may start.
bool extractFormReady(const ExtractState& extract);
// The extraction of the form: the settings' options with the page's policy and password.
TaskRequest extractRequest(const ExtractState& extract, const Settings& settings);

// The whole page in `page`; returns its content height.
float paintExtractPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ExtractState& extract,
                       Rect page, HitRegions& regions);

// The key of the first thing the form still lacks; only meaningful while extractFormReady is
// false.
const char* extractStartHintKey(const ExtractState& extract);
// The note of an overwrite policy; null for a value that names none.
const char* overwritePolicyNoteKey(uint8_t policy);

}  // namespace tolzeb::ui
