#include "ui/app/explorer/file_association.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

namespace {

constexpr wchar_t kContentType[] = L"application/x-tolzeb-archive";

// The keys other programs share that registration may create, each with its bit in the record;
// parents before their children.
struct SharedKey {
  const wchar_t* key;
  uint32_t item;
};
constexpr SharedKey kSharedKeys[] = {
    {kExtensionKey, kCreatedExtensionKey},
    {kOpenWithKey, kCreatedOpenWithKey},
    {L"Directory", kCreatedFolderClassKey},
    {L"Directory\\shell", kCreatedFolderShellKey},
    {L"*", kCreatedAnyFileKey},
    {L"*\\shell", kCreatedAnyFileShellKey},
};

// Keys named after this program: nobody else writes there, so they go whole.
constexpr const wchar_t* kOwnKeys[] = {kProgId, kFolderVerbKey, kFileVerbKey};

uint32_t presentSharedKeys(ClassesStore& store) {
  uint32_t items = 0;
  for (const SharedKey& shared : kSharedKeys)
    if (store.hasKey(shared.key)) items |= shared.item;
  return items;
}

bool holds(ClassesStore& store, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  std::wstring present;
  return store.read(key, name, present) && present == text;
}

// Whether any of this program's own keys is there. A finished registration wrote them all, and
// nobody else writes there.
bool ownKeysPresent(ClassesStore& store) {
  for (const wchar_t* key : kOwnKeys)
    if (store.hasKey(key)) return true;
  return false;
}

// The items the record names as this program's. A finished registration's record with none of
// that registration left (the association was cleared by other means) is stale: the items it
// names may since have been made by someone else. A change that never reached its end made its
// items whatever else is there.
uint32_t recordedItems(ClassesStore& store) {
  const std::optional<StoredRecord> stored = store.readRecord();
  if (!stored) return 0;
  const std::optional<AssociationRecord> record = decodeAssociationRecord(*stored);
  if (!record) return 0;
  if (!record->changeUnderWay && !ownKeysPresent(store)) return 0;
  return record->items;
}

// What the record names that is still there as registration left it. An item removed since is no
// longer this program's: whoever makes it again owns it.
uint32_t stillCreated(ClassesStore& store, uint32_t recorded) {
  uint32_t items = recorded & presentSharedKeys(store);
  if ((recorded & kCreatedContentType) != 0 && holds(store, kExtensionKey, kContentTypeValue, kContentType)) {
    items |= kCreatedContentType;
  }
  if ((recorded & kCreatedExtensionDefault) != 0 && holds(store, kExtensionKey, L"", kProgId)) {
    items |= kCreatedExtensionDefault;
  }
  if ((recorded & kCreatedOpenWithValue) != 0 && store.hasValue(kOpenWithKey, kProgId)) {
    items |= kCreatedOpenWithValue;
  }
  return items;
}

// The shared keys and values that writing `entry` would create, because they are not there now.
uint32_t itemsMadeBy(ClassesStore& store, const RegistryEntry& entry) {
  uint32_t items = 0;
  for (const SharedKey& shared : kSharedKeys) {
    const std::wstring key = shared.key;
    const bool onPath = entry.key == key || entry.key.starts_with(key + L"\\");
    if (onPath && !store.hasKey(key)) items |= shared.item;
  }
  if (!store.hasValue(entry.key, entry.name)) {
    if (entry.key == kExtensionKey) items |= entry.name.empty() ? kCreatedExtensionDefault : kCreatedContentType;
    if (entry.key == kOpenWithKey) items |= kCreatedOpenWithValue;
  }
  return items;
}

Status writeRecord(ClassesStore& store, uint32_t items, bool changeUnderWay) {
  return store.writeRecord(encodeAssociationRecord(AssociationRecord{items, changeUnderWay}));
}

}  // namespace

std::wstring quotedPath(const std::wstring& text) { return L"\"" + text + L"\""; }

std::vector<RegistryEntry> associationEntries(const std::wstring& exe) {
  const std::wstring icon = exe + L",0";
  const std::wstring command = quotedPath(exe) + L" \"%1\"";
  const std::wstring compressVerb = i18n::translate("explorer.compress_verb");
  const std::wstring progId = kProgId;
  return {
      {kExtensionKey, L"", progId},
      {kExtensionKey, kContentTypeValue, kContentType},
      {progId, L"", L"TOLZEB Archive"},
      {progId, L"FriendlyTypeName", i18n::translate("explorer.friendly_type")},
      {progId + L"\\DefaultIcon", L"", icon},
      {kOpenCommandKey, L"", command},
      {kExtractVerbKey, L"", i18n::translate("explorer.extract_verb")},
      {kExtractVerbKey, L"Icon", icon},
      {std::wstring(kExtractVerbKey) + L"\\command", L"", command},
      {kFolderVerbKey, L"", compressVerb},
      {kFolderVerbKey, L"Icon", icon},
      {kFolderVerbCommandKey, L"", command},
      {kFileVerbKey, L"", compressVerb},
      {kFileVerbKey, L"Icon", icon},
      {std::wstring(kFileVerbKey) + L"\\command", L"", command},
  };
}

