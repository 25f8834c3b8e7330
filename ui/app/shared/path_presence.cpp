/*
 * Turns a PathPresence into the message key the window shows for it.
 */
#include "ui/app/shared/path_presence.h"

namespace tolzeb::ui {

const char* presenceMessageKey(PathPresence presence) {
  switch (presence) {
    case PathPresence::Missing:
      return "error.file_missing";
    case PathPresence::Folder:
      return "error.file_is_folder";
    case PathPresence::Unreadable:
      return "error.file_unreadable";
    case PathPresence::File:
      break;
  }
  // File falls through here: it needs no message, so its key is empty.
  return "";
}

}  // namespace tolzeb::ui
