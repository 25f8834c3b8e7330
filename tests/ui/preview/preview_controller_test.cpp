/*
 * Tests the preview controller, which reads an entry through injected services on worker threads,
 * classifies and decodes it, and publishes only the latest request's result. It also bounds its
 * worker threads and caches results. FakeArchive supplies the services; its mutex guards every
 * field, and its condition variable is signalled on each read, gate change and notification, so
 * tests can wait for a worker to reach a given point. Every wait gives up after 10 seconds and
 * returns false, so a stuck controller fails a test instead of hanging it. Later tests cover the
 * cache on its own, its stamp, and handing PDFs and media to injected readers.
 */
#include "ui/preview/preview_controller.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "english_catalogue.h"
#include "ui/foundation/format.h"

namespace tolzeb::ui {
namespace {

using namespace std::chrono_literals;

// Entries by name, a count of reads, an optional gate a read waits at, and the notifications.
struct FakeArchive {
  std::mutex mutex;
  std::condition_variable changed;
  // Each name maps to the result its read returns, success or failure; a read of an unlisted name
  // fails with not_found.
  std::map<std::wstring, Result<EntryBytes>> entries;
  // The ceiling each read was given, in order.
  std::vector<uint64_t> ceilings;
  int reads = 0;
  bool gateClosed = false;
  std::set<std::wstring> held;  // entries whose read waits until they are let go
  // Reads that have started and not yet passed the gate.
  int waitingAtGate = 0;
  // Generations passed to notify, in the order they came.
  std::vector<uint64_t> notified;

  void put(const std::wstring& name, const std::string& bytes) {
    EntryBytes entry;
    entry.bytes.assign(bytes.begin(), bytes.end());
    // fullSize equals the stored length, so entries put this way are not truncated.
    entry.fullSize = bytes.size();
    entries.insert_or_assign(name, Result<EntryBytes>(std::move(entry)));
  }

  PreviewServices services() {
    PreviewServices s;
    // Each read is counted and announced before it blocks, so a test can see that a worker reached
    // the gate. It passes once the gate is open and its entry is not held, or after 10 seconds.
    s.readEntry = [this](const PreviewRequest& request, uint64_t ceiling) -> Result<EntryBytes> {
      std::unique_lock<std::mutex> lock(mutex);
      ++reads;
      ceilings.push_back(ceiling);
      ++waitingAtGate;
      changed.notify_all();
      changed.wait_for(lock, 10s, [&] { return !gateClosed && !held.count(request.entryName); });
      --waitingAtGate;
      auto it = entries.find(request.entryName);
      if (it == entries.end()) return Result<EntryBytes>(StatusCode::not_found, L"no entry");
      // Returns a copy of the stored result, so the same entry can be read again.
      return it->second;
    };
    // A picture is "decoded" into a 2x1 bitmap when it starts with a PNG signature and is long enough.
    s.decodeImage = [](const uint8_t* bytes, size_t count, PreviewImage& image, std::wstring& message) {
      // Only the length decides here: the 32-byte kPng passes, while the 8-byte signature alone
      // fails with "bad image".
      if (count < 16) {
        message = L"bad image";
        return false;
      }
      (void)bytes;
      image.width = 2;
      image.height = 1;
      // Two pixels of four bytes make an 8-byte row.
      image.stride = 8;
      image.pixels.assign(8, 0x7F);
      return true;
    };
    // Records the generation of each worker that ends, whatever became of its result.
    s.notify = [this](WindowHandle, uint64_t generation) {
      std::lock_guard<std::mutex> lock(mutex);
      notified.push_back(generation);
      changed.notify_all();
    };
    return s;
  }

  bool waitFor(size_t notifications) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return notified.size() >= notifications; });
  }
  bool waitAtGate() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return waitingAtGate > 0; });
  }
  bool waitForReads(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return reads >= count; });
  }
  void setGate(bool closed) {
    std::lock_guard<std::mutex> lock(mutex);
    gateClosed = closed;
    changed.notify_all();
  }
  void hold(const std::wstring& name, bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    if (on)
      held.insert(name);
    else
      held.erase(name);
    changed.notify_all();
  }
  bool wasNotified(uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(notified.begin(), notified.end(), generation) != notified.end();
  }
  bool waitForNotice(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s,
                            [&] { return std::find(notified.begin(), notified.end(), generation) != notified.end(); });
  }
};

// Eight signature bytes plus 24 filler bytes, 32 in all, enough for the fake decoder.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(24, 'x');

