/*
 * Looks up stored settings by digest, first with a wz_raw_database on an opened fixture, then
 * through the process-wide functions that find the database in the user's data folder, and finally
 * by applying a record to a negative. The process-wide functions share the remembered result of
 * one search, so those tests set the environment variable, initialize the file system and reset
 * the search before relying on a lookup. The last test is separate and checks which slots
 * wz_temp_cache picks for keys whose hashes collide.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_xmp.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_raw_database.h"
#include "raw/pipe/wz_temp_cache.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin::test::ScopedEnv;
using kestrin_test::TempFolder;

const std::string kFixtures = std::string(KESTRIN_TEST_DATA) + "/raw/database/";

// The fixture script keys its records by the MD5 digest of a text.
dng_digest16 Key(const std::string& text) {
  dng_md5_printer printer;
  // The digest covers the characters alone, without a terminating zero; counting that in would
  // change every key.
  printer.Process(text.data(), text.size());
  return printer.Result();
}

std::unique_ptr<dng_stream> Open(const std::string& name) {
  return wz_new_file_for_path(kFixtures + name)->OpenStream(wz_access_read, 4096);
}

TEST(RawDatabaseTest, ReadsRecordsInEitherByteOrder) {
  for (const char* name : {"big-endian.db", "little-endian.db"}) {
    SCOPED_TRACE(name);
    auto stream = Open(name);
    wz_raw_database database;
    wz_raw_database_record record;
    ASSERT_TRUE(database.Lookup(*stream, Key("full"), record));
    const wz_raw_database_values& v = record.values;
    EXPECT_EQ(record.kind, 1u);
    EXPECT_EQ(record.timeStamp, 1700000000u);
    EXPECT_EQ(v.whiteBalanceMode, 3u);
    EXPECT_EQ(v.whiteBalance[0], 5000.0);
    EXPECT_EQ(v.whiteBalance[1], 10.0);
    // Slot i holds 10 * i - 50, so slot 0 has -50 and slot 3 has -20, and a read shifted by one
    // slot shows up. The cast comes before the subtraction because i is unsigned and would wrap
    // for the first five slots.
    for (uint32 i = 0; i < v.kParameterCount; ++i) EXPECT_EQ(v.parameters[i], int32(i * 10) - 50);
    EXPECT_TRUE(v.flags[0] && !v.flags[1] && v.flags[2] && !v.flags[3]);
    // Crop numbers are integers in millionths: the negative test below reads this 100000 back as a
    // top of 0.1, and -1500000 as an angle of -1.5.
    EXPECT_EQ(v.crop[0], 100000);
    EXPECT_EQ(v.crop[4], -1500000);
    EXPECT_EQ(v.orientation, 6u);
    EXPECT_EQ(v.rating, 4);
    EXPECT_EQ(v.cropSizeMode, 1u);
    EXPECT_EQ(v.cropWidth, 3000.0);
    EXPECT_EQ(v.cropHeight, 2000.0);
    EXPECT_EQ(v.toneCurveCount, 3u);
    EXPECT_EQ(v.toneCurve[1][0], 128);
    EXPECT_EQ(v.toneCurve[1][1], 140);
    EXPECT_EQ(v.profileName, "Camera Neutral");

    ASSERT_TRUE(database.Lookup(*stream, Key("packet"), record));
    EXPECT_EQ(record.kind, 2u);
    EXPECT_EQ(record.timeStamp, 1700000123u);
    EXPECT_EQ(std::string(record.packet.begin(), record.packet.end()), "<x:xmpmeta/>");

    // A block of exactly 112 bytes ends before the flags.
    ASSERT_TRUE(database.Lookup(*stream, Key("short"), record));
    // The record object is reused and held set flags, orientation 6 and rating 4 after the first
    // lookup. Fields that a short block lacks must therefore come back as unset, not keep what an
    // earlier record left.
    EXPECT_FALSE(record.values.flags[0] || record.values.flags[2]);
    EXPECT_EQ(record.values.orientation, wz_raw_database_values::kOrientationNone);
    EXPECT_EQ(record.values.rating, wz_raw_database_values::kRatingNone);

    ASSERT_TRUE(database.Lookup(*stream, Key("crop in thousandths"), record));
    EXPECT_EQ(record.values.cropWidth, 3.0);
    EXPECT_EQ(record.values.cropHeight, 2.0);
    EXPECT_EQ(record.values.toneCurveCount, 0u);

    // Records that cannot be used count as not found and do not throw, unlike the structural
    // damage in the next test.
    EXPECT_FALSE(database.Lookup(*stream, Key("too short"), record));
    EXPECT_FALSE(database.Lookup(*stream, Key("unknown kind"), record));
    EXPECT_FALSE(database.Lookup(*stream, Key("other tag"), record));
    EXPECT_FALSE(database.Lookup(*stream, Key("absent"), record));
  }
}

TEST(RawDatabaseTest, DamagedFilesFailInsteadOfHangingOrOverReading) {
  for (const char* name : {"cyclic.db", "truncated.db", "chain-outside.db", "bad-size-word.db"}) {
    auto stream = Open(name);
    wz_raw_database database;
    wz_raw_database_record record;
    // An absent key cannot end the walk early by matching, so the lookup goes on until it meets
    // the damage. The truncated file is asked for a key that the intact fixtures hold.
    const dng_digest16 key = Key(std::string(name) == "truncated.db" ? "full" : "absent");
    EXPECT_EQ(DngErrorOf([&] { database.Lookup(*stream, key, record); }), dng_error_internal_check) << name;
  }
}

TEST(RawDatabaseTest, FoundInTheUsersFolderAndDamageIsSilent) {
  TempFolder temp("kestrin-rawdb");
  // Must be set before the file system is initialized, so that the search looks in the temporary
  // folder and not in the real user's.
  ScopedEnv data("XDG_DATA_HOME", temp.Path().string());
  const std::filesystem::path folder = temp.Path() / "Kestrin/Kelbo/Brenvar";
  wz_file_system_initialize();
  wz_raw_database_reset_search();
  wz_raw_database_record record;
  // This first call makes the search while the folder does not exist yet; its failure is what the
  // lookup after the copy still sees.
  EXPECT_EQ(wz_raw_database_modification_time(), 0u);
  // One failed search is final for the process's life (until reset).
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kFixtures + "big-endian.db", folder / "Database");
  EXPECT_FALSE(wz_raw_database_lookup(Key("full"), record));
  wz_raw_database_reset_search();
  EXPECT_TRUE(wz_raw_database_lookup(Key("full"), record));
  EXPECT_NE(wz_raw_database_modification_time(), 0u);
  std::filesystem::copy_file(kFixtures + "cyclic.db", folder / "Database",
                             std::filesystem::copy_options::overwrite_existing);
  // The same file and key make the direct Lookup throw in the test above; here the error is
  // swallowed and only false comes back.
  EXPECT_FALSE(wz_raw_database_lookup(Key("absent"), record));
  wz_file_system_terminate();
  EXPECT_FALSE(wz_raw_database_lookup(Key("full"), record));
}

// The database's settings for the host's source file go into the raw
// negative's settings packet: a values record when it is newer than the
// negative's own settings or they hold none, never over newer ones.
TEST(RawDatabaseTest, AppliesNewerSettingsToTheNegative) {
  TempFolder temp("kestrin-rawdb-apply");
  ScopedEnv data("XDG_DATA_HOME", temp.Path().string());
  const std::filesystem::path folder = temp.Path() / "Kestrin/Kelbo/Brenvar";
  std::filesystem::create_directories(folder);
  // The file is in place before the first search, because a failed one would be remembered.
  std::filesystem::copy_file(kFixtures + "big-endian.db", folder / "Database");
  wz_file_system_initialize();
  wz_raw_database_reset_search();
  wz_host host;
  host.SetSourceDigest(Key("full"));
  wz_negative negative(host);
  // The last argument is the time of the negative's own settings. At 0 the record's 1700000000 is
  // newer and gets applied; the 1800000000 used further down is newer than the record, so nothing
  // changes.
  ASSERT_TRUE(wz_raw_database_apply(host, negative, 0));
  const wz_xmp* xmp = dynamic_cast<const wz_xmp*>(negative.Metadata().GetXMP());
  ASSERT_NE(xmp, nullptr);
  wz_adjust_params read;
  ASSERT_TRUE(xmp->ReadAdjustParams(read));
  // The record's white balance mode 3 arrives as the cloudy setting.
  EXPECT_EQ(read.fWhiteBalance.fMode, wz_wb_cloudy);
  EXPECT_EQ(read.Get(wz_Exposure), -50);
  EXPECT_EQ(read.Get(wz_Contrast), -20);
  EXPECT_EQ(read.fAuto[0], 1);
  EXPECT_EQ(read.fCameraProfile.fName, "Camera Neutral");
  wz_crop_params crop;
  ASSERT_TRUE(xmp->ReadCrop(crop));
  EXPECT_DOUBLE_EQ(crop.fTop, 0.1);
  EXPECT_DOUBLE_EQ(crop.fAngle, -1.5);
  EXPECT_EQ(xmp->Rating(), 4);
  EXPECT_EQ(negative.Metadata().BaseOrientation(), dng_orientation::FromCode(6));
  // Own settings newer than the record stay; a packet record that holds no
  // settings and a file the database does not know change nothing.
  EXPECT_FALSE(wz_raw_database_apply(host, negative, 1800000000));
  host.SetSourceDigest(Key("packet"));
  EXPECT_FALSE(wz_raw_database_apply(host, negative, 0));
  host.SetSourceDigest(Key("absent"));
  EXPECT_FALSE(wz_raw_database_apply(host, negative, 0));
  wz_file_system_terminate();
}

// A key whose hash (the XOR of its big-endian words) is `hash`, told apart
// from others of the same hash by `tag`.
dng_digest16 KeyWithHash(uint32 hash, uint32 tag) {
  dng_digest16 key;
  // The tag cancels itself and so do the two equal constants, leaving the hash. For hash 100, tag
  // 1 gives words 101 and 1, tag 2 gives 102 and 2, and both XOR to 100.
  const uint32 words[4] = {hash ^ tag, tag, 0x01000000, 0x01000000};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) key.data[4 * w + b] = static_cast<uint8>(words[w] >> (24 - 8 * b));
  return key;
}

TEST(TempCacheTest, ProbesAWindowOf16SlotsAndEvictsPseudoRandomly) {
  auto cache = std::make_unique<wz_temp_cache>();
  const dng_digest16 first = KeyWithHash(100, 1), second = KeyWithHash(100, 2);
  EXPECT_EQ(cache->Find(first), -1);
  EXPECT_EQ(cache->Insert(first), 100);
  // Slot 100 is taken by a different key of the same hash, so the next free slot is used.
  EXPECT_EQ(cache->Insert(second), 101);
  EXPECT_EQ(cache->Find(second), 101);
  EXPECT_EQ(cache->Find(first), 100);

  // The window wraps from the last slot to the first.
  for (uint32 i = 0; i < 16; ++i) EXPECT_EQ(cache->Insert(KeyWithHash(8190, 10 + i)), int32((8190 + i) % 8192));
  // Tag 25 is the sixteenth key, i = 15, and 8205 modulo 8192 is 13, the last slot of the window.
  EXPECT_EQ(cache->Find(KeyWithHash(8190, 25)), 13);
  // A full window: the first state after 1 is 16807, so slot h + 7 goes.
  EXPECT_EQ(cache->Insert(KeyWithHash(8190, 99)), 5);
  // 16807 modulo 16 is 7, and 8197 modulo 8192 is slot 5. That slot held i = 7, which is tag 17,
  // so this key is the one no longer found. The number holds only for the cache's first eviction;
  // the inserts before it all found free slots.
  EXPECT_EQ(cache->Find(KeyWithHash(8190, 99)), 5);
  EXPECT_EQ(cache->Find(KeyWithHash(8190, 17)), -1);
}

}  // namespace
