/*
 * Builds one LoadedArchive for a path in order: presence, detected kind, the lock flag of a
 * ".zeb", then the listing. The first failure stops it with a translated message, so the later
 * fields keep their defaults; a missing file stays unknown and unlisted.
 */
#include "ui/app/pages/archive_loader.h"

#include "ui/app/shared/password_secret.h"
#include "ui/app/shared/path_presence.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

ArchiveKind detectedKind(const EngineCalls& engine, const std::wstring& path) {
  Result<ArchiveKind> kind = engine.detectArchiveKind(path);
  return kind.hasValue() ? kind.value() : ArchiveKind::unknown;
}

LoadedArchive loadArchive(const EngineCalls& engine, const std::wstring& path, const TextField& password,
                          UnreadableHeader onUnreadableHeader) {
  LoadedArchive loaded;
  const PathPresence presence = pathPresence(path);
  if (presence != PathPresence::File) {
    loaded.message = i18n::translate(presenceMessageKey(presence));
    return loaded;
  }
  loaded.kind = detectedKind(engine, path);
  loaded.unrecognised = loaded.kind == ArchiveKind::unknown;
  if (loaded.kind == ArchiveKind::zeb) {
    Result<bool> encrypted = engine.probeZebArchive(path);
    // With ListAnyway a failed probe falls through, and locked stays false because it takes only a
    // value that is true.
    if (encrypted.failed() && onUnreadableHeader == UnreadableHeader::Stop) {
      loaded.message = statusKeyText(encrypted.failure().code);
      return loaded;
    }
    loaded.locked = encrypted.hasValue() && encrypted.value();
  }
  Password secret = makePasswordSecret(password);
  // No message is set here, so wantsPassword() holds and the page asks for the password instead of
  // showing an error.
  if (loaded.locked && !secret) return loaded;
  Result<ArchiveListing> listing = engine.listAnyArchive(path, loaded.kind, secret, {});
  if (listing.failed()) {
    loaded.message = archiveFailureText(listing.failure().code, loaded.kind, listing.failure().facts.method);
    return loaded;
  }
  loaded.listed = true;
  loaded.listing = std::move(listing.value());
  return loaded;
}

void keepPasswordFor(bool sameArchive, TextField& field) {
  if (!sameArchive) field.clear();
  field.masked = true;
}

}  // namespace tolzeb::ui
