// The association's entries and removal rules, against an in-memory registry.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/explorer/file_association.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

using Values = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

class MemoryClasses final : public ClassesStore {
 public:
  bool read(const std::wstring& key, const std::wstring& name, std::wstring& text) override {
    auto found = values.find({key, name});
    if (found == values.end() || found->second.empty()) return false;
    text = found->second;
    return true;
  }
  bool hasValue(const std::wstring& key, const std::wstring& name) override { return values.count({key, name}) != 0; }
  bool hasKey(const std::wstring& key) override { return keys.count(key) != 0; }
  bool holdsOnly(const std::wstring& key, const std::wstring& subkey) override {
    for (const auto& value : values)
      if (value.first.first == key) return false;
    size_t below = 0;
    for (const std::wstring& k : keys)
      if (k.starts_with(key + L"\\") && k.find(L'\\', key.size() + 1) == std::wstring::npos) ++below;
    return below == 1 && keys.count(key + L"\\" + subkey) != 0;
  }
  // Two steps, as the registry takes them: the key, then the value.
  Status write(const std::wstring& key, const std::wstring& name, const std::wstring& text) override {
    if (key == failingKey || !alive()) return registryWriteFailure(key, 5);
    addKey(key);
    if (!alive()) return registryWriteFailure(key, 5);
    values[{key, name}] = text;
    return Status();
  }
  void deleteTree(const std::wstring& key) override {
    if (!alive()) return;
    const auto below = [&](const std::wstring& k) { return k == key || k.starts_with(key + L"\\"); };
    for (auto it = values.begin(); it != values.end();) it = below(it->first.first) ? values.erase(it) : std::next(it);
    for (auto it = keys.begin(); it != keys.end();) it = below(*it) ? keys.erase(it) : std::next(it);
  }
  void deleteValue(const std::wstring& key, const std::wstring& name) override {
    if (alive()) values.erase({key, name});
  }
  void deleteKeyIfEmpty(const std::wstring& key) override {
    if (!alive()) return;
    for (const auto& value : values)
      if (value.first.first == key) return;
    for (const std::wstring& k : keys)
      if (k.starts_with(key + L"\\")) return;
    keys.erase(key);
  }
  void notifyChanged() override { ++notifications; }
  std::optional<StoredRecord> readRecord() override { return record; }
  Status writeRecord(uint32_t data) override {
    if (!alive()) return registryWriteFailure(kAssociationRecordKey, 5);
    record =
        StoredRecord{kRegistryDwordType, {uint8_t(data), uint8_t(data >> 8), uint8_t(data >> 16), uint8_t(data >> 24)}};
    return Status();
  }
  void deleteRecord() override {
    if (alive()) record.reset();
  }

  // A key and its parents, as the registry makes them.
  void addKey(const std::wstring& key) {
    for (std::wstring k = key;;) {
      keys.insert(k);
      const size_t separator = k.find_last_of(L'\\');
      if (separator == std::wstring::npos) break;
      k.resize(separator);
    }
  }
  // Other programs' values and keys, written as they would write them.
  void plant(const Values& planted, const std::set<std::wstring>& emptyKeys) {
    for (const auto& [where, data] : planted) {
      values[where] = data;
      addKey(where.first);
    }
    for (const std::wstring& key : emptyKeys) addKey(key);
  }
  uint32_t recorded() const {
    const std::optional<AssociationRecord> decoded = record ? decodeAssociationRecord(*record) : std::nullopt;
    return decoded ? decoded->items : 0;
  }
  bool same(const MemoryClasses& other) const { return values == other.values && keys == other.keys; }

  Values values;
  std::set<std::wstring> keys;  // every key that exists, parents included
  std::optional<StoredRecord> record;
  std::wstring failingKey;
  int notifications = 0;
  // Registry steps left before the process is killed; negative: never. Once killed, nothing the
  // program does reaches the registry any more.
  int stepsLeft = -1;

 private:
  bool alive() {
    if (stepsLeft == 0) return false;
    if (stepsLeft > 0) --stepsLeft;
    return true;
  }
};

class FileAssociationTest : public ::testing::Test {
 protected:
  FileAssociationTest() { i18n::initialise(L"en-US"); }
  i18n::testing::StateGuard languageGuard;
  MemoryClasses store;
};

constexpr wchar_t kExe[] = L"C:\\Program Files\\TOLZEB\\TolZeb.exe";

