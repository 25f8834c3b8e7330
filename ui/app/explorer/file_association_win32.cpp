// The real store: HKEY_CURRENT_USER "Software\Classes", REG_SZ values only, and the record of what
// registration created there, one REG_DWORD in this program's own key.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "ui/app/explorer/file_association.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

namespace {
// An empty name becomes a null pointer, which the registry functions take as the key's default
// value; this is how RegistryEntry's empty name reaches the default value.
const wchar_t* valueName(const std::wstring& name) { return name.empty() ? nullptr : name.c_str(); }
}  // namespace

// REG_EXPAND_SZ is taken as it stands: the state shows what is written, not what it expands to.
bool readRegistryString(HKEY root, const std::wstring& subkey, const wchar_t* name, std::wstring& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and only learns the type and the size in bytes; a size of
  // zero counts as no content, as ClassesStore::read requires.
  LSTATUS queried = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (queried != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
    RegCloseKey(key);
    return false;
  }
  // One unit more than the value holds, zeroed: a stored text need not end in a null.
  std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
  // The last unit is never offered to the second query, so it stays zero and ends the text. For
  // example, a 10-byte value gives 6 units, and 10 bytes are offered. A value that grew between
  // the two queries makes this call fail, and the read then returns false.
  DWORD bytes = DWORD(buffer.size() * sizeof(wchar_t) - sizeof(wchar_t));
  queried = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  RegCloseKey(key);
  if (queried != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The text is copied up to the first null, and `out` changes only here, so a false result leaves
  // the caller's text as it was.
  out.assign(buffer.data());
  return true;
}

Status writeRegistryString(HKEY root, const std::wstring& subkey, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  // Opens the key when it already exists and otherwise creates it together with any missing
  // parents.
  LSTATUS result = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  // The failure names the full subkey, with "Software\Classes\" in front when it comes from the
  // store.
  if (result != ERROR_SUCCESS) return registryWriteFailure(subkey, long(result));
  // The terminating null is stored with the text.
  result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t)));
  // The key is closed before the result is looked at, so a failed set does not leave it open.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return registryWriteFailure(subkey, long(result));
  return Status();
}

long deleteRegistryTree(HKEY root, const std::wstring& subkey) {
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
  // A key that cannot be opened, a missing one included, returns that error without any attempt to
  // delete; the store ignores the result either way.
  if (opened != ERROR_SUCCESS) return long(opened);
  RegCloseKey(key);
  return long(RegDeleteTreeW(root, subkey.c_str()));
}

