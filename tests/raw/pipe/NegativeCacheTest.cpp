/*
 * Runs the negative cache against real files: stores made-up negatives in a temporary folder,
 * reads them back, and inspects the folder directly through the index parser. The index and the
 * cache files on disk are the shared state, so many tests rewrite Index.dat between calls to bring
 * about damage, forgery or age and then check which entries and files survive. The settings, index
 * and file-format tests call the free functions without a cache folder; the file tests read
 * prepared corpus files instead. One test forks a child and kills it during its stores to see what
 * is left on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_default_manager.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_negative_cache.h"
#include "tests/raw/pipe/ChunkySamples.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"

namespace {

// Because 7 is odd, the first byte differs for each of the 256 seeds, so different seeds never
// give the same key. Key(1) holds 7, 8, up to 22.
dng_digest16 Key(uint8 seed) {
  dng_digest16 d;
  for (uint8 i = 0; i < 16; ++i) d.data[i] = uint8(seed * 7 + i);
  return d;
}

using kestrin_test::ChunkyBuffer;

// A negative with the values and images a cache file keeps.
std::unique_ptr<wz_negative> FakeNegative(wz_host& host, uint32 variant) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetVariant(variant);
  negative->SetBaselineExposure(0.5);
  negative->SetShadowScale(dng_unsigned_rational(3, 4));
  auto data = host.Allocate(5);
  std::memcpy(data->Buffer(), "kept!", 5);
  negative->SetPrivateData(std::move(data));
  // A three-colour stage-3 image of its own, as a developed negative has.
  negative->SetColorChannels(3);
  std::unique_ptr<dng_image> stage3 = host.MakeImage(dng_int_rect(0, 0, 9, 13), 3, ttShort);
  std::vector<uint16> values(size_t(9) * 13 * 3);
  // The 9 x 13 x 3 image has 351 samples; the step of 977 runs through the 16-bit range and wraps,
  // and the variant shifts them all, so negatives of different variants hold different pixels.
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint16(i * 977 + variant);
  stage3->Put(ChunkyBuffer(*stage3, values.data()));
  negative->SetStage3Image(std::move(stage3));
  negative->SetRawToFullScale(1.0, 0.5);
  const uint32 types[] = {ttByte, ttShort, ttFloat};
  const uint32 planes[] = {3, 1, 3};
  // One image for each of three sample types, with 17, 18 and 19 rows, so that a mix-up of type,
  // plane count or order shows up in the comparison.
  for (uint32 k = 0; k < 3; ++k) {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 17 + k, 23), planes[k], types[k]);
    std::vector<uint8> bytes(size_t(image->Width()) * image->Height() * planes[k] * image->PixelSize());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8(i * 31 + k + variant);
    // Arbitrary bytes could form NaNs or infinities, so float images get plain values instead:
    // sample 1000 is 1.0.
    if (types[k] == ttFloat) {
      for (size_t i = 0; i < bytes.size() / 4; ++i) reinterpret_cast<float*>(bytes.data())[i] = float(i) / 1000.0f;
    }
    image->Put(ChunkyBuffer(*image, bytes.data()));
    negative->AddCacheImage(std::move(image));
  }
  return negative;
}

std::vector<uint8> Samples(const dng_image& image) { return kestrin_test::ChunkyBytes(image); }

// A file that cannot be opened gives an empty vector, not an error, so callers that need the file
// must check for that.
std::vector<uint8> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void WriteIndex(const std::string& path, const std::vector<wz_negative_cache_entry>& entries) {
  const std::vector<uint8> bytes = wz_serialize_negative_cache_index(entries);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a cache can look at it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Parses with the largest possible time as "now", so that no last-use time is lowered and callers
// see the values as they are on disk. A refused index is reported with EXPECT, since ASSERT cannot
// be used in a function that returns a value.
std::vector<wz_negative_cache_entry> ReadIndex(const std::string& path) {
  const std::vector<uint8> bytes = FileBytes(path);
  std::vector<wz_negative_cache_entry> entries;
  EXPECT_TRUE(wz_parse_negative_cache_index(bytes.data(), bytes.size(), ~uint64(0), entries));
  return entries;
}

// Each test gets a fixture of its own and so its own folder member. The folder is built before
// SetUp and destroyed after TearDown, so it outlives the file system layer's start and stop.
class NegativeCache : public ::testing::Test {
 protected:
  void SetUp() override { wz_file_system_initialize(); }
  void TearDown() override { wz_file_system_terminate(); }
  kestrin_test::TempFolder fFolder{"kestrin-negative-cache"};
};

TEST(NegativeCacheSettings, SizesAndBudgets) {
  // Sizes are held to 1024 through 2048: 500 and 0 rise to 1024, 3000 falls to 2048, and 1500
  // stays.
  const struct { uint32 asked, kept; } sizes[] = {{500, 1024}, {3000, 2048}, {1500, 1500}, {0, 1024}};
  for (const auto& k : sizes) {
    wz_set_negative_cache_size(k.asked);
    EXPECT_EQ(wz_negative_cache_size(), k.kept) << k.asked;
  }
  // The budget is asked in gigabytes of 2^30 bytes and held to 1 through 200, so 0.5 gives the
  // same as 1.0 and 500 gives 200.
  EXPECT_EQ(wz_negative_cache_budget(1.0), 1073741824u);
  EXPECT_EQ(wz_negative_cache_budget(0.5), 1073741824u);
  EXPECT_EQ(wz_negative_cache_budget(500.0), 200ull << 30);
  // NaN compares false with everything and can slip through a plain range check; it has to end at
  // the minimum.
  EXPECT_EQ(wz_negative_cache_budget(std::nan("")), 1073741824u);
  EXPECT_EQ(wz_negative_cache_file_name(42), "Cache0000000042.dat");
}

TEST(NegativeCacheIndex, ReadsEveryFormItMeets) {
  std::vector<wz_negative_cache_entry> entries(2);
  entries[0].fKey = Key(1);
  entries[0].fFileNumber = 7;
  entries[0].fLastUse = 100;
  entries[1].fKey = Key(2);
  entries[1].fFileNumber = 9;
  entries[1].fLastUse = 5000;  // later than "now" below
  std::vector<uint8> bytes = wz_serialize_negative_cache_index(entries);
  // Four bytes of version and 44 for each entry, 92 in all. The offsets used further down rest on
  // this layout.
  ASSERT_EQ(bytes.size(), 4u + 2 * 44);
  std::vector<wz_negative_cache_entry> read;
  ASSERT_TRUE(wz_parse_negative_cache_index(bytes.data(), bytes.size(), 1000, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].fFileNumber, 7u);
  // The stored time of 5000 lies after the given "now" of 1000 and is lowered to it; otherwise an
  // entry from a clock that ran ahead would look recently used for too long.
  EXPECT_EQ(read[1].fLastUse, 1000u);

  // A torn last entry is not read; the version alone is an empty index.
  EXPECT_TRUE(wz_parse_negative_cache_index(bytes.data(), bytes.size() - 1, 1000, read));
  // 91 bytes hold the version and one whole entry, with 43 bytes over. The count is 1 and not 3,
  // so the parser replaces what the vector held before.
  EXPECT_EQ(read.size(), 1u);
  EXPECT_TRUE(wz_parse_negative_cache_index(bytes.data(), 4, 1000, read));
  EXPECT_TRUE(read.empty());
  // Swapped bytes are read swapped; another version is refused.
  std::vector<uint8> swapped = {0, 0, 0, 5};
  for (size_t i = 0; i < 44; ++i) swapped.push_back(i < 16 ? 1 : 0);
  // Byte 31 of the entry is the low byte of the big-endian file number; read in the wrong order,
  // the number would be 3 << 24.
  swapped[4 + 31] = 3;  // file number 3, big-endian
  ASSERT_TRUE(wz_parse_negative_cache_index(swapped.data(), swapped.size(), 1000, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].fFileNumber, 3u);
  const uint8 four[] = {4, 0, 0, 0};
  EXPECT_FALSE(wz_parse_negative_cache_index(four, 4, 1000, read));
  // A count beyond the cap stops at the cap.
  std::vector<uint8> huge(4 + size_t(44) * (kWZNegativeCacheMaxEntries + 3), 0);
  huge[0] = 5;
  ASSERT_TRUE(wz_parse_negative_cache_index(huge.data(), huge.size(), 1000, read));
  EXPECT_EQ(read.size(), kWZNegativeCacheMaxEntries);
}

TEST_F(NegativeCache, StoresAndReadsAFakeNegative) {
  wz_host host;
  wz_negative_cache cache(fFolder.Path().string(), 1.0);
  const std::unique_ptr<wz_negative> stored = FakeNegative(host, 4);
  EXPECT_FALSE(cache.Has(Key(1), 4));
  cache.Store(host, *stored, Key(1));
  EXPECT_TRUE(cache.Has(Key(1), 4));
  // The key alone is not enough for a match: the same key with another variant counts as absent.
  EXPECT_FALSE(cache.Has(Key(1), 5));
  EXPECT_FALSE(cache.Has(Key(2), 4));

  // The index on disk names one whole file.
  const std::vector<wz_negative_cache_entry> index = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].fVariant, 4u);
  EXPECT_EQ(index[0].fComplete, 1u);
  // The recorded length must be the real one, because the budget is reckoned from it.
  EXPECT_EQ(index[0].fFileLength,
            std::filesystem::file_size(fFolder / wz_negative_cache_file_name(index[0].fFileNumber)));

  std::unique_ptr<wz_negative> read = wz_negative::Make(host);
  // Variant and channel count are set before the read so that they match the stored negative; the
  // end of this test shows a read refused because the channels differ.
  read->SetVariant(4);
  read->SetColorChannels(3);
  ASSERT_TRUE(cache.Read(host, *read, Key(1)));
  EXPECT_TRUE(read->CameFromNegativeCache());
  EXPECT_DOUBLE_EQ(read->BaselineExposure(), 0.5);
  // Numerator and denominator are checked apart, as the ratio has to come back as 3/4 and not
  // merely as an equal value.
  EXPECT_EQ(read->ShadowScaleR().n, 3u);
  EXPECT_EQ(read->ShadowScaleR().d, 4u);
  ASSERT_NE(read->PrivateData(), nullptr);
  EXPECT_EQ(std::memcmp(read->PrivateData()->Buffer(), "kept!", 5), 0);
  // The stage-3 image comes back as the negative's, its levels below it.
  ASSERT_NE(read->Stage3Image(), nullptr);
  EXPECT_TRUE(Samples(*read->Stage3Image()) == Samples(*stored->Stage3Image()));
  EXPECT_EQ(read->RawToFullScaleV(), 0.5);
  EXPECT_TRUE(Samples(*read->PyramidImage(1)) == Samples(*stored->PyramidImage(1)));
  ASSERT_EQ(read->CacheImages().size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const dng_image& a = *stored->CacheImages()[k];
    const dng_image& b = *read->CacheImages()[k];
    EXPECT_EQ(a.Bounds(), b.Bounds());
    EXPECT_EQ(a.Planes(), b.Planes());
    EXPECT_EQ(a.PixelType(), b.PixelType());
    EXPECT_TRUE(Samples(a) == Samples(b)) << k;
  }
  // Another key's file under this key's name is refused and dropped.
  std::unique_ptr<wz_negative> other = wz_negative::Make(host);
  other->SetVariant(4);
  other->SetColorChannels(3);
  // The copy has a name that no index mentions, so it must outlive the removal of the entry below.
  std::filesystem::copy_file(fFolder / wz_negative_cache_file_name(index[0].fFileNumber), fFolder / "copy.bin");
  std::vector<wz_negative_cache_entry> forged = index;
  // The index now gives Key(2) the file that was written for Key(1). The entry itself looks sound,
  // and only the key kept inside the file can give it away.
  forged[0].fKey = Key(2);
  WriteIndex(fFolder / "Index.dat", forged);
  EXPECT_FALSE(cache.Read(host, *other, Key(2)));
  EXPECT_FALSE(other->CameFromNegativeCache());
  // The forged entry was the only one, so dropping it after the failed read leaves an index with
  // no entries.
  EXPECT_TRUE(ReadIndex(fFolder / "Index.dat").empty());
  EXPECT_TRUE(std::filesystem::exists(fFolder / "copy.bin"));
  // A negative of other colours cannot take the stored image.
  cache.Store(host, *stored, Key(3));
  std::unique_ptr<wz_negative> grey = wz_negative::Make(host);
  grey->SetVariant(4);
  grey->SetColorChannels(1);
  EXPECT_FALSE(cache.Read(host, *grey, Key(3)));
  // The refused read must not leave a three-colour image in a negative of one colour.
  EXPECT_EQ(grey->Stage3Image(), nullptr);
}

TEST_F(NegativeCache, RewritesOnlyWhatIsWorthIt) {
  wz_host host;
  wz_negative_cache cache(fFolder.Path().string(), 1.0);
  std::unique_ptr<wz_negative> negative = FakeNegative(host, 0);
  cache.Store(host, *negative, Key(1));
  const std::vector<wz_negative_cache_entry> first = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(first.size(), 1u);
  // The same negative again only refreshes the time of its entry.
  cache.Store(host, *negative, Key(1));
  const std::vector<wz_negative_cache_entry> second = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].fFileNumber, first[0].fFileNumber);
  // Two stores may fall within the same tick of the clock, so an equal time is accepted.
  EXPECT_GE(second[0].fLastUse, first[0].fLastUse);
  // A second key gets the next file.
  cache.Store(host, *negative, Key(2));
  const std::vector<wz_negative_cache_entry> third = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1].fFileNumber, first[0].fFileNumber + 1);
}

TEST_F(NegativeCache, TrimsLeastRecentlyUsedFilesWithinTheBudget) {
  // Three entries that claim 400 MB each: the next store goes over 1 GB, and
  // the oldest file goes first; the file just stored is the most recent.
  std::vector<wz_negative_cache_entry> entries(3);
  for (uint32 i = 0; i < 3; ++i) {
    entries[i].fKey = Key(uint8(10 + i));
    entries[i].fFileNumber = i + 1;
    entries[i].fFileLength = 400000000;
    // The last uses come out as 15, 11 and 13, so file 2 is the oldest. The claimed 1,200,000,000
    // bytes exceed the budget of 1,073,741,824, while the 800,000,000 left without file 2 fit
    // beside the small new file.
    entries[i].fLastUse = 10 + (i == 0 ? 5 : i == 1 ? 1 : 3);
    // Each file really holds one byte, so trimming here can only follow from the lengths that the
    // index claims.
    std::ofstream(fFolder / wz_negative_cache_file_name(i + 1)) << "x";
  }
  WriteIndex(fFolder / "Index.dat", entries);
  wz_host host;
  wz_negative_cache cache(fFolder.Path().string(), 1.0);
  cache.Store(host, *FakeNegative(host, 0), Key(1));
  const std::vector<wz_negative_cache_entry> after = ReadIndex(fFolder / "Index.dat");
  std::vector<uint32> numbers;
  for (const auto& e : after) numbers.push_back(e.fFileNumber);
  // Sorting keeps the check independent of the order of the entries in the index.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint32>{1, 3, 4}));
  EXPECT_FALSE(std::filesystem::exists(fFolder / wz_negative_cache_file_name(2)));
  EXPECT_TRUE(std::filesystem::exists(fFolder / wz_negative_cache_file_name(4)));
}

TEST_F(NegativeCache, LeavesFilesItDoesNotOwnAlone) {
  // An index of another version in a folder the user chose, among files
  // that look like cache files but that no index of ours names.
  const char* const strangers[] = {"Cache-notes.dat", "CacheXYZ.dat", "Cache0000000001.dat", "photo.jpg"};
  for (const char* name : strangers) std::ofstream(fFolder / name) << name;
  // The length is given because the data contains zero bytes, at which a C string would end. The
  // four bytes are version 4 in little-endian order.
  std::ofstream(fFolder / "Index.dat", std::ios::binary).write("\x04\0\0\0", 4);
  wz_host host;
  wz_negative_cache cache(fFolder.Path().string(), 1.0);
  cache.Store(host, *FakeNegative(host, 0), Key(1));
  for (const char* name : strangers) {
    std::ifstream in(fFolder / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, name);
  }
  const std::vector<wz_negative_cache_entry> index = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].fFileNumber, 2u);  // 1 is taken by a stranger
}

// An index replaced by random bytes names none of the cache files: they go
// when a cache starts on the folder, files of others stay, and the folder as
// a whole (a stranger's large file counted) is kept within the budget.
TEST_F(NegativeCache, StartRemovesCacheFilesNoIndexNamesAndKeepsTheFolderInItsBudget) {
  const std::string folder = fFolder.Path().string();
  wz_host host;
  {
    // The inner scope destroys this cache before its index is overwritten, so the next cache meets
    // the folder as a fresh start would.
    wz_negative_cache cache(folder, 1.0);
    for (uint8 k = 1; k <= 3; ++k) cache.Store(host, *FakeNegative(host, k), Key(k));
  }
  ASSERT_EQ(ReadIndex(fFolder / "Index.dat").size(), 3u);
  // 180 is 4 + 4 * 44, the size of a proper index of four entries, so the length does not betray
  // the damage. The first byte is 7, so the version does not match either.
  std::vector<uint8> noise(180);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8(i * 151 + 7);
  std::ofstream(fFolder / "Index.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
  std::ofstream(fFolder / ".kestrin-cache-AbC123") << "left by a killed store";
  // Moves a file's time back from its present value, which avoids converting between the file
  // clock and the system clock.
  const auto age = [&](const std::string& name, int64 seconds) {
    const std::filesystem::path path = fFolder / name;
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::seconds(seconds));
  };
  // Two hours old, this leftover is removed at the start. The one written next is fresh and must
  // stay, since another process might still be filling it.
  age(".kestrin-cache-AbC123", 7200);
  std::ofstream(fFolder / ".kestrin-cache-XyZ789") << "a store under way";
  std::ofstream(fFolder / "photo.jpg") << "the user's";
  { wz_negative_cache cache(folder, 1.0); }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    left.push_back(entry.path().filename().string());
  // A directory iterator gives names in no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".kestrin-cache-XyZ789", "Index.dat", "Index.lock", "photo.jpg"}));

  // Three entries again, and beside them a stranger's (sparse) file that
  // leaves room for two and a half: the least recently used goes at the
  // next start.
  {
    wz_negative_cache cache(folder, 1.0);
    for (uint8 k = 1; k <= 3; ++k) cache.Store(host, *FakeNegative(host, k), Key(k));
  }
  std::vector<wz_negative_cache_entry> three = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(three.size(), 3u);
  // Fixed times make the first entry, stored under Key(1), the least recently used, however close
  // together the stores were.
  for (uint32 i = 0; i < 3; ++i) three[i].fLastUse = 100 + i;
  WriteIndex(fFolder / "Index.dat", three);
  // Sizes are counted in whole pages of 4096 bytes: a file of 1 byte counts as 4096 and one of
  // 4097 as 8192.
  const uint64 budget = wz_negative_cache_budget(1.0), page = 4096;
  uint64 used = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    used += (entry.file_size() + page - 1) / page * page;
  const uint64 cacheFile = (three[0].fFileLength + page - 1) / page * page;
  {
    std::ofstream big(fFolder / "big.bin", std::ios::binary);
    // Seeking past the end and writing one byte gives the file its full length without writing the
    // data between. The folder ends up over budget by about half a cache file: with cache files of
    // 12288 bytes the excess is 6145, counted as 8192, and removing a single one brings the total
    // 4096 below the budget.
    big.seekp(std::streamoff(budget - used + cacheFile / 2));
    big.put('x');
  }
  { wz_negative_cache cache(folder, 1.0); }
  const std::vector<wz_negative_cache_entry> two = ReadIndex(fFolder / "Index.dat");
  ASSERT_EQ(two.size(), 2u);
  for (const auto& e : two) EXPECT_TRUE(e.fKey == Key(2) || e.fKey == Key(3));
  EXPECT_FALSE(std::filesystem::exists(fFolder / wz_negative_cache_file_name(three[0].fFileNumber)));
  uint64 total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    total += (entry.file_size() + page - 1) / page * page;
  // The total includes the stranger's file, which the cache may count but not delete; only its own
  // files can give way.
  EXPECT_LE(total, budget);
  EXPECT_TRUE(std::filesystem::exists(fFolder / "big.bin"));
}

TEST_F(NegativeCache, DamagedIndexesDoNotStopTheCache) {
  // An index claiming more entries than the cap, and one too short for its
  // version: the next store works and leaves a sound index.
  std::vector<wz_negative_cache_entry> many(kWZNegativeCacheMaxEntries + 5);
  for (uint32 i = 0; i < many.size(); ++i) {
    // None of these files exists, and the entries still count towards the cap.
    many[i].fFileNumber = 1000000 + i;
    many[i].fLastUse = i;
  }
  wz_host host;
  wz_negative_cache cache(fFolder.Path().string(), 1.0);
  const std::unique_ptr<wz_negative> negative = FakeNegative(host, 0);
  // Written after the cache was built, so it is the store and not the start that has to cope with
  // this index.
  WriteIndex(fFolder / "Index.dat", many);
  cache.Store(host, *negative, Key(1));
  // The parser stops at the cap and the store adds one more, so an older entry has to give way for
  // the new key.
  EXPECT_EQ(ReadIndex(fFolder / "Index.dat").size(), kWZNegativeCacheMaxEntries);
  EXPECT_TRUE(cache.Has(Key(1), 0));
  std::ofstream(fFolder / "Index.dat", std::ios::binary).write("\x05\0", 2);
  cache.Store(host, *negative, Key(2));
  // Two bytes are not even a whole version, so the index counts as empty: Key(1) is forgotten and
  // only the new entry remains.
  EXPECT_EQ(ReadIndex(fFolder / "Index.dat").size(), 1u);
}

// Checks the order of steps within a store: a cache file must be complete and in place before the
// index names it, and the index must change from one whole state to the next. The three rounds
// share one folder, so later children work on what a killed one left.
TEST_F(NegativeCache, KeepsAWholeIndexWhenKilledMidStore) {
  const std::string folder = fFolder.Path().string();
  for (int round = 0; round < 3; ++round) {
    const size_t before = std::filesystem::exists(fFolder / "Index.dat") ? ReadIndex(fFolder / "Index.dat").size() : 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      wz_host host;
      wz_negative_cache cache(folder, 1.0);
      std::unique_ptr<wz_negative> negative = FakeNegative(host, 0);
      // The child never leaves this loop, so it cannot run the rest of the test or the fixture's
      // teardown; only the signal ends it. The rounds start at keys 0, 80 and 160 so that each has
      // new keys to store, and the counter wraps after 255.
      for (uint8 k = uint8(round * 80);; ++k) cache.Store(host, *negative, Key(k));
    }
    // Killed once the child is well into its stores, at a moment of no
    // particular step.
    for (int wait = 0; wait < 500; ++wait) {
      usleep(10000);
      // Waits at most 500 times 10 ms for three new entries. ReadIndex expects a valid index each
      // time, so this polling also fails the test if it ever catches a half-written version.
      if (std::filesystem::exists(fFolder / "Index.dat") && ReadIndex(fFolder / "Index.dat").size() >= before + 3)
        break;
    }
    // The extra delays of 1000, 4700 and 8400 microseconds make the kill fall at different points
    // of a store.
    usleep(useconds_t(1000 + 3700 * round));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that nothing can change the folder during the
    // checks, and leaves no zombie process.
    waitpid(child, &status, 0);
    const std::vector<uint8> bytes = FileBytes(fFolder / "Index.dat");
    ASSERT_GE(bytes.size(), 4u);
    // ReadIndex quietly skips a torn last entry, so whole entries have to be checked on the raw
    // size.
    EXPECT_EQ((bytes.size() - 4) % 44, 0u);
    for (const wz_negative_cache_entry& e : ReadIndex(fFolder / "Index.dat")) {
      const auto path = fFolder.Path() / wz_negative_cache_file_name(e.fFileNumber);
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_EQ(std::filesystem::file_size(path), e.fFileLength);
    }
  }
}

TEST_F(NegativeCache, StartsFromTheDefaultsAndStops) {
  wz_default_manager::Initialize();
  wz_default_record record = wz_default_manager::Get()->Record();
  // The record is a local copy; the changes take effect only through SetRecord, which has to come
  // before the start.
  record.fNegativeCachePath = fFolder.Path().string();
  record.fNegativeCacheLargePreviewSize = 1800;
  wz_default_manager::Get()->SetRecord(record);
  wz_negative_cache_start();
  EXPECT_TRUE(wz_negative_cache_is_running());
  EXPECT_EQ(wz_negative_cache_size(), 1800u);
  wz_set_negative_cache_size(1200);
  wz_negative_cache_stop();
  EXPECT_FALSE(wz_negative_cache_is_running());
  // Stopping writes the current size back to the defaults, so the manager must still exist at that
  // point. Both 1800 and 1200 lie within the allowed range and are not altered on the way.
  EXPECT_EQ(wz_default_manager::Get()->Record().fNegativeCacheLargePreviewSize, 1200);
  wz_default_manager::Terminate();
  // Without the defaults manager nothing starts.
  wz_negative_cache_start();
  EXPECT_FALSE(wz_negative_cache_is_running());
}

TEST(NegativeCacheFile, ReadsFilesOfAnotherWriter) {
  // Files made by the fuzz seeds' generator, in both byte orders.
  dng_digest16 key;
  for (uint8 i = 0; i < 16; ++i) key.data[i] = i;
  const struct {
    const char* name;
    size_t images;
    uint32 firstType;
  } cases[] = {
      {"cache-one-image.bin", 1, ttByte}, {"cache-three-images.bin", 3, ttShort}, {"cache-big-endian.bin", 1, ttShort}};
  wz_host host;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8> bytes =
        FileBytes(std::string(KESTRIN_SOURCE_DIR) + "/fuzz/raw/pipe/corpus/negative_cache/" + k.name);
    ASSERT_FALSE(bytes.empty());
    const wz_negative_cache_contents contents = wz_read_negative_cache_file(host, bytes.data(), bytes.size(), key);
    ASSERT_EQ(contents.fImages.size(), k.images);
    EXPECT_EQ(contents.fImages[0]->PixelType(), k.firstType);
    ASSERT_NE(contents.fPrivateData, nullptr);
    EXPECT_EQ(std::memcmp(contents.fPrivateData->Buffer(), "secret", 6), 0);
    EXPECT_DOUBLE_EQ(contents.fBaselineExposure, 0.5);
    // The samples arrive in the host's order whatever the file's.
    const std::vector<uint8> samples = Samples(*contents.fImages[0]);
    if (k.firstType == ttShort && std::string(k.name).find("big") != std::string::npos) {
      // Puts the first byte lowest, as a little-endian host stores it. Without the swap the result
      // would be 0x2500.
      EXPECT_EQ(samples[0] | samples[1] << 8, 0x0025);  // bytes 0x00 0x25, big-endian
    }
    dng_digest16 other = key;
    // A single changed bit in the key is enough for the file to be refused.
    other.data[3] ^= 1;
    EXPECT_EQ(DngErrorOf([&] { wz_read_negative_cache_file(host, bytes.data(), bytes.size(), other); }),
              dng_error_bad_format);
    // Cuts near the start, in the middle and one byte before the end: each must end in a format
    // error and not in a partial result.
    for (size_t cut : {size_t(7), bytes.size() / 2, bytes.size() - 1}) {
      EXPECT_EQ(DngErrorOf([&] { wz_read_negative_cache_file(host, bytes.data(), cut, key); }), dng_error_bad_format)
          << cut;
    }
  }
  const std::vector<uint8> other =
      FileBytes(std::string(KESTRIN_SOURCE_DIR) + "/fuzz/raw/pipe/corpus/negative_cache/cache-other-magic.bin");
  EXPECT_EQ(DngErrorOf([&] { wz_read_negative_cache_file(host, other.data(), other.size(), key); }),
            dng_error_bad_format);
}

TEST(NegativeCacheFile, StageThreeFilesAreCheckedWholeAndGiveTheirLevels) {
  // The seeds' generator's file: a 4 x 3 stage-3 image, its level 1 and a
  // preview, with its digest.
  dng_digest16 key;
  for (uint8 i = 0; i < 16; ++i) key.data[i] = i;
  std::vector<uint8> bytes =
      FileBytes(std::string(KESTRIN_SOURCE_DIR) + "/fuzz/raw/pipe/corpus/negative_cache/cache-stage3.bin");
  ASSERT_TRUE(wz_negative_cache_file_intact(bytes.data(), bytes.size()));
  wz_host host;
  wz_negative_cache_contents contents = wz_read_negative_cache_file(host, bytes.data(), bytes.size(), key);
  // The stage-3 image and its level 1 arrive as levels, apart from the preview, which is the one
  // entry in fImages.
  ASSERT_EQ(contents.fLevels.size(), 2u);
  EXPECT_EQ(contents.fImages.size(), 1u);
  EXPECT_TRUE(contents.fStage3.fHasBayerOrigin);
  EXPECT_EQ(contents.fStage3.fBayerPhase, dng_int_point(0, 1));
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  // The contents are moved into the negative, so all checks on them have to come before this line.
  negative->AdoptCacheContents(std::move(contents));
  ASSERT_NE(negative->Stage3Image(), nullptr);
  // Rectangles are given as top, left, bottom, right: 3 rows by 4 columns, which agrees with the
  // crop width of 4 below.
  EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_int_rect(0, 0, 3, 4));
  EXPECT_TRUE(negative->HasPyramidLevel(1));
  EXPECT_EQ(negative->DefaultCropSizeH().AsReal64(), 4.0);
  ASSERT_NE(negative->BayerOrigin(), nullptr);
  EXPECT_EQ(negative->BayerOrigin()->fNeutral.Count(), 3u);

  // Any byte changed, anywhere, and the file is no longer whole.
  for (size_t at : {size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
    bytes[at] ^= 0x20;
    EXPECT_FALSE(wz_negative_cache_file_intact(bytes.data(), bytes.size())) << at;
    // The same XOR a second time restores the byte, so each round tests one change alone and the
    // length check below starts from whole data.
    bytes[at] ^= 0x20;
  }
  EXPECT_FALSE(wz_negative_cache_file_intact(bytes.data(), bytes.size() - 1));
  // A file of another writer, without a digest, is not whole either.
  const std::vector<uint8> old =
      FileBytes(std::string(KESTRIN_SOURCE_DIR) + "/fuzz/raw/pipe/corpus/negative_cache/cache-three-images.bin");
  // The test above reads this same file without error: reading does not ask for a digest, while
  // the intact check does.
  EXPECT_FALSE(wz_negative_cache_file_intact(old.data(), old.size()));
}

}  // namespace
