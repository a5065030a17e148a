// The File menu's batch commands on real small files: lens design tables
// converted into a profile file, that file's vignette corrections reduced,
// its lens fields replaced from an image and its names rewritten, each
// result read back by exiftool and by the project's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/windows/BatchDialogs.h"
#include "app/windows/ZururFacade.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/support/RunProgram.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Answers the commands' questions from queues and records what they show.
class ScriptedDialogs : public BatchDialogs {
 public:
  std::deque<std::string> folders;  // an empty entry cancels
  std::deque<std::string> openFiles;
  std::string saveFolder;  // empty: the save dialog is cancelled
  std::vector<std::string> proposedNames, alerts, progressMessages;
  // At -1 the run is never cancelled, and at 0 it counts as cancelled before the first step.
  // Otherwise IsCancelled turns true once SetProgress has been called this many times and then
  // stays true.
  int cancelAfter = -1;  // progress steps before Cancel is pressed
  int steps = 0;
  // Left true if a command returns without ending the progress it began, so a test can check that
  // the two calls are paired.
  bool progressOpen = false;
  std::string creator, website;

  bool ChooseFolder(const Tarvo::CString&, std::string& folder) override {
    // An empty entry is not popped, so it goes on cancelling every later folder question. An
    // exhausted queue cancels too, which keeps a command that asks again from looping on old
    // answers.
    if (folders.empty() || folders.front().empty()) return false;
    folder = folders.front();
    folders.pop_front();
    return true;
  }
  bool OpenOneFile(const Tarvo::CString&, const std::string&, bool, std::string& path) override {
    if (openFiles.empty()) return false;
    path = openFiles.front();
    openFiles.pop_front();
    return true;
  }
  bool ChooseSaveFile(const std::string& name, std::string& path) override {
    // The name is recorded before the cancel test, so an empty proposedNames proves that the
    // command never reached its save question, not merely that saving was declined.
    proposedNames.push_back(name);
    if (saveFolder.empty()) return false;
    path = (fs::path(saveFolder) / name).string();
    return true;
  }
  void Alert(const Tarvo::CString& text) override { alerts.push_back(text.ToUTF8String()); }
  void BeginProgress(const Tarvo::CString&, const Tarvo::CString&) override { progressOpen = true; }
  void SetProgressMessage(const Tarvo::CString& message) override {
    progressMessages.push_back(message.ToUTF8String());
  }
  // Counts the calls and ignores the values reported, so cancelAfter does not depend on how a
  // command scales its progress.
  void SetProgress(double, double) override { ++steps; }
  bool IsCancelled() override { return cancelAfter >= 0 && steps >= cancelAfter; }
  void EndProgress() override { progressOpen = false; }
  // Shares its answer with the save dialog: a test that sets saveFolder sets this folder too.
  std::string ProfileFolder() override { return saveFolder; }
  std::string Creator() override { return creator; }
  std::string Website() override { return website; }
};

// A lens design table: distortion k1 = -0.05, k2 = 0.01 in green, red and
// blue slightly apart, illumination 1 - fall g^2.
std::string LensTable(double fNumber, double fall) {
  std::string s = "Lens design export\nKelbo 24mm F2\n0\n";
  char optics[64];
  // The f-number is written with one decimal, which is exact for the values the tests use (2.8, 4,
  // 5.6 and 8).
  std::snprintf(optics, sizeof optics, "24.0 %.1f 1.5\n", fNumber);
  s += optics;
  for (int i = 0; i <= 20; ++i) {
    // Image heights run from 0 to 18 in steps of 0.9; divided by the focal length of 24 they give
    // r from 0 to 0.75.
    const double h = 0.9 * i, r = h / 24.0, r2 = r * r;
    // Distortion in percent. At the last height r2 = 0.5625, so green = (-0.028125 + 0.003164) *
    // 100 = -2.496.
    const double green = (-0.05 * r2 + 0.01 * r2 * r2) * 100.0;
    // The illumination follows the distorted radius, not the ideal one: at r = 0.75, g = 0.7313,
    // and a fall of 0.3 gives 1 - 0.3 * 0.5348 = 0.8396.
    const double g = r * (1 + green / 100.0);
    char line[200];
    std::snprintf(line, sizeof line, "%.6f %.9f %.9f %.9f %.9f\n", h, green, green + 0.2, green - 0.1,
                  1.0 - fall * g * g);
    s += line;
  }
  return s;
}