PreviewRequest requestFor(const std::wstring& name, uint64_t size, uint64_t stamp = 7) {
  PreviewRequest r;
  r.archivePath = L"/a.zip";
  r.archiveKind = ArchiveKind::zip;
  r.entryName = name;
  r.entrySize = size;
  // Requests for the same entry and stamp can be served from the cache; a different stamp stands
  // for a rewritten archive.
  r.cacheStamp = stamp;
  return r;
}

class PreviewControllerTest : public EnglishCatalogueTest {
 protected:
  PreviewResult show(PreviewController& controller, const PreviewRequest& request) {
    // Counts notifications before asking and waits for one more, so the snapshot is taken after
    // that worker ended.
    size_t before = archive.notified.size();
    controller.request(request, nullptr);
    EXPECT_TRUE(archive.waitFor(before + 1));
    return controller.snapshot();
  }
  FakeArchive archive;
};

TEST_F(PreviewControllerTest, ReadsClassifiesAndDecodes) {
  archive.put(L"a.txt", "one\ntwo");
  archive.put(L"p.bin", kPng);
  archive.put(L"blob", std::string("\0\0\0\0\0\0\0\0", 8));
  archive.put(L"doc.pdf", "%PDF-1.4 ....");
  archive.put(L"song.mp3", "ID3.....");
  archive.put(L"empty.txt", "");
  // One controller shows each entry in turn; these services have no PDF or media reader, so the
  // pdf and mp3 entries end as Unsupported with a message.
  PreviewController controller(archive.services());

  PreviewResult text = show(controller, requestFor(L"a.txt", 7));
  EXPECT_EQ(text.state, PreviewState::Ready);
  EXPECT_EQ(text.kind, PreviewKind::Text);
  EXPECT_EQ(text.typeLabel, L"Text");
  EXPECT_EQ(text.text, L"one\ntwo");
  // "one\ntwo" counts as two lines without a trailing newline.
  EXPECT_EQ(text.lineCount, 2u);

  PreviewResult image = show(controller, requestFor(L"p.bin", kPng.size()));
  EXPECT_EQ(image.state, PreviewState::Ready);
  EXPECT_EQ(image.kind, PreviewKind::Image);
  EXPECT_EQ(image.typeLabel, L"PNG image");
  EXPECT_EQ(image.image.width, 2u);

  // Eight zero bytes are neither text nor a picture, so the entry is a plain file.
  PreviewResult binary = show(controller, requestFor(L"blob", 8));
  EXPECT_EQ(binary.state, PreviewState::Ready);
  EXPECT_EQ(binary.kind, PreviewKind::Other);
  EXPECT_EQ(binary.typeLabel, L"File");

  for (const wchar_t* name : {L"doc.pdf", L"song.mp3"}) {
    PreviewResult later = show(controller, requestFor(name, 8));
    EXPECT_EQ(later.state, PreviewState::Unsupported) << name;
    EXPECT_FALSE(later.message.empty()) << name;
  }

  // An empty entry is still Ready, with its encoding named "empty".
  PreviewResult empty = show(controller, requestFor(L"empty.txt", 0));
  EXPECT_EQ(empty.state, PreviewState::Ready);
  EXPECT_EQ(empty.encodingName, L"empty");
  EXPECT_EQ(archive.ceilings.back(), 1u);  // size 0 is read with a ceiling of 1
}

TEST_F(PreviewControllerTest, FoldersAndOversizedEntriesAreNotRead) {
  PreviewController controller(archive.services());
  PreviewRequest folder = requestFor(L"dir", 0);
  folder.isFolder = true;
  // A folder is a folder from the first paint on, never a file being read.
  controller.request(folder, nullptr);
  // Right after the request, with no read, the snapshot is already the finished folder and the
  // controller is not busy.
  EXPECT_EQ(controller.snapshot().state, PreviewState::Ready);
  EXPECT_EQ(controller.snapshot().kind, PreviewKind::Folder);
  EXPECT_FALSE(controller.busy());
  // Showing the folder still sends a notification, which show waits for.
  PreviewResult shown = show(controller, folder);
  EXPECT_EQ(shown.state, PreviewState::Ready);
  EXPECT_EQ(shown.kind, PreviewKind::Folder);
  EXPECT_EQ(shown.typeLabel, L"Folder");

  // One byte over kPreviewReadLimit is refused from the request's size alone, before any read.
  PreviewResult large = show(controller, requestFor(L"big", kPreviewReadLimit + 1));
  EXPECT_EQ(large.state, PreviewState::TooLarge);
  EXPECT_EQ(large.message.substr(0, 23), L"This file is larger tha");
  EXPECT_EQ(archive.reads, 0);

  archive.put(L"edge.txt", "x");
  // The limit itself is allowed; the size checked is the requested one, not the entry's single
  // byte.
  PreviewResult edge = show(controller, requestFor(L"edge.txt", kPreviewReadLimit));
  EXPECT_EQ(edge.state, PreviewState::Ready);
  EXPECT_EQ(archive.reads, 1);
}

