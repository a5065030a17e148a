// The profile database over a temporary profile tree: scanning, the cache
// list (reused, rebuilt, never half-written), hiding and lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvDatabase.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace profile_database_test {

using namespace zelv_test;
namespace fs = std::filesystem;

namespace {

// HOME and the XDG data folders pointed at a fresh tree for one test.
class ProfileTree {
 public:
  ProfileTree() {
    root_ = fs::temp_directory_path() / ("kestrin_db_" + std::to_string(::getpid()) + "_" + std::to_string(++serial_));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "data" / "icc");
    fs::create_directories(root_ / "dirs" / "color" / "icc");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "dirs").c_str(), 1);
  }
  ~ProfileTree() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    fs::remove_all(root_);
  }
  fs::path UserIcc() const { return root_ / "data" / "icc"; }
  fs::path SystemIcc() const { return root_ / "dirs" / "color" / "icc"; }
  fs::path CacheList() const { return root_ / "data" / "Kestrin" / "Kelbo" / "Color" / kZelvCacheListName; }

  static void Write(const fs::path& p, const std::vector<uint8_t>& bytes, time_t mtime = 1600000000) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const utimbuf t{mtime, mtime};
    ::utime(p.c_str(), &t);
  }

 private:
  static inline int serial_ = 0;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<uint8_t> Named(const std::string& description, uint16_t year = 2010, uint32_t version = 0x02100000) {
  auto b = MatrixRGBProfile(description, version);
  PutBE16(b, 24, year);
  return b;
}