// Each test works in a folder of its own. Convert makes the profile file that the reduction, lens
// and name tests start from, so those tests stop at once when it returns an empty path.
class ZururFacadeBatchPeerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "zurur-facade-batch" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Cleared at the start, so that files of an earlier run are not picked up by the commands that
    // walk a folder, while the results of this run stay on disk afterwards.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // another program opens it. Binary mode keeps the byte count the same on every platform.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A small JPEG carrying the camera's and lens's EXIF names.
  // Without a make: no EXIF at all.
  std::string Image(const std::string& name, const std::string& make, const std::string& model,
                    const std::string& lens) {
    const fs::path ppm = dir_ / (name + ".ppm"), jpg = dir_ / (name + ".jpg");
    std::string pixels = "P6\n16 16\n255\n" + std::string(16 * 16 * 3, '\x80');
    Write(ppm, pixels);
    // EXPECT, not ASSERT, because ASSERT needs a function that returns void. A failed cjpeg is
    // reported here, and the path is still returned.
    EXPECT_EQ(kestrin_test::RunProgram({"cjpeg", "-outfile", jpg.string(), ppm.string()}), 0);
    if (make.empty()) return jpg.string();
    EXPECT_EQ(kestrin_test::RunProgram({"exiftool", "-overwrite_original", "-Make=" + make, "-Model=" + model,
                                        "-LensModel=" + lens, "-LensInfo=24 24 2 2", jpg.string()}),
              0);
    return jpg.string();
  }
  std::string Exiftool(const fs::path& file) {
    const std::string out = (dir_ / (file.filename().string() + ".exif.txt")).string();
    // The -a option keeps duplicate tags. Without it a file with three profiles would not show
    // each field three times, and the counts in the tests would fail.
    EXPECT_EQ(kestrin_test::RunProgram({"exiftool", "-a", "-s", file.string()}, out), 0);
    return kestrin_test::Slurp(out);
  }
  static long Count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    // Counts matches that do not overlap. The pattern is a regular expression, so literal
    // parentheses in it must be escaped.
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
  }
  // Converts three tables at f/2.8, f/5.6 (in a sub-folder, upper-case
  // extension) and f/8, with one broken table and a hidden folder, into
  // the profile folder; the written file's path.
  fs::path Convert(ScriptedDialogs& dialogs, const std::string& make = "Maker") {
    const fs::path designs = dir_ / "designs";
    Write(designs / "a.txt", LensTable(2.8, 0.3));
    Write(designs / "sub" / "b.TXT", LensTable(5.6, 0.2));
    Write(designs / "c.txt", LensTable(8, 0.1));
    // The header is there, but the optics line and all the rows are missing.
    Write(designs / "broken.txt", "Lens design export\nKelbo\n0\n");
    // A valid table, so if hidden folders were searched it would show up as a fourth profile.
    Write(designs / ".hidden" / "d.txt", LensTable(4, 0.3));
    dialogs.folders = {(dir_ / "out").string(), designs.string()};  // the first holds no tables
    dialogs.openFiles = {Image("camera", make, "Cam X", "Kelbo 24mm F2")};
    dialogs.saveFolder = (dir_ / "out").string();
    ZururFacade::ConvertLensDesignData(dialogs);
    // An empty path tells the caller that no single name was proposed. Callers must check it
    // before using the file.
    if (dialogs.proposedNames.size() != 1) return {};
    return dir_ / "out" / dialogs.proposedNames[0];
  }
  // The vignette k1 of each profile of a file, in order.
  static std::vector<double> VignetteK1(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TCameraProfiles& profiles = *TCameraProfiles::Instance();
    // The profile list belongs to the shared instance, so the lock is held from the read until the
    // values are copied out.
    auto lock = profiles.Lock();
    std::vector<double> k1;
    // An unreadable file gives an empty vector, which the callers catch by expecting three
    // entries.
    if (!profiles.ReadFromPacket(text.data(), text.size())) return k1;
    // A profile without a vignette model yields 0 instead of being skipped, so that positions
    // still match the order of the profiles.
    for (const auto& p : profiles.CurrentList()) k1.push_back(p->VignetteModel() ? p->VignetteModel()->fParam1 : 0);
    return k1;
  }

  MetadataReaders engine_;
  fs::path dir_;
};

