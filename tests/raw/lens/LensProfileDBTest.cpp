/*
 * Checks the lens profile database, which scans folders of .lcp files and keeps what identifies
 * each one in an index. The tests write profiles with fixed modification times into a temporary
 * folder, refresh a database over it, and read the entries back by position. Lookups by id,
 * decoding of stored fields, and a second start that must rely on the index alone are covered as
 * well. The file system service has to be running before any directory or database is made.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/raw/lens/DBIndexBytes.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/TempFolder.h"

using namespace raw_lens_test;
namespace fs = std::filesystem;

namespace {

std::string ProfileFile(const ProfileFields& fields, const std::string& extra = "") {
  return PacketStart() + ElementItem(fields, extra) + PacketEnd();
}

// Opens of files in one folder whose names end in ".lcp", seen by the
// kernel whoever opens them.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& folder) {
    // Non-blocking, so that the read in ProfileOpens ends when the queue is drained and does not
    // wait for another event.
    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd >= 0) inotify_add_watch(fFd, folder.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fFd >= 0) ::close(fFd);
  }
  bool Ok() const { return fFd >= 0; }
  int ProfileOpens() {
    // Reading consumes the events, so each call counts the opens since the call before. The watch
    // covers the folder itself and not its subfolders.
    int count = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fFd, buffer, sizeof buffer);
      if (n <= 0) return count;
      // One read can return many events of different lengths. Each is a fixed header followed by
      // len bytes of name with its padding, so the step must add both.
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the watched folder itself has no name, and its len is 0.
        const std::string name = event->len ? event->name : "";
        if ((event->mask & IN_OPEN) && name.size() > 4 && name.compare(name.size() - 4, 4, ".lcp") == 0) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fFd = -1;
};

class LensProfileDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before wz_new_directory_for_path, which needs the file system.
    wz_file_system_initialize();
    fs::create_directories(fTemp / "user");
    fUser = wz_new_directory_for_path(fTemp / "user");
  }
  void TearDown() override { wz_file_system_terminate(); }

  void Put(const std::string& name, const std::string& bytes, time_t seconds = 1000000) {
    const std::string path = fTemp / ("user/" + name);
    fs::create_directories(fs::path(path).parent_path());
    kestrin_test::WriteFile(path, bytes);
    // Set after the write, which would otherwise leave the current time. Fixed times let a test
    // decide which file is newest and which are equally old.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  std::unique_ptr<wz_lens_profile_db> DB() {
    // Each call makes a new database over the same folder, so a second call finds the index left
    // by the first.
    auto db = std::make_unique<wz_lens_profile_db>(wz_file_system::Get(), fUser.get(), nullptr);
    db->Refresh();
    return db;
  }

  static const std::map<std::string, std::string>& Fields(const wz_lens_profile_db& db, uint32 position) {
    // A position in the sorted names is not an entry's index, and fEntryIndex leads from one to
    // the other.
    return db.Entry(db.Name(position).fEntryIndex).fFields;
  }

  kestrin_test::TempFolder fTemp{"kestrin-lensdb"};
  std::unique_ptr<wz_directory> fUser;
};

TEST_F(LensProfileDBTest, IndexFieldsHoldEachFilesIdentification) {
  Put("Canon 5D.lcp", ProfileFile(With(BasicFields(), "SensorFormatFactor", "1.5"), AlternatesElement({"231", "232"})));
  // The extension matches in capitals too. The empty profile name makes the index fall back to the
  // camera and lens names joined by a dash.
  Put("zero.LCP", ProfileFile(With(With(BasicFields(), "SensorFormatFactor", "0"), "ProfileName", "")));
  Put("not a profile.lcp", "<x/>");
  auto db = DB();
  ASSERT_EQ(db->Count(), 3u);
  EXPECT_EQ(db->Name(0).fName, "Canon 5D");
  const auto& fields = Fields(*db, 0);
  const std::map<std::string, std::string> expected = {
      {"file_name", "Canon 5D.lcp"},
      {"author", "Chart bench"},
      {"exif_make", "Canon"},
      {"exif_model", "Canon EOS 5D"},
      {"unique_model", ""},
      {"is_raw", "True"},
      {"crop_factor", "1.5"},
      {"lens_id", "230"},
      {"lens_name", "EF24-70mm f/2.8L USM"},
      {"lens_info", "24/1 70/1 28/10 28/10"},
      {"camera_pretty_name", "Canon EOS 5D"},
      {"lens_pretty_name", "Canon EF 24-70mm"},
      {"profile_name", "Bench profile"},
      {"image_width", "5616"},
      {"image_length", "3744"},
      {"alt_lens_id_count", "2"},
      {"alt_lens_id0", "231"},
      {"alt_lens_id1", "232"},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(fields.count(key), 1u) << key;
    EXPECT_EQ(fields.at(key), value) << key;
  }
  // The file digest is 16 bytes written as 32 hexadecimal characters. Its value depends on the
  // file's contents, so the table above leaves it out and the next check adds it back as the one
  // extra key.
  EXPECT_EQ(fields.at("file_digest").size(), 32u);
  EXPECT_EQ(fields.size(), expected.size() + 1);

  const auto& zero = Fields(*db, 2);
  EXPECT_EQ(zero.at("crop_factor"), "0");
  EXPECT_EQ(zero.at("alt_lens_id_count"), "0");
  EXPECT_EQ(zero.at("profile_name"), "Canon EOS 5D - Canon EF 24-70mm");
  EXPECT_EQ(zero.at("file_name"), "zero.LCP");

  wz_lens_profile_info info;
  ASSERT_TRUE(db->GetProfileInfo(0, info));
  EXPECT_DOUBLE_EQ(info.fSensorFormatFactor, 1.5);
  EXPECT_EQ(info.fImageWidth, 5616u);
  EXPECT_TRUE(info.fIsRaw);
  ASSERT_EQ(info.fLens.fAlternateLensIDs.size(), 2u);
  EXPECT_STREQ(info.fLens.fAlternateLensIDs[1].Get(), "232");
  // The numerator stays 28, so 28/10 is not reduced to 14/5 on its way through the index.
  EXPECT_EQ(info.fLens.fLensInfo[2].n, 28u);
  const wz_lens_profile_id id = db->GetProfileId(0);
  EXPECT_STREQ(id.fName.Get(), "Bench profile");
  EXPECT_STREQ(id.fFileName.Get(), "Canon 5D.lcp");
  EXPECT_FALSE(id.fDigest.IsNull());

  // The file no reader takes stays listed but is never identified.
  EXPECT_EQ(db->Name(1).fName, "not a profile");
  EXPECT_TRUE(Fields(*db, 1).empty());
  EXPECT_FALSE(db->GetProfileInfo(1, info));
  EXPECT_TRUE(db->GetProfileId(1).fName.IsEmpty());
  EXPECT_EQ(db->GetProfile(1), nullptr);
  // Position 3 is one past the last entry and is refused like the unidentified file.
  EXPECT_FALSE(db->GetProfileInfo(3, info));

  // The whole profile carries the digest the index has.
  const std::unique_ptr<wz_lens_profile> profile = db->GetProfile(0);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->Nodes().size(), 1u);
  EXPECT_TRUE(db->GetProfileId(0) == id);
}

TEST_F(LensProfileDBTest, StoredFieldsDecodeForgivingly) {
  using Fields = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Fields fields;
    bool raw;
    size_t alternates;
    uint32 width;
    real64 crop;
  };
  // The raw flag is compared without regard to case and counts as true when absent, but any other
  // text, even 1, is false. Widths round, so 5615.6 gives 5616, and a negative one gives 0. The
  // huge count yields three alternates, as many as that map has entries once file_name is added,
  // so a stored number alone cannot make the list grow without bound.
  const Case cases[] = {
      {"written", {{"is_raw", "True"}, {"image_width", "5616"}, {"crop_factor", "1.5"}}, true, 0, 5616, 1.5},
      {"edited by hand", {{"is_raw", "TRUE"}, {"image_width", "5615.6"}}, true, 0, 5616, 0},
      {"other texts are false", {{"is_raw", "1"}, {"image_width", "-3"}, {"crop_factor", "x"}}, false, 0, 0, 0},
      {"absent raw flag", {}, true, 0, 0, 0},
      {"alternates present", {{"alt_lens_id_count", "2"}, {"alt_lens_id0", "a"}, {"alt_lens_id1", "b"}}, true, 2, 0, 0},
      {"a missing alternate reads empty", {{"alt_lens_id_count", "2"}, {"alt_lens_id0", "a"}}, true, 2, 0, 0},
      {"count of 2^32 - 1", {{"alt_lens_id_count", "4294967295"}, {"alt_lens_id0", "a"}}, true, 3, 0, 0},
      {"signed count", {{"alt_lens_id_count", "-1"}}, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fields fields = c.fields;
    // Added to every case because a record without a file name is refused, as the checks after the
    // loop show.
    fields["file_name"] = "f.lcp";
    wz_lens_index_record record;
    ASSERT_TRUE(wz_lens_profile_decode_index_fields(fields, record));
    EXPECT_EQ(record.fInfo.fIsRaw, c.raw);
    EXPECT_EQ(record.fInfo.fLens.fAlternateLensIDs.size(), c.alternates);
    EXPECT_EQ(record.fInfo.fImageWidth, c.width);
    EXPECT_DOUBLE_EQ(record.fInfo.fSensorFormatFactor, c.crop);
  }
  wz_lens_index_record record;
  EXPECT_FALSE(wz_lens_profile_decode_index_fields({{"file_name", ""}}, record));
  EXPECT_FALSE(wz_lens_profile_decode_index_fields({{"author", "a"}}, record));
  // A digest of 33 characters is dropped, but the record itself is still accepted. Exactly 32
  // hexadecimal characters are taken, in lower case too.
  ASSERT_TRUE(wz_lens_profile_decode_index_fields(
      {{"file_name", "f.lcp"}, {"file_digest", "0123456789ABCDEF0123456789ABCDEF0"}}, record));
  EXPECT_TRUE(record.fFileDigest.IsNull());
  ASSERT_TRUE(
      wz_lens_profile_decode_index_fields({{"file_name", "f.lcp"}, {"file_digest", std::string(32, 'a')}}, record));
  EXPECT_FALSE(record.fFileDigest.IsNull());
}

TEST_F(LensProfileDBTest, IdsAreFoundByDigestFileNameAndProfileName) {
  Put("A.lcp", ProfileFile(With(BasicFields(), "ProfileName", "Alpha")), 1000000);
  // A and B share a profile name, and the other author gives B a different digest. B is also the
  // newer file, which settles the lookup by profile name alone.
  Put("B.lcp", ProfileFile(With(With(BasicFields(), "ProfileName", "Alpha"), "Author", "other")), 2000000);
  Put("C.lcp", ProfileFile(With(BasicFields(), "ProfileName", "Gamma")), 1000000);
  auto db = DB();
  ASSERT_EQ(db->Count(), 3u);
  const wz_lens_profile_id a = db->GetProfileId(0), b = db->GetProfileId(1);
  ASSERT_FALSE(a.fDigest == b.fDigest);

  auto id = [](const char* name, const char* file, const dng_digest16& digest) {
    wz_lens_profile_id result;
    result.fName.Set(name);
    result.fFileName.Set(file);
    result.fDigest = digest;
    return result;
  };
  dng_digest16 edited;
  // Stands for a file changed since its id was stored: not null, yet equal to no digest in the
  // folder.
  edited.data[0] = 1;
  const struct {
    const char* what;
    wz_lens_profile_id id;
    int32 position;
  } cases[] = {
      {"the exact id", a, 0},
      {"digest of the file of that name", id("renamed in the file", "B.lcp", b.fDigest), 1},
      {"digest of a profile of that name", id("Alpha", "moved.lcp", a.fDigest), 0},
      {"an edited file by file and profile name", id("Alpha", "A.lcp", edited), 0},
      {"by file name alone", id("Delta", "C.lcp", edited), 2},
      {"by profile name, the newest file", id("Alpha", "gone.lcp", dng_digest16()), 1},
      {"nothing of it", id("Delta", "gone.lcp", edited), -1},
      {"an empty id", wz_lens_profile_id(), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(db->FindIndexForId(c.id), c.position);
  }
  // A and C are equally old, and the tie goes to the first one listed.
  EXPECT_EQ(db->GetIndexWithHighestModTime({0, 2}), 0);
  EXPECT_EQ(db->GetIndexWithHighestModTime({2, 1, 0}), 1);
}

TEST_F(LensProfileDBTest, WarmStartOpensNoProfileFile) {
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    // Padded to four digits so that name order is number order and position 999 is lens0999.
    std::snprintf(name, sizeof name, "lens%04d.lcp", i);
    Put(name, ProfileFile(With(BasicFields(), "ProfileName", name)));
  }
  // Created after the files are written, since writing them opens them as well.
  OpenCounter counter(fTemp / "user");
  ASSERT_TRUE(counter.Ok());
  {
    auto db = DB();
    ASSERT_EQ(db->Count(), 1000u);
  }
  // A cold start opens each profile exactly once. The first database is gone by now, so the second
  // one below can know the profiles from the stored index alone.
  EXPECT_EQ(counter.ProfileOpens(), 1000);
  auto db = DB();
  ASSERT_EQ(db->Count(), 1000u);
  EXPECT_EQ(counter.ProfileOpens(), 0);
  EXPECT_STREQ(db->GetProfileId(999).fName.Get(), "lens0999.lcp");
  // Loading a profile is what opens its file.
  EXPECT_NE(db->GetProfile(3), nullptr);
  // The one open belongs to GetProfile. The id read before it came from the index and added
  // nothing.
  EXPECT_EQ(counter.ProfileOpens(), 1);
}

TEST_F(LensProfileDBTest, SupportFoldersAreTheDefault) {
  kestrin::test::ScopedEnv data("XDG_DATA_HOME", fTemp / "data");
  // Restarted so that the file system takes up the data folder just put into the environment.
  wz_file_system_terminate();
  wz_file_system_initialize();
  const std::string folder = fTemp / "data/Kestrin/Kelbo/Brenvar/DiduRavavers";
  wz_lens_profile_db db;
  // The default constructor creates the folder, since nothing has been written there yet.
  ASSERT_TRUE(fs::is_directory(folder));
  kestrin_test::WriteFile(folder + "/mine.lcp", ProfileFile(BasicFields()));
  EXPECT_TRUE(db.Refresh());
  EXPECT_EQ(db.Count(), 1u);
  EXPECT_GT(fs::file_size(folder + "/Index.dat"), 8u);
}

}  // namespace