namespace {

// Ends in a separator so a store key is simply appended: "TOLZEB.Archive.1" becomes
// "Software\Classes\TOLZEB.Archive.1".
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
// A path that fills this whole buffer is treated as cut short.
constexpr DWORD kOwnPathUnits = 32768;

// Each call opens and closes its own key; no handle is kept between calls. The record is addressed
// from HKEY_CURRENT_USER itself, not from below "Software\Classes".
class CurrentUserClasses final : public ClassesStore {
 public:
  bool read(const std::wstring& key, const std::wstring& name, std::wstring& text) override {
    return readRegistryString(HKEY_CURRENT_USER, kClasses + key, valueName(name), text);
  }
  bool hasValue(const std::wstring& key, const std::wstring& name) override {
    // With no buffers, the call only tests whether the value exists, whatever its type or size;
    // RRF_NOEXPAND stops a REG_EXPAND_SZ from being expanded.
    return RegGetValueW(HKEY_CURRENT_USER, (kClasses + key).c_str(), valueName(name), RRF_RT_ANY | RRF_NOEXPAND,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  bool hasKey(const std::wstring& key) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (kClasses + key).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(opened);
    return true;
  }
  bool holdsOnly(const std::wstring& key, const std::wstring& subkey) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (kClasses + key).c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                      &opened) != ERROR_SUCCESS) {
      return false;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    // The name is compared only after the counts show exactly one subkey and no values. A default
    // value that is set counts as a value.
    bool only = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                subkeys == 1 && values == 0;
    if (only) {
      // Key names are at most 255 characters.
      wchar_t name[256] = {};
      DWORD length = DWORD(std::size(name));
      // The comparison ignores case, as registry key names do.
      only = RegEnumKeyExW(opened, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
             CompareStringOrdinal(name, int(length), subkey.c_str(), int(subkey.size()), TRUE) == CSTR_EQUAL;
    }
    RegCloseKey(opened);
    return only;
  }
  Status write(const std::wstring& key, const std::wstring& name, const std::wstring& text) override {
    return writeRegistryString(HKEY_CURRENT_USER, kClasses + key, valueName(name), text);
  }
  // The error code is dropped because a missing key is not an error for the callers.
  void deleteTree(const std::wstring& key) override { deleteRegistryTree(HKEY_CURRENT_USER, kClasses + key); }
  void deleteValue(const std::wstring& key, const std::wstring& name) override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (kClasses + key).c_str(), valueName(name));
  }
  void deleteKeyIfEmpty(const std::wstring& key) override { deleteEmptyKey(kClasses + key); }
  void notifyChanged() override { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr); }

  std::optional<StoredRecord> readRecord() override {
    StoredRecord record;
    DWORD type = 0;
    uint8_t bytes[kAssociationRecordBytes] = {};
    DWORD size = sizeof bytes;
    // Any result other than not-found still gives a record, so a value that is present but too
    // large or of the wrong kind is not taken for no record. Only a successful read keeps its
    // bytes, limited to the buffer's size.
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kAssociationRecordKey, kAssociationRecordValue,
                                      RRF_RT_ANY | RRF_NOEXPAND, &type, bytes, &size);
    if (read == ERROR_FILE_NOT_FOUND) return std::nullopt;
    record.type = type;
    record.complete = read == ERROR_SUCCESS;
    if (record.complete) record.bytes.assign(bytes, bytes + std::min<DWORD>(size, sizeof bytes));
    return record;
  }
  Status writeRecord(uint32_t data) override {
    const DWORD value = data;
    const LSTATUS written = RegSetKeyValueW(HKEY_CURRENT_USER, kAssociationRecordKey, kAssociationRecordValue,
                                            REG_DWORD, &value, sizeof value);
    if (written != ERROR_SUCCESS) return registryWriteFailure(kAssociationRecordKey, long(written));
    return Status();
  }
  void deleteRecord() override {
    // The value goes first, then the key, then its parent, each only once it is empty, so anything
    // else stored there stays.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kAssociationRecordKey, kAssociationRecordValue);
    deleteEmptyKey(kAssociationRecordKey);
    deleteEmptyKey(kAssociationRecordParent);
  }

 private:
  // RegDeleteKeyW itself refuses a key with subkeys, but would take one holding values.
  static void deleteEmptyKey(const std::wstring& path) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return;
    DWORD subkeys = 0;
    DWORD values = 0;
    const LSTATUS queried = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                             nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    // Both counts must have been read and both must be zero; otherwise the key is left in place.
    if (queried == ERROR_SUCCESS && subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
};

}  // namespace

std::unique_ptr<ClassesStore> currentUserClasses() { return std::make_unique<CurrentUserClasses>(); }

Status registerFileAssociation() {
  std::vector<wchar_t> buffer(kOwnPathUnits, L'\0');
  // A null module means the running program itself. A zero result means failure, and a result
  // equal to the buffer size means the path was cut short.
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), kOwnPathUnits);
  if (length == 0 || length >= kOwnPathUnits) return Status(StatusCode::general, i18n::translate("explorer.no_own_path"));
  CurrentUserClasses store;
  // The path is built from the returned length, not from a search for the null.
  return registerFileAssociation(store, std::wstring(buffer.data(), length));
}

Status unregisterFileAssociation() {
  // A fresh store for each call; it holds no state of its own.
  CurrentUserClasses store;
  return unregisterFileAssociation(store);
}

AssociationState fileAssociationState() {
  // Reads the state through the same store type that registration writes through.
  CurrentUserClasses store;
  return fileAssociationState(store);
}

}  // namespace tolzeb::ui