TEST_F(ZururFacadeBatchPeerTest, ConversionSavesEveryTableOfTheFolderAndNamesTheBrokenOne) {
  ScriptedDialogs dialogs;
  const fs::path lcp = Convert(dialogs, "Maker/Co");
  ASSERT_FALSE(lcp.empty());
  // A lens design profile is named for the mount's maker; its slash does
  // not make a folder of the name.
  EXPECT_EQ(dialogs.proposedNames[0], "MakerCo (Kelbo 24mm F2) - RAW.lcp");
  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[0], "There is no txt files under this folder.");
  EXPECT_EQ(dialogs.alerts[1], "Error occurs when processing the following files:\nbroken.txt\n");
  EXPECT_FALSE(dialogs.progressOpen);

  const std::string read = Exiftool(lcp);
  // The slash is dropped from the file name only; the make stored in each profile keeps it.
  EXPECT_EQ(Count(read, R"(CameraProfilesMake\s*: Maker/Co\n)"), 3) << read;
  EXPECT_EQ(Count(read, R"(CameraProfilesLens\s*: Kelbo 24mm F2\n)"), 3) << read;
  EXPECT_EQ(VignetteK1(lcp).size(), 3u);
}

TEST_F(ZururFacadeBatchPeerTest, ThirtyFiveFailingTablesListThirtyNamesThenDotsAndSaveNothing) {
  const fs::path designs = dir_ / "designs";
  std::string expected = "Error occurs when processing the following files:\n";
  for (int i = 0; i < 35; ++i) {
    char name[32];
    // Two digits with a leading zero make name order equal number order, so the first thirty names
    // are t00.txt to t29.txt.
    std::snprintf(name, sizeof name, "t%02d.txt", i);
    Write(designs / name, "not a table\n");
    if (i < 30) expected += std::string(name) + "\n";
  }
  expected += "...";
  ScriptedDialogs dialogs;
  dialogs.folders = {designs.string()};
  dialogs.openFiles = {Image("camera", "Maker", "Cam X", "Lens")};
  dialogs.saveFolder = (dir_ / "out").string();
  ZururFacade::ConvertLensDesignData(dialogs);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], expected);
  EXPECT_TRUE(dialogs.proposedNames.empty());
}

TEST_F(ZururFacadeBatchPeerTest, ReductionWeakensTheCorrectionLeastAtTheSmallestAperture) {
  ScriptedDialogs converted;
  const fs::path lcp = Convert(converted);
  ASSERT_FALSE(lcp.empty());
  const std::vector<double> before = VignetteK1(lcp);
  ASSERT_EQ(before.size(), 3u);

  // A Cancel saves nothing.
  ScriptedDialogs cancelled;
  cancelled.openFiles = {lcp.string()};
  cancelled.saveFolder = (dir_ / "out").string();
  // The first reported step already counts as the moment Cancel is pressed.
  cancelled.cancelAfter = 1;
  ZururFacade::ReduceVignetteCorrection(cancelled);
  EXPECT_TRUE(cancelled.proposedNames.empty());

  ScriptedDialogs dialogs;
  dialogs.openFiles = {lcp.string()};
  // A separate folder, because the proposed name is the input's own and saving beside it would
  // overwrite the input.
  dialogs.saveFolder = (dir_ / "reduced").string();
  fs::create_directories(dialogs.saveFolder);
  ZururFacade::ReduceVignetteCorrection(dialogs);
  ASSERT_EQ(dialogs.proposedNames, std::vector<std::string>{lcp.filename().string()});
  const fs::path reduced = fs::path(dialogs.saveFolder) / lcp.filename();
  const std::vector<double> after = VignetteK1(reduced);
  ASSERT_EQ(after.size(), 3u);
  // The tables are listed a.txt, c.txt, sub/b.TXT: f/2.8, f/8, f/5.6.
  const double amounts[3] = {0.9, 1.0, 0.95385};
  // The amounts are linear in the f-number, from 0.9 at f/2.8 to 1.0 at f/8: f/5.6 gives 0.9 + 0.1
  // * 2.8 / 5.2 = 0.953846. The rounded 0.95385 is within the relative tolerance of 1e-5.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], amounts[i] * before[i], 1e-5 * std::fabs(before[i])) << i;
  EXPECT_EQ(Count(Exiftool(reduced), R"(CameraProfilesMake\s*: Maker\n)"), 3);

  // Not a profile file: refused, nothing saved.
  Write(dir_ / "out" / "foreign.lcp", "<x/>");
  ScriptedDialogs foreign;
  foreign.openFiles = {(dir_ / "out" / "foreign.lcp").string()};
  foreign.saveFolder = (dir_ / "out").string();
  ZururFacade::ReduceVignetteCorrection(foreign);
  EXPECT_EQ(foreign.alerts, std::vector<std::string>{"Input lens profile not valid."});
  EXPECT_TRUE(foreign.proposedNames.empty());
}