TEST_F(PreviewControllerTest, TypeLabelsAreWordedInTheChosenLanguage) {
  // Labels are checked against the Finnish catalogue and must differ from the English words, so
  // none is left untranslated.
  i18n::initialise(L"fi-FI");
  archive.put(L"notes.txt", "one\ntwo");
  archive.put(L"README", "plain words");
  archive.entries.insert_or_assign(L"gone.png", Result<EntryBytes>(StatusCode::io_failure, L"engine detail"));
  PreviewController controller(archive.services());
  PreviewRequest folder = requestFor(L"src/docs", 0);
  folder.isFolder = true;
  struct Case {
    PreviewRequest request;
    const char* key;
    const wchar_t* english;
  };
  // Each way of setting a label is covered: a folder, an entry refused for size, a failed read of
  // a .png, a .txt and a name without an extension.
  const Case cases[] = {{folder, "filetype.folder", L"Folder"},
                        {requestFor(L"big", kPreviewReadLimit + 1), "filetype.file", L"File"},
                        {requestFor(L"gone.png", 10), "filetype.file", L"File"},
                        {requestFor(L"notes.txt", 7), "filetype.text", L"Text"},
                        {requestFor(L"README", 11), "filetype.text", L"Text"}};
  for (const Case& c : cases) {
    const std::wstring label = show(controller, c.request).typeLabel;
    EXPECT_EQ(label, i18n::translate(c.key)) << c.key;
    EXPECT_NE(label, c.english) << "left in English: " << c.key;
  }
}

TEST_F(PreviewControllerTest, ReadFailuresMapToStatesAndAreNeverReady) {
  struct Case {
    StatusCode code;
    PreviewState state;
  };
  // Each archive status maps to one preview state; io_failure and not_found both end as Failed.
  const Case cases[] = {{StatusCode::authentication_failed, PreviewState::ProtectedEntry},
                        {StatusCode::corrupt_archive, PreviewState::Unreadable},
                        {StatusCode::resource_limit, PreviewState::TooLarge},
                        {StatusCode::io_failure, PreviewState::Failed},
                        {StatusCode::not_found, PreviewState::Failed}};
  PreviewController controller(archive.services());
  for (const Case& c : cases) {
    // The name and stamp are the same each time, and failures are not cached, so every case reads
    // again.
    archive.entries.insert_or_assign(L"x.png", Result<EntryBytes>(c.code, L"engine detail"));
    PreviewResult shown = show(controller, requestFor(L"x.png", 10));
    EXPECT_EQ(shown.state, c.state) << static_cast<int>(c.code);
    EXPECT_EQ(shown.kind, PreviewKind::Other);
    EXPECT_EQ(shown.typeLabel, L"File");
    // The message is the one for the status code, never the archive's own detail text.
    EXPECT_EQ(shown.message, statusKeyText(c.code));
  }
  EXPECT_EQ(controller.cache().size(), 0u);
}

TEST_F(PreviewControllerTest, ImageFailuresDependOnWhetherTheBytesWereCut) {
  archive.put(L"short.png", std::string("\x89PNG\r\n\x1A\n", 8));
  PreviewController controller(archive.services());
  PreviewResult broken = show(controller, requestFor(L"short.png", 8));
  // A complete picture that the decoder rejects is Unsupported with the decoder's message.
  EXPECT_EQ(broken.state, PreviewState::Unsupported);
  EXPECT_EQ(broken.message, L"bad image");

  // The same eight bytes, now marked as cut from a 1000-byte entry, turn the failure into a size
  // problem instead of a bad picture.
  EntryBytes cut;
  cut.bytes.assign(kPng.begin(), kPng.begin() + 8);
  cut.fullSize = 1000;
  cut.truncated = true;
  archive.entries.insert_or_assign(L"short.png", Result<EntryBytes>(std::move(cut)));
  PreviewResult partial = show(controller, requestFor(L"short.png", 1000));
  EXPECT_EQ(partial.state, PreviewState::TooLarge);
  EXPECT_TRUE(partial.truncated);
  EXPECT_EQ(partial.entrySize, 1000u);
  EXPECT_NE(partial.message, L"bad image");
}

