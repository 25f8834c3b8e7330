// The association in the real registry of the test's prefix: written, read back, and removed
// around another program's claim on ".zeb".
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/explorer/file_association.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

bool keyExists(const wchar_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(FileAssociationRegistry, RegisterReadBackAndRemoveAroundAnotherOwner) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  ASSERT_TRUE(unregisterFileAssociation().ok());

  ASSERT_TRUE(registerFileAssociation().ok());
  AssociationState state = fileAssociationState();
  EXPECT_TRUE(state.extensionPointsHere);
  EXPECT_TRUE(state.folderVerbPresent);
  EXPECT_TRUE(state.entriesPresent);
  EXPECT_EQ(state.openCommand.front(), L'"');
  EXPECT_TRUE(state.openCommand.ends_with(L".exe\" \"%1\"")) << std::string(state.openCommand.begin(), state.openCommand.end());

  // Another program takes ".zeb": removal is still offered, and leaves that program's key.
  const std::wstring other = L"Other.Archive";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb", nullptr, REG_SZ, other.c_str(),
                            DWORD((other.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  state = fileAssociationState();
  EXPECT_FALSE(state.extensionPointsHere);
  EXPECT_TRUE(state.entriesPresent);
  ASSERT_TRUE(unregisterFileAssociation().ok());
  EXPECT_TRUE(keyExists(L"Software\\Classes\\.zeb"));
  EXPECT_FALSE(keyExists(L"Software\\Classes\\TOLZEB.Archive.1"));
  EXPECT_FALSE(keyExists(L"Software\\Classes\\Directory\\shell\\TOLZEB.compress"));
  EXPECT_FALSE(keyExists(L"Software\\Classes\\*\\shell\\TOLZEB.compress"));
  EXPECT_FALSE(fileAssociationState().entriesPresent);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb");
}

// Another program's "Open with" entry under ".zeb" is a value of no type and no data, as such
// entries are written; neither it nor its key goes with this program's removal, while the shell
// keys registration created are gone again.
TEST(FileAssociationRegistry, RemovalKeepsAnotherProgramsOpenWithEntry) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb");
  ASSERT_TRUE(unregisterFileAssociation().ok());
  const bool fileShellBefore = keyExists(L"Software\\Classes\\*\\shell");
  const bool folderShellBefore = keyExists(L"Software\\Classes\\Directory\\shell");
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb\\OpenWithProgids", L"Other.Document", REG_NONE,
                            nullptr, 0),
            ERROR_SUCCESS);

  ASSERT_TRUE(registerFileAssociation().ok());
  EXPECT_TRUE(fileAssociationState().extensionPointsHere);
  ASSERT_TRUE(unregisterFileAssociation().ok());

  DWORD type = 0;
  DWORD size = 1;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb\\OpenWithProgids", L"Other.Document",
                         RRF_RT_ANY, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_NONE));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(fileAssociationState().entriesPresent);
  EXPECT_EQ(keyExists(L"Software\\Classes\\*\\shell"), fileShellBefore);
  EXPECT_EQ(keyExists(L"Software\\Classes\\Directory\\shell"), folderShellBefore);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb");
}

// Every key and value below `path` as lines of text ("[key]", "key|name|type|bytes"), as an
// export of the registry would list them.
void exportKey(HKEY root, const std::wstring& path, std::set<std::wstring>& lines) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  lines.insert(L"[" + path + L"]");
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD index = 0;; ++index) {
    DWORD nameUnits = DWORD(name.size());
    DWORD bytes = DWORD(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameUnits, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) break;
    std::wstring line = path + L"|" + std::wstring(name.data(), nameUnits) + L"|" + std::to_wstring(type) + L"|";
    for (DWORD i = 0; i < bytes; ++i) line += std::to_wstring(data[i]) + L" ";
    lines.insert(line);
  }
  std::vector<std::wstring> subkeys;
  for (DWORD index = 0;; ++index) {
    DWORD nameUnits = DWORD(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &nameUnits, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name.data(), nameUnits);
  }
  RegCloseKey(key);
  for (const std::wstring& subkey : subkeys) exportKey(root, path + L"\\" + subkey, lines);
}

// The current user's classes and the record of what registration created.
std::set<std::wstring> exportClasses() {
  std::set<std::wstring> lines;
  exportKey(HKEY_CURRENT_USER, L"Software\\Classes", lines);
  exportKey(HKEY_CURRENT_USER, kAssociationRecordKey, lines);
  return lines;
}