TEST_F(ZururFacadeBatchPeerTest, LensInformationComesFromAnImageOfTheSameMaker) {
  ScriptedDialogs converted;
  const fs::path lcp = Convert(converted);
  ASSERT_FALSE(lcp.empty());

  ScriptedDialogs other;
  // The queue order matters: the profile is asked for first, then the image.
  other.openFiles = {lcp.string(), Image("other", "Other Maker", "Cam Y", "Lens Z")};
  other.saveFolder = (dir_ / "out").string();
  ZururFacade::UpdateLensInfo(other);
  EXPECT_EQ(other.alerts, std::vector<std::string>{"Lens mounts of the input profile and the image do not match."});
  EXPECT_TRUE(other.proposedNames.empty());

  ScriptedDialogs bare;
  bare.openFiles = {lcp.string(), Image("bare", "", "", "")};
  bare.saveFolder = (dir_ / "out").string();
  ZururFacade::UpdateLensInfo(bare);
  EXPECT_EQ(bare.alerts, std::vector<std::string>{"No EXIF info found in the input image."});
  EXPECT_TRUE(bare.proposedNames.empty());

  ScriptedDialogs dialogs;
  // The maker matches that of the profile, but the lens name differs from the converted one, so
  // finding the new name proves that the field was replaced.
  dialogs.openFiles = {lcp.string(), Image("same", "Maker", "Cam X", "Kelbo Zoom 2")};
  dialogs.saveFolder = (dir_ / "updated").string();
  fs::create_directories(dialogs.saveFolder);
  ZururFacade::UpdateLensInfo(dialogs);
  EXPECT_TRUE(dialogs.alerts.empty());
  const std::string read = Exiftool(fs::path(dialogs.saveFolder) / lcp.filename());
  EXPECT_EQ(Count(read, R"(CameraProfilesLens\s*: Kelbo Zoom 2\n)"), 3) << read;
}

TEST_F(ZururFacadeBatchPeerTest, NameUpdateRewritesEveryProfileFileInPlace) {
  ScriptedDialogs converted;
  const fs::path lcp = Convert(converted);
  ASSERT_FALSE(lcp.empty());
  // A file that cannot be processed lies beside the good one, to show that it is listed while the
  // other is still rewritten.
  Write(dir_ / "out" / "foreign.lcp", "<x/>");

  ScriptedDialogs dialogs;  // no creator remembered
  // No save folder is set, so a save dialog would be cancelled; the new names can only reach the
  // file by being written in place.
  dialogs.folders = {(dir_ / "out").string()};
  ZururFacade::UpdateProfileNames(dialogs);
  EXPECT_EQ(dialogs.alerts, std::vector<std::string>{"Error occurs when processing the following files:\nforeign."
                                                     "lcp\n"});
  const std::string read = Exiftool(lcp);
  EXPECT_EQ(Count(read, R"(CameraProfilesAuthor\s*: Kelbo \(https://)"), 3) << read;
  // Lens design profiles name no camera, so they carry the maker.
  EXPECT_EQ(Count(read, R"(CameraProfilesProfileName\s*: Kelbo \(Kelbo 24mm F2, Maker\)\n)"), 3) << read;
  // The four bytes of "<x/>": the refused file keeps its size.
  EXPECT_EQ(fs::file_size(dir_ / "out" / "foreign.lcp"), 4u);
}

}  // namespace
}  // namespace kst
