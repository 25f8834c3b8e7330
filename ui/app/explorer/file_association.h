// The file association of the current user: ".zeb" opens in this program, with an "extract" verb
// on archives and a "compress" verb on every file and folder. Everything lives below
// HKEY_CURRENT_USER "Software\Classes", so no administrator rights are needed.
//
// The logic runs against a ClassesStore (keys relative to "Software\Classes"), so the entries and
// the rules of removal are the same on every platform; only Windows has a real store.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "ui/app/explorer/association_record.h"

namespace tolzeb::ui {

inline constexpr wchar_t kProgId[] = L"TOLZEB.Archive.1";
inline constexpr wchar_t kExtractVerbKey[] = L"TOLZEB.Archive.1\\shell\\TOLZEB.extract";
inline constexpr wchar_t kOpenCommandKey[] = L"TOLZEB.Archive.1\\shell\\open\\command";
inline constexpr wchar_t kFolderVerbKey[] = L"Directory\\shell\\TOLZEB.compress";
inline constexpr wchar_t kFolderVerbCommandKey[] = L"Directory\\shell\\TOLZEB.compress\\command";
inline constexpr wchar_t kFileVerbKey[] = L"*\\shell\\TOLZEB.compress";
inline constexpr wchar_t kExtensionKey[] = L".zeb";
inline constexpr wchar_t kOpenWithKey[] = L".zeb\\OpenWithProgids";
inline constexpr wchar_t kContentTypeValue[] = L"Content Type";

// What the settings page shows.
struct AssociationState {
  bool extensionPointsHere = false;  // ".zeb" names exactly kProgId (case counts)
  bool folderVerbPresent = false;    // the folder verb's command can be read
  std::wstring openCommand;          // the ProgID's open command; empty when it cannot be read
  // Any of this program's keys, or a shared item the record names, is there, even when another
  // program took ".zeb" since: removal is offered whenever there is something of ours to remove.
  bool entriesPresent = false;
};

// One REG_SZ value; an empty name stands for the key's default value.
struct RegistryEntry {
  std::wstring key;  // relative to "Software\Classes"
  std::wstring name;
  std::wstring data;
};

// The text enclosed in double quote characters.
std::wstring quotedPath(const std::wstring& text);
// The fifteen values registration writes, in order, for the program at `exe`. The verb texts and
// the type name are taken from the current language.
std::vector<RegistryEntry> associationEntries(const std::wstring& exe);
// Code 5 and "explorer.registry_write_failed" with the subkey and the system's error code.
Status registryWriteFailure(const std::wstring& subkey, long code);

// The registry below HKEY_CURRENT_USER "Software\Classes", as the association logic uses it, and
// the record of what registration created there.
class ClassesStore {
 public:
  virtual ~ClassesStore() = default;
  // Only string values with some content count; false leaves `text` alone.
  virtual bool read(const std::wstring& key, const std::wstring& name, std::wstring& text) = 0;
  // A value of any type and size, an empty one included.
  virtual bool hasValue(const std::wstring& key, const std::wstring& name) = 0;
  virtual bool hasKey(const std::wstring& key) = 0;
  // Whether the key holds no value and no subkey but `subkey` (which it holds).
  virtual bool holdsOnly(const std::wstring& key, const std::wstring& subkey) = 0;
  // Creates the key and its parents where they are missing.
  virtual Status write(const std::wstring& key, const std::wstring& name, const std::wstring& text) = 0;
  // The key and everything below it; a missing key is not an error for the callers.
  virtual void deleteTree(const std::wstring& key) = 0;
  // One value of any type; a missing value or key is not an error for the callers.
  virtual void deleteValue(const std::wstring& key, const std::wstring& name) = 0;
  // The key, only when it holds no value and no subkey.
  virtual void deleteKeyIfEmpty(const std::wstring& key) = 0;
  // Tells the shell that associations changed.
  virtual void notifyChanged() = 0;

  // The record (association_record.h) as stored, nothing when there is none.
  virtual std::optional<StoredRecord> readRecord() = 0;
  // The record's REG_DWORD data.
  virtual Status writeRecord(uint32_t data) = 0;
  // The record, and the keys that held it once they are empty.
  virtual void deleteRecord() = 0;
};

// Writes the entries, the ProgID's own keys before ".zeb"; the first failure is returned at once
// and what was written stays. Keys named after this program are its own and written whole. In the
// keys other programs share, a value that stands already is never rewritten: when ".zeb" names
// another program, that stays its default and this program joins ".zeb\OpenWithProgids" instead.
// Before it makes a shared key or value, the record names it; the record says the registration
// finished only at its end.
Status registerFileAssociation(ClassesStore& store, const std::wstring& exe);
// Removes this program's own keys and, from the shared keys, what the record says registration
// created, where the own key made with it still stands to vouch for it (the ProgID for ".zeb",
// each verb's key for the keys on its way): a recorded value only while it still holds what was
// written, a recorded key only once nothing else is in it. Everything else stays as it is,
// whatever its name: a value that stood before the first registration is never taken, nor,
// without a record or with one that cannot be true, anything in the shared keys. Never fails.
Status unregisterFileAssociation(ClassesStore& store);
AssociationState fileAssociationState(ClassesStore& store);

// The current user's real registry (Windows); elsewhere registration fails with a sentence saying
// it is not available, removal does nothing and the state is empty.
std::unique_ptr<ClassesStore> currentUserClasses();  // null where there is none
Status registerFileAssociation();
Status unregisterFileAssociation();
AssociationState fileAssociationState();

}  // namespace tolzeb::ui