TEST_F(FileAssociationTest, RegistrationWritesTheFifteenEntriesTwiceAlike) {
  ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
  const auto first = store.values;
  ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
  EXPECT_EQ(store.values, first);
  EXPECT_EQ(first.size(), 15u);
  EXPECT_EQ(store.notifications, 2);
  EXPECT_EQ(store.recorded(), kAllCreatedItems & ~(kCreatedOpenWithKey | kCreatedOpenWithValue));
  ASSERT_TRUE(store.record);
  EXPECT_FALSE(decodeAssociationRecord(*store.record)->changeUnderWay);

  const std::wstring command = L"\"C:\\Program Files\\TOLZEB\\TolZeb.exe\" \"%1\"";
  const std::wstring icon = std::wstring(kExe) + L",0";
  const Values expected = {
      {{L".zeb", L""}, L"TOLZEB.Archive.1"},
      {{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"},
      {{L"TOLZEB.Archive.1", L""}, L"TOLZEB Archive"},
      {{L"TOLZEB.Archive.1", L"FriendlyTypeName"}, L"TOLZEB archive"},
      {{L"TOLZEB.Archive.1\\DefaultIcon", L""}, icon},
      {{L"TOLZEB.Archive.1\\shell\\open\\command", L""}, command},
      {{L"TOLZEB.Archive.1\\shell\\TOLZEB.extract", L""}, L"Extract with TOLZEB..."},
      {{L"TOLZEB.Archive.1\\shell\\TOLZEB.extract", L"Icon"}, icon},
      {{L"TOLZEB.Archive.1\\shell\\TOLZEB.extract\\command", L""}, command},
      {{L"Directory\\shell\\TOLZEB.compress", L""}, L"Add to TOLZEB archive"},
      {{L"Directory\\shell\\TOLZEB.compress", L"Icon"}, icon},
      {{L"Directory\\shell\\TOLZEB.compress\\command", L""}, command},
      {{L"*\\shell\\TOLZEB.compress", L""}, L"Add to TOLZEB archive"},
      {{L"*\\shell\\TOLZEB.compress", L"Icon"}, icon},
      {{L"*\\shell\\TOLZEB.compress\\command", L""}, command},
  };
  EXPECT_EQ(first, expected);

  const AssociationState state = fileAssociationState(store);
  EXPECT_TRUE(state.extensionPointsHere);
  EXPECT_TRUE(state.folderVerbPresent);
  EXPECT_EQ(state.openCommand, command);
  EXPECT_TRUE(state.entriesPresent);
}

// The ProgID's seven values come first, then the two of ".zeb"; the folder verb fails. The record
// names what was made, and the folder keys the failed write was about to make.
TEST_F(FileAssociationTest, RegistrationStopsAtTheFirstFailureAndRecordsWhatItMade) {
  store.failingKey = L"Directory\\shell\\TOLZEB.compress";
  const Status result = registerFileAssociation(store, kExe);
  ASSERT_TRUE(result.failed());
  EXPECT_EQ(result.code(), StatusCode::io_failure);
  EXPECT_EQ(result.message(), L"Registry write failed (Directory\\shell\\TOLZEB.compress): 5");
  EXPECT_EQ(store.values.size(), 9u);
  EXPECT_EQ(store.notifications, 0);
  EXPECT_EQ(store.recorded(), uint32_t(kCreatedExtensionKey | kCreatedContentType | kCreatedExtensionDefault |
                                       kCreatedFolderClassKey | kCreatedFolderShellKey));

  ASSERT_TRUE(unregisterFileAssociation(store).ok());
  EXPECT_TRUE(store.values.empty());
  EXPECT_TRUE(store.keys.empty());
  EXPECT_FALSE(store.record);
}

// Another program takes ".zeb" after registration: its default stays, the rest goes.
TEST_F(FileAssociationTest, RemovalKeepsAnotherProgramsExtensionButOffersRemovalOfTheRest) {
  struct Case {
    std::wstring owner;
    bool extensionKept;
  };
  const Case cases[] = {{L"TOLZEB.Archive.1", false}, {L"Other.Archive", true}, {L"tolzeb.archive.1", true}};
  for (const Case& c : cases) {
    store.values.clear();
    store.keys.clear();
    ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
    store.values[{L".zeb", L""}] = c.owner;
    const AssociationState before = fileAssociationState(store);
    EXPECT_EQ(before.extensionPointsHere, !c.extensionKept);
    EXPECT_TRUE(before.entriesPresent);

    ASSERT_TRUE(unregisterFileAssociation(store).ok());
    std::wstring owner;
    EXPECT_EQ(store.read(L".zeb", L"", owner), c.extensionKept);
    // The content type registration wrote goes with the rest; the other program's default stays.
    EXPECT_EQ(store.values.size(), c.extensionKept ? 1u : 0u);
    EXPECT_EQ(store.keys, c.extensionKept ? std::set<std::wstring>{L".zeb"} : std::set<std::wstring>{});
    EXPECT_FALSE(fileAssociationState(store).entriesPresent);
  }
}

// What other programs and the user keep in the keys registration shares with them.
struct PlantedState {
  const char* what;
  Values planted;
  std::set<std::wstring> emptyKeys;
  std::wstring owner;  // the default value of ".zeb" after registering
};

std::vector<PlantedState> plantedStates() {
  const std::wstring progId = kProgId;
  const Values otherZip = {
      {{L".zeb", L""}, L"OtherZip.Archive"},
      {{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"},
      {{L".zeb", L"PerceivedType"}, L"compressed"},
      {{L".zeb\\OpenWithProgids", L"OtherZip.Archive"}, L""},
      {{L"Directory\\shell\\OtherZip.pack", L""}, L"Pack with OtherZip"},
  };
  return {
      {"nothing there", {}, {}, progId},
      {"another program's \"Open with\" entry", {{{L".zeb\\OpenWithProgids", L"Other.Document"}, L""}}, {}, progId},
      {"another program owns .zeb", otherZip, {L"*", L"*\\shell"}, L"OtherZip.Archive"},
      {"an empty default on .zeb", {{{L".zeb", L""}, L""}}, {}, L""},
      {"another content type, no default", {{{L".zeb", L"Content Type"}, L"application/x-other"}}, {}, progId},
      {"empty shell keys", {}, {L"*\\shell", L"Directory\\shell"}, progId},
      {"a ShellNew entry and another verb on every file",
       {{{L".zeb\\ShellNew", L"NullFile"}, L""}, {{L"*\\shell\\Other.verb", L""}, L"Other"}},
       {},
       progId},
      // Left by an earlier install or another tool: values named as this program's own are not
      // its own for that.
      {"this program's ProgID in .zeb's \"Open with\" list", {{{L".zeb\\OpenWithProgids", progId}, L""}}, {}, progId},
      {"a .zeb naming this program's ProgID, with a content type",
       {{{L".zeb", L""}, progId}, {{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"}},
       {},
       progId},
  };
}

MemoryClasses planted(const PlantedState& state) {
  MemoryClasses store;
  store.plant(state.planted, state.emptyKeys);
  return store;
}

// Registration rewrites none of the values that stood, and removal, once or after registering
// twice, leaves exactly what was there.
TEST_F(FileAssociationTest, RemovalLeavesExactlyWhatWasThere) {
  const std::wstring progId = kProgId;
  for (const PlantedState& c : plantedStates()) {
    for (const int registrations : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + (registrations == 2 ? ", registered twice" : ""));
      const MemoryClasses before = planted(c);
      store = before;

      for (int i = 0; i < registrations; ++i) ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
      for (const auto& [where, data] : c.planted) EXPECT_EQ(store.values[where], data);
      EXPECT_EQ(store.values[std::make_pair(std::wstring(L".zeb"), std::wstring())], c.owner);
      // Where another program keeps ".zeb", this program is still offered for it.
      EXPECT_TRUE(c.owner == progId || store.hasValue(L".zeb\\OpenWithProgids", progId));
      EXPECT_TRUE(fileAssociationState(store).entriesPresent);

      ASSERT_TRUE(unregisterFileAssociation(store).ok());
      EXPECT_TRUE(store.same(before));
      EXPECT_FALSE(store.record);
    }
  }
}

// The program is killed after any number of registry steps of a registration or a removal. Removal
// then, or another registration and removal, leaves exactly what was there before the first
// registration, and takes the record with it.
TEST_F(FileAssociationTest, AChangeKilledAtAnyStepLeavesNothingOnceRemoved) {
  const auto expectRemovedAfterwards = [&](const MemoryClasses& killed, const MemoryClasses& before) {
    for (const bool registerAgain : {false, true}) {
      SCOPED_TRACE(registerAgain ? "registered again, then removed" : "removed");
      store = killed;
      store.stepsLeft = -1;
      if (registerAgain) {
        ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
      }
      ASSERT_TRUE(unregisterFileAssociation(store).ok());
      EXPECT_TRUE(store.same(before));
      EXPECT_FALSE(store.record);
    }
  };
  for (const PlantedState& c : plantedStates()) {
    const MemoryClasses before = planted(c);
    for (const int earlier : {0, 1}) {
      MemoryClasses start = before;
      if (earlier == 1) {
        ASSERT_TRUE(registerFileAssociation(start, kExe).ok());
      }
      for (int steps = 0;; ++steps) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(earlier) +
                     " registration(s) before, registration killed after " + std::to_string(steps) + " steps");
        MemoryClasses killed = start;
        killed.stepsLeft = steps;
        const bool finished = registerFileAssociation(killed, kExe).ok();
        expectRemovedAfterwards(killed, before);
        if (finished) break;
      }
    }
    MemoryClasses registered = before;
    ASSERT_TRUE(registerFileAssociation(registered, kExe).ok());
    for (int steps = 0;; ++steps) {
      SCOPED_TRACE(std::string(c.what) + ", removal killed after " + std::to_string(steps) + " steps");
      MemoryClasses killed = registered;
      killed.stepsLeft = steps;
      ASSERT_TRUE(unregisterFileAssociation(killed).ok());
      expectRemovedAfterwards(killed, before);
      if (killed.stepsLeft > 0) break;
    }
  }
}

// A record this program did not write as it stands is trusted for nothing: what it would name
// stays. The registration's own record, for comparison, takes everything away.
TEST_F(FileAssociationTest, ARecordNotWrittenByRegistrationRemovesNothingShared) {
  struct Case {
    const char* what;
    StoredRecord record;
    bool trusted;
  };
  const Case cases[] = {
      {"the registration's own", {}, true},
      {"a string", {1, {0x7f, 0, 0, 0}}, false},
      {"three bytes", {kRegistryDwordType, {0x7f, 0, 0}}, false},
      {"more bytes than a record holds", {kRegistryDwordType, {0x7f, 0, 0, 0}, false}, false},
      {"a bit this build does not know", {kRegistryDwordType, {0xff, 0x02, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = MemoryClasses();
    ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
    if (!c.trusted) store.record = c.record;
    ASSERT_TRUE(unregisterFileAssociation(store).ok());
    const std::set<std::wstring> shared = {L".zeb", L"Directory", L"Directory\\shell", L"*", L"*\\shell"};
    EXPECT_EQ(store.keys, c.trusted ? std::set<std::wstring>{} : shared);
    EXPECT_EQ(store.hasValue(L".zeb", L"Content Type"), !c.trusted);
  }
}

// Values the user wrote by hand that equal what registration writes, empty shell keys, and a record
// registration never wrote. A record counts only for the items an own key of this program vouches
// for (the ProgID for ".zeb", a verb's key for the keys on its way), and a record registration
// cannot have written counts for nothing: removal takes this program's own keys and nothing else.
TEST_F(FileAssociationTest, ARecordOverValuesWrittenByHandTakesNoneOfThem) {
  const std::wstring progId = kProgId;
  const Values byHand = {
      {{L".zeb", L""}, progId},
      {{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"},
      {{L".zeb\\OpenWithProgids", progId}, L""},
  };
  const Values progIdKey = {{{progId, L""}, L"TOLZEB Archive"}};
  const Values verbKeys = {{{kFolderVerbKey, L""}, L"Add to TOLZEB archive"},
                           {{kFileVerbKey, L""}, L"Add to TOLZEB archive"}};
  struct Case {
    const char* what;
    uint32_t record;
    Values own;  // keys of this program's own standing beside them
  };
  const Case cases[] = {
      {".zeb, a change under way, nothing of this program's", kChangeUnderWay | kCreatedExtensionKey, {}},
      {"everything, a change under way, nothing of this program's", kChangeUnderWay | kAllCreatedItems, {}},
      {"everything, finished, nothing of this program's", kAllCreatedItems, {}},
      {".zeb, with the verbs' keys but no ProgID", kChangeUnderWay | kCreatedExtensionKey | kCreatedOpenWithKey,
       verbKeys},
      {"the folder's class key made without its shell key",
       kChangeUnderWay | kCreatedExtensionKey | kCreatedFolderClassKey, progIdKey},
      {"every file's class key made without its shell key", kCreatedExtensionKey | kCreatedAnyFileKey, progIdKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = MemoryClasses();
    store.plant(byHand, {L"*\\shell", L"Directory\\shell"});
    const MemoryClasses before = store;
    store.plant(c.own, {});
    ASSERT_TRUE(store.writeRecord(c.record).ok());
    ASSERT_TRUE(unregisterFileAssociation(store).ok());
    EXPECT_TRUE(store.same(before));
    EXPECT_FALSE(store.record);
  }
}

// A record naming every item, over keys and values other programs hold: a key with something in
// it and a value with another text are never taken.
TEST_F(FileAssociationTest, AHostileRecordTakesNothingThatHoldsSomething) {
  store.plant({{{L".zeb", L""}, L"Other.Archive"},
               {{L".zeb", L"Content Type"}, L"application/x-other"},
               {{L".zeb\\OpenWithProgids", L"Other.Document"}, L""},
               {{L"*\\shell\\Other.verb", L""}, L"Other"},
               {{L"Directory\\shell\\Other.verb", L""}, L"Other"}},
              {});
  const MemoryClasses before = store;
  for (const uint32_t data : {kAllCreatedItems, kAllCreatedItems | kChangeUnderWay}) {
    store = before;
    ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
    EXPECT_EQ(store.recorded(), uint32_t(kCreatedOpenWithValue));  // only its own "Open with" entry
    ASSERT_TRUE(store.writeRecord(data).ok());
    ASSERT_TRUE(unregisterFileAssociation(store).ok());
    EXPECT_TRUE(store.same(before)) << data;
  }
}

// The user cleared the association by hand and another program made some of the same keys since:
// the record outlived the registration it described, and a later registration does not count
// those keys as its own.
TEST_F(FileAssociationTest, ItemsRemovedSinceTheRecordAreNoLongerClaimed) {
  ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
  store.values.clear();
  store.keys.clear();
  ASSERT_NE(store.recorded(), 0u);
  store.plant({{{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"}}, {L"*"});
  const MemoryClasses before = store;

  ASSERT_TRUE(registerFileAssociation(store, kExe).ok());
  ASSERT_TRUE(unregisterFileAssociation(store).ok());
  EXPECT_EQ(store.values, before.values);
  EXPECT_EQ(store.keys, std::set<std::wstring>({L".zeb", L"*"}));
}

// Without a record, nothing in the shared keys is this program's, whatever it is called.
TEST_F(FileAssociationTest, RemovalWithNothingRegisteredChangesNothing) {
  store.plant({{{L".txt", L""}, L"txtfile"},
               {{L".zeb", L""}, kProgId},
               {{L".zeb", L"Content Type"}, L"application/x-tolzeb-archive"},
               {{L".zeb\\OpenWithProgids", kProgId}, L""}},
              {L"*\\shell", L"Directory\\shell"});
  const MemoryClasses before = store;
  ASSERT_TRUE(unregisterFileAssociation(store).ok());
  EXPECT_TRUE(store.same(before));
  const AssociationState state = fileAssociationState(store);
  EXPECT_TRUE(state.extensionPointsHere);
  EXPECT_FALSE(state.folderVerbPresent || state.entriesPresent);
  EXPECT_TRUE(state.openCommand.empty());
}

TEST(AssociationRecordDecoding, OnlyAFourByteDwordOfKnownBitsCounts) {
  struct Case {
    const char* what;
    StoredRecord record;
    std::optional<uint32_t> items;
    bool underWay = false;
  };
  const uint32_t extensionValues = kCreatedExtensionDefault | kCreatedContentType;
  const Case cases[] = {
      {"every item", {kRegistryDwordType, {0xff, 0x01, 0, 0}}, kAllCreatedItems},
      {"none", {kRegistryDwordType, {0, 0, 0, 0}}, 0},
      {"two items", {kRegistryDwordType, {0x22, 0, 0, 0}}, kCreatedContentType | kCreatedAnyFileKey},
      {"a change under way", {kRegistryDwordType, {0x80, 0, 0, 0x80}}, kCreatedExtensionDefault, true},
      // The values of a key registration made are its own too.
      {"the .zeb key", {kRegistryDwordType, {0x01, 0, 0, 0}}, kCreatedExtensionKey | extensionValues},
      {"the \"Open with\" key", {kRegistryDwordType, {0x04, 0, 0, 0}}, kCreatedOpenWithKey | kCreatedOpenWithValue},
      {"an unknown bit", {kRegistryDwordType, {0x01, 0x02, 0, 0}}, std::nullopt},
      {"an unknown bit in the top byte", {kRegistryDwordType, {0x01, 0, 0, 0x40}}, std::nullopt},
      {"a QWORD", {11, {0x7f, 0, 0, 0}}, std::nullopt},
      {"two bytes", {kRegistryDwordType, {0x7f, 0}}, std::nullopt},
      {"no bytes", {kRegistryDwordType, {}}, std::nullopt},
      {"cut short", {kRegistryDwordType, {0x7f, 0, 0, 0}, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AssociationRecord> record = decodeAssociationRecord(c.record);
    ASSERT_EQ(record.has_value(), c.items.has_value()) << c.what;
    if (!record) continue;
    EXPECT_EQ(record->items, *c.items) << c.what;
    EXPECT_EQ(record->changeUnderWay, c.underWay) << c.what;
  }
}

}  // namespace
}  // namespace tolzeb::ui
