/*
 * Drives wz_host through the services a raw read asks of it: sniffer, area tasks, images, source
 * digest, companion files and the negative cache. Tests that touch files fill a temporary folder,
 * give the host its directory and path, and only then look something up. Table cases each build
 * their own host, so options set for one do not reach the next. The negative cache is installed
 * through a free function rather than on a host, so it outlasts any one host and has to be removed
 * again by the test that installed it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_file_fingerprint.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_message_queue.h"
#include "raw/pipe/wz_thread.h"
#include "tests/raw/pipe/PipeTestStages.h"
#include "tests/support/TempFolder.h"

namespace {

// Without a sniffer the host supplies a wz_default_sniffer whose owner is the constructing thread.
// One passed in is handed back as the same object, and it is declared before the host so that it
// outlives it.
TEST(Host, OwnsADefaultSnifferOnlyWhenGivenNone) {
  wz_host bare;
  auto* own = dynamic_cast<wz_default_sniffer*>(bare.Sniffer());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->OwnerThread(), std::this_thread::get_id());
  wz_default_sniffer given;
  wz_host host(nullptr, &given);
  EXPECT_EQ(host.Sniffer(), &given);
  EXPECT_EQ(host.Rendezvous(), nullptr);
  EXPECT_TRUE(host.IsTransientError(100003));
  EXPECT_TRUE(host.IsTransientError(100005));
  EXPECT_FALSE(host.IsTransientError(100000));
}

TEST(Host, AreaTasksRunOnTheEnginesWorkers) {
  // Brings the thread count down to a known 3, which the checks below rely on.
  raw_pipe_test::ThreadLimit limit(3);
  struct Task : dng_area_task {
    std::mutex lock;
    std::set<std::thread::id> threads;
    // Workers call this at the same time, so the insert into the shared set needs the lock.
    void Process(uint32, const dng_int_rect&, dng_abort_sniffer*) override {
      std::lock_guard<std::mutex> guard(lock);
      threads.insert(std::this_thread::get_id());
    }
  } task;
  wz_host host;
  wz_message_queue queue;
  host.SetRendezvous(&queue);
  EXPECT_EQ(host.AreaTaskThreadCount(), 3u);
  host.PerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000));
  // Three different threads took part and the caller was not one of them: PerformAreaTask hands
  // out all the work and returns when it is done.
  EXPECT_EQ(task.threads.size(), 3u);
  EXPECT_EQ(task.threads.count(std::this_thread::get_id()), 0u);
}

TEST(Host, MakesEngineImagesOnItsAllocator) {
  wz_host host;
  // The rectangle is top, left, bottom, right, so this is 30 rows by 40 columns.
  const std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 30, 40), 3, ttShort);
  ASSERT_NE(dynamic_cast<wz_image*>(image.get()), nullptr);
  EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, 30, 40));
  EXPECT_EQ(image->Planes(), 3u);
  try {
    // A default rectangle is empty. The call has to throw, as FAIL is reached only if it returns.
    host.MakeImage(dng_int_rect(), 1, ttShort);
    FAIL() << "an empty image was made";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_bad_format);
  }
}

// Adds the trailing slash to the folder's path before it goes to wz_new_directory_for_path.
std::string Folder(const kestrin_test::TempFolder& folder) { return folder.Path().string() + "/"; }

TEST(Host, ReadsTheSourceDigestOnceAndTakesAKnownOne) {
  kestrin_test::TempFolder folder("kestrin-host");
  kestrin_test::WriteFile(folder / "a.dng", std::string(5000, 'x'));
  wz_host host;
  EXPECT_TRUE(host.SourceDigest().IsNull());  // no source
  wz_host reader;
  reader.SetSourceDirectory(wz_new_directory_for_path(Folder(folder)));
  reader.SetSourcePath("a.dng");
  std::vector<std::thread> threads;
  std::vector<dng_digest16> seen(8);
  // Each thread writes only its own element of a vector sized beforehand, so no lock is needed.
  // The index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = reader.SourceDigest(); });
  for (std::thread& t : threads) t.join();
  const dng_digest16 expected = wz_file_digest_cached(*wz_new_file_for_path(folder / "a.dng"));
  EXPECT_FALSE(expected.IsNull());
  for (const dng_digest16& d : seen) EXPECT_EQ(d, expected);
  // Eight callers at once still cost a single read of the file: the others get the result of the
  // first.
  EXPECT_EQ(reader.SourceDigestReads(), 1u);

  wz_host told;
  told.SetSourceDirectory(wz_new_directory_for_path(Folder(folder)));
  told.SetSourcePath("a.dng");
  told.SetSourceDigest(dng_digest16());  // all zero: ignored
  dng_digest16 known;
  known.data[3] = 7;
  told.SetSourceDigest(known);
  // The file exists and could be read, but the digest that was set wins, and the read count of 0
  // shows that the file was not touched.
  EXPECT_EQ(told.SourceDigest(), known);
  EXPECT_EQ(told.SourceDigestReads(), 0u);
}

// Rewinds first, so the result does not depend on where the stream stood.
std::string ReadAll(dng_stream& stream) {
  std::string bytes(static_cast<size_t>(stream.Length()), '\0');
  stream.SeekForRead(0);
  stream.ReadBytes(bytes.data(), static_cast<uint32>(bytes.size()));
  return bytes;
}

TEST(Host, FindsCompanionFilesInAnyLetterCase) {
  struct Case {
    const char* source;
    std::vector<const char*> present;  // the first is the one to be found
  };
  // Several cases hold two candidates at once to pin the order of the search. This needs a file
  // system that tells letter cases apart; elsewhere the second write would replace the first file.
  // A source without an extension gets one appended: noext finds noext.JPG.
  const Case cases[] = {
      {"IMG_1.CR2", {"IMG_1.JPG", "img_1.jpg"}},  // exact case first
      {"img_2.cr2", {"IMG_2.JPG", "img_2.jpg"}},  // then all upper
      {"Img_3.Cr2", {"img_3.jpg"}},               // then all lower
      {"Img_4.Cr2", {"iMG_4.jPg"}},               // then any case
      {"noext", {"noext.JPG"}},
  };
  for (const Case& c : cases) {
    kestrin_test::TempFolder folder("kestrin-host");
    // Each file contains its own name, so the bytes read back tell which candidate was opened.
    for (const char* name : c.present) kestrin_test::WriteFile(folder / name, name);
    wz_host host;
    host.SetSourceDirectory(wz_new_directory_for_path(Folder(folder)));
    host.SetSourcePath(c.source);
    // The companion is already in the folder, so null here comes from the permission alone.
    EXPECT_EQ(host.OpenCompanionJPEG(), nullptr) << "companions not allowed";
    host.SetAllowsCompanionFiles(true);
    const std::unique_ptr<dng_stream> jpeg = host.OpenCompanionJPEG();
    ASSERT_NE(jpeg, nullptr) << c.source;
    EXPECT_EQ(ReadAll(*jpeg), c.present.front()) << c.source;
    // Only JPEGs are present, and they must not be taken for a thumbnail file.
    EXPECT_EQ(host.ReadThumbnailFile(), nullptr) << c.source;
  }
}

TEST(Host, PassesOverFifosFoldersAndOversizedThumbnails) {
  kestrin_test::TempFolder folder("kestrin-host");
  // A FIFO would block a reader until a writer came; the regular file in
  // another letter case is the companion.
  ASSERT_EQ(::mkfifo((folder / "a.THM").c_str(), 0600), 0);
  kestrin_test::WriteFile(folder / "a.thm", "thumb");
  ASSERT_EQ(::mkfifo((folder / "b.THM").c_str(), 0600), 0);
  // A folder can carry a companion's name too, so a matching name is not enough; it has to be a
  // regular file.
  ASSERT_EQ(::mkdir((folder / "b.JPG").c_str(), 0700), 0);
  kestrin_test::WriteFile(folder / "c.THM", "");
  // Stretches the empty file to one byte over the limit without writing that much data.
  ASSERT_EQ(::truncate((folder / "c.THM").c_str(), static_cast<off_t>(kWZMaxThumbnailFileSize + 1)), 0);
  const struct {
    const char* source;
    const char* thumbnail;  // null: none
  } cases[] = {{"a.dng", "thumb"}, {"b.dng", nullptr}, {"c.dng", nullptr}, {"d.dng", nullptr}};
  for (const auto& c : cases) {
    wz_host host;
    host.SetAllowsCompanionFiles(true);
    host.SetSourceDirectory(wz_new_directory_for_path(Folder(folder)));
    host.SetSourcePath(c.source);
    const std::unique_ptr<dng_memory_block> block = host.ReadThumbnailFile();
    if (!c.thumbnail) {
      EXPECT_EQ(block, nullptr) << c.source;
    } else {
      ASSERT_NE(block, nullptr) << c.source;
      EXPECT_EQ(std::string(block->Buffer_T<const char>(), block->LogicalSize()), c.thumbnail);
    }
    // Null for every source: b has only a folder under the JPEG name, and the others have nothing
    // there.
    EXPECT_EQ(host.OpenCompanionJPEG(), nullptr) << c.source;
  }
  wz_host unknown;  // no folder
  unknown.SetSourcePath("a.dng");
  EXPECT_EQ(unknown.ReadThumbnailFile(), nullptr);
}

// Of the switches checked here only the negative cache starts on. Preview shortcuts and companion
// files have to be asked for.
TEST(Host, OptionsStartAsAFullReadWants) {
  wz_host host;
  EXPECT_FALSE(host.UseEmbeddedPreview());
  EXPECT_FALSE(host.KeepCompressedYCbCrPreview());
  EXPECT_FALSE(host.KeepCompressedGrayPreview());
  EXPECT_FALSE(host.WantsDecodedPreview());
  EXPECT_TRUE(host.PreviewSettingsDigest().IsNull());
  EXPECT_TRUE(host.UsesNegativeCache());
  EXPECT_FALSE(host.AllowsCompanionFiles());
  EXPECT_NE(dng_make_exif(host), nullptr);
}

// A cache that remembers what it was asked.
struct recording_cache : wz_negative_cache_port {
  std::vector<dng_digest16> fReads, fStores;
  // Has and Read both say yes to everything, so a false from the host can only come from the
  // host's own conditions.
  bool Has(const dng_digest16&, uint32) override { return true; }
  bool Read(dng_host&, wz_negative&, const dng_digest16& key) override {
    fReads.push_back(key);
    return true;
  }
  void Store(dng_host&, const wz_negative&, const dng_digest16& key) override { fStores.push_back(key); }
};

TEST(Host, NegativeCacheIsAskedOnlyWhenItRunsAndTheNegativeQualifies) {
  dng_digest16 source;
  source.data[0] = 1;
  // Every row after the first changes one condition. A negative that came from the cache may still
  // be read again but is not stored back, hence 1 and 0 in the last row.
  const struct {
    const char* what;
    bool install, digest, uses, rendered, fromCache;
    size_t reads, stores;
  } cases[] = {
      {"qualifying", true, true, true, false, false, 1, 1},
      {"no cache running", false, true, true, false, false, 0, 0},
      {"no source digest: no key", true, false, true, false, false, 0, 0},
      {"cache switched off on the host", true, true, false, false, false, 0, 0},
      {"rendered file", true, true, true, true, false, 0, 0},
      {"came from the cache", true, true, true, false, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recording_cache cache;
    wz_install_negative_cache(c.install ? &cache : nullptr);
    wz_host host;
    if (c.digest) host.SetSourceDigest(source);
    host.SetUsesNegativeCache(c.uses);
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetRendered(c.rendered);
    if (c.fromCache) negative->AdoptCacheContents({});
    // The expected read count doubles as the expected answer. Has is not recorded, so the count
    // below comes from ReadFromNegativeCache alone.
    EXPECT_EQ(host.HasCachedImage(*negative), c.reads == 1);
    EXPECT_EQ(host.ReadFromNegativeCache(*negative), c.reads == 1);
    host.StoreInNegativeCache(*negative);
    EXPECT_EQ(cache.fReads.size(), c.reads);
    EXPECT_EQ(cache.fStores.size(), c.stores);
    for (const dng_digest16& key : cache.fReads) EXPECT_EQ(key, host.NegativeCacheKey(*negative));
    // The installed pointer refers to a local object, so it has to be cleared before that object
    // goes out of scope.
    wz_install_negative_cache(nullptr);
  }

  // The key changes with everything that shapes the negative read.
  wz_host host;
  host.SetSourceDigest(source);
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  std::set<std::string> keys;
  // Takes the key twice to show that it is stable while nothing changes, then keeps its raw bytes
  // as a string, which a set can order.
  auto note = [&] {
    const dng_digest16 key = host.NegativeCacheKey(*negative);
    EXPECT_EQ(key, host.NegativeCacheKey(*negative));
    keys.insert(std::string(reinterpret_cast<const char*>(key.data), sizeof(key.data)));
  };
  note();
  // The changes add up: no setting is put back, so each key must differ from all those before it.
  negative->SetVariant(1);
  note();
  host.SetPreferredSize(1024);
  note();
  host.SetForPreview(true);
  note();
  dng_digest16 settings;
  settings.data[15] = 9;
  host.SetPreviewSettingsDigest(settings);
  note();
  host.SetMaximumSize(2000);
  note();
  host.SetMinimumSize(300);
  note();
  host.SetUseEmbeddedPreview(true);
  note();
  host.SetWantsDecodedPreview(true);
  note();
  host.SetScale(0.5);
  note();
  // Another file content.
  source.data[1] = 7;
  host.SetSourceDigest(source);
  note();
  // Eleven calls of note give eleven different keys. A setting left out of the key would repeat
  // the one before it and leave only ten.
  EXPECT_EQ(keys.size(), 11u);
}

}  // namespace
