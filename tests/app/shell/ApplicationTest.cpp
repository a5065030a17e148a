/*
 * Runs the application inside the test process, or once as a separate program, and checks the
 * order its engines start and stop in, what a failed start shows, and what a newly built
 * application object reports. The in-process runs install an ApplicationHooks object through a
 * global pointer, call RunApplication and compare the steps it traced. Those hooks live on the
 * test's stack, so the pointer must go back to null before they leave scope. Each test first makes
 * its own FreshUserFolders, in which a run's files can then be looked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/read/ProjectImageReader.h"
#include "framework/core/text/CString.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"

namespace {

struct AppRun {
  std::vector<std::string> trace;
  int exitCode = -1;
  std::vector<KestrinMessageBoxCall> boxes;
};

// failStep names the engine whose start is to fail: "raw" lets three engines start and breaks the
// fourth.
AppRun RunOnce(const std::string& failStep) {
  AppRun run;
  kst::ApplicationHooks hooks;
  hooks.trace = [&](const std::string& step) { run.trace.push_back(step); };
  hooks.failStep = failStep;
  // The run ends by itself after the "idle" step, so RunApplication returns with nobody there to
  // close the window.
  hooks.quitWhenIdle = true;
  kst::SetApplicationHooks(&hooks);
  // The result is dropped on purpose: taking the boxes empties the list, so the second take below
  // holds this run's boxes alone.
  KestrinHeadlessTakeMessageBoxes();
  run.exitCode = kst::RunApplication("");
  kst::SetApplicationHooks(nullptr);
  run.boxes = KestrinHeadlessTakeMessageBoxes();
  return run;
}

TEST(Application, StartsTheEnginesInOrderAndStopsThemInReverse) {
  kestrin_test::FreshUserFolders user;
  const AppRun run = RunOnce("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.boxes.empty());
  // The six engines stop in the exact reverse of their start. The preferences have a stop step but
  // no start step, and they go before any engine.
  const std::vector<std::string> expected = {"start xmp",
                                             "start colour",
                                             "start raw colour",
                                             "start raw",
                                             "start negative cache",
                                             "start image caches",
                                             "started",
                                             "idle",
                                             "stop preferences",
                                             "stop image caches",
                                             "stop negative cache",
                                             "stop raw",
                                             "stop raw colour",
                                             "stop colour",
                                             "stop xmp"};
  EXPECT_EQ(run.trace, expected);
  EXPECT_EQ(kst::GetApplication(), nullptr);
  // The first start leaves the preferences and their folders behind.
  EXPECT_TRUE(std::filesystem::is_regular_file(user / "data/Kestrin/Kelbo/Kestrin/WorkProjectInfo"));
  EXPECT_TRUE(std::filesystem::is_directory(user / "data/Kestrin/Kelbo/Kestrin/Cache"));
}

// A failed engine start tells the user why and ends with a failure code;
// only what started is stopped.
TEST(Application, AFailedEngineStartIsShownAndFailsTheProcess) {
  kestrin_test::FreshUserFolders user;
  struct Case {
    const char* step;
    std::vector<std::string> trace;
  };
  // The failing engine is traced as started but never as stopped: for "raw" there are four starts
  // and three engine stops. "started" and "idle" are missing because the run never gets that far.
  const Case cases[] = {
      {"xmp", {"start xmp", "stop preferences"}},
      {"raw",
       {"start xmp", "start colour", "start raw colour", "start raw", "stop preferences", "stop raw colour",
        "stop colour", "stop xmp"}},
  };
  // Both cases run in one process and on the same folders, so the second also needs the first
  // failed run to have left nothing that blocks a new start.
  for (const Case& c : cases) {
    const AppRun run = RunOnce(c.step);
    EXPECT_EQ(run.exitCode, 1) << c.step;
    EXPECT_EQ(run.trace, c.trace) << c.step;
    // An assertion rather than an expectation, because the lines below index the first box.
    ASSERT_EQ(run.boxes.size(), 1u) << c.step;
    const std::string text = Tarvo::CString(run.boxes[0].text).ToUTF8String();
    EXPECT_NE(text.find(std::string("injected failure of ") + c.step), std::string::npos) << text;
    EXPECT_EQ(Tarvo::CString(run.boxes[0].caption).ToUTF8String(), "Kelbo Kestrin");
  }
}

TEST(Application, EveryRunStartsWithAnUntitledProject) {
  kestrin_test::FreshUserFolders user;
  std::string name;
  kst::ApplicationHooks hooks;
  hooks.quitWhenIdle = true;
  hooks.trace = [&](const std::string& step) {
    // The name has to be read while the run is idle: once RunApplication has returned,
    // GetApplication gives null.
    if (step == "idle") name = kst::GetApplication()->GetProjectName().ToUTF8String();
  };
  kst::SetApplicationHooks(&hooks);
  EXPECT_EQ(kst::RunApplication(""), 0);
  kst::SetApplicationHooks(nullptr);
  EXPECT_EQ(name, "Untitled Project.lcpp");
}

TEST(Application, FiltersIconsAndModeOfANewApplication) {
  kestrin_test::FreshUserFolders user;
  // Constructing the object is enough to make it the global application; no engine has started and
  // no project exists yet.
  kst::Application app;
  EXPECT_EQ(kst::GetApplication(), &app);
  EXPECT_FALSE(app.EnginesStarted());
  EXPECT_EQ(app.GetMode(), kst::Application::kIdle);
  EXPECT_NE(app.GetSmallIcon(), nullptr);
  EXPECT_NE(app.GetLargeIcon(), nullptr);
  // The raw files' filter shows what the readers take: DNG and the makers'
  // raw files, by the list the type of a file is found by.
  const Tarvo::CFileFilter raw = app.GetDNGFilter();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the list is left to the loop below.
  EXPECT_EQ(raw.GetName().ToUTF8String().rfind("DNG and raw files (*.DNG;*.CRW;*.NEF;*.RAF;*.ORF;", 0), 0u)
      << raw.GetName().ToUTF8String();
  ASSERT_EQ(raw.CountExtensions(), kst::ImageTypeExtensions(kst::kImageTypeDNG).size());
  // Each extension is checked both ways: for "NEF", the path "x.NEF" must be of the DNG type, and
  // "*.NEF" must appear in the name shown to the user.
  for (std::uint32_t i = 0; i < raw.CountExtensions(); ++i) {
    const std::string extension = Tarvo::CodeToText(raw.GetExtension(i)).ToUTF8String();
    EXPECT_EQ(kst::ImageTypeOfPath("x." + extension), kst::kImageTypeDNG) << extension;
    EXPECT_NE(raw.GetName().ToUTF8String().find("*." + extension), std::string::npos) << extension;
  }
  EXPECT_EQ(app.GetJPEGFilter().GetName().ToUTF8String(), "JPEG (*.JPG;*.JPEG;*.JPE)");
  EXPECT_EQ(app.GetTIFFFilter().GetName().ToUTF8String(), "TIFF (*.TIF;*.TIFF)");
  EXPECT_EQ(app.GetJPEGFilter().CountExtensions(), 3u);
  // Indexes count from 0 in the order shown: JPG, JPEG, JPE, so 1 is JPEG.
  EXPECT_EQ(Tarvo::CodeToText(app.GetJPEGFilter().GetExtension(1)).ToUTF8String(), "JPEG");
  EXPECT_EQ(Tarvo::CodeToText(app.GetTIFFFilter().GetExtension(0)).ToUTF8String(), "TIF");
  EXPECT_EQ(app.GetRememberedImageFilter().GetName().GetLength(), 0u);
  EXPECT_STREQ(app.GetWindowClassName(0), "Kestrin_WindowClass");
  EXPECT_EQ(app.GetProject(), nullptr);
  EXPECT_EQ(app.GetImageSetTree(), nullptr);
  EXPECT_EQ(app.GetProjectName().GetLength(), 0u);
}

}  // namespace

namespace {

// The program itself, as a desktop session starts it: it comes up, finds
// nothing to do and ends cleanly, leaving the preferences behind.
TEST(ApplicationProgram, StartsAndEndsCleanly) {
  kestrin_test::FreshUserFolders user;
  // Hooks exist only in this process's memory, so the separate program is steered through
  // environment variables instead.
  setenv("KESTRIN_QUIT_WHEN_IDLE", "1", 1);
  // Without real windows: a run without a display would end at once.
  const char* headless = getenv("KESTRIN_HEADLESS");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string wasHeadless = headless ? headless : "";
  setenv("KESTRIN_HEADLESS", "1", 1);
  const std::string program = std::string(KESTRIN_BINARY_DIR) + "/app/kestrin/kestrin";
  EXPECT_EQ(kestrin_test::RunProgram({program}), 0);
  unsetenv("KESTRIN_QUIT_WHEN_IDLE");
  // The pointer is only compared with null here. It tells a variable that was unset from one that
  // was set but empty, which the copied string cannot.
  if (headless)
    setenv("KESTRIN_HEADLESS", wasHeadless.c_str(), 1);
  else
    unsetenv("KESTRIN_HEADLESS");
  EXPECT_TRUE(std::filesystem::is_regular_file(user / "data/Kestrin/Kelbo/Kestrin/WorkProjectInfo"));
}

}  // namespace