// The tags of the cache list's records, in order.
std::vector<uint32_t> RecordTags(const fs::path& list) {
  std::ifstream in(list, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le = [&](size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  std::vector<uint32_t> tags;
  EXPECT_GE(b.size(), 20u);
  EXPECT_EQ(le(0), F("KLPC"));
  EXPECT_EQ(le(4), 4u);
  for (size_t at = 20; at + 4 <= b.size();) {
    tags.push_back(le(at));
    at += tags.back() == F("good") ? 8 + le(at + 4) : 4;
  }
  return tags;
}

std::vector<uint8_t> Bytes(ZelvGlobals* context, ZelvProfile* p) {
  uint32_t size = 0;
  EXPECT_EQ(ZelvGetProfileDataSize(context, p, &size), 0u);
  std::vector<uint8_t> b(size);
  EXPECT_EQ(ZelvGetProfileData(context, p, b.data()), 0u);
  return b;
}

ZelvProfile* Find(Context& context, const char* ascii, const char16_t* unicode, ZelvStatus& status) {
  ZelvString* s = ZelvStringFromText(context, ascii, unicode);
  ZelvProfile* p = nullptr;
  status = ZelvFindEquivalentProfile(context, &p, s);
  s->Release();
  return p;
}

void MakeTree(const ProfileTree& tree) {
  ProfileTree::Write(tree.UserIcc() / "alpha.icc", Named("Alpha", 2012));
  ProfileTree::Write(tree.UserIcc() / "sub" / "beta.ICM", Named("Beta"));
  ProfileTree::Write(tree.SystemIcc() / "alpha-old.icc", Named("Alpha", 2005));
  ProfileTree::Write(tree.SystemIcc() / "nodesc.pf",
                     BuildProfile({{F("cprt"), TextTag("x")}, {F("wtpt"), XYZTag(0.9642, 1.0, 0.8249)}}));
  ProfileTree::Write(tree.SystemIcc() / "three.icc", Named("Version three", 2010, 0x03000000));
  ProfileTree::Write(tree.SystemIcc() / "five.icc", Named("Version five", 2010, 0x05000000));
  ProfileTree::Write(tree.SystemIcc() / "notes.txt", {1, 2, 3});
}

}  // namespace

TEST(ProfileDatabase, ScanCacheAndLookup) {
  ProfileTree tree;
  MakeTree(tree);
  {
    Context context;
    ZelvDatabase& db = ZelvDatabase::Of(context);
    EXPECT_EQ(db.FileCount(), 6u);
    EXPECT_FALSE(db.LoadedFromCache());
    // One record per file; the profile without a description is a placeholder.
    const auto tags = RecordTags(tree.CacheList());
    EXPECT_EQ(tags.size(), 6u);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), F("null")), 1);
    size_t files = 0, hidden = 0;
    for (const auto& e : db.Entries()) {
      files += e.builtin == 0;
      hidden += e.hidden;
    }
    EXPECT_EQ(files, 3u);  // versions 3 and 5 are refused
    EXPECT_EQ(hidden, 1u);

    // The newer of the two "Alpha" profiles wins; the other is never found.
    ZelvStatus status = 0;
    ZelvProfile* alpha = Find(context, "Alpha", nullptr, status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(Bytes(context, alpha), Named("Alpha", 2012));
    ZelvRelease(context, alpha);
    ZelvProfile* srgb = Find(context, "sRGB IEC61966-2.1", nullptr, status);
    ASSERT_EQ(status, 0u);
    ZelvProfile* builtin = nullptr;
    ASSERT_EQ(ZelvGetStandardProfile(context, &builtin, F("sRGB")), 0u);
    EXPECT_EQ(srgb, builtin);
    ZelvRelease(context, srgb);
    ZelvRelease(context, builtin);
    EXPECT_EQ(Find(context, "Version three", nullptr, status), nullptr);
    EXPECT_EQ(status, F("misP"));
    // With a UTF-16 form only the exact text is found.
    EXPECT_EQ(Find(context, "Beta", u"Beta\u00e9", status), nullptr);
    EXPECT_EQ(status, F("misP"));
    ZelvProfile* beta = Find(context, "Beta", u"Beta", status);
    EXPECT_EQ(status, 0u);
    if (beta) ZelvRelease(context, beta);
  }
  {
    Context context;
    EXPECT_TRUE(ZelvDatabase::Of(context).LoadedFromCache());
  }
  // Touching, adding or removing a file rebuilds the list.
  const std::vector<std::function<void()>> changes = {
      [&] { ProfileTree::Write(tree.UserIcc() / "alpha.icc", Named("Alpha", 2012), 1700000000); },
      [&] { ProfileTree::Write(tree.UserIcc() / "gamma.icc", Named("Gamma")); },
      [&] { fs::remove(tree.SystemIcc() / "five.icc"); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    Context context;
    EXPECT_FALSE(ZelvDatabase::Of(context).LoadedFromCache()) << i;
    Context again;
    EXPECT_TRUE(ZelvDatabase::Of(again).LoadedFromCache()) << i;
  }
  // A damaged list is not trusted and is rewritten.
  {
    std::fstream f(tree.CacheList(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(24);
    f.write("\x7f\x7f\x7f\x7f", 4);
  }
  {
    Context context;
    ZelvDatabase& db = ZelvDatabase::Of(context);
    size_t files = 0;
    for (const auto& e : db.Entries()) files += e.builtin == 0;
    EXPECT_EQ(files, 4u);  // Gamma was added above
    EXPECT_FALSE(db.LoadedFromCache());
  }
  Context context;
  EXPECT_TRUE(ZelvDatabase::Of(context).LoadedFromCache());
}

TEST(ProfileDatabase, StoppedBuildLeavesNoList) {
  ProfileTree tree;
  MakeTree(tree);
  Context context;
  auto stopAtTwo = [](uint32_t done, uint32_t, void*) -> int32_t { return done < 2; };
  EXPECT_EQ(StatusOf([&] { ZelvDatabase::Make(context, stopAtTwo, nullptr); }), F("abrt"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tree.CacheList().parent_path()))
    if (e.path().filename().string().find(kZelvCacheListName) != std::string::npos && e.path().extension() != ".lock")
      left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST(ProfileDatabase, ConcurrentBuildsShareOneWholeList) {
  ProfileTree tree;
  MakeTree(tree);
  for (int i = 0; i < 20; ++i)
    ProfileTree::Write(tree.UserIcc() / ("p" + std::to_string(i) + ".icc"), Named("P" + std::to_string(i)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      Context context;
      if (ZelvDatabase::Of(context).FileCount() != 26) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(RecordTags(tree.CacheList()).size(), 26u);
  Context context;
  EXPECT_TRUE(ZelvDatabase::Of(context).LoadedFromCache());
}

TEST(ProfileDatabase, LargeEmbeddedProfileSharesInstalledCopy) {
  ProfileTree tree;
  auto large = [](const std::string& name, uint8_t fill) {
    std::vector<uint8_t> padding(9000, fill);
    PutBE32(padding, 0, F("data"));
    return BuildProfile({{F("desc"), DescTag(name)},
                         {F("wtpt"), XYZTag(0.9642, 1.0, 0.8249)},
                         {F("rXYZ"), XYZTag(0.4361, 0.2225, 0.0139)},
                         {F("gXYZ"), XYZTag(0.3851, 0.7169, 0.0971)},
                         {F("bXYZ"), XYZTag(0.1431, 0.0606, 0.7141)},
                         {F("rTRC"), CurveTag(0x0233)},
                         {F("gTRC"), CurveTag(0x0233)},
                         {F("bTRC"), CurveTag(0x0233)},
                         {F("zzzz"), padding}});
  };
  ProfileTree::Write(tree.UserIcc() / "large.icc", large("Large", 1));
  ProfileTree::Write(tree.UserIcc() / "small.icc", Named("Small"));
  Context context;
  struct Case {
    std::vector<uint8_t> bytes;
    bool shared;
  };
  // Only a large profile with the installed copy's very content is shared.
  const Case cases[] = {{large("Large", 1), true}, {large("Large", 2), false}, {Named("Small"), false}};
  for (const Case& c : cases) {
    ZelvProfile* p = nullptr;
    ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, c.bytes.data(), uint32_t(c.bytes.size())), 0u);
    std::u16string path;
    EXPECT_EQ(p->GetFilePath(path), c.shared) << c.bytes.size();
    if (c.shared) {
      EXPECT_EQ(fs::path(path).filename(), "large.icc");
    }
    EXPECT_EQ(Bytes(context, p), c.bytes);
    ZelvRelease(context, p);
  }
}

}  // namespace profile_database_test
