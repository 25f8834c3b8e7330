// The record of what registering the file association created in keys other programs share, so
// that removing it takes away exactly that and nothing another program or the user keeps there.
// It is one REG_DWORD of bits, one bit per key or value of a fixed list: a stale or hostile record
// can name nothing outside that list, and removal still checks each item before it goes.
#pragma once

#include <cstddef>
#include <cstdint>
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
  kCreatedExtensionKey = 1u << 0,    // ".zeb"
  kCreatedContentType = 1u << 1,     // ".zeb" "Content Type"
  kCreatedOpenWithKey = 1u << 2,     // ".zeb\OpenWithProgids"
  kCreatedFolderClassKey = 1u << 3,  // "Directory"
  kCreatedFolderShellKey = 1u << 4,  // "Directory\shell"
  kCreatedAnyFileKey = 1u << 5,      // "*"
  kCreatedAnyFileShellKey = 1u << 6  // "*\shell"
};
inline constexpr uint32_t kAllCreatedItems = (1u << 7) - 1;

// A record value as the registry holds it: its type and at most a few bytes of data (`complete`
// false when there were more).
struct StoredRecord {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  bool complete = true;
};

// The items a stored record names; 0 (nothing recorded, so nothing shared is removed) unless it
// is a REG_DWORD of exactly 4 bytes with no bit outside kAllCreatedItems.
uint32_t decodeAssociationRecord(const StoredRecord& record);

}  // namespace tolzeb::ui