Status registryWriteFailure(const std::wstring& subkey, long code) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", code);
  const std::string narrow(digits);
  return Status(StatusCode::io_failure,
                i18n::translateWithArgs("explorer.registry_write_failed",
                                        {{"what", subkey}, {"code", std::wstring(narrow.begin(), narrow.end())}}));
}

Status registerFileAssociation(ClassesStore& store, const std::wstring& exe) {
  uint32_t created = stillCreated(store, recordedItems(store));
  // Another program's default stays its own; "Open with" offers this program beside it.
  const bool extensionTaken = store.hasValue(kExtensionKey, L"") && !holds(store, kExtensionKey, L"", kProgId);
  const bool defaultStood = store.hasValue(kExtensionKey, L"");
  const bool contentTypeStood = store.hasValue(kExtensionKey, kContentTypeValue);

  std::vector<RegistryEntry> entries;
  for (RegistryEntry& entry : associationEntries(exe)) {
    const bool shared = entry.key == kExtensionKey;
    const bool lastShared = shared && entry.name == kContentTypeValue;
    if (!shared || !(entry.name.empty() ? defaultStood : contentTypeStood)) entries.push_back(std::move(entry));
    if (lastShared && extensionTaken && !store.hasValue(kOpenWithKey, kProgId)) {
      entries.push_back({kOpenWithKey, kProgId, L""});
    }
  }

  // The record is written before anything it names is made, so that a process killed at any point
  // leaves a record naming all it made.
  TOLZEB_TRY(writeRecord(store, created, true));
  for (const RegistryEntry& entry : entries) {
    const uint32_t made = itemsMadeBy(store, entry);
    if ((made & ~created) != 0) {
      created |= made;
      TOLZEB_TRY(writeRecord(store, created, true));
    }
    TOLZEB_TRY(store.write(entry.key, entry.name, entry.data));
  }
  TOLZEB_TRY(writeRecord(store, created, false));
  store.notifyChanged();
  return Status();
}

Status unregisterFileAssociation(ClassesStore& store) {
  const uint32_t recorded = stillCreated(store, recordedItems(store));
  // Marked first: removal killed half way leaves what it has not yet removed to the next removal,
  // even once this program's own keys are gone.
  if (recorded != 0) (void)writeRecord(store, recorded, true);
  if ((recorded & kCreatedExtensionDefault) != 0) store.deleteValue(kExtensionKey, L"");
  if ((recorded & kCreatedContentType) != 0) store.deleteValue(kExtensionKey, kContentTypeValue);
  if ((recorded & kCreatedOpenWithValue) != 0) store.deleteValue(kOpenWithKey, kProgId);
  for (const wchar_t* key : kOwnKeys) store.deleteTree(key);
  for (auto shared = std::rbegin(kSharedKeys); shared != std::rend(kSharedKeys); ++shared) {
    if ((recorded & shared->item) != 0) store.deleteKeyIfEmpty(shared->key);
  }
  store.deleteRecord();
  store.notifyChanged();
  return Status();
}

AssociationState fileAssociationState(ClassesStore& store) {
  AssociationState state;
  std::wstring text;
  state.extensionPointsHere = store.read(kExtensionKey, L"", text) && text == kProgId;
  store.read(kOpenCommandKey, L"", state.openCommand);
  std::wstring folderCommand;
  state.folderVerbPresent = store.read(kFolderVerbCommandKey, L"", folderCommand);
  std::wstring ignored;
  // Values of the shared keys count only where the record says they are this program's.
  state.entriesPresent = state.folderVerbPresent || !state.openCommand.empty() || store.read(kProgId, L"", ignored) ||
                         store.read(kExtractVerbKey, L"", ignored) || store.read(kFileVerbKey, L"", ignored) ||
                         store.read(kFolderVerbKey, L"", ignored) || stillCreated(store, recordedItems(store)) != 0;
  return state;
}

}  // namespace tolzeb::ui