TEST_F(PreviewControllerTest, TextAboveFourMegabytesIsCut) {
  // 100 characters over the text limit; the result keeps exactly kPreviewTextLimit characters and
  // sets both truncation flags.
  archive.put(L"big.txt", std::string(kPreviewTextLimit + 100, 'a'));
  PreviewController controller(archive.services());
  PreviewResult shown = show(controller, requestFor(L"big.txt", kPreviewTextLimit + 100));
  EXPECT_EQ(shown.state, PreviewState::Ready);
  EXPECT_TRUE(shown.truncated);
  EXPECT_TRUE(shown.textTruncated);
  EXPECT_EQ(shown.text.size(), kPreviewTextLimit);
}

TEST_F(PreviewControllerTest, OnlyTheLatestOfTwoQuickRequestsIsPublished) {
  archive.put(L"first.txt", "first");
  archive.put(L"second.txt", "second");
  PreviewController controller(archive.services());
  // With the gate closed, the first worker stops inside its read, so the second request comes
  // while the first is still running.
  archive.setGate(true);
  uint64_t first = controller.request(requestFor(L"first.txt", 5, 0), nullptr);
  ASSERT_TRUE(archive.waitAtGate());
  uint64_t second = controller.request(requestFor(L"second.txt", 6, 0), nullptr);
  EXPECT_GT(second, first);
  archive.setGate(false);
  ASSERT_TRUE(archive.waitFor(2));
  EXPECT_TRUE(archive.wasNotified(first));  // the stale worker tells the window it ended too
  EXPECT_TRUE(archive.wasNotified(second));
  PreviewResult shown = controller.snapshot();
  // The snapshot holds the second result even though both workers ended.
  EXPECT_EQ(shown.generation, second);
  EXPECT_EQ(shown.text, L"second");
  EXPECT_FALSE(controller.busy());
}

// Decoding cannot be interrupted: a pick made while an earlier entry is still being read or
// decoded is answered without waiting for it, and the earlier one never shows.
TEST_F(PreviewControllerTest, ALaterPickIsAnsweredWhileAnEarlierOneIsStillBeingRead) {
  archive.put(L"slow.png", kPng);
  archive.put(L"quick.txt", "quick");
  PreviewController controller(archive.services());
  // Only slow.png is held, so the quick entry's read is not blocked.
  archive.hold(L"slow.png", true);
  const uint64_t slow = controller.request(requestFor(L"slow.png", kPng.size()), nullptr);
  ASSERT_TRUE(archive.waitAtGate());
  const uint64_t quick = controller.request(requestFor(L"quick.txt", 5), nullptr);
  // The quick pick is published while the slow worker still waits in its read, and busy reports
  // only on the current pick.
  ASSERT_TRUE(archive.waitForNotice(quick));
  EXPECT_FALSE(archive.wasNotified(slow));  // still held: the pick did not wait for it
  EXPECT_EQ(controller.snapshot().text, L"quick");
  EXPECT_FALSE(controller.busy());
  archive.hold(L"slow.png", false);
  ASSERT_TRUE(archive.waitForNotice(slow));
  // Collects the finished slow worker; its late result does not replace the quick one.
  controller.reap();
  EXPECT_EQ(controller.snapshot().generation, quick);
  EXPECT_EQ(controller.snapshot().kind, PreviewKind::Text);
}

