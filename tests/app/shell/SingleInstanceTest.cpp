#include "app/shell/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CDesktop.h"
#include "platform/HandOverSocket.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

const std::string kCharts = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/charts/";

std::string Utf8(const std::u16string& text) { return Tarvo::CString(text).ToUTF8String(); }
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  Tarvo::CString::FromUTF8(text).ToWString(out);
  return out;
}

TEST(SingleInstance, CommandLinesSplitAndBecomeAbsolute) {
  const std::string here = fs::current_path().string();
  struct Case {
    const char16_t* line;
    std::vector<std::string> args;
    std::vector<std::string> absolute;
  };
  const Case cases[] = {
      {u"kestrin", {}, {}},
      {u"kestrin \"/a b/c.jpg\" /d.dng", {"/a b/c.jpg", "/d.dng"}, {"/a b/c.jpg", "/d.dng"}},
      {u"\"/opt/k s/kestrin\" rel.jpg ./sub/../x.tif",
       {"rel.jpg", "./sub/../x.tif"},
       {here + "/rel.jpg", here + "/x.tif"}},
      {u"kestrin \"\" \"say \\\"hi\\\".jpg\"", {"", "say \"hi\".jpg"}, {"", here + "/say \"hi\".jpg"}},
      // The options' end goes; a file after it that starts with '-' stays a file.
      {u"kestrin -- -x.jpg --", {"--", "-x.jpg", "--"}, {here + "/-x.jpg", here + "/--"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::u16string& a : kst::CommandLineArguments(c.line)) args.push_back(Utf8(a));
    EXPECT_EQ(args, c.args) << Utf8(c.line);
    const std::u16string line = kst::AbsoluteCommandLine(c.line);
    std::vector<std::string> absolute;
    for (const std::u16string& a : kst::CommandLineArguments(line.c_str())) absolute.push_back(Utf8(a));
    EXPECT_EQ(absolute, c.absolute) << Utf8(line);
  }
  EXPECT_TRUE(kst::CommandLineArguments(nullptr).empty());
}

// The main window's part, recorded.
struct TargetDouble : kst::HandOverTarget {
  int shown = 0, refreshed = 0, asked = 0;
  void ShowAndActivate() override { ++shown; }
  std::uint32_t ChooseImageKind(std::uint32_t kinds) override {
    ++asked;
    return kinds & 4u;
  }
  void RefreshImageSet() override { ++refreshed; }
};

size_t CountImages() {
  kst::ImageSetTree* tree = kst::GetApplication()->GetImageSetTree();
  if (!tree || !tree->GetRoot()) return 0;
  std::vector<kst::ParentNode*> images;
  kst::ParentNode::CollectImages(tree->GetRoot(), images, true);
  return images.size();
}

LRESULT HandOver(kst::SingleInstance& instance, const std::u16string& line, ULONG_PTR code = 0x434D444C) {
  COPYDATASTRUCT block{code, static_cast<DWORD>((line.size() + 1) * 2), const_cast<char16_t*>(line.c_str())};
  return instance.Receive(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
}

// Runs the application in this process and calls `during` once it has
// started; answers the trace.
std::vector<std::string> RunWhile(const std::function<void()>& during) {
  std::vector<std::string> trace;
  kst::ApplicationHooks hooks;
  hooks.quitWhenIdle = true;
  hooks.trace = [&](const std::string& step) {
    trace.push_back(step);
    if (step == "started" && during) during();
  };
  kst::SetApplicationHooks(&hooks);
  KestrinHeadlessTakeMessageBoxes();
  EXPECT_EQ(kst::RunApplication(""), 0);
  kst::SetApplicationHooks(nullptr);
  return trace;
}

TEST(SingleInstance, HandedOverFilesAreAddedAndTheWindowComesForward) {
  kestrin_test::FreshUserFolders user;
  TargetDouble target;
  fs::create_directories(user / "images");
  const std::string fifo = user / "images/pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunWhile([&] {
    // In place of the main window, which took the part as it opened.
    EXPECT_NE(kst::GetHandOverTarget(), nullptr);
    kst::SetHandOverTarget(&target);
    kst::Application* app = kst::GetApplication();
    kst::SingleInstance& instance = *app->GetSingleInstance();
    EXPECT_TRUE(instance.IsReceiving());
    // Only absolute names of regular files count: a relative name, a folder,
    // a FIFO and a missing file are skipped.
    EXPECT_EQ(HandOver(instance, Utf16("kestrin \"" + kCharts + "left01.jpg\" left02.jpg \"" + kCharts + "\" \"" +
                                       fifo + "\" /nowhere/x.jpg")),
              0);
    EXPECT_EQ(CountImages(), 1u);
    EXPECT_EQ(target.shown, 1);
    EXPECT_EQ(target.refreshed, 1);
    // The folder, the FIFO and the missing file are named with why, in one
    // alert.
    const auto boxes = KestrinHeadlessTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string told = Utf8(boxes[0].text);
    for (const char* line : {"'pipe.jpg': it is a FIFO (named pipe), not a file", "': it is a folder, not a file",
                             "'x.jpg': there is no such file"})
      EXPECT_NE(told.find(line), std::string::npos) << line << " in " << told;

    // Another code or no data adds nothing; the first still comes forward.
    HandOver(instance, Utf16("kestrin " + kCharts + "left02.jpg"), 0x1234);
    EXPECT_EQ(instance.Receive(WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(CountImages(), 1u);
    EXPECT_EQ(target.shown, 2);
    instance.Receive(kst::SingleInstance::kBringForward, 0, 0);
    EXPECT_EQ(target.shown, 3);

    // During a profile generation the files wait for its end.
    app->SetMode(kst::Application::kGenerating);
    HandOver(instance, Utf16("kestrin " + kCharts + "left02.jpg " + kCharts + "left03.jpg"));
    EXPECT_EQ(instance.CountQueued(), 1u);
    EXPECT_EQ(CountImages(), 1u);
    EXPECT_EQ(target.shown, 4);
    EXPECT_FALSE(instance.DeliverQueued());
    app->SetMode(kst::Application::kIdle);
    EXPECT_TRUE(instance.DeliverQueued());
    EXPECT_EQ(instance.CountQueued(), 0u);
    EXPECT_EQ(CountImages(), 3u);

    // And while a modal loop runs (a dialog or an alert is up).
    Tarvo::CDesktop::Get(true)->BeginModal();
    HandOver(instance, Utf16("kestrin " + kCharts + "left05.jpg"));
    EXPECT_EQ(instance.CountQueued(), 1u);
    EXPECT_FALSE(instance.DeliverQueued());
    Tarvo::CDesktop::Get(true)->EndModal();
    EXPECT_TRUE(instance.DeliverQueued());
    EXPECT_EQ(CountImages(), 4u);

    // With no project open (File > Close Project), a new untitled one takes
    // the files, made as File > New Project makes it: named, with the
    // generator enabled again.
    kst::WorkProjectManager::Get().SaveProject(Tarvo::CString::FromUTF8(user / "images/Closed.lcpp"), app->GetProject(),
                                               false);
    ASSERT_EQ(app->CloseProject(), 1);
    ASSERT_EQ(app->GetProject(), nullptr);
    kst::BrowserWindow* window = app->GetBrowserWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetProfileGenerator(), nullptr);
    EXPECT_FALSE(window->GetProfileGenerator()->IsEnabledSelf());
    HandOver(instance, Utf16("kestrin " + kCharts + "left04.jpg"));
    ASSERT_NE(app->GetProject(), nullptr);
    EXPECT_EQ(app->GetProjectName().ToUTF8String(), "Untitled Project.lcpp");
    EXPECT_TRUE(window->GetProfileGenerator()->IsEnabledSelf());
    EXPECT_EQ(CountImages(), 1u);

    // A project file named there is opened, and the images join it.
    const std::string project = user / "images/Charts Q3.lcpp";
    kst::WorkProjectManager::Get().SaveProject(Tarvo::CString::FromUTF8(project), app->GetProject(), false);
    ASSERT_EQ(app->NewProject(), 1);
    EXPECT_EQ(CountImages(), 0u);
    HandOver(instance, Utf16("kestrin \"" + project + "\" " + kCharts + "left05.jpg"));
    EXPECT_EQ(app->GetProjectName().ToUTF8String(), "Charts Q3.lcpp");
    EXPECT_EQ(CountImages(), 2u);
  });
  kst::SetHandOverTarget(nullptr);
}

// The lock is another's but no window answers: after the search the user
// is told, and the instance ends without starting. Without any lock the
// instance runs on its own.
TEST(SingleInstance, NoAnsweringWindowIsToldAndNoLockRunsAlone) {
  kestrin_test::FreshUserFolders user;
  int held = -1;
  ASSERT_EQ(KestrinCreateInstanceMutex(kst::SingleInstance::kMutexName, held), static_cast<DWORD>(ERROR_SUCCESS));
  kst::SingleInstance::SetSearchTimeForTesting(300);
  std::vector<std::string> trace;
  kst::ApplicationHooks hooks;
  hooks.trace = [&](const std::string& step) { trace.push_back(step); };
  kst::SetApplicationHooks(&hooks);
  KestrinHeadlessTakeMessageBoxes();
  EXPECT_EQ(kst::RunApplication(""), 1);
  kst::SetApplicationHooks(nullptr);
  kst::SingleInstance::SetSearchTimeForTesting(0);
  KestrinCloseInstanceMutex(held);
  // Nothing started: only the application object's own end is traced.
  EXPECT_EQ(trace, std::vector<std::string>({"no instance answered", "stop preferences"}));
  const auto boxes = KestrinHeadlessTakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(Utf8(boxes[0].text).find("already running"), std::string::npos);

  const std::string open = user / "open", temp = user / "temp";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  fs::create_directories(temp + "/kestrin-" + std::to_string(getuid()));
  fs::permissions(temp + "/kestrin-" + std::to_string(getuid()), fs::perms::owner_all | fs::perms::group_read);
  // Nor can the fallback in the user's cache folder be made.
  fs::create_directories(user / "cache");
  std::ofstream(user / "cache/kestrin") << "in the way";
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  trace = RunWhile(nullptr);
  if (oldTemp) {
    setenv("TMPDIR", savedTemp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(trace.front(), "no instance lock");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "started"), trace.end());
}

// ------------------------------------------------ two real processes

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForLine(const std::string& path, const std::string& line, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(line + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(SingleInstanceProgram, ASecondStartHandsItsFilesToTheFirst) {
  kestrin_test::FreshUserFolders user;
  setenv("KESTRIN_HEADLESS", "1", 1);
  const std::string program = std::string(KESTRIN_BINARY_DIR) + "/app/kestrin/kestrin";
  // Three images, one in a folder with a blank and one named relative to
  // the second start's folder.
  const std::string folder = user / "chart shots";
  fs::create_directories(folder);
  for (const char* name : {"left01.jpg", "left02.jpg", "left03.jpg"})
    fs::copy_file(kCharts + name, folder + "/" + name);

  const std::string firstTrace = user / "first.trace", secondTrace = user / "second.trace";
  setenv("KESTRIN_TRACE_FILE", firstTrace.c_str(), 1);
  int output = -1;
  const pid_t first = kestrin_test::SpawnWithOutput({program}, output);
  ASSERT_GT(first, 0);
  close(output);
  ASSERT_TRUE(WaitForLine(firstTrace, "started")) << ReadText(firstTrace);

  setenv("KESTRIN_TRACE_FILE", secondTrace.c_str(), 1);
  const fs::path old = fs::current_path();
  fs::current_path(folder);
  const int code = kestrin_test::RunProgram({program, "left01.jpg", folder + "/left02.jpg", folder + "/left03.jpg"});
  fs::current_path(old);
  EXPECT_EQ(code, 0);
  // The second start never started its engines or opened a window.
  EXPECT_EQ(ReadText(secondTrace), "handed over\nstop preferences\n");
  EXPECT_TRUE(WaitForLine(firstTrace, "images 3", 5)) << ReadText(firstTrace);
  EXPECT_NE(ReadText(firstTrace).find("brought forward"), std::string::npos);

  // Without arguments the first instance only comes forward.
  fs::remove(secondTrace);
  EXPECT_EQ(kestrin_test::RunProgram({program}), 0);
  EXPECT_EQ(ReadText(secondTrace), "handed over\nstop preferences\n");
  // Each start sends 0x8001, then the command line, which also brings the
  // window forward; the sender is answered before the window takes them.
  const std::string expected = "images 3\nbrought forward\nbrought forward\nbrought forward\n";
  const auto tail = [&] {
    const std::string trace = ReadText(firstTrace);
    const size_t at = trace.find("images 3");
    return at == std::string::npos ? std::string() : trace.substr(at);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tail().size() < expected.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tail(), expected);

  unsetenv("KESTRIN_TRACE_FILE");
  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
}

}  // namespace
