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

// The shared items each of this program's own keys vouches for. Registration makes the own key
// first (a verb's key with its shared parents in one step), so wherever it made one of these items
// its own key stands beside it; a record naming the item is believed only then: anyone can write
// a record, and the user may have written the very same values by hand.
struct VouchedItems {
  const wchar_t* ownKey;
  uint32_t items;
};
constexpr VouchedItems kVouched[] = {
    {kProgId, kCreatedExtensionKey | kCreatedContentType | kCreatedExtensionDefault | kCreatedOpenWithKey |
                  kCreatedOpenWithValue},
    {kFolderVerbKey, kCreatedFolderClassKey | kCreatedFolderShellKey},
    {kFileVerbKey, kCreatedAnyFileKey | kCreatedAnyFileShellKey},
};

// Whether registration could have written the record: a class key it made holds the shell key it
// made in it.
bool couldBeTrue(uint32_t items) {
  const auto madeWithout = [&](uint32_t parent, uint32_t child) {
    return (items & parent) != 0 && (items & child) == 0;
  };
  return !madeWithout(kCreatedFolderClassKey, kCreatedFolderShellKey) &&
         !madeWithout(kCreatedAnyFileKey, kCreatedAnyFileShellKey);
}

// The items the record names as this program's that its own keys vouch for. A record that cannot
// be true, and the items of one no own key vouches for (a stale record, or one written by hand),
// take nothing from the keys other programs and the user share.
uint32_t recordedItems(ClassesStore& store) {
  const std::optional<StoredRecord> stored = store.readRecord();
  if (!stored) return 0;
  const std::optional<AssociationRecord> record = decodeAssociationRecord(*stored);
  if (!record || !couldBeTrue(record->items)) return 0;
  uint32_t vouched = 0;
  for (const VouchedItems& group : kVouched)
    if (store.hasKey(group.ownKey)) vouched |= group.items;
  return record->items & vouched;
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

  // The ProgID's own keys come first, so that they vouch for whatever is made in ".zeb" after them
  // at any point a process is killed.
  std::vector<RegistryEntry> progId;
  std::vector<RegistryEntry> extension;
  std::vector<RegistryEntry> verbs;
  for (RegistryEntry& entry : associationEntries(exe)) {
    if (entry.key != kExtensionKey) {
      (entry.key == kProgId || entry.key.starts_with(std::wstring(kProgId) + L"\\") ? progId : verbs)
          .push_back(std::move(entry));
      continue;
    }
    const bool lastShared = entry.name == kContentTypeValue;
    if (!(entry.name.empty() ? defaultStood : contentTypeStood)) extension.push_back(std::move(entry));
    if (lastShared && extensionTaken && !store.hasValue(kOpenWithKey, kProgId)) {
      extension.push_back({kOpenWithKey, kProgId, L""});
    }
  }
  std::vector<RegistryEntry> entries = std::move(progId);
  for (std::vector<RegistryEntry>* rest : {&extension, &verbs})
    for (RegistryEntry& entry : *rest) entries.push_back(std::move(entry));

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

namespace {

// A verb's key, and the shared keys registration made on the way to it when nothing else has come
// into them since, in one step: the verb's key vouches for those shared keys until it goes, so they
// must not outlive it by a step.
struct VerbPath {
  const wchar_t* classKey;  // "Directory", "*"
  uint32_t classItem;
  uint32_t shellItem;
  const wchar_t* verbName;
};
constexpr VerbPath kVerbPaths[] = {
    {L"Directory", kCreatedFolderClassKey, kCreatedFolderShellKey, L"TOLZEB.compress"},
    {L"*", kCreatedAnyFileKey, kCreatedAnyFileShellKey, L"TOLZEB.compress"},
};

void removeVerb(ClassesStore& store, const VerbPath& path, uint32_t recorded) {
  const std::wstring classKey = path.classKey;
  const std::wstring shellKey = classKey + L"\\shell";
  const bool shellOnlyOurs = (recorded & path.shellItem) != 0 && store.holdsOnly(shellKey, path.verbName);
  if (shellOnlyOurs && (recorded & path.classItem) != 0 && store.holdsOnly(classKey, L"shell")) {
    store.deleteTree(classKey);
  } else if (shellOnlyOurs) {
    store.deleteTree(shellKey);
  } else {
    store.deleteTree(shellKey + L"\\" + path.verbName);
  }
}

}  // namespace

Status unregisterFileAssociation(ClassesStore& store) {
  const uint32_t recorded = stillCreated(store, recordedItems(store));
  // Marked first: removal killed half way leaves what it has not yet removed to the next removal.
  if (recorded != 0) (void)writeRecord(store, recorded, true);
  // What ".zeb" holds of this program's goes while the ProgID still vouches for it.
  if ((recorded & kCreatedExtensionDefault) != 0) store.deleteValue(kExtensionKey, L"");
  if ((recorded & kCreatedContentType) != 0) store.deleteValue(kExtensionKey, kContentTypeValue);
  if ((recorded & kCreatedOpenWithValue) != 0) store.deleteValue(kOpenWithKey, kProgId);
  if ((recorded & kCreatedOpenWithKey) != 0) store.deleteKeyIfEmpty(kOpenWithKey);
  if ((recorded & kCreatedExtensionKey) != 0) store.deleteKeyIfEmpty(kExtensionKey);
  store.deleteTree(kProgId);
  for (const VerbPath& path : kVerbPaths) removeVerb(store, path, recorded);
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
