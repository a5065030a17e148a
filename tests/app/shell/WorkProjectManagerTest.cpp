/*
 * Runs the process-wide preferences object inside throwaway user folders and checks what reaches
 * disk. Tests that go through Get() share a single instance per process: it loads on first use and
 * stays until Shutdown() saves and drops it, so each such test makes its FreshUserFolders before
 * Get() and ends with Shutdown(). Other tests build a manager of their own and pass explicit paths
 * to Write() and Read(). Read() gives a null pointer for a file it cannot use, and the tests turn
 * on that.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/Setting.h"
#include "app/shell/WorkProjectManager.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/TempFolder.h"

namespace work_project_manager_test {

namespace {

using kst::WorkProjectManager;
using Tarvo::CString;

CString Text(const std::string& s) { return CString::FromUTF8(s); }

// Binary mode keeps the bytes as stored, which matters because the tests search and cut them at
// exact places. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WorkProjectManager, FirstUseMakesTheFoldersAndGivesInitialValues) {
  kestrin_test::FreshUserFolders user;
  WorkProjectManager& m = WorkProjectManager::Get();
  EXPECT_EQ(&m, &WorkProjectManager::Get());
  EXPECT_TRUE(std::filesystem::is_directory(user / "data/Kestrin/Kelbo/Kestrin/Cache"));
  EXPECT_TRUE(std::filesystem::is_directory(user / "data/Kestrin/Kelbo/Brenvar/DiduRavavers/1.0"));
  EXPECT_TRUE(std::filesystem::is_directory(user / "home/Kelbo/Kestrin"));
  EXPECT_EQ(m.ProjectOpenFolder.ToUTF8String(), user / "home/Kelbo/Kestrin/");
  EXPECT_EQ(m.CacheFolder.ToUTF8String(), user / "data/Kestrin/Kelbo/Kestrin/Cache/");
  EXPECT_TRUE(m.ShowRulerPrompt && m.PromptForProfileLocation);
  EXPECT_FALSE(m.UseRulerMeasurement || m.NotShowWarning || m.RightSplitterSnapped);
  EXPECT_EQ(m.CacheSizeLimit, 1.0);
  EXPECT_EQ(m.ImageSetRatio, -1.0);

  // A new record takes the chart values and the author from here.
  const kst::Setting fresh;
  // These are the manager's initial chart values, taken over when the record was constructed just
  // above: 27 by 45 squares and 54 points.
  EXPECT_EQ(fresh.NumberInRow, 27);
  EXPECT_EQ(fresh.NumberInColumn, 45);
  EXPECT_EQ(fresh.PhysicalDimension, 54.0);
  EXPECT_EQ(fresh.PhysicalDimensionUnit, kst::kUnitPoints);
  m.NumberInRow = 9;
  m.PhysicalDimensionUnit = kst::kUnitMillimetres;
  m.ProfileAuthor = Text("Ann");
  // A different global name is planted first, so that finding "Ann" below proves that constructing
  // a Setting copies the manager's author over the global.
  kst::gProfileAuthor = Text("someone else");
  const kst::Setting edited;
  EXPECT_EQ(edited.NumberInRow, 9);
  EXPECT_EQ(edited.PhysicalDimensionUnit, kst::kUnitMillimetres);
  EXPECT_EQ(kst::gProfileAuthor.ToUTF8String(), "Ann");

  // Shut-down saves; the next first use reads it back.
  WorkProjectManager::Shutdown();
  EXPECT_TRUE(std::filesystem::is_regular_file(user / "data/Kestrin/Kelbo/Kestrin/WorkProjectInfo"));
  // Calls Get() afresh instead of using m, since that reference belongs to the instance Shutdown()
  // ended. The 9 can only come from the file, as the initial value is 27.
  EXPECT_EQ(WorkProjectManager::Get().NumberInRow, 9);
  WorkProjectManager::Shutdown();
}

TEST(WorkProjectManager, RecentProjectsKeepFifteenNewestFirst) {
  kestrin_test::FreshUserFolders user;
  WorkProjectManager& m = WorkProjectManager::Get();
  // Sixteen adds, one more than the list holds: p15 ends at the front, and the oldest, p0, falls
  // off the end.
  for (int i = 0; i < 16; ++i) m.AddRecentProject(Text("p" + std::to_string(i)), Text("/p" + std::to_string(i)));
  ASSERT_EQ(m.RecentProjects.size(), 15u);
  EXPECT_EQ(m.RecentProjects.front().first.ToUTF8String(), "p15");
  EXPECT_EQ(m.RecentProjects.back().first.ToUTF8String(), "p1");  // p0 dropped
  // The name is the key: adding p7 again moves its entry to the front with the new path and leaves
  // the count at 15, so no other entry is pushed out.
  m.AddRecentProject(Text("p7"), Text("/moved"));
  ASSERT_EQ(m.RecentProjects.size(), 15u);
  EXPECT_EQ(m.RecentProjects.front().second.ToUTF8String(), "/moved");
  EXPECT_EQ(std::count_if(m.RecentProjects.begin(), m.RecentProjects.end(),
                          [](const auto& e) { return e.first.ToUTF8String() == "p7"; }),
            1);
  // Each change is saved at once.
  auto read = WorkProjectManager::Read(WorkProjectManager::PreferencesFile());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->RecentProjects.size(), 15u);
  // Removal also goes by name, and the file read back on the next line already has 14 entries
  // without an explicit save.
  m.RemoveRecentProject(Text("p7"));
  EXPECT_EQ(WorkProjectManager::Read(WorkProjectManager::PreferencesFile())->RecentProjects.size(), 14u);
  std::vector<WorkProjectManager::RecentProject> listed;
  m.GetRecentProjects(listed);
  EXPECT_EQ(listed, m.RecentProjects);
  m.ClearRecentProjects();
  EXPECT_TRUE(m.RecentProjects.empty());
  WorkProjectManager::Shutdown();
}

TEST(WorkProjectManager, FoldersRefuseWhatIsNotThere) {
  kestrin_test::FreshUserFolders user;
  WorkProjectManager& m = WorkProjectManager::Get();
  // With the field empty, GetProfileFolder() falls back to the default folder and also stores it
  // in ProfileFolder, as the comparison after it shows.
  m.ProfileFolder = CString();
  EXPECT_EQ(m.GetProfileFolder().ToUTF8String(), user / "data/Kestrin/Kelbo/Brenvar/DiduRavavers/1.0/");
  EXPECT_EQ(m.ProfileFolder, m.GetProfileFolder());
  kestrin_test::WriteFile(user / "home/file.txt", "x");
  // A regular file and a path that does not exist are both turned down, without an error to the
  // caller; the folder simply stays empty.
  m.SetImageFolder(Text(user / "home/file.txt"));
  m.SetImageFolder(Text(user / "home/missing"));
  EXPECT_EQ(m.GetImageFolder().GetLength(), 0u);
  m.SetImageFolder(Text(user / "home"));
  // An accepted folder comes back as given, with no slash added, unlike the default profile folder
  // above.
  EXPECT_EQ(m.GetImageFolder().ToUTF8String(), user / "home");
  WorkProjectManager::Shutdown();
}

TEST(WorkProjectManager, EveryFieldRoundTrips) {
  kestrin_test::FreshUserFolders user;
  // A local manager with a path of its own, so the round trip does not depend on the shared
  // instance.
  WorkProjectManager m;
  // Spaces, a non-ASCII letter and an empty name are hard cases for a space-separated text format;
  // they survive because a string is stored behind its length.
  m.RecentProjects = {{Text("ä menu"), Text("/a b/c.lcpp")}, {Text(""), Text("x")}};
  m.ImageFilterName = Text("TIFF files");
  m.ShowRulerPrompt = false;
  m.UseRulerMeasurement = true;
  m.NotShowWarning = true;
  m.CacheSizeLimit = 2.5;
  m.ProfileAuthorEmail = Text("a@b.invalid");
  // 0.1 has no exact binary form and is compared below for exact equality, so the text must carry
  // enough digits to restore the same double.
  m.PhysicalDimension = 0.1;
  m.PhysicalDimensionUnit = kst::kUnitInches;
  m.PhysicalDimensionDisplayUnit = kst::kUnitInches;
  // Negative numbers here and in the position check that the pairs are kept as signed values.
  m.MainWindowSize = {1024, -768};
  m.MainWindowPosition = {-5, 7};
  m.LeftFrameWidth = 300;
  m.ImageSetRatio = 0.375;
  m.RightSplitterSnapped = true;
  const std::string path = user / "prefs";
  ASSERT_TRUE(m.Write(Text(path)));
  auto r = WorkProjectManager::Read(Text(path));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->RecentProjects, m.RecentProjects);
  EXPECT_EQ(r->ImageFilterName, m.ImageFilterName);
  EXPECT_EQ(r->ShowRulerPrompt, false);
  EXPECT_EQ(r->UseRulerMeasurement, true);
  EXPECT_EQ(r->NotShowWarning, true);
  EXPECT_EQ(r->CacheSizeLimit, 2.5);
  EXPECT_EQ(r->ProfileAuthorEmail, m.ProfileAuthorEmail);
  EXPECT_EQ(r->PhysicalDimension, 0.1);
  EXPECT_EQ(r->PhysicalDimensionDisplayUnit, kst::kUnitInches);
  EXPECT_EQ(r->MainWindowSize, m.MainWindowSize);
  EXPECT_EQ(r->MainWindowPosition, m.MainWindowPosition);
  EXPECT_EQ(r->LeftFrameWidth, 300);
  EXPECT_EQ(r->ImageSetRatio, 0.375);
  EXPECT_TRUE(r->RightSplitterSnapped);
  // The archive library's text form, the class at version 2.
  EXPECT_EQ(Slurp(path).rfind("22 serialization::archive ", 0), 0u);
  // The damaged-file test searches for this same text and raises its last number to 3, so a new
  // class version means changing both places.
  EXPECT_NE(Slurp(path).find(" 0 1 2\n"), std::string::npos);
}

// Files of earlier versions lack fields, which keep their initial values.
TEST(WorkProjectManager, EarlierVersionsKeepTheFieldsTheyLack) {
  kestrin_test::FreshUserFolders user;
  struct Case {
    const char* file;
    bool notShowWarning;
  };
  // NotShowWarning tells the two files apart: false is the initial value, so true can only have
  // been read from the second file.
  for (const Case& c : {Case{"WorkProjectInfo-v0", false}, Case{"WorkProjectInfo-v1", true}}) {
    // KESTRIN_TEST_DATA has to be a string literal, because it is joined to the next literal at
    // compile time.
    auto r = WorkProjectManager::Read(Text(std::string(KESTRIN_TEST_DATA "/app/shell/") + c.file));
    ASSERT_TRUE(r) << c.file;
    EXPECT_EQ(r->NotShowWarning, c.notShowWarning) << c.file;
    EXPECT_EQ(r->PhysicalDimensionDisplayUnit, kst::kUnitPoints) << c.file;
    EXPECT_EQ(r->PhysicalDimensionUnit, kst::kUnitPoints) << c.file;
    // The files' 12 squares, an even count the settings pane refuses, give
    // way to the default.
    EXPECT_EQ(r->NumberInRow, kst::Setting::kDefaultNumberInRow) << c.file;
    // 36 differs from the initial 54, and the snapped splitter from its initial false, so both
    // prove that stored fields were read and not just defaulted.
    EXPECT_EQ(r->PhysicalDimension, 36.0) << c.file;
    EXPECT_EQ(r->RightSplitterSnapped, true) << c.file;
    ASSERT_EQ(r->RecentProjects.size(), 1u) << c.file;
    EXPECT_EQ(r->RecentProjects[0].second.ToUTF8String(), "/projects/a.lcpp") << c.file;
  }
}

TEST(WorkProjectManager, DamagedFilesGiveInitialValues) {
  kestrin_test::FreshUserFolders user;
  WorkProjectManager good;
  good.AddRecentProject(Text("menu"), Text("/path"));
  const std::string path = user / "prefs";
  ASSERT_TRUE(good.Write(Text(path)));
  // The valid file's bytes are the pattern from which the damaged cases are cut or edited.
  const std::string bytes = Slurp(path);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"not an archive", "hello"},
      // A string claiming far more bytes than the file holds.
      // A string claiming far more bytes than the file holds.
      {"string length",
       [&] {
         std::string b = bytes;
         // "4 menu" is the string's length followed by its text; only the length changes.
         b.replace(b.find("4 menu"), 6, "999999999999 menu");
         return b;
       }()},
      {"newer class version",
       [&] {
         std::string b = bytes;
         b.replace(b.find(" 0 1 2\n"), 7, " 0 1 3\n");
         return b;
       }()},
  };
  EXPECT_EQ(WorkProjectManager::Read(Text(user / "missing")), nullptr);
  for (const Case& c : cases) {
    kestrin_test::WriteFile(path, c.bytes);
    EXPECT_EQ(WorkProjectManager::Read(Text(path)), nullptr) << c.what;
  }
  // A huge element count where the recent list's count stands.
  std::string counted = bytes;
  const size_t list = counted.find("\n0 0 0 1 ");
  // Without this check, a changed layout would make replace() throw instead of giving a clear
  // failure.
  ASSERT_NE(list, std::string::npos);
  // The nine characters replaced are the newline and "0 0 0 1 ", whose 1 counts the single recent
  // project.
  counted.replace(list, 9, "\n0 0 0 9999999999999 ");
  kestrin_test::WriteFile(path, counted);
  EXPECT_EQ(WorkProjectManager::Read(Text(path)), nullptr);
  // The process's manager falls back to initial values too.
  kestrin_test::WriteFile(WorkProjectManager::PreferencesFile().ToUTF8String(), "garbage");
  // The garbage has to be in place before this call, because the file is read only on the first
  // use after a Shutdown().
  EXPECT_TRUE(WorkProjectManager::Get().RecentProjects.empty());
  WorkProjectManager::Shutdown();
}

// A save is a new file renamed over the old one: a program killed while
// writing leaves the previous preferences readable.
TEST(WorkProjectManager, KilledDuringASaveLeavesThePreviousFile) {
  kestrin_test::FreshUserFolders user;
  WorkProjectManager& m = WorkProjectManager::Get();
  // Adding saves at once, so a complete file exists before the child starts overwriting it.
  m.AddRecentProject(Text("kept"), Text("/kept"));
  const std::string file = WorkProjectManager::PreferencesFile().ToUTF8String();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child never leaves this block; otherwise it would run the remaining checks and tests a
  // second time. Its large list lives in its own copy of memory, so the parent's m keeps one
  // entry.
  if (child == 0) {
    // Keep writing large saves until killed.
    for (int i = 0; i < 4000; ++i) m.RecentProjects.emplace_back(Text(std::string(4000, 'x')), Text("y"));
    // With 4000 names of 4000 characters, about 16 MB a save, the child spends its time writing,
    // so the kill is likely to land inside a save. Filling the vector directly avoids the limit of
    // fifteen.
    for (;;) WorkProjectManager::Save();
  }
  usleep(300000);
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so that nothing changes the file while it is read.
  waitpid(child, &status, 0);
  auto read = WorkProjectManager::Read(Text(file));
  ASSERT_TRUE(read);
  // Asks only for a non-empty list: the file may hold "kept" or one of the child's finished saves,
  // and either is whole.
  ASSERT_FALSE(read->RecentProjects.empty());
  WorkProjectManager::Shutdown();
}

}  // namespace

}  // namespace work_project_manager_test