// Picks made faster than workers end do not pile up threads: beyond the limit the latest pick
// waits for one to end, and the picks it replaced never run.
TEST_F(PreviewControllerTest, PicksBeyondTheWorkerLimitWaitForOneToEnd) {
  PreviewController controller(archive.services());
  archive.setGate(true);
  std::vector<uint64_t> generations;
  // kMaxWorkers + 2 picks with the gate closed: the first kMaxWorkers start reads, the next one
  // waits, and the last replaces it.
  for (size_t i = 0; i < PreviewController::kMaxWorkers + 2; ++i) {
    const std::wstring name = L"e" + std::to_wstring(i) + L".txt";
    archive.put(name, "entry");
    generations.push_back(controller.request(requestFor(name, 5), nullptr));
  }
  // The count is read under the mutex because workers may still be changing it.
  ASSERT_TRUE(archive.waitForReads(int(PreviewController::kMaxWorkers)));
  {
    std::lock_guard<std::mutex> lock(archive.mutex);
    EXPECT_EQ(archive.reads, int(PreviewController::kMaxWorkers));
  }
  EXPECT_TRUE(controller.busy());
  EXPECT_EQ(controller.snapshot().state, PreviewState::Reading);
  archive.setGate(false);
  // Each of the first kMaxWorkers workers notifies once the gate opens.
  ASSERT_TRUE(archive.waitFor(PreviewController::kMaxWorkers));
  controller.reap();  // what the window does on PreviewReady: the waiting pick starts
  ASSERT_TRUE(archive.waitForNotice(generations.back()));
  // kMaxWorkers + 1 reads in all, because pick number kMaxWorkers + 1 was replaced before it ran.
  EXPECT_EQ(archive.reads, int(PreviewController::kMaxWorkers) + 1);  // the replaced pick never ran
  EXPECT_EQ(controller.snapshot().generation, generations.back());
  EXPECT_EQ(controller.snapshot().text, L"entry");
  EXPECT_FALSE(controller.busy());
}

TEST_F(PreviewControllerTest, ACanceledWorkerNeverPublishesOrCaches) {
  archive.put(L"a.txt", "text");
  PreviewController controller(archive.services());
  archive.setGate(true);
  uint64_t generation = controller.request(requestFor(L"a.txt", 4), nullptr);
  ASSERT_TRUE(archive.waitAtGate());
  EXPECT_EQ(controller.snapshot().state, PreviewState::Reading);
  // Cancelled while its read is blocked at the gate.
  controller.cancel();
  archive.setGate(false);
  ASSERT_TRUE(archive.waitFor(1));
  EXPECT_EQ(archive.notified[0], generation);  // the window is told even so
  // The snapshot stays at the Reading state first published, and nothing is cached.
  EXPECT_EQ(controller.snapshot().state, PreviewState::Reading);
  EXPECT_EQ(controller.cache().size(), 0u);
}

TEST_F(PreviewControllerTest, CancelAndJoinWaitsForTheWorker) {
  archive.put(L"a.txt", "text");
  PreviewController controller(archive.services());
  archive.setGate(true);
  controller.request(requestFor(L"a.txt", 4), nullptr);
  ASSERT_TRUE(archive.waitAtGate());
  // Stale before the worker goes on, so that what it read is never published, whenever it runs.
  controller.cancel();
  archive.setGate(false);
  // Returns only after the worker has ended, so busy is false at once.
  controller.cancelAndJoin();
  EXPECT_FALSE(controller.busy());
  EXPECT_EQ(controller.snapshot().state, PreviewState::Reading);
}

TEST_F(PreviewControllerTest, RepeatedPicksComeFromTheCacheUntilTheStampChanges) {
  archive.put(L"a.txt", "alpha");
  archive.put(L"b.txt", "beta");
  PreviewController controller(archive.services());
  show(controller, requestFor(L"a.txt", 5));
  show(controller, requestFor(L"b.txt", 4));
  // After a, b, a, the third pick is served from the cache without a read, takes 0 seconds and
  // still gets its own generation, 3.
  PreviewResult again = show(controller, requestFor(L"a.txt", 5));
  EXPECT_EQ(archive.reads, 2);
  EXPECT_EQ(again.text, L"alpha");
  EXPECT_EQ(again.elapsedSeconds, 0.0);
  EXPECT_EQ(again.generation, 3u);

  // Stamp 8 instead of 7 misses the cache and reads again.
  show(controller, requestFor(L"a.txt", 5, 8));  // the archive was rewritten
  EXPECT_EQ(archive.reads, 3);

  // A request with a password is read each time: two more reads, five in all.
  PreviewRequest locked = requestFor(L"b.txt", 4);
  locked.password = std::make_shared<const SecureBytes>("pw", 2);
  show(controller, locked);
  show(controller, locked);
  EXPECT_EQ(archive.reads, 5);
}

TEST_F(PreviewControllerTest, TransientFailuresAreReadAgain) {
  archive.entries.insert_or_assign(L"a.txt", Result<EntryBytes>(StatusCode::io_failure, L"busy"));
  PreviewController controller(archive.services());
  EXPECT_EQ(show(controller, requestFor(L"a.txt", 4)).state, PreviewState::Failed);
  // The failed first read was not cached, so the second request reads again and finds the entry.
  archive.put(L"a.txt", "fine");
  EXPECT_EQ(show(controller, requestFor(L"a.txt", 4)).state, PreviewState::Ready);
  EXPECT_EQ(archive.reads, 2);
}