// The lines of `a` that `b` lacks, for a failure message.
std::string missingFrom(const std::set<std::wstring>& a, const std::set<std::wstring>& b) {
  std::string text;
  for (const std::wstring& line : a)
    if (b.count(line) == 0) text += "  " + std::string(line.begin(), line.end()) + "\n";
  return text;
}

struct Planted {
  const wchar_t* key;   // below "Software\Classes"
  const wchar_t* name;  // null: the key alone
  DWORD type;
  std::wstring data;
};

void plant(const std::vector<Planted>& entries) {
  for (const Planted& entry : entries) {
    const std::wstring key = std::wstring(L"Software\\Classes\\") + entry.key;
    if (entry.name == nullptr) {
      HKEY made = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(made);
      continue;
    }
    const DWORD bytes = entry.type == REG_NONE ? 0 : DWORD((entry.data.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), *entry.name ? entry.name : nullptr, entry.type,
                              bytes ? entry.data.c_str() : nullptr, bytes),
              ERROR_SUCCESS);
  }
}

// Left by an earlier install or another tool: named as this program's own, and not its own.
const std::vector<Planted> progIdOpenWith = {{L".zeb\\OpenWithProgids", kProgId, REG_NONE, L""}};
const std::vector<Planted> progIdExtension = {
    {L".zeb", L"", REG_SZ, kProgId},
    {L".zeb", L"Content Type", REG_SZ, L"application/x-tolzeb-archive"},
};

// What earlier cases and tests may have left: this program's entries and everything planted.
void clearPlanted() {
  ASSERT_TRUE(unregisterFileAssociation().ok());
  for (const wchar_t* tree : {L".zeb", L"Directory\\shell\\OtherZip.pack"})
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + tree).c_str());
  for (const wchar_t* key : {L"*\\shell", L"*", L"Directory\\shell", L"Directory"})
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + key).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kAssociationRecordKey);
}

// Registering, once or twice, and removing again leaves the current user's classes exactly as they
// were, whatever other programs keep in the keys they share; while registered, none of their
// values is rewritten and ".zeb" files are offered to this program.
TEST(FileAssociationRegistry, RemovalLeavesTheClassesExactlyAsTheyWere) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  const std::vector<Planted> otherZip = {
      {L".zeb", L"", REG_SZ, L"OtherZip.Archive"},
      {L".zeb", L"Content Type", REG_SZ, L"application/x-tolzeb-archive"},
      {L".zeb", L"PerceivedType", REG_SZ, L"compressed"},
      {L".zeb\\OpenWithProgids", L"OtherZip.Archive", REG_NONE, L""},
      {L"*\\shell", nullptr, REG_NONE, L""},
      {L"Directory\\shell\\OtherZip.pack", L"", REG_SZ, L"Pack with OtherZip"},
      {L"Directory\\shell\\OtherZip.pack\\command", L"", REG_SZ, L"\"C:\\OtherZip\\oz.exe\" pack \"%1\""},
  };
  std::vector<Planted> withoutDefault(otherZip.begin() + 1, otherZip.end());
  struct Case {
    const char* what;
    std::vector<Planted> planted;
    int registrations;
  };
  const Case cases[] = {
      {"nothing planted", {}, 1},
      {"nothing planted, registered twice", {}, 2},
      {"another program's .zeb, its shell keys and an empty *\\shell", otherZip, 1},
      {"the same, registered twice", otherZip, 2},
      {"another program's .zeb values without a default", withoutDefault, 2},
      {"this program's ProgID in .zeb's \"Open with\" list, as another tool writes it", progIdOpenWith, 1},
      {"a .zeb naming this program's ProgID, with a content type", progIdExtension, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearPlanted();
    plant(c.planted);
    const std::set<std::wstring> before = exportClasses();

    for (int i = 0; i < c.registrations; ++i) ASSERT_TRUE(registerFileAssociation().ok());
    const std::set<std::wstring> registered = exportClasses();
    EXPECT_EQ(missingFrom(before, registered), "") << "registration rewrote or removed these";
    wchar_t owner[64] = {};
    DWORD ownerBytes = sizeof owner;
    const bool ownsExtension = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb", nullptr, RRF_RT_REG_SZ,
                                            nullptr, owner, &ownerBytes) == ERROR_SUCCESS &&
                               std::wstring(owner) == kProgId;
    const bool offered = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.zeb\\OpenWithProgids", kProgId,
                                      RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    EXPECT_TRUE(ownsExtension || offered);

    ASSERT_TRUE(unregisterFileAssociation().ok());
    const std::set<std::wstring> after = exportClasses();
    EXPECT_EQ(missingFrom(before, after), "") << "removal took these";
    EXPECT_EQ(missingFrom(after, before), "") << "removal left these";
  }
  clearPlanted();
}

