/*
 * Table-driven tests check when the compress and extract forms count as ready. Each case fills a
 * fresh CompressState or ExtractState from its flags and strings, with the password fields set
 * through insert with a limit of 1024. The result of compressFormReady or extractFormReady is then
 * compared with the expected value. Failure messages stream the case's fields so that a failing
 * row can be told apart.
 */
#include "ui/app/pages/compress/compress_page.h"
#include "ui/app/pages/extract/extract_page.h"

#include <gtest/gtest.h>

namespace tolzeb::ui {
namespace {

// The password cases show that an empty pair still blocks an encrypted ".zeb" and that "pw"
// against "pW" fails, so the comparison is case-sensitive; the last case shows the encrypt flag
// has no effect on ".zip".
TEST(FormRulesTest, ACompressFormIsReadyWithSourcesADestinationAndMatchingPasswords) {
  struct Case {
    bool sources, destination, encrypt;
    ArchiveKind format;
    std::wstring password, repeat;
    bool ready;
  } cases[] = {
      {true, true, false, ArchiveKind::zeb, L"", L"", true},
      {false, true, false, ArchiveKind::zeb, L"", L"", false},
      {true, false, false, ArchiveKind::zeb, L"", L"", false},
      {true, true, true, ArchiveKind::zeb, L"", L"", false},
      {true, true, true, ArchiveKind::zeb, L"pw", L"pw", true},
      {true, true, true, ArchiveKind::zeb, L"pw", L"pW", false},
      {true, true, true, ArchiveKind::zeb, L"pw", L"", false},
      {true, true, true, ArchiveKind::zip, L"", L"", true},  // encryption is for ".zeb" only
  };
  for (const Case& c : cases) {
    CompressState compress;
    // When a flag is false the field keeps its default, and the cases expect an empty field to
    // block readiness.
    if (c.sources) compress.sources = {L"a"};
    if (c.destination) compress.destination = L"a.zeb";
    compress.encrypt = c.encrypt;
    compress.format = c.format;
    compress.password.insert(c.password, 1024);
    compress.passwordRepeat.insert(c.repeat, 1024);
    EXPECT_EQ(compressFormReady(compress), c.ready) << c.sources << c.destination << c.encrypt << int(c.format);
  }
}

// The cases show that an info message blocks an unlocked archive, while a locked one with a typed
// password stays ready even beside a "Wrong password" message.
TEST(FormRulesTest, AnExtractFormIsReadyWithAnArchiveADestinationAndWhatItsLockNeeds) {
  struct Case {
    std::wstring archive, destination;
    bool locked;
    std::wstring password, message;
    bool ready;
  } cases[] = {
      {L"a.zeb", L"out", false, L"", L"", true},
      {L"", L"out", false, L"", L"", false},
      {L"a.zeb", L"", false, L"", L"", false},
      {L"a.zeb", L"out", false, L"", L"That file is no longer there", false},
      {L"a.zeb", L"out", true, L"", L"", false},
      {L"a.zeb", L"out", true, L"pw", L"Wrong password", true},
  };
  for (const Case& c : cases) {
    ExtractState extract;
    extract.archive = c.archive;
    extract.destination = c.destination;
    extract.locked = c.locked;
    extract.password.insert(c.password, 1024);
    extract.infoMessage = c.message;
    EXPECT_EQ(extractFormReady(extract), c.ready) << c.archive << "|" << c.destination << "|" << c.locked;
  }
}

}  // namespace
}  // namespace tolzeb::ui