TEST_F(PreviewControllerTest, CacheBudgetBoundsWhatIsKept) {
  PreviewResult small;
  small.text = std::wstring(100, L'a');  // cost 456
  EXPECT_EQ(previewCost(small), 456u);
  PreviewCache cache;
  // With a budget of 1000, two entries of 456 fit (912); a third would make 1368, so the least
  // recently used one is evicted first.
  cache.setBudget(1000);
  cache.store(L"k1", 1, small);
  cache.store(L"k2", 1, small);
  EXPECT_EQ(cache.totalCost(), 912u);
  PreviewResult out;
  ASSERT_TRUE(cache.lookup(L"k1", 1, out));  // k1 is now the most recent
  cache.store(L"k3", 1, small);              // evicts k2
  EXPECT_TRUE(cache.lookup(L"k1", 1, out));
  EXPECT_FALSE(cache.lookup(L"k2", 1, out));
  EXPECT_TRUE(cache.lookup(L"k3", 1, out));
  EXPECT_FALSE(cache.lookup(L"k3", 2, out));  // another stamp is a miss

  PreviewResult huge;
  huge.image.pixels.assign(2000, 0);
  cache.store(L"k4", 1, huge);  // above the whole budget: not stored, nothing evicted
  EXPECT_EQ(cache.size(), 2u);

  cache.store(L"k1", 1, small);  // replacing does not count twice
  EXPECT_EQ(cache.totalCost(), 912u);

  // A budget of 0 empties the cache and keeps anything stored afterwards out.
  cache.setBudget(0);
  EXPECT_EQ(cache.size(), 0u);
  cache.store(L"k5", 1, small);
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(PreviewControllerTest, CacheStampMixesSizeAndTime) {
  // Both cases fit a stamp of the size multiplied by one fixed constant, then XORed with the time.
  EXPECT_EQ(previewCacheStamp(1, 0), 0x9E3779B97F4A7C15ull);
  EXPECT_EQ(previewCacheStamp(2, 5), (2 * 0x9E3779B97F4A7C15ull) ^ 5);
}

}  // namespace
}  // namespace tolzeb::ui

namespace tolzeb::ui {
namespace {

TEST_F(PreviewControllerTest, DocumentsAndMediaGoToTheirReaders) {
  archive.put(L"doc.pdf", "%PDF-1.4 ....");
  archive.put(L"song.mp3", "ID3.....");
  PreviewServices services = archive.services();
  services.pdf.available = [] { return true; };
  // The renderer receives all 13 bytes of the entry and hands back kPng, which then goes through
  // the services' decoder.
  services.pdf.render = [](const std::vector<uint8_t>& bytes, uint32_t, std::vector<uint8_t>& encoded,
                           PdfPageFacts& facts, std::wstring&, const CancelCheck& cancel) {
    EXPECT_EQ(bytes.size(), 13u);
    EXPECT_FALSE(cancel());  // the request is current
    encoded.assign(kPng.begin(), kPng.end());
    facts.pageCount = 2;
    return true;
  };
  services.media.available = [] { return true; };
  // The media reader only fills in facts, which are copied onto the result.
  services.media.read = [](const std::vector<uint8_t>&, uint32_t, MediaInfo& info, PreviewImage&, std::wstring&,
                           const CancelCheck& cancel) {
    EXPECT_FALSE(cancel());
    info.hasAudio = true;
    info.sampleRate = 44100;
    info.audioCodec = L"MP3";
    return true;
  };
  PreviewController controller(services);

  PreviewResult pdf = show(controller, requestFor(L"doc.pdf", 13));
  EXPECT_EQ(pdf.state, PreviewState::Ready);
  EXPECT_EQ(pdf.pageCount, 2u);
  EXPECT_EQ(pdf.image.width, 2u);  // the rendered page went through the image decoder

  PreviewResult song = show(controller, requestFor(L"song.mp3", 8));
  EXPECT_EQ(song.state, PreviewState::Ready);
  EXPECT_TRUE(song.hasAudio);
  EXPECT_EQ(song.sampleRate, 44100u);
  EXPECT_EQ(song.audioCodec, L"MP3");
}

}  // namespace
}  // namespace tolzeb::ui