// The current user's registry as a program killed after `steps` registry steps leaves it: a write
// is two steps, its key and then its value, as the registry takes them; after the last step
// nothing reaches the registry any more.
class KilledAfter final : public ClassesStore {
 public:
  KilledAfter(std::unique_ptr<ClassesStore> real, int steps) : real_(std::move(real)), stepsLeft_(steps) {}

  bool read(const std::wstring& key, const std::wstring& name, std::wstring& text) override {
    return real_->read(key, name, text);
  }
  bool hasValue(const std::wstring& key, const std::wstring& name) override { return real_->hasValue(key, name); }
  bool hasKey(const std::wstring& key) override { return real_->hasKey(key); }
  bool holdsOnly(const std::wstring& key, const std::wstring& subkey) override { return real_->holdsOnly(key, subkey); }
  Status write(const std::wstring& key, const std::wstring& name, const std::wstring& text) override {
    const std::wstring path = L"Software\\Classes\\" + key;
    if (!step(path)) return killed();
    return real_->write(key, name, text);
  }
  void deleteTree(const std::wstring& key) override {
    if (step()) real_->deleteTree(key);
  }
  void deleteValue(const std::wstring& key, const std::wstring& name) override {
    if (step()) real_->deleteValue(key, name);
  }
  void deleteKeyIfEmpty(const std::wstring& key) override {
    if (step()) real_->deleteKeyIfEmpty(key);
  }
  void notifyChanged() override { real_->notifyChanged(); }
  std::optional<StoredRecord> readRecord() override { return real_->readRecord(); }
  Status writeRecord(uint32_t data) override {
    if (!step(kAssociationRecordKey)) return killed();
    return real_->writeRecord(data);
  }
  void deleteRecord() override {
    if (step()) real_->deleteRecord();
  }

 private:
  static Status killed() { return Status(StatusCode::canceled, L"killed"); }
  bool step() {
    if (stepsLeft_ == 0) return false;
    --stepsLeft_;
    return true;
  }
  // The two steps of a write: with only one left, the key is made and the value never written.
  bool step(const std::wstring& key) {
    if (!step()) return false;
    if (step()) return true;
    HKEY made = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr) ==
        ERROR_SUCCESS) {
      RegCloseKey(made);
    }
    return false;
  }

  std::unique_ptr<ClassesStore> real_;
  int stepsLeft_;
};

// A registration killed after any number of registry steps, then removal, or another
// registration and removal, leaves the classes exactly as they were before, the record gone too.
TEST(FileAssociationRegistry, ARegistrationKilledAtAnyStepIsRemovedWhole) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  wchar_t exe[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  struct Case {
    const char* what;
    std::vector<Planted> planted;
  };
  const Case cases[] = {
      {"nothing planted", {}},
      {"this program's ProgID in .zeb's \"Open with\" list", progIdOpenWith},
      {"a .zeb naming this program's ProgID, with a content type", progIdExtension},
  };
  for (const Case& c : cases) {
    for (const bool registerAgain : {false, true}) {
      for (int steps = 0;; ++steps) {
        SCOPED_TRACE(std::string(c.what) + ", killed after " + std::to_string(steps) + " steps" +
                     (registerAgain ? ", registered again" : ""));
        clearPlanted();
        plant(c.planted);
        const std::set<std::wstring> before = exportClasses();

        KilledAfter store(currentUserClasses(), steps);
        const bool finished = registerFileAssociation(store, exe).ok();
        if (registerAgain) {
          ASSERT_TRUE(registerFileAssociation().ok());
        }
        ASSERT_TRUE(unregisterFileAssociation().ok());
        const std::set<std::wstring> after = exportClasses();
        EXPECT_EQ(missingFrom(before, after), "") << "removal took these";
        EXPECT_EQ(missingFrom(after, before), "") << "removal left these";
        if (finished || ::testing::Test::HasFailure()) break;
      }
    }
  }
  clearPlanted();
}

}  // namespace
}  // namespace tolzeb::ui
