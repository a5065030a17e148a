/*
 * Exercises an on-disk catalogue of files through a small subclass whose index field and loaded
 * object are both the file's text. The fixture makes a user folder and a shared folder in a
 * temporary directory; the tests write files there, call Update and compare names, texts and read
 * counts. A second database over the same folders plays the next start, with Index.dat as its
 * memory of the first. Eviction, failed writes, damaged or prebuilt indexes and symbolic links are
 * covered the same way.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "platform/AtomicWrite.h"
#include "raw/lens/wz_file_system_db_cache.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/DBIndexBytes.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WriteHooks.h"

using namespace raw_lens_test;
namespace fs = std::filesystem;

namespace {

// Appends by count rather than as a C string, so the NUL bytes inside an index survive. A file
// that can't be opened gives the same empty string as an empty file, so a test that cares must
// check existence itself.
std::string Slurp(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// A catalogue whose index field is the file's text and whose object is the
// text again; it counts what it reads.
class TextDB : public wz_file_system_db_cache<std::string> {
 public:
  // Asks for the file system on construction, so wz_file_system_initialize must have run first, as
  // it does in SetUp.
  explicit TextDB(uint32 capacity = 201) : wz_file_system_db_cache(wz_file_system::Get(), ".LCP", true, capacity) {}

  // fIndexed rises when a file is read for its index field and fLoaded when one is read for its
  // object, so a zero fIndexed after Update shows that an index alone supplied the fields.
  int fIndexed = 0;
  int fLoaded = 0;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (uint32 i = 0; i < NameCount(); ++i) names.push_back(Name(i).fName);
    return names;
  }
  std::string Text(uint32 position) const {
    std::string value;
    GetIndexField(position, "text", value);
    return value;
  }
  using wz_file_system_db_cache::GetTypedObject;

 protected:
  void ReadIndexFields(const wz_file& file, std::map<std::string, std::string>& fields) override {
    ++fIndexed;
    fields["text"] = Slurp(file.Path());
  }
  void* LoadObject(const wz_file& file) override {
    ++fLoaded;
    return new std::string(Slurp(file.Path()));
  }
};

class FileSystemDBCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wz_file_system_initialize();
    fs::create_directories(fTemp / "user");
    fs::create_directories(fTemp / "inst/DiduRavavers");
    fUser = wz_new_directory_for_path(fTemp / "user");
    fShared = wz_new_directory_for_path(fTemp / "inst/DiduRavavers");
  }
  void TearDown() override {
    // The write hook outlives a test, so it is cleared here as well, in case a failed assertion
    // left the test before its own reset.
    KestrinSetAtomicWriteFunctionForTesting(nullptr);
    wz_file_system_terminate();
  }

  // A file with its own last-write time, so that changes never hide within
  // the file system's clock resolution.
  void Put(const std::string& relative, const std::string& text, time_t seconds = 1000000) {
    const std::string path = fTemp / relative;
    fs::create_directories(fs::path(path).parent_path());
    kestrin_test::WriteFile(path, text);
    // The times are set after the write, which would otherwise stamp the current time. The default
    // is shared by all files, so a test that changes a file passes another value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Each call gives a fresh database over the same folder. The index folder is passed as a clone,
  // so fUser stays with the fixture for the next call.
  std::unique_ptr<TextDB> UserDB(uint32 capacity = 201) {
    auto db = std::make_unique<TextDB>(capacity);
    db->AddDirectory(*fUser);
    db->SetIndexDirectory(fUser->Clone());
    return db;
  }

  std::string Index() const { return Slurp(fTemp / "user/Index.dat"); }

  kestrin_test::TempFolder fTemp{"kestrin-fsdb"};
  std::unique_ptr<wz_directory> fUser, fShared;
};

TEST_F(FileSystemDBCacheTest, EmptyFolderLeavesAnEmptyIndexAndNoChange) {
  auto db = UserDB();
  EXPECT_FALSE(db->Update(true));
  EXPECT_EQ(db->EntryCount(), 0u);
  ASSERT_TRUE(fs::exists(fTemp / "user/Index.dat"));
  EXPECT_EQ(fs::file_size(fTemp / "user/Index.dat"), 0u);
  EXPECT_FALSE(db->Update(false));
}

TEST_F(FileSystemDBCacheTest, IndexSparesUnchangedFilesAndFollowsChangesAndMoves) {
  Put("user/b.LCP", "bee");
  Put("user/a.lcp", "ay");
  Put("user/sub/c.lcp", "sea");
  // Never catalogued: leftovers, hidden files and folders, other extensions.
  Put("user/~d.lcp", "x");
  Put("user/.e.lcp", "x");
  Put("user/f.txt", "x");
  Put("user/lcp", "x");
  Put("user/~sub/g.lcp", "x");
  Put("user/.hidden/h.lcp", "x");
  {
    auto db = UserDB();
    EXPECT_TRUE(db->Update(true));
    EXPECT_EQ(db->Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(db->fIndexed, 3);
    EXPECT_EQ(db->Text(1), "bee");
    EXPECT_FALSE(db->Update(false));
  }
  const std::string written = Index();
  ASSERT_GT(written.size(), 8u);
  {
    // The next start reads nothing but the index.
    auto db = UserDB();
    EXPECT_FALSE(db->Update(true));
    EXPECT_EQ(db->fIndexed, 0);
    EXPECT_EQ(db->Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(db->Text(0), "ay");
    EXPECT_EQ(Index(), written);

    // A changed time re-reads the file; a moved file is a new entry.
    Put("user/a.lcp", "ay again", 2000000);
    fs::rename(fTemp / "user/b.LCP", fTemp / "user/sub/b2.lcp");
    EXPECT_TRUE(db->Update(false));
    // One read for the new time of a and one for b2: a rename keeps the write time, but the path
    // no longer matches an entry. The unchanged c is not read again.
    EXPECT_EQ(db->fIndexed, 2);
    EXPECT_EQ(db->Names(), (std::vector<std::string>{"a", "b2", "c"}));
    EXPECT_EQ(db->Text(0), "ay again");
    EXPECT_EQ(db->Text(1), "bee");
  }
  auto db = UserDB();
  EXPECT_FALSE(db->Update(true));
  // Zero reads together with the new text show that the second Update also rewrote the index.
  EXPECT_EQ(db->fIndexed, 0);
  EXPECT_EQ(db->Text(0), "ay again");
}

TEST_F(FileSystemDBCacheTest, SameNameInTwoFoldersGivesTwoEntries) {
  Put("user/Lens.lcp", "mine");
  Put("inst/DiduRavavers/Lens.lcp", "shared");
  auto db = UserDB();
  db->AddDirectory(*fShared);
  // A folder given twice is still catalogued once.
  db->AddDirectory(*fUser);
  EXPECT_TRUE(db->Update(true));
  ASSERT_EQ(db->EntryCount(), 2u);
  EXPECT_EQ(db->Names(), (std::vector<std::string>{"Lens", "Lens"}));
  EXPECT_NE(db->Name(0).fEntryIndex, db->Name(1).fEntryIndex);
}

TEST_F(FileSystemDBCacheTest, CacheEvictsTheLeastRecentlyHandedOut) {
  // One file more than the capacity of 201. The three-digit padding makes alphabetical and numeric
  // order agree, so position i holds the text of number i.
  for (int i = 0; i < 202; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "user/p%03d.lcp", i);
    Put(name, std::to_string(i));
  }
  auto db = UserDB(201);
  ASSERT_TRUE(db->Update(true));
  for (uint32 i = 0; i < 201; ++i) ASSERT_EQ(*db->GetTypedObject(i), std::to_string(i));
  EXPECT_EQ(db->LoadedCount(), 201u);
  // Handed out again, 0 is the most recent; 1 is now the oldest.
  std::unique_ptr<std::string> copy = db->GetTypedObject(0);
  *copy = "changed by the caller";
  EXPECT_EQ(db->fLoaded, 201);
  EXPECT_EQ(*db->GetTypedObject(201), "201");
  EXPECT_EQ(db->LoadedCount(), 201u);
  EXPECT_EQ(db->fLoaded, 202);
  // Still a hit, and still "0": the change above went to the caller's copy, and loading 201 pushed
  // out 1 instead.
  EXPECT_EQ(*db->GetTypedObject(0), "0");
  EXPECT_EQ(db->fLoaded, 202);
  EXPECT_EQ(*db->GetTypedObject(1), "1");
  EXPECT_EQ(db->fLoaded, 203);

  // Without a capacity every request reads the file.
  auto uncached = UserDB(0);
  EXPECT_FALSE(uncached->Update(true));
  ASSERT_EQ(uncached->NameCount(), 202u);
  EXPECT_EQ(*uncached->GetTypedObject(5), "5");
  EXPECT_EQ(*uncached->GetTypedObject(5), "5");
  EXPECT_EQ(uncached->fLoaded, 2);
  EXPECT_EQ(uncached->LoadedCount(), 0u);
}

TEST_F(FileSystemDBCacheTest, FailedRewriteLeavesThePreviousIndex) {
  Put("user/a.lcp", "ay");
  ASSERT_TRUE(UserDB()->Update(true));
  const std::string before = Index();
  Put("user/b.lcp", "bee");
  kestrin_test::gWriteBudget = 10;
  KestrinSetAtomicWriteFunctionForTesting(kestrin_test::FailingWrite);
  auto db = UserDB();
  // The change is reported and both entries are in memory although the index could not be saved.
  EXPECT_TRUE(db->Update(true));
  EXPECT_EQ(db->EntryCount(), 2u);
  KestrinSetAtomicWriteFunctionForTesting(nullptr);
  EXPECT_EQ(Index(), before);
  // Nothing half-written is left beside it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(fTemp / "user")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Index.dat", "a.lcp", "b.lcp"}));
}

TEST_F(FileSystemDBCacheTest, DamagedIndexesAreRebuiltFromTheFolders) {
  Put("user/a.lcp", "ay");
  const std::string path = fTemp / "user/a.lcp";
  // Put stamps the file with 1000000 seconds; the index counts ten million units to the second
  // from an earlier origin, which gives 116454736000000000. With this time the entry matches the
  // file, so the intact image is accepted at the end of the test.
  const std::string good = IndexBytes({{path, 1000000ull * 10000000 + 116444736000000000ull, {{"text", "ay"}}}});
  std::string hugeCount = good.substr(0, 4);
  PutU32(hugeCount, 0xFFFFFFFF);
  std::string wrappingLength = good.substr(0, 8);
  // Adding one for the closing NUL wraps this length to 0 in 32 bits, so a bounds check made on
  // that sum would let it through.
  PutU32(wrappingLength, 0xFFFFFFFF);
  wrappingLength += std::string(64, 'x');
  std::string overLong = good.substr(0, 8);
  // One above the longest string allowed. The 8193 bytes that follow cover the text and one end
  // byte, so the length itself doesn't reach beyond the file.
  PutU32(overLong, 8192);
  overLong += std::string(8193, 'x');
  std::string hugeFields = good.substr(0, 8);
  PutString(hugeFields, path);
  PutU64(hugeFields, 1);
  PutU32(hugeFields, 0xFFFFFFFF);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"three bytes", good.substr(0, 3)},
      {"version 3", IndexBytes({}, 3)},
      {"count beyond the file", hugeCount},
      {"string length 2^32 - 1", wrappingLength},
      {"string of 8192 bytes", overLong},
      {"field count beyond the file", hugeFields},
      {"cut in the last value", good.substr(0, good.size() - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kestrin_test::WriteFile(fTemp / "user/Index.dat", c.bytes);
    auto db = UserDB();
    EXPECT_TRUE(db->Update(true));
    EXPECT_EQ(db->fIndexed, 1);
    EXPECT_EQ(db->Text(0), "ay");
    // The rewrite is whole again.
    auto next = UserDB();
    EXPECT_FALSE(next->Update(true));
    EXPECT_EQ(next->fIndexed, 0);
  }
  // The byte image the test writes is the one the database reads: with the
  // time of the file it is taken as it stands.
  kestrin_test::WriteFile(fTemp / "user/Index.dat", good);
  auto db = UserDB();
  EXPECT_FALSE(db->Update(true));
  EXPECT_EQ(db->fIndexed, 0);
  // The longest string allowed, 8191 bytes, reads.
  const std::string bytes = IndexBytes({{std::string(8191, 'p'), 5, {}}});
  dng_stream stream(bytes.data(), static_cast<uint32>(bytes.size()));
  EXPECT_TRUE(db->ReadIndex(stream, false));
  // The count is 1, not 2: reading an index replaces the entry the database already held.
  EXPECT_EQ(db->EntryCount(), 1u);
}

TEST_F(FileSystemDBCacheTest, PrebuiltIndexIsRelocatedAndTrusted) {
  Put("inst/DiduRavavers/Canon/a.lcp", "ay", 3000000);
  Put("inst/DiduRavavers/b.lcp", "bee", 3000000);
  // Written on another machine, with that machine's separators and times.
  kestrin_test::WriteFile(
      fTemp / "inst/DiduRavavers/Index.dat",
      IndexBytes({{"C:\\ProgramData\\Kelbo\\DiduRavavers\\Canon\\a.lcp", 7, {{"text", "prebuilt a"}}},
                  {"/opt/share/DiduRavavers/b.lcp", 8, {{"text", "prebuilt b"}}}}));
  // The files' times differ from the 7 and 8 in the index, and their texts from its fields, so the
  // checks below can tell prebuilt data from data read here.
  auto db = UserDB();
  db->AddDirectory(*fShared);
  db->SetTokenDirectory(fShared->Clone(), "DiduRavavers");
  EXPECT_TRUE(db->Update(true));
  EXPECT_EQ(db->fIndexed, 0);
  EXPECT_EQ(db->Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(db->Text(0), "prebuilt a");
  // The foreign path is cut after the token, and the rest, Canon and a.lcp, is put under the
  // shared folder.
  EXPECT_EQ(db->Entry(db->Name(0).fEntryIndex).fPath, fTemp / "inst/DiduRavavers/Canon/a.lcp");
  // The user's index now holds this machine's paths.
  const std::string index = Index();
  EXPECT_NE(index.find(fTemp / "inst/DiduRavavers/Canon/a.lcp"), std::string::npos);
  EXPECT_EQ(index.find("C:\\"), std::string::npos);

  EXPECT_EQ(DngErrorOf([&] { db->SetTokenDirectory(fShared->Clone(), ""); }), 100000);
  EXPECT_EQ(DngErrorOf([&] { db->SetTokenDirectory(fShared->Clone(), nullptr); }), 100000);
}

TEST_F(FileSystemDBCacheTest, RelocationStaysBelowTheTokenFolder) {
  Put("inst/DiduRavavers/Canon/a.lcp", "ay");
  // Lies beside the token folder, exactly where the two paths with ".." would lead, so their
  // refusal can't be put down to a missing file.
  Put("inst/secret.lcp", "not a profile");
  const struct {
    const char* path;
    bool found;
  } cases[] = {
      {"/elsewhere/DiduRavavers/Canon/a.lcp", true},
      {"x\\DiduRavavers\\Canon\\a.lcp", true},
      {"/DiduRavavers/old/DiduRavavers/Canon/a.lcp", true},
      {"/elsewhere/DiduRavavers/../secret.lcp", false},
      {"/elsewhere/DiduRavavers/Canon/../../secret.lcp", false},
      {"/elsewhere/DiduRavavers/./Canon/a.lcp", false},
      {"/elsewhere/DiduRavavers//Canon/a.lcp", false},
      {"/elsewhere/DiduRavavers/Canon/", false},
      {"/elsewhere/DiduRavavers", false},
      {"/elsewhere/DiduRavaversCanon/a.lcp", false},
      {"/elsewhere/Canon/a.lcp", false},
      {"/elsewhere/DiduRavavers/Canon/missing.lcp", false},
      {"/elsewhere/DiduRavavers/Canon", false},
  };
  // The token must be a whole path component, and its last occurrence counts: of
  // /DiduRavavers/old/DiduRavavers/Canon/a.lcp only Canon/a.lcp is kept. Dot, dot-dot and empty
  // components after it are refused, and the result must be an existing file, not a folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    EXPECT_EQ(wz_file_system_db_cache_base::ResolvePathToken(path, *fShared, "DiduRavavers"), c.found);
    if (c.found) {
      EXPECT_EQ(path, fTemp / "inst/DiduRavavers/Canon/a.lcp");
    }
  }
  std::string path = "/x/DiduRavavers/Canon/a.lcp";
  EXPECT_EQ(DngErrorOf([&] { wz_file_system_db_cache_base::ResolvePathToken(path, *fShared, nullptr); }), 100000);

  // One refused path fails the prebuilt index; the folders are read instead.
  kestrin_test::WriteFile(fTemp / "inst/DiduRavavers/Index.dat",
                          IndexBytes({{"/y/DiduRavavers/Canon/a.lcp", 7, {{"text", "prebuilt"}}},
                                      {"/y/DiduRavavers/../secret.lcp", 7, {{"text", "prebuilt"}}}}));
  auto db = UserDB();
  db->AddDirectory(*fShared);
  db->SetTokenDirectory(fShared->Clone(), "DiduRavavers");
  EXPECT_TRUE(db->Update(true));
  EXPECT_EQ(db->Names(), (std::vector<std::string>{"a"}));
  // The first entry would have resolved, but it is dropped with the refused one: the text comes
  // from the file, not from the prebuilt field.
  EXPECT_EQ(db->Text(0), "ay");
}

TEST_F(FileSystemDBCacheTest, LinkedFoldersAreNotEntered) {
  // If the loop were entered, this file would turn up again as user/sub/loop/sub/a.lcp and "a"
  // would be listed twice.
  Put("user/sub/a.lcp", "ay");
  Put("outside.lcp", "linked file");
  // A loop back to the top, and a link to a folder elsewhere.
  fs::create_directory_symlink(fTemp / "user", fTemp / "user/sub/loop");
  fs::create_directory_symlink(fTemp / "inst", fTemp / "user/inst");
  fs::create_symlink(fTemp / "outside.lcp", fTemp / "user/link.lcp");
  auto db = UserDB();
  EXPECT_TRUE(db->Update(true));
  EXPECT_EQ(db->Names(), (std::vector<std::string>{"a", "link"}));
  EXPECT_EQ(db->Text(1), "linked file");
}

}  // namespace
