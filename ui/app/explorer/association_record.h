// The record of what registering the file association created in keys other programs share, so
// that removing it takes away exactly that and nothing another program or the user keeps there.
// It is one REG_DWORD of bits, one bit per key or value of a fixed list, and one bit saying that a
// change was under way: registration writes the record before each item it creates, and removal
// marks it before it deletes anything, so a process killed half way leaves a record that names
// everything it made. A stale or hostile record can name nothing outside the list, and removal
// still checks each item before it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolzeb::ui {

// Below HKEY_CURRENT_USER, outside "Software\Classes": the record is this program's own.
inline constexpr wchar_t kAssociationRecordKey[] = L"Software\\TOLZEB\\FileAssociation";
inline constexpr wchar_t kAssociationRecordParent[] = L"Software\\TOLZEB";
inline constexpr wchar_t kAssociationRecordValue[] = L"Created";
inline constexpr uint32_t kRegistryDwordType = 4;  // REG_DWORD
// More than this is not a record; reading stops there.
inline constexpr size_t kAssociationRecordBytes = 4;

// One bit per item registration may create where nothing stood.
enum CreatedItem : uint32_t {
  kCreatedExtensionKey = 1u << 0,      // ".zeb"
  kCreatedContentType = 1u << 1,       // ".zeb" "Content Type"
  kCreatedOpenWithKey = 1u << 2,       // ".zeb\OpenWithProgids"
  kCreatedFolderClassKey = 1u << 3,    // "Directory"
  kCreatedFolderShellKey = 1u << 4,    // "Directory\shell"
  kCreatedAnyFileKey = 1u << 5,        // "*"
  kCreatedAnyFileShellKey = 1u << 6,   // "*\shell"
  kCreatedExtensionDefault = 1u << 7,  // ".zeb" default value
  kCreatedOpenWithValue = 1u << 8      // ".zeb\OpenWithProgids" value named after the ProgID
};
inline constexpr uint32_t kAllCreatedItems = (1u << 9) - 1;
// Set from the first write of a registration or a removal until its end.
inline constexpr uint32_t kChangeUnderWay = 1u << 31;

struct AssociationRecord {
  uint32_t items = 0;  // CreatedItem bits
  // A registration or removal did not reach its end: the items it names are this program's
  // wherever they still stand, even with the rest of the registration gone.
  bool changeUnderWay = false;
};

// A record value as the registry holds it: its type and at most a few bytes of data (`complete`
// false when there were more).
struct StoredRecord {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  bool complete = true;
};

// The record a stored value holds; nothing (trust none of it) unless it is a REG_DWORD of exactly
// 4 bytes with no bit outside kAllCreatedItems and kChangeUnderWay. A value made in a key that
// registration created counts as created with it, whatever an older record says of the value.
std::optional<AssociationRecord> decodeAssociationRecord(const StoredRecord& stored);
// The REG_DWORD data of a record.
uint32_t encodeAssociationRecord(const AssociationRecord& record);

}  // namespace tolzeb::ui
