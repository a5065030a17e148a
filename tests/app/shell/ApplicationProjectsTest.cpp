/*
 * Runs project commands through an application with its engines and browser window, and checks the
 * project, the title, the dialogs and the files that result. When a command needs a file it
 * reaches DialogAnswers, which records the request and hands back the next queued answer;
 * questions and alerts go to Boxes. A test therefore queues its answers and sets up its Boxes
 * before sending the command. Files are real ones in a fresh user folder. Start must come first,
 * as it makes the application and its first project.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/MenuBar.h"
#include "app/shell/OpenRecentMenu.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/WorkSpace.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CView.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"

namespace application_projects_test {

namespace {

using Dialog = kst::WindowServices::FileDialog;

// Counts as running although no loop is started, and drops requests to end.
class ProjectApplication : public kst::Application {
 public:
  bool IsRunning() const override { return true; }
  void RequestEnd(bool) override {}
};

struct ChangedSpace : kst::WorkSpace {
  bool IsModified() const override { return true; }
};

// A pane's state against the snapshot its workspace collected.
struct SnapshotSpace : kst::WorkSpace {
  // Holds a reference, so the integer must outlive the workspace or the workspace must be replaced
  // first.
  explicit SnapshotSpace(const int& shown) : shown(shown) {}
  // With shown and collected both 0 there is no change; setting shown to 1 makes one, and it lasts
  // until Collect copies the 1.
  bool IsModified() const override { return shown != collected; }
  void Collect() override { collected = shown; }
  const int& shown;
  int collected = 0;
};

// The file dialogs as the user answers them: each run is recorded and takes
// the next queued answer; none left is a cancel.
struct DialogAnswers : kst::WindowServices {
  // The requests as the application made them, oldest first.
  std::vector<Dialog> shown;
  std::deque<Dialog> answers;
  // Counts of calls, by which a test can tell how often the panes were stored, loaded or reset.
  int resets = 0;
  int stores = 0;
  int loads = 0;
  // Runs in each dialog before the answer is given, so a test can alter the project between the
  // question and the save.
  std::function<void()> onRun;
  bool Answer(Dialog& dialog) {
    // Copied before the answer is filled in, so the record keeps the proposed name and folder and
    // not the chosen ones.
    shown.push_back(dialog);
    if (onRun) onRun();
    if (answers.empty()) return false;
    // Taken as a copy, because pop_front destroys the element.
    const Dialog answer = answers.front();
    answers.pop_front();
    dialog.files = answer.files;
    dialog.chosenFolder = answer.chosenFolder;
    dialog.chosenFilter = answer.chosenFilter;
    // An answer without a name keeps the name the application proposed.
    if (!answer.name.IsEmpty()) dialog.name = answer.name;
    return true;
  }
  // Open and save dialogs draw on the same queue, so answers must be queued in the order the
  // dialogs come.
  bool RunOpenDialog(Dialog& dialog) override { return Answer(dialog); }
  bool RunSaveDialog(Dialog& dialog) override { return Answer(dialog); }
  void ResetCalibration() override { ++resets; }
  void StorePaneFields(kst::BrowserWindow&) override { ++stores; }
  void LoadPaneFields(kst::BrowserWindow&) override { ++loads; }
};

class Boxes {
 public:
  // Gives the same answer to each box shown while it lives. The destructor leaves no host
  // installed, so use one at a time.
  explicit Boxes(int answer) {
    fHost.SetAnswer(answer);
    Tarvo::SetDesktopHost(&fHost);
  }
  ~Boxes() { Tarvo::SetDesktopHost(nullptr); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : fHost.GetBoxes()) texts.push_back(box.text.ToUTF8String());
    return texts;
  }

 private:
  Tarvo::CHeadlessDesktopHost fHost;
};

Tarvo::CString Text(const std::string& text) { return Tarvo::CString::FromUTF8(text); }

// Without a filter this is the answer of a chooser that does not report which filter was used.
Dialog Opened(std::vector<std::string> paths, const Tarvo::CFileFilter& filter = {}) {
  Dialog answer;
  for (const std::string& path : paths) answer.files.push_back(Text(path));
  answer.chosenFilter = filter;
  return answer;
}

// Folder and name are kept apart, as the application joins them into the path itself.
Dialog Saved(const std::string& folder, const std::string& name) {
  Dialog answer;
  answer.chosenFolder = Text(folder);
  answer.name = Text(name);
  return answer;
}

class ApplicationProjects : public testing::Test {
 protected:
  // The dialogs are installed before Start makes the application, so its first project already
  // finds them.
  void SetUp() override { kst::SetWindowServices(&dialogs); }
  // The application goes first, while the project manager and the window services it uses still
  // exist.
  void TearDown() override {
    app.reset();
    kst::WorkProjectManager::Shutdown();
    kst::SetWindowServices(nullptr);
  }
  // A failed ASSERT in here leaves only this function, not the test that called it.
  void Start() {
    app = std::make_unique<ProjectApplication>();
    std::string failure;
    ASSERT_TRUE(app->InitEngines(failure)) << failure;
    ASSERT_EQ(app->NewProject(), 1);
    ASSERT_NE(app->GetBrowserWindow(), nullptr);
  }
  bool Command(const char* name) { return app->HandleCommand(Tarvo::CCommandMessage(nullptr, kst::CommandId(name))); }
  // A change the archive cannot hold; the dialog puts a plain workspace
  // back before anything is written.
  void Change() {
    // A reference into the map, so the assignment below puts the new workspace under the old key.
    kst::WorkSpace*& slot = app->GetProject()->WorkSpaces.begin()->second;
    delete slot;
    slot = new ChangedSpace;
    dialogs.onRun = [this] { Unchange(); };
  }
  // Can be called repeatedly: the hook stays set after Change and fires in later dialogs too, when
  // there may be no project or its first workspace may already be a plain one.
  void Unchange() {
    if (!app->GetProject()) return;
    kst::WorkSpace*& slot = app->GetProject()->WorkSpaces.begin()->second;
    if (!dynamic_cast<ChangedSpace*>(slot)) return;
    delete slot;
    slot = new kst::WorkSpace;
  }
  std::string Title() const {
    Tarvo::CString title;
    app->GetBrowserWindow()->GetTitle(title);
    return title.ToUTF8String();
  }
  std::string Folder(const std::string& name) {
    const std::string path = user / name;
    std::filesystem::create_directories(path);
    return path;
  }

  kestrin_test::FreshUserFolders user;
  DialogAnswers dialogs;
  std::unique_ptr<ProjectApplication> app;
};

TEST_F(ApplicationProjects, SavingANewProjectProposesTheUntitledNameInTheSaveFolder) {
  Start();
  const std::string folder = Folder("projects");
  kst::WorkProjectManager::Get().ProjectSaveFolder = Text(folder);
  Change();
  {
    // The question names the project as the dialog will propose it; the
    // dialog's name with characters files cannot carry is mended.
    Boxes boxes(IDYES);
    dialogs.answers.push_back(Saved(folder, "Lens: a/b?.lcpp"));
    // New has to deal with the changed project first: the question is answered Yes, the save
    // dialog takes the queued name, and only then is the new project made.
    EXPECT_TRUE(Command("Project/Command/NewProject"));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Save changes to 'Untitled Project.lcpp' before closing?"});
  }
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // Refers into the vector of requests, so it is not to be used once another dialog has run.
  const Dialog& save = dialogs.shown.front();
  EXPECT_EQ(save.name.ToUTF8String(), "Untitled Project.lcpp");
  EXPECT_EQ(save.folder.ToUTF8String(), folder);
  EXPECT_EQ(save.title.ToUTF8String(), "Save Project");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters.front().GetName().ToUTF8String(), "Kelbo Kestrin Projects (*.lcpp)");
  EXPECT_TRUE(save.confirmReplace);
  EXPECT_FALSE(save.allowInvalidNames);
  // The colon and the question mark became hyphens and the slash an underscore, so the name stays
  // one file in the chosen folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Lens- a_b-.lcpp"));
  std::vector<kst::WorkProjectManager::RecentProject> recent;
  kst::WorkProjectManager::Get().GetRecentProjects(recent);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent.front().second.ToUTF8String(), folder + "/Lens- a_b-.lcpp");
  // The new project replaced the saved one: untitled again.
  EXPECT_NE(Title().find("Untitled Project.lcpp"), std::string::npos) << Title();

  // Save As of the new one: the title follows the chosen file; a save
  // folder that has gone is not offered.
  kst::WorkProjectManager::Get().ProjectSaveFolder = Text(user / "gone");
  dialogs.answers.push_back(Saved(folder, "second.lcpp"));
  EXPECT_TRUE(Command("Project/Command/SaveAsProject"));
  EXPECT_TRUE(dialogs.shown.back().folder.IsEmpty());
  EXPECT_NE(Title().find("second.lcpp"), std::string::npos) << Title();
  EXPECT_EQ(app->GetProject()->GetFilePath().ToUTF8String(), folder + "/second.lcpp");
}

// Add Images names each chosen file that is no photograph, with why, in one
// alert, and adds the others. A frame the window's bound on one decode
// cannot hold is refused from its header, unread.
TEST_F(ApplicationProjects, AddImagesNamesTheFilesItRefusesAndWhy) {
  Start();
  const std::string folder = Folder("chosen");
  std::filesystem::create_directories(folder + "/shots.jpg");
  // Opening a FIFO for reading waits for a writer, so code that opened it to look inside would
  // hang here.
  ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").c_str(), 0600), 0);
  std::ofstream(folder + "/notes.jpg") << "no photograph";
  std::string huge = kestrin_test::Slurp(KESTRIN_TEST_DATA "/charts/left02.jpg");
  const size_t frame = huge.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // In a JPEG the frame marker is two bytes, followed by a two-byte length and one byte of
  // precision, so height and width start at offset 5. Both become 65535, while the rest of the
  // file stays a real photograph.
  huge.replace(frame + 5, 4, "\xFF\xFF\xFF\xFF");
  std::ofstream(folder + "/huge.jpg", std::ios::binary) << huge;
  {
    Boxes boxes(IDOK);
    dialogs.answers.push_back(Opened({KESTRIN_TEST_DATA "/charts/left01.jpg", folder + "/shots.jpg",
                                      folder + "/pipe.jpg", folder + "/notes.jpg", folder + "/huge.jpg"},
                                     app->GetJPEGFilter()));
    EXPECT_TRUE(Command("Project/Command/AppendImages"));
    // One box for four refused files, with the reasons in the order the files were chosen. The
    // bound is computed, shifted by 20 bits from bytes to MB, so a new default does not break the
    // text.
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "These files were not added, for the reasons given:\n'shots.jpg': it is a folder, not a "
                  "file\n'pipe.jpg': it is a FIFO (named pipe), not a file\n'notes.jpg': it is not a JPEG, TIFF or "
                  "DNG photograph\n'huge.jpg': it needs 36863 MB, more than the memory bound of " +
                  std::to_string(kst::SingleImageReadBound(kst::kDefaultImageMemory) >> 20) + " MB"});
  }
  std::vector<kst::ParentNode*> images;
  kst::ParentNode::CollectImages(app->GetImageSetTree()->GetRoot(), images, true);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->Path.ToUTF8String(), KESTRIN_TEST_DATA "/charts/left01.jpg");
}

TEST_F(ApplicationProjects, AnUnreadableProjectKeepsTheOldOneAndNamesIt) {
  Start();
  const std::string folder = Folder("projects");
  const std::string broken = folder + "/broken.lcpp";
  std::ofstream(broken) << "not a project";
  kst::WorkProject* before = app->GetProject();
  {
    Boxes boxes(IDOK);
    dialogs.answers.push_back(Opened({broken}));
    EXPECT_TRUE(Command("Project/Command/OpenProject"));
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // the beginning and leaves the reason after it open.
    EXPECT_EQ(texts[0].rfind("Failed to open the project file 'broken.lcpp'.\n\n", 0), 0u) << texts[0];
  }
  EXPECT_EQ(app->GetProject(), before);
  EXPECT_NE(Title().find("Untitled Project.lcpp"), std::string::npos) << Title();
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.back().title.ToUTF8String(), "Open Project");

  // A project that reads opens under its file name and joins the recent list.
  dialogs.answers.push_back(Saved(folder, "good.lcpp"));
  ASSERT_TRUE(app->SaveProject(true));
  // Puts another project in place of the saved one, so the open below really has to bring
  // good.lcpp back. It is unmodified, so no question comes up.
  ASSERT_EQ(app->NewProject(), 1);
  kst::WorkProjectManager::Get().ProjectOpenFolder = Text(folder);
  dialogs.answers.push_back(Opened({folder + "/good.lcpp"}));
  EXPECT_TRUE(Command("Project/Command/OpenProject"));
  EXPECT_EQ(dialogs.shown.back().folder.ToUTF8String(), folder);
  ASSERT_NE(app->GetProject(), nullptr);
  EXPECT_EQ(app->GetProject()->GetFileName().ToUTF8String(), "good.lcpp");
  EXPECT_NE(Title().find("good.lcpp"), std::string::npos) << Title();
  EXPECT_FALSE(app->GetProject()->IsModified());

  // A cancelled dialog changes nothing.
  kst::WorkProject* open = app->GetProject();
  // No answer is queued, which counts as a cancel.
  EXPECT_FALSE(app->OpenProject());
  EXPECT_EQ(app->GetProject(), open);
}

TEST_F(ApplicationProjects, AFailedOpenSaysWhyAndLeavesUnsavedWorkUnsaved) {
  Start();
  const std::string folder = Folder("projects");
  dialogs.answers.push_back(Saved(folder, "kept.lcpp"));
  ASSERT_TRUE(app->SaveProject(true));
  // An unsaved change after the save, seen against the pane's snapshot.
  int shown = 0;
  // Used again at the end of the test, which works only because the failed open leaves this
  // project in place.
  kst::WorkSpace*& slot = app->GetProject()->WorkSpaces.begin()->second;
  delete slot;
  slot = new SnapshotSpace(shown);
  // Collects while shown is 0; setting it to 1 afterwards is the unsaved change.
  slot->Collect();
  shown = 1;
  ASSERT_TRUE(app->GetProject()->IsModified());
  const std::string cut = folder + "/cut.lcpp";
  {
    std::ifstream in(folder + "/kept.lcpp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half of a real project file: it starts as a valid one does and then breaks off.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  kst::WorkProject* before = app->GetProject();
  {
    // "No" to saving: another project was to replace this one.
    Boxes boxes(IDNO);
    dialogs.answers.push_back(Opened({cut}));
    EXPECT_TRUE(Command("Project/Command/OpenProject"));
    const std::vector<std::string> texts = boxes.Texts();
    // The first box is the question about saving, the second the failure.
    ASSERT_EQ(texts.size(), 2u);
    // The reader's reason follows the failure, after a blank line.
    const std::string failed = "Failed to open the project file 'cut.lcpp'.\n\n";
    EXPECT_EQ(texts[1].rfind(failed, 0), 0u) << texts[1];
    EXPECT_GT(texts[1].size(), failed.size()) << texts[1];
  }
  EXPECT_EQ(app->GetProject(), before);
  // Having answered No does not discard the change when the open then fails: the project is still
  // modified, and closing it asks again.
  EXPECT_TRUE(app->GetProject()->IsModified());
  {
    Boxes boxes(IDCANCEL);
    EXPECT_EQ(app->CloseProject(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Save changes to 'kept.lcpp' before closing?"});
  }
  EXPECT_EQ(app->GetProject(), before);
  // The workspace refers to a local of this test, and the project outlives that local until
  // TearDown, so a plain workspace takes its place.
  delete slot;
  slot = new kst::WorkSpace;
}

TEST_F(ApplicationProjects, ARecentProjectThatFailsCanLeaveTheList) {
  Start();
  const std::string gone = user / "gone/old.lcpp";
  struct Case {
    int answer;
    size_t left;
  };
  // Both cases use the same path. No leaves it in the list, and Yes in the second round leaves the
  // list empty. The answer is given to both boxes, but the first only reports the failure.
  for (const Case& c : {Case{IDNO, 1}, Case{IDYES, 0}}) {
    kst::WorkProjectManager::Get().AddRecentProject(Text(user / "gone/") + Text("old.lcpp"), Text(gone));
    auto* bar = dynamic_cast<kst::MenuBar*>(app->GetMenuBar());
    ASSERT_NE(bar, nullptr);
    // The path itself is the name of the recent item's command, and it is recognised through the
    // menu, so the menu is rebuilt after the list has changed.
    bar->GetRecentMenu()->Rebuild();
    Boxes boxes(c.answer);
    EXPECT_TRUE(Command(gone.c_str()));
    const std::vector<std::string> expected = {
        "Failed to open the project file 'old.lcpp'.\n\n"
        "The file cannot be read or is too large.",
        "Do you want to delete the project 'old.lcpp' from the list?"};
    EXPECT_EQ(boxes.Texts(), expected);
    std::vector<kst::WorkProjectManager::RecentProject> recent;
    kst::WorkProjectManager::Get().GetRecentProjects(recent);
    EXPECT_EQ(recent.size(), c.left) << c.answer;
    ASSERT_NE(app->GetProject(), nullptr);
  }
  // A command that is no recent item is not taken as a path.
  EXPECT_FALSE(Command("/not/a/recent/item.lcpp"));
}

TEST_F(ApplicationProjects, CloseLeavesEmptyPanesAndADisabledGenerator) {
  Start();
  Tarvo::CView* generator = app->GetBrowserWindow()->GetProfileGenerator();
  ASSERT_NE(generator, nullptr);
  EXPECT_TRUE(generator->IsEnabledSelf());
  Change();
  {
    Boxes boxes(IDCANCEL);
    EXPECT_EQ(app->CloseProject(), 0);
    EXPECT_NE(app->GetProject(), nullptr);
  }
  // With a plain workspace back, the close below asks no question, so no answer is set up for one.
  Unchange();
  // Start has already caused some of these calls, so the counts are compared with their values at
  // this point.
  const int resets = dialogs.resets, loads = dialogs.loads;
  dialogs.stores = 0;
  EXPECT_TRUE(Command("Project/Command/CloseProject"));
  // The panes' fields went to the preferences before the question and came
  // back from them for the empty panes.
  EXPECT_EQ(dialogs.stores, 1);
  EXPECT_EQ(dialogs.loads, loads + 1);
  EXPECT_EQ(app->GetProject(), nullptr);
  EXPECT_EQ(app->GetImageSetTree(), nullptr);
  EXPECT_EQ(Title().find(".lcpp"), std::string::npos) << Title();
  EXPECT_FALSE(generator->IsEnabledSelf());
  EXPECT_EQ(dialogs.resets, resets + 1);
  // Nothing to save or close now; New brings a project and the pane back.
  EXPECT_FALSE(app->SaveProject(false));
  // With no project there is nothing to ask, and the answer is 1, go on.
  EXPECT_EQ(app->SaveChangesPrompt(), 1);
  EXPECT_EQ(app->NewProject(), 1);
  EXPECT_TRUE(generator->IsEnabledSelf());
  EXPECT_NE(Title().find("Untitled Project.lcpp"), std::string::npos) << Title();
}

TEST_F(ApplicationProjects, AddImagesRemembersTheFilterForTheRunAndItsKindAcrossRuns) {
  const std::string charts = KESTRIN_TEST_DATA "/charts/";
  Start();
  // This name fits none of the filters, so the first dialog opens with none selected.
  kst::WorkProjectManager::Get().ImageFilterName = Text("Photos");
  EXPECT_TRUE(Command("Project/Command/AppendImages"));  // cancelled
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].selected.GetName().IsEmpty());
  EXPECT_TRUE(dialogs.shown[0].multiple);
  EXPECT_EQ(dialogs.shown[0].title.ToUTF8String(), "Add Images to Project");
  ASSERT_EQ(dialogs.shown[0].filters.size(), 3u);
  EXPECT_EQ(dialogs.shown[0].filters[1].GetName().ToUTF8String(), app->GetJPEGFilter().GetName().ToUTF8String());

  dialogs.answers.push_back(Opened({charts + "left01.jpg", charts + "left02.jpg"}, app->GetJPEGFilter()));
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  std::vector<kst::ParentNode*> images;
  kst::ParentNode::CollectImages(app->GetImageSetTree()->GetRoot(), images, true);
  EXPECT_EQ(images.size(), 2u);
  // Cancelled again; it is run only to see what is proposed after a successful choice, the JPEG
  // filter and the folder of the chosen files.
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  EXPECT_EQ(dialogs.shown.back().selected.GetName().ToUTF8String(), app->GetJPEGFilter().GetName().ToUTF8String());
  EXPECT_EQ(dialogs.shown.back().folder.ToUTF8String(), charts);

  // A dialog that reports no filter (the desktop's chooser) leaves the kind
  // of the files it returned: TIFFs open the next dialog on TIFF.
  dialogs.answers.push_back(Opened({charts + "missing.tif"}));
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  EXPECT_EQ(app->GetRememberedImageFilter().GetName().ToUTF8String(), app->GetTIFFFilter().GetName().ToUTF8String());
  dialogs.answers.push_back(Opened({charts + "left01.jpg"}));
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  // The filter's name is kept in the project manager, which carries it over to the next run.
  EXPECT_EQ(kst::WorkProjectManager::Get().ImageFilterName.ToUTF8String(),
            app->GetJPEGFilter().GetName().ToUTF8String());
  // A maker's raw file is of the raw files' kind, whatever its first letter.
  dialogs.answers.push_back(Opened({charts + "missing.orf"}));
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  EXPECT_EQ(app->GetRememberedImageFilter().GetName().ToUTF8String(), app->GetDNGFilter().GetName().ToUTF8String());
  // Ends the run on JPEG, the kind that the next run is expected to offer.
  dialogs.answers.push_back(Opened({charts + "left01.jpg"}));
  EXPECT_TRUE(Command("Project/Command/AppendImages"));

  // The next run starts with no remembered filter and takes the kind from
  // the preferences.
  app.reset();
  // Dropping the manager as well makes the next one start from what was stored in the user folder,
  // which stays the same for the whole test.
  kst::WorkProjectManager::Shutdown();
  dialogs.shown.clear();
  Start();
  // Nothing is remembered in the new application, so the JPEG filter selected below can only come
  // from the stored name.
  EXPECT_TRUE(app->GetRememberedImageFilter().GetName().IsEmpty());
  EXPECT_TRUE(Command("Project/Command/AppendImages"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].selected.GetName().ToUTF8String(), app->GetJPEGFilter().GetName().ToUTF8String());
}

}  // namespace

}  // namespace application_projects_test
