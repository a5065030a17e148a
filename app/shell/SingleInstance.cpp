#include "app/shell/SingleInstance.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/PendingImageList.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/core/process/StartUp.h"
#include "framework/windows/CDesktop.h"
#include "platform/HandOverSocket.h"
#include "platform/WinKernel.h"
#include "platform/WinShell.h"
#include "platform/WinUser.h"

namespace kst {

namespace {

HandOverTarget* gHandOverTarget = nullptr;
SingleInstance* gReceiving = nullptr;
DWORD gSearchMs = 0;

constexpr const char16_t* kHandOverReceiverClass = u"Kestrin_HandOverReceiver";
constexpr UINT_PTR kHandOverQueueTimer = 1;
constexpr UINT kHandOverQueueTimerMs = 250;
// A handed-over line names at most this many files; the rest are dropped.
constexpr std::size_t kMaxHandedOverFiles = 4096;
// The running instance answers once it has added the files, which reads
// each one's metadata.
constexpr DWORD kHandOverAnswerMs = 60000;

bool HandOverMustWait() {
  if (Application* app = GetApplication(); app && app->GetMode() == Application::kGenerating) return true;
  Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(false);
  return desktop && desktop->IsModal();
}

// Sends the line to the running instance's window, which may still be
// starting; true once it took it.
bool SendToRunningInstance(const std::u16string& line) {
  // The running instance may not have its window yet: look for it a while.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(gSearchMs ? gSearchMs : SingleInstance::kSearchMs);
  bool found = false;
  for (;;) {
    if (KestrinSendWindowMessage(SingleInstance::kWindowClass, SingleInstance::kBringForward, nullptr,
                                 kHandOverAnswerMs, nullptr)) {
      found = true;
      break;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!found) return false;
  COPYDATASTRUCT block{SingleInstance::kCommandLineCode, static_cast<DWORD>((line.size() + 1) * 2),
                       const_cast<char16_t*>(line.c_str())};
  return KestrinSendWindowMessage(SingleInstance::kWindowClass, WM_COPYDATA, &block, kHandOverAnswerMs, nullptr) ||
         GetLastError() == ERROR_TIMEOUT;  // delivered; the running instance is still adding
}

void TellNoInstanceAnswered() {
  const Tarvo::CString text =
      Tarvo::CString(
          "$$$/Project/Application/NoInstanceAnswer=Kelbo Kestrin is already running, but its window did not "
          "answer in time. The files named on the command line were not added; try again once it has started.")
          .Localize();
  ShowApplicationAlert(text, 3);
}

}  // namespace

HandOverTarget* GetHandOverTarget() { return gHandOverTarget; }
void SetHandOverTarget(HandOverTarget* target) { gHandOverTarget = target; }

std::vector<std::u16string> CommandLineArguments(const char16_t* commandLine) {
  std::vector<std::u16string> args;
  if (!commandLine) return args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

std::u16string AbsoluteCommandLine(const char16_t* commandLine) {
  std::vector<std::string> args{"kestrin"};
  if (commandLine) {
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(commandLine, &count)) {
      if (count > 0) args[0] = Tarvo::CString(argv[0]).ToUTF8String();
      LocalFree(argv);
    }
  }
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  bool separated = false;
  for (const std::u16string& arg : CommandLineArguments(commandLine)) {
    // The first "--" ends the options of this start; made absolute it
    // would name a file.
    if (!separated && arg == u"--") {
      separated = true;
      continue;
    }
    std::string path = Tarvo::CString(arg).ToUTF8String();
    // The receiver runs in a folder of its own: a relative name would mean
    // another file there.
    if (!path.empty() && path[0] != '/' && !error) path = (here / path).lexically_normal().string();
    args.push_back(std::move(path));
  }
  return KestrinBuildCommandLineW(args);
}

void SingleInstance::SetSearchTimeForTesting(DWORD ms) { gSearchMs = ms; }

SingleInstance::~SingleInstance() {
  if (fListener) KestrinStopListening(fListener);
  if (fReceiver) DestroyWindow(fReceiver);
  if (gReceiving == this) gReceiving = nullptr;
  KestrinCloseInstanceMutex(fLock);
}

bool SingleInstance::Check(const char16_t* commandLine) {
  const DWORD status = KestrinCreateInstanceMutex(kMutexName, fLock);
  if (status == ERROR_SUCCESS) return true;
  if (status != ERROR_ALREADY_EXISTS) {
    // Refusing to start for want of a lock would leave the user with no
    // program at all; the user is told why a later start opens another.
    std::string folder;
    const int error = KestrinRuntimeFolder(folder);
    std::fprintf(stderr,
                 "kestrin: single-instance is off: no instance lock can be made (%s); a later start opens another "
                 "window\n",
                 error != 0 ? std::strerror(error) : ("in " + folder).c_str());
    ApplicationTrace("no instance lock");
    return true;
  }
  if (SendToRunningInstance(AbsoluteCommandLine(commandLine))) {
    ApplicationTrace("handed over");
  } else {
    ApplicationTrace("no instance answered");
    TellNoInstanceAnswered();
    Tarvo::SetExitCode(1);
  }
  return false;
}

int SingleInstance::HandOverWithoutDisplay(const char16_t* commandLine) {
  int lock = -1;
  const DWORD status = KestrinCreateInstanceMutex(kMutexName, lock);
  if (status != ERROR_ALREADY_EXISTS) {
    KestrinCloseInstanceMutex(lock);
    return -1;
  }
  if (SendToRunningInstance(AbsoluteCommandLine(commandLine))) {
    ApplicationTrace("handed over");
    return 0;
  }
  std::fputs(
      "kestrin: another kestrin is running, but its window did not answer in time: the files named were not "
      "added; try again once it has started\n",
      stderr);
  return 1;
}

void SingleInstance::StartReceiving() {
  if (fLock < 0 || fReceiver) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReceiverProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHandOverReceiverClass;
  RegisterClassW(&wc);  // fails harmlessly when registered before
  fReceiver =
      CreateWindowExW(0, kHandOverReceiverClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!fReceiver) return;
  gReceiving = this;
  fListener = KestrinListenForWindowMessages(kWindowClass, fReceiver);
  if (!fListener)
    std::fprintf(stderr,
                 "kestrin: single-instance is off: later starts cannot hand their files to this one (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
}

LRESULT SingleInstance::ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gReceiving && window == gReceiving->fReceiver) {
    if (message == WM_COPYDATA || message == kBringForward) return gReceiving->Receive(message, wParam, lParam);
    if (message == WM_TIMER && wParam == kHandOverQueueTimer) {
      gReceiving->DeliverQueued();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SingleInstance::Receive(UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!block) return 0;
    if (block->dwData == kCommandLineCode && block->lpData && block->cbData >= 2) {
      const auto* text = static_cast<const char16_t*>(block->lpData);
      const std::u16string line(text, std::char_traits<char16_t>::length(text));
      // Dropped files are refused while these run; files handed over wait.
      if (HandOverMustWait()) {
        fQueued.push_back(line);
        if (fReceiver) SetTimer(fReceiver, kHandOverQueueTimer, kHandOverQueueTimerMs, nullptr);
        ApplicationTrace("hand-over queued");
      } else if (Application* app = GetApplication()) {
        app->OpenCommandLine(line.c_str(), true);
      }
    }
  } else if (message != kBringForward) {
    return 0;
  }
  if (HandOverTarget* target = GetHandOverTarget()) target->ShowAndActivate();
  if (Application* app = GetApplication()) app->BringToFront();
  ApplicationTrace("brought forward");
  return 0;
}

bool SingleInstance::DeliverQueued() {
  if (fQueued.empty() || HandOverMustWait()) return false;
  if (fReceiver) KillTimer(fReceiver, kHandOverQueueTimer);
  std::vector<std::u16string> lines;
  lines.swap(fQueued);
  if (Application* app = GetApplication())
    for (const std::u16string& line : lines) app->OpenCommandLine(line.c_str(), true);
  return true;
}

// ------------------------------------------------ the application's side

bool Application::CheckSingleInstance() {
  fSingleInstance = std::make_unique<SingleInstance>();
  return fSingleInstance->Check(GetCommandLineW());
}

void Application::OpenCommandLine(const char16_t* text, bool handedOver) {
  if (!text) return;
  std::vector<std::u16string> args = CommandLineArguments(text);
  if (handedOver) {
    // The sender made every path absolute; anything else is not ours.
    std::erase_if(args, [](const std::u16string& a) { return a.empty() || a[0] != u'/'; });
    if (args.size() > kMaxHandedOverFiles) args.resize(kMaxHandedOverFiles);
  }
  // A project file named there is opened (the first one; the open one is
  // offered for saving first), and the images are added to it.
  auto project = std::find_if(args.begin(), args.end(), [](const std::u16string& a) {
    std::error_code error;
    const std::string path = Tarvo::CString(a).ToUTF8String();
    return !ProjectFileName(Tarvo::CString(a)).IsEmpty() && std::filesystem::is_regular_file(path, error);
  });
  if (project != args.end()) {
    const Tarvo::CString path(*project);
    std::erase_if(args, [](const std::u16string& a) { return !ProjectFileName(Tarvo::CString(a)).IsEmpty(); });
    if (SaveChangesPrompt() == 1) OpenProject(path);
  }
  if (!args.empty()) AddCommandLineFiles(args);
}

void Application::OpenOwnCommandLine() { OpenCommandLine(GetCommandLineW(), false); }

void Application::AddCommandLineFiles(const std::vector<std::u16string>& args) {
  std::vector<std::string> named;
  // What starts with '-' is an option of whoever started the program,
  // not a file.
  for (const std::u16string& arg : args)
    if (!arg.empty() && arg[0] != u'-') named.push_back(Tarvo::CString(arg).ToUTF8String());
  if (named.empty()) return;
  // As File > New Project makes it: a title, the panes' fields and an
  // enabled generator, not a bare project.
  if (!GetProject()) NewProject();
  ImageSetTree* tree = GetImageSetTree();
  if (!tree) return;
  HandOverTarget* target = GetHandOverTarget();
  // Photographs of several kinds for a project of none yet: the kind the
  // user picks is kept. Every other file is added or named with why.
  PendingImageList& pending = PendingImageList::Get();
  pending.Clear();
  for (const std::string& path : named) pending.Add(path);
  if (pending.HasSeveralKinds()) {
    const std::uint32_t kinds = pending.Kinds();
    const std::uint32_t kind = target ? target->ChooseImageKind(kinds) : kinds & (~kinds + 1);  // no window: the first
    pending.Clear();
    if ((kind & kinds) == 0) return;
    std::erase_if(named, [kind](const std::string& path) {
      const std::uint32_t of = PendingImageList::KindOf(path);
      return of != 0 && of != kind;
    });
  }
  pending.Clear();
  // One photograph at a time from a file manager makes one group.
  tree->AddImages(named, true);
  if (target) target->RefreshImageSet();
  std::vector<ParentNode*> images;
  if (tree->GetRoot()) ParentNode::CollectImages(tree->GetRoot(), images, true);
  ApplicationTrace("images " + std::to_string(images.size()));
}

}  // namespace kst
