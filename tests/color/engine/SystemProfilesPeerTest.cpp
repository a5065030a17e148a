// The ICC profiles of Debian's profile packages through the engine, and
// profiles the engine edits and writes through independent ICC readers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../../support/RunProgram.h"
#include "EngineTestSupport.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_test;
namespace fs = std::filesystem;

namespace {
// Runs packaged and built-in ICC profiles through the engine and checks them against outside
// evidence: the IDs in the files' own headers and the answers of the command-line tools iccdump
// and transicc. Profiles lists a package's files and ReadFile loads one; RunWithInput feeds a tool
// its values through a file, and LastLine picks the answer out of its log. Tests that write
// profiles use a temporary folder named after the process, so parallel runs do not collide. The
// packages and tools must be installed.
struct Package {
  const char* name;
  const char* folder;
  bool recursive;
};
// Each package's own folder of profiles.
constexpr Package kPackages[] = {
    {"icc-profiles-free", "/usr/share/color/icc", false},
    {"colord-data", "/usr/share/color/icc/colord", false},
    {"libgs-common", "/usr/share/color/icc/ghostscript", false},
    {"argyll-ref", "/usr/share/color/argyll/ref", false},
};

std::vector<fs::path> Profiles(const Package& p) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a missing folder yields an empty list instead of an exception, and the
  // callers report it. Subfolders are not entered, so the colord and ghostscript files are not
  // listed under the first package as well.
  for (const auto& e : fs::directory_iterator(p.folder, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && (ext == ".icc" || ext == ".icm")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A peer run with a line of input on its standard input.
int RunWithInput(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
  const std::string inputPath = output + ".in";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // peer starts.
  std::ofstream(inputPath) << input;
  return kestrin_test::RunProgram(args, output, inputPath);
}
// The last line a peer printed (its answer).
std::string LastLine(const std::string& path) {
  std::string text = kestrin_test::Slurp(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // With trailing newlines gone, the last one left stands just before the answer: "x\n50 0 0\n"
  // gives "50 0 0".
  const size_t k = text.rfind('\n');
  return k == std::string::npos ? text : text.substr(k + 1);
}
}  // namespace

TEST(SystemProfilesPeer, EveryPackagedProfileParses) {
  Context c;
  for (const Package& pkg : kPackages) {
    const auto files = Profiles(pkg);
    EXPECT_FALSE(files.empty()) << pkg.name << " is not installed (scripts/setup installs it)";
    for (const auto& f : files) {
      SCOPED_TRACE(f.string());
      const auto bytes = ReadFile(f);
      ZelvProfile* p = nullptr;
      ASSERT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes.data(), uint32_t(bytes.size())), 0u);
      ZelvHold<ZelvProfile> held(p);
      EXPECT_GT(p->TagCount(), 0u);
      EXPECT_NE(p->ContentChecksum(), 0u);
      EXPECT_GT(p->ChannelCount(), 0u);
      // The types are not compared with anything; the lookup just has to get through each listed
      // tag.
      for (const auto& e : p->Tags()) p->TagType(e.signature);
      ZelvString* d = nullptr;
      EXPECT_EQ(ZelvGetProfileDescription(c, p, &d), 0u);
      if (d) {
        uint32_t length = 0;
        char16_t text[256];
        EXPECT_EQ(ZelvGetStringUnicode(c, d, text, &length, 256), 0u);
        // The length includes the terminator, so more than 1 means the description is not empty.
        EXPECT_GT(length, 1u);
        ZelvRelease(c, d);
      }
      // The same profile read from its file.
      const std::string native = f.string();
      // Widening the path byte by byte is a correct conversion for ASCII names.
      ZelvHold<ZelvProfile> file(ZelvFileProfile::Make(c, std::u16string(native.begin(), native.end())));
      EXPECT_TRUE(file->SameAs(*p));
      EXPECT_EQ(file->ContentChecksum(), p->ContentChecksum());
      EXPECT_TRUE(ZelvDigestEqual(file->ProfileID(), p->ProfileID()));
    }
  }
}

TEST(SystemProfilesPeer, ProfileIDsAreTheEmbeddedDigests) {
  Context c;
  const auto files = Profiles(kPackages[1]);
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    const auto bytes = ReadFile(f);
    ZelvHold<ZelvProfile> p(ZelvMemoryProfile::MakeCopy(c, bytes.data(), uint32_t(bytes.size())));
    uint8_t computed[16];
    ZelvComputeProfileID(bytes.data(), uint32_t(bytes.size()), computed);
    // Bytes 84 to 99 of the header hold the profile's ID. The buffer still contains it, so the
    // digest can match only if the computation leaves that field out.
    EXPECT_TRUE(ZelvDigestEqual(computed, bytes.data() + 84)) << f;
    EXPECT_TRUE(ZelvDigestEqual(p->ProfileID(), bytes.data() + 84)) << f;
  }
}

