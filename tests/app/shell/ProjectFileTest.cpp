/*
 * Saves projects to disk and reads them back, then does the same with damaged, tampered and
 * interrupted saves. SampleProject builds the reference tree; the tests alter it, write it with
 * WriteProjectFile and read it through ReadProjectFile, or hand bytes straight to
 * ReadProjectArchive. A refused read returns null and fills in the reason, while a project with
 * chart values out of range opens with those replaced and listed. The tests share the process-wide
 * WorkProjectManager, which the fixture shuts down after each one.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/TempFolder.h"

namespace project_file_test {

namespace {

using kst::ParentNode;
using kst::WorkProject;
using Tarvo::CString;

CString Text(const std::string& s) { return CString::FromUTF8(s); }

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string rather than an error, so a caller has to check for that where it matters.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A project with the four levels below the root and two images.
std::unique_ptr<WorkProject> SampleProject() {
  // Levels below the root: profile, image set, group, images. The work goes on through the
  // pointers AddUniqueChild returns, not through the nodes passed in.
  auto project = kst::WorkProjectManager::Get().NewProject();
  ParentNode* root = project->Tree->GetRoot();
  kst::ExifData exif;
  exif.Make = Text("Make");
  exif.Model = Text("Modèle");
  exif.Lens = Text("Objectif 35 mm ƒ/2");
  exif.FocalLength = 35;
  exif.FNumber = 2;
  exif.FileKind = Text("DNG");
  exif.Status = kst::ExifData::kComplete;
  ParentNode* profile =
      root->AddUniqueChild(new ParentNode(Text("Profile"), ParentNode::kGroup, exif), ParentNode::kSameProfile);
  profile->Setting.ProfileName = Text("Profil ü");
  ParentNode* set =
      profile->AddUniqueChild(new ParentNode(Text("ImageSet"), ParentNode::kGroup, exif), ParentNode::kSameImageSet);
  ParentNode* group = set->AddUniqueChild(new ParentNode(Text("Focus Distance Group - 1"), ParentNode::kGroup, exif),
                                          ParentNode::kSameGroupName);
  group->Setting.NumberInRow = 11;
  group->Setting.LensType = 1;
  for (const char* name : {"ä.dng", "b.dng"}) {
    kst::ExifData e = exif;
    e.FileName = Text(name);
    e.FilePath = Text(std::string("/Fotos/") + name);
    group->AddUniqueChild(new ParentNode(Text(name), ParentNode::kImage, e), ParentNode::kSameImageName);
  }
  ParentNode::SetTickState(group->Children[0], ParentNode::kTicked, true);
  group->Children[1]->SetDetectionFailed(true);
  project->Tree->ImageType = kst::ImageSetTree::kDNG;
  project->Tree->AddCount = 2;
  auto* preview = static_cast<kst::PreviewWorkSpace*>(project->FindWorkSpace(Text(kst::kPreviewKey)));
  // Workspaces point straight at nodes of the tree, so a reader has to restore these as links to
  // the same nodes, not as copies.
  preview->Node = group->Children[0];
  auto* settings = static_cast<kst::SettingPaneWorkSpace*>(project->FindWorkSpace(Text(kst::kSettingPaneKey)));
  settings->Node = group;
  settings->TabIndex = 2;
  return project;
}

// The destructor body runs before the member user is destroyed, so the manager is shut down while
// its folders still exist.
class ProjectFile : public ::testing::Test {
 protected:
  // The process's preferences belong to this test's folders only.
  ~ProjectFile() override { kst::WorkProjectManager::Shutdown(); }
  kestrin_test::FreshUserFolders user;
};

TEST_F(ProjectFile, ANewProjectSavedAtOnceReadsBack) {
  auto& manager = kst::WorkProjectManager::Get();
  auto project = manager.NewProject();
  const std::string path = user / "home/new.lcpp";
  manager.SaveProject(Text(path), project.get(), true);
  EXPECT_EQ(manager.ProjectSaveFolder.ToUTF8String(), user / "home/");
  auto read = manager.LoadProject(Text(path), true);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->WorkSpaces.size(), 6u);
  for (const auto& [key, workSpace] : project->WorkSpaces) EXPECT_NE(read->FindWorkSpace(key), nullptr);
  EXPECT_EQ(read->Tree->ImageType, kst::ImageSetTree::kUndefined);
  EXPECT_EQ(read->Tree->AddCount, 0);
  EXPECT_TRUE(read->Tree->GetRoot()->Children.empty());
  EXPECT_EQ(read->Tree->GetRoot()->Name.ToUTF8String(), "Base");
  // Written as the library's text archive, the workspaces under their keys.
  const std::string bytes = Slurp(path);
  // rfind with position 0 tests for a prefix. 22 is the length of "serialization::archive", since
  // the text format writes a string's byte count before it.
  EXPECT_EQ(bytes.rfind("22 serialization::archive ", 0), 0u);
  for (const char* key : {"kst::ImageSetWorkSpace", "kst::ThumbnailWorkSpace", "kst::PreviewWorkSpace",
                          "kst::ProfileGeneratorWorkSpace", "kst::SettingPaneWorkSpace", "kst::BrowserWndWorkSpace"})
    EXPECT_NE(bytes.find(key), std::string::npos) << key;
}

TEST_F(ProjectFile, TheWholeGraphRoundTrips) {
  auto project = SampleProject();
  const std::string path = user / "home/sample.lcpp";
  kst::WriteProjectFile(*project, Text(path));
  std::string reason;
  auto read = kst::ReadProjectFile(Text(path), &reason);
  ASSERT_TRUE(read) << reason;
  std::vector<ParentNode*> before, after;
  // The root itself is not in these lists: index 0 is the profile, 1 the image set, 2 the group, 3
  // and 4 the images.
  ParentNode::CollectDescendants(project->Tree->GetRoot(), before, true);
  ParentNode::CollectDescendants(read->Tree->GetRoot(), after, true);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(after[i]->IsSame(*before[i])) << i;
    EXPECT_EQ(after[i]->Parent ? after[i]->Parent->Depth + 1 : 0, after[i]->Depth);
  }
  // Non-ASCII texts byte for byte.
  EXPECT_EQ(after[0]->Exif.Lens.ToUTF8String(), "Objectif 35 mm ƒ/2");
  EXPECT_EQ(after[0]->Setting.ProfileName.ToUTF8String(), "Profil ü");
  EXPECT_EQ(after[3]->Name.ToUTF8String(), "ä.dng");
  EXPECT_TRUE(after[4]->IsDetectionFailed());
  EXPECT_EQ(after[2]->Setting.NumberInRow, 11);
  // A node selected in a workspace is the tree's own node after reading.
  auto* preview = static_cast<kst::PreviewWorkSpace*>(read->FindWorkSpace(Text(kst::kPreviewKey)));
  // Compares addresses: an equal copy of the node would not do, as a change to it would not reach
  // the tree.
  EXPECT_EQ(preview->Node, after[3]);
  auto* settings = static_cast<kst::SettingPaneWorkSpace*>(read->FindWorkSpace(Text(kst::kSettingPaneKey)));
  EXPECT_EQ(settings->Node, after[2]);
  EXPECT_EQ(settings->TabIndex, 2u);
  EXPECT_EQ(read->Tree->ImageType, kst::ImageSetTree::kDNG);
  EXPECT_EQ(read->Tree->AddCount, 2);
  // Saving over an existing file replaces it whole.
  auto empty = kst::WorkProjectManager::Get().NewProject();
  // The empty project takes fewer bytes than the sample, so an overwrite in place would leave the
  // old tail behind it.
  kst::WriteProjectFile(*empty, Text(path));
  EXPECT_TRUE(kst::ReadProjectFile(Text(path))->Tree->GetRoot()->Children.empty());
}

// Damaged and hostile files are refused with a reason, leave nothing behind
// (the sanitizer build checks for leaks) and never crash.
TEST_F(ProjectFile, DamagedAndHostileFilesAreRefused) {
  auto project = SampleProject();
  const std::string path = user / "home/sample.lcpp";
  kst::WriteProjectFile(*project, Text(path));
  const std::string good = Slurp(path);
  // Replaces the first occurrence in a copy of the intact bytes. The search must succeed,
  // otherwise the case would go on with an undamaged file.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string b = good;
    const size_t at = b.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) b.replace(at, from.size(), to);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The altered export key has the same length as the real one, so its length prefix still fits
  // and only the name is unknown. "6 ä.dng" is a string after its byte count, as ä takes two bytes
  // in UTF-8; the edit claims 99999999999 bytes where 6 were stored.
  const Case cases[] = {
      {"empty", ""},
      {"not an archive", "hello"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"cut before the end", good.substr(0, good.size() - 3)},
      {"an unknown export key", edited("kst::ThumbnailWorkSpace", "kst::ThumbnailWorkSpacX")},
      {"a huge string", edited("6 ä.dng", "99999999999 ä.dng")},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(kst::ReadProjectArchive(c.bytes, &reason), nullptr) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  // Byte flips anywhere: refused or read, never a crash or a leak.
  for (size_t i = 0; i < good.size(); i += 41) {
    std::string b = good;
    b[i] = static_cast<char>(b[i] ^ 0x15);
    kst::ReadProjectArchive(b);
  }
}

// Chart values come from a file the user may have been sent: each one the
// settings pane would refuse opens as a new group's value, named in the
// project's list of replaced values; the preferences keep theirs.
TEST_F(ProjectFile, ChartValuesOutOfRangeOpenAsDefaultsAndAreNamed) {
  struct Case {
    const char* what;
    void (*edit)(kst::Setting&);
  };
  // Each row spoils one value, so one replacement is expected per file. 6 lies between accepted
  // counts but is even; 1001 is odd but past the 999 kept further down. 20 inches is over the
  // limit for that unit, where 13.895 is still accepted.
  const Case cases[] = {
      {"rows 0", [](kst::Setting& s) { s.NumberInRow = 0; }},
      {"rows 2", [](kst::Setting& s) { s.NumberInRow = 2; }},
      {"rows 6 (even)", [](kst::Setting& s) { s.NumberInRow = 6; }},
      {"columns 1001", [](kst::Setting& s) { s.NumberInColumn = 1001; }},
      {"columns 99999", [](kst::Setting& s) { s.NumberInColumn = 99999; }},
      {"rows 2^31-1", [](kst::Setting& s) { s.NumberInRow = 2147483647; }},
      {"size -72", [](kst::Setting& s) { s.PhysicalDimension = -72; }},
      {"size 0", [](kst::Setting& s) { s.PhysicalDimension = 0; }},
      {"size 1e308", [](kst::Setting& s) { s.PhysicalDimension = 1e308; }},
      {"size 20 inches", [](kst::Setting& s) { s.PhysicalDimension = 20, s.PhysicalDimensionUnit = kst::kUnitInches; }},
      {"screen 0", [](kst::Setting& s) { s.ImageDimension = 0; }},
      {"screen -30", [](kst::Setting& s) { s.ImageDimension = -30; }},
  };
  const std::string path = user / "home/ranges.lcpp";
  const int32_t rowsBefore = kst::WorkProjectManager::Get().NumberInRow;
  const double sizeBefore = kst::WorkProjectManager::Get().PhysicalDimension;
  for (const Case& c : cases) {
    auto project = SampleProject();
    // Two steps down from the root is the image set node, so settings are checked there too and
    // not just on groups.
    ParentNode* group = project->Tree->GetRoot()->Children[0]->Children[0];
    c.edit(group->Setting);
    kst::WriteProjectFile(*project, Text(path));
    std::string reason;
    auto read = kst::ReadProjectFile(Text(path), &reason);
    ASSERT_TRUE(read) << c.what << ": " << reason;
    ASSERT_EQ(read->ReplacedValues.size(), 1u) << c.what;
    const kst::Setting& held = read->Tree->GetRoot()->Children[0]->Children[0]->Setting;
    EXPECT_TRUE(kst::SquareCountInRange(held.NumberInRow) && kst::SquareCountInRange(held.NumberInColumn)) << c.what;
    EXPECT_TRUE(kst::PrintSizeInRange(held.PhysicalDimension, held.PhysicalDimensionUnit)) << c.what;
    EXPECT_TRUE(kst::ScreenDimensionInRange(held.ImageDimension)) << c.what;
    EXPECT_EQ(kst::WorkProjectManager::Get().NumberInRow, rowsBefore) << c.what;
    EXPECT_EQ(kst::WorkProjectManager::Get().PhysicalDimension, sizeBefore) << c.what;
  }
  // Values the pane takes, at its limits, are kept.
  auto project = SampleProject();
  kst::Setting& edge = project->Tree->GetRoot()->Children[0]->Children[0]->Setting;
  edge.NumberInRow = 5, edge.NumberInColumn = 999, edge.ImageDimension = 1000;
  edge.PhysicalDimension = 13.895, edge.PhysicalDimensionUnit = kst::kUnitInches;
  kst::WriteProjectFile(*project, Text(path));
  auto read = kst::ReadProjectFile(Text(path));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->ReplacedValues.empty());
  EXPECT_EQ(read->Tree->GetRoot()->Children[0]->Children[0]->Setting.NumberInColumn, 999);
}

TEST_F(ProjectFile, PreferencesNeverTakeAChartValueThePaneRefuses) {
  for (const int32_t rows : {0, 2, 6, 1001, 99999}) {
    kst::WorkProjectManager written;
    written.NumberInRow = rows;
    // Fields are judged one by one. With rows 2 the size is bad as well and falls back to its
    // default; in the other rounds 36 is kept although the row count is replaced.
    written.PhysicalDimension = rows == 2 ? 1e308 : 36;
    const auto read = kst::WorkProjectManager::FromArchive(written.ToArchive());
    ASSERT_TRUE(read) << rows;
    EXPECT_EQ(read->NumberInRow, kst::Setting::kDefaultNumberInRow) << rows;
    EXPECT_EQ(read->NumberInColumn, kst::Setting::kDefaultNumberInColumn) << rows;
    EXPECT_EQ(read->PhysicalDimension, rows == 2 ? kst::Setting::kDefaultPhysicalDimension : 36) << rows;
  }
}

// The archive library takes class numbers, tracking flags and object
// numbers from the file; these damaged saves once made the reading process
// fault inside it (an untracked root, an untracked workspace class, a
// workspace pointer answered with a node, a class number past the
// library's table or one short of it, a new workspace numbered as an
// object already read). The reader refuses them itself: the checking
// process ends normally with a reason.
TEST_F(ProjectFile, NumbersTheArchiveLibraryTrustsAreRefusedBeforeItUsesThem) {
  for (const char* name :
       {"untracked-root", "untracked-pointer-class", "untracked-pointer-class-2", "object-of-another-class",
        "map-count-one-short", "class-number-past-table", "class-number-made-null", "new-object-numbered-as-object-0",
        "new-object-numbered-as-object-1", "new-object-numbered-as-object-2", "new-object-numbered-as-object-7",
        "new-object-numbered-as-object-22"}) {
    const std::string bytes = Slurp(std::string(KESTRIN_SOURCE_DIR "/fuzz/app/shell/corpus/project_file/") + name);
    // A missing corpus file would read as empty, and empty input is refused too, so the case could
    // pass without testing anything.
    ASSERT_FALSE(bytes.empty()) << name;
    std::string reason;
    EXPECT_EQ(kst::ReadProjectArchive(bytes, &reason), nullptr) << name;
    EXPECT_NE(reason, "the file could not be read safely") << name;
    EXPECT_FALSE(reason.empty()) << name;
  }
}

// Files the archive library reads without complaint can still describe no
// sound project: the checks after reading refuse them, and mend the map of
// workspaces.
TEST_F(ProjectFile, ReadProjectsAreChecked) {
  const std::string path = user / "home/checked.lcpp";
  struct Case {
    const char* what;
    void (*tamper)(WorkProject&);
  };
  auto group = [](WorkProject& p) { return p.Tree->GetRoot()->Children[0]->Children[0]->Children[0]; };
  // The table holds plain function pointers, so its lambdas may not capture. A static variable can
  // be used without capture, which lets them call group through groupOf.
  static auto groupOf = group;
  // The group stands three levels below the root, so a stored depth of 2 contradicts its place.
  const Case refused[] = {
      {"a depth that does not match its place", [](WorkProject& p) { groupOf(p)->Depth = 2; }},
      {"an unknown kind", [](WorkProject& p) { groupOf(p)->Kind = 7; }},
      {"an unknown tick state", [](WorkProject& p) { groupOf(p)->Children[0]->CheckState = 9; }},
      {"a setting out of range", [](WorkProject& p) { groupOf(p)->Setting.VignetteModelType = 40; }},
      {"a node deeper than images",
       [](WorkProject& p) {
         // Images are the fourth level below the root. One is turned into a group and given a
         // child, which puts the child on a fifth.
         auto* extra = new ParentNode(Text("deep"), ParentNode::kGroup, kst::ExifData());
         groupOf(p)->Children[0]->Kind = ParentNode::kGroup;
         groupOf(p)->Children[0]->AddChild(extra);
       }},
  };
  for (const Case& c : refused) {
    auto project = SampleProject();
    c.tamper(*project);
    kst::WriteProjectFile(*project, Text(path));
    std::string reason;
    EXPECT_EQ(kst::ReadProjectFile(Text(path), &reason), nullptr) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  {
    // One node under two parents.
    auto project = SampleProject();
    ParentNode* set = project->Tree->GetRoot()->Children[0]->Children[0];
    ParentNode* image = groupOf(*project)->Children[0];
    // The image is now listed by its group and by the set, though its Parent is still the group.
    set->Children.push_back(image);
    kst::WriteProjectFile(*project, Text(path));
    // Taken out again before the project is destroyed, so that the node is not freed through two
    // parents.
    set->Children.pop_back();
    EXPECT_EQ(kst::ReadProjectFile(Text(path)), nullptr);
  }
  {
    // A workspace pointing at a node the tree does not hold.
    auto project = SampleProject();
    ParentNode stray(Text("stray"), ParentNode::kImage, kst::ExifData());
    static_cast<kst::PreviewWorkSpace*>(project->FindWorkSpace(Text(kst::kPreviewKey)))->Node = &stray;
    kst::WriteProjectFile(*project, Text(path));
    // stray is declared after project and dies before it, so the pointer to it is cleared first.
    static_cast<kst::PreviewWorkSpace*>(project->FindWorkSpace(Text(kst::kPreviewKey)))->Node = nullptr;
    EXPECT_EQ(kst::ReadProjectFile(Text(path)), nullptr);
  }
  {
    // Unknown keys are dropped, a key holding another class is replaced and
    // a missing key is made anew.
    auto project = SampleProject();
    project->SetWorkSpace(Text("Project/Unknown"), new kst::PreviewWorkSpace());
    // The map holds raw pointers, so the old object is deleted by hand before its key gets a new
    // one.
    delete project->FindWorkSpace(Text(kst::kThumbnailKey));
    project->SetWorkSpace(Text(kst::kThumbnailKey), new kst::PreviewWorkSpace());
    delete project->FindWorkSpace(Text(kst::kMainWindowKey));
    project->WorkSpaces.erase(Text(kst::kMainWindowKey));
    kst::WriteProjectFile(*project, Text(path));
    auto read = kst::ReadProjectFile(Text(path));
    ASSERT_TRUE(read);
    // Six are written as well: the unknown key was added and the main window's removed. The count
    // would match without any mending, hence the checks by key below.
    EXPECT_EQ(read->WorkSpaces.size(), 6u);
    EXPECT_EQ(read->FindWorkSpace(Text("Project/Unknown")), nullptr);
    EXPECT_NE(dynamic_cast<kst::ThumbnailWorkSpace*>(read->FindWorkSpace(Text(kst::kThumbnailKey))), nullptr);
    EXPECT_NE(dynamic_cast<kst::BrowserWndWorkSpace*>(read->FindWorkSpace(Text(kst::kMainWindowKey))), nullptr);
  }
}

TEST_F(ProjectFile, KilledDuringASaveLeavesThePreviousFile) {
  auto project = SampleProject();
  const std::string path = user / "home/kept.lcpp";
  kst::WriteProjectFile(*project, Text(path));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto big = kst::WorkProjectManager::Get().NewProject();
    // 3000 names of more than 3000 characters come to over 9 MB, which makes a save slow enough
    // for the kill to be likely to fall inside one.
    for (int i = 0; i < 3000; ++i)
      big->Tree->GetRoot()->AddChild(
          new ParentNode(Text(std::string(3000, 'x') + std::to_string(i)), ParentNode::kGroup, kst::ExifData()));
    // The child never leaves this loop, so it does not run on into the test framework's own code;
    // the parent ends it.
    for (;;) kst::WriteProjectFile(*big, Text(path));
  }
  usleep(300000);
  // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it then makes
  // sure it is no longer writing when the file is read.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  std::string reason;
  // Either the sample or a complete big project satisfies this; what must not be found is a
  // half-written file.
  EXPECT_TRUE(kst::ReadProjectFile(Text(path), &reason)) << reason;
}

}  // namespace

namespace {

// The files the program wrote at library version 5 read as well.
TEST_F(ProjectFile, AnArchiveOfLibraryVersionFiveReads) {
  std::string reason;
  auto read = kst::ReadProjectFile(Text(KESTRIN_TEST_DATA "/app/shell/library-5.lcpp"), &reason);
  ASSERT_TRUE(read) << reason;
  // The expected nodes match SampleProject: five below the root, with the group at index 2 and the
  // first image at index 3.
  std::vector<ParentNode*> nodes;
  ParentNode::CollectDescendants(read->Tree->GetRoot(), nodes, true);
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[3]->Name.ToUTF8String(), "ä.dng");
  EXPECT_EQ(nodes[2]->Setting.NumberInRow, 11);
}

}  // namespace

}  // namespace project_file_test