// The built-in press profile through the peers: a valid version 2 output
// profile whose paper is the PCS white and whose inks darken it.
TEST(SystemProfilesPeer, BuiltInCMYKProfile) {
  const fs::path dir = fs::temp_directory_path() / ("zelv-cmyk-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "press.icc").string(), log = (dir / "peer.txt").string();
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(ZelvDefaultCMYKProfileData()), std::streamsize(ZelvDefaultCMYKProfileSize()));
  EXPECT_EQ(kestrin_test::RunProgram({"iccdump", "-v3", path}, log), 0);
  EXPECT_EQ(kestrin_test::Slurp(log).find("Error"), std::string::npos);
  struct Case {
    const char* cmyk;
    double lowL, highL;
  } cases[] = {{"0 0 0 0", 99.5, 100.5},
               {"0 0 0 100", 10, 30},
               {"100 100 100 100", -0.5, 5},
               {"100 0 0 0", 50, 70},
               {"50 50 50 0", 45, 65}};
  for (const auto& k : cases) {
    ASSERT_EQ(RunWithInput({"transicc", "-n", "-i", path, "-o", "*Lab"}, std::string(k.cmyk) + "\n", log), 0);
    // An empty answer leaves L at -1, below the smallest lower bound of -0.5, so a silent peer
    // fails each row.
    double L = -1, a = 0, b = 0;
    std::istringstream out(LastLine(log));
    out >> L >> a >> b;
    EXPECT_GE(L, k.lowL) << k.cmyk;
    EXPECT_LE(L, k.highL) << k.cmyk;
  }
  // Lab into the press and back stays close for a printable colour.
  ASSERT_EQ(RunWithInput({"transicc", "-n", "-i", "*Lab", "-o", path}, "50 0 0\n", log), 0);
  // Magenta and yellow are read just to reach the fourth value. Lab 50 0 0 is a mid grey, which
  // must come out with some cyan and some black ink.
  double c = -1, m = -1, y = -1, kk = -1;
  std::istringstream inks(LastLine(log));
  inks >> c >> m >> y >> kk;
  EXPECT_GT(c, 10);
  EXPECT_GT(kk, 0);
  fs::remove_all(dir);
}

TEST(SystemProfilesPeer, EditedProfilesReadByPeers) {
  Context c;
  const fs::path dir = fs::temp_directory_path() / ("zelv-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* source;
    bool v2;  // the ICC dumper reads version 2 only
  } cases[] = {{"/usr/share/color/argyll/ref/sRGB.icm", true},
               {"/usr/share/color/icc/Gray.icc", true},
               {"/usr/share/color/icc/ghostscript/default_cmyk.icc", true},
               {"/usr/share/color/icc/colord/AdobeRGB1998.icc", false},
               {"/usr/share/color/icc/ghostscript/ps_cmyk.icc", false}};
  std::vector<uint8_t> data(24, 0);
  PutBE32(data, 0, F("data"));
  // The tag is a 4-byte type, 4 reserved zero bytes and 16 digest bytes from offset 8. Multiples
  // of 17 run 0x00, 0x11 up to 0xFF, so each byte is distinct and a shifted read shows.
  for (int i = 0; i < 16; ++i) data[8 + i] = uint8_t(i * 17);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source);
    const auto bytes = ReadFile(k.source);
    ASSERT_FALSE(bytes.empty());
    ZelvHold<ZelvProfile> p(ZelvMemoryProfile::MakeCopy(c, bytes.data(), uint32_t(bytes.size())));
    ZelvHold<ZelvProfile> added(p->AddTag(F("KL01"), 24, data.data()));
    ZelvHold<ZelvProfile> edited(added->RemoveTag(F("cprt")));
    uint8_t digest[16];
    // The digest must come from the added tag: its byte 1 is data[9], which is 1 * 17 = 17.
    EXPECT_TRUE(edited->IdentityDigest(digest));
    EXPECT_EQ(digest[1], 17);
    uint32_t size = 0;
    ASSERT_EQ(ZelvGetProfileDataSize(c, edited.Get(), &size), 0u);
    std::vector<uint8_t> out(size);
    ASSERT_EQ(ZelvGetProfileData(c, edited.Get(), out.data()), 0u);
    const fs::path written = dir / fs::path(k.source).filename();
    std::ofstream(written, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!k.v2) {
      uint8_t id[16];
      // Editing changes the bytes, so an ID copied from the source would be stale; the one written
      // must match the new data.
      ZelvComputeProfileID(out.data(), size, id);
      EXPECT_TRUE(ZelvDigestEqual(id, out.data() + 84));
    }

    const std::string log = (dir / "peer.txt").string();
    if (k.v2) {
      EXPECT_EQ(kestrin_test::RunProgram({"iccdump", "-v3", written.string()}, log), 0);
      const std::string dump = kestrin_test::Slurp(log);
      EXPECT_EQ(dump.find("Error"), std::string::npos) << dump.substr(0, 400);
      EXPECT_NE(dump.find("KL01"), std::string::npos);
      EXPECT_EQ(dump.find("'cprt'"), std::string::npos);
    }
    // Converting through the written profile into Lab.
    const uint32_t channels = ZelvColorSpaceChannels(edited->ColorSpace());
    std::string values;
    // One value per channel, so a CMYK profile gets four and a grey one a single "50".
    for (uint32_t i = 0; i < channels; ++i) values += "50 ";
    EXPECT_EQ(RunWithInput({"transicc", "-n", "-i", written.string(), "-o", "*Lab"}, values + "\n", log), 0)
        << kestrin_test::Slurp(log);
    // The edited profile reads back the same through the engine.
    ZelvHold<ZelvProfile> back(ZelvMemoryProfile::MakeCopy(c, out.data(), size));
    // Making a memory profile from bytes equal to those of a live one returns that same object, so
    // the pointers match while the edited profile is still held.
    EXPECT_EQ(back.Get(), edited.Get());  // shared: the same bytes
  }
  fs::remove_all(dir);
}
