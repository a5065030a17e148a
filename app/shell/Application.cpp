/*
 * Holds the application object from start to end: it starts the colour, raw and metadata engines
 * in numbered steps, opens the first project and the main window, and takes everything down in
 * reverse. RunApplication gives the framework a factory for the object, whose constructor
 * publishes it through GetApplication. OnBegin then starts the engines and either reports a
 * failure and asks to end, or goes on to a new project and the command line. The destructor
 * depends on its order, since the window and project must be gone before the engines stop.
 * Optional hooks can trace the steps, make one fail or end the run when idle.
 */
#include "app/shell/Application.h"

#include <stdexcept>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/BrowserDocument.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/MenuBar.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/read/FilterCache.h"
#include "app/shell/read/MetadataCache.h"
#include "app/shell/read/ProjectImageReader.h"
#include "color/engine/interface/ZelvEngine.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CIdler.h"
#include "framework/core/process/StartUp.h"
#include "framework/windows/CWindowDesktopHost.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"
#include "raw/pipe/wz_engine.h"
#include "raw/pipe/wz_negative_cache.h"
#include "raw/pipe/wz_scratch.h"
#include "raw/pipe/wz_zelv_context.h"
#include "xmp/TXMPMeta.hpp"

namespace kst {

namespace {

// Set at the start of the constructor's body and cleared late in the destructor, so it can be null
// before and after the application's life; the callers here test it.
Application* gApplication = nullptr;
// The hooks are borrowed, not copied. They must outlive the application object, because its
// destructor still traces through them.
const ApplicationHooks* gHooks = nullptr;

void Trace(const std::string& step) {
  if (gHooks && gHooks->trace) gHooks->trace(step);
}

// A start-up step: traced, and failed on request of the hooks.
void Step(const char* name) {
  // The trace and the injected failure both come before the real work of the step. A step made to
  // fail is therefore traced as started, but InitEngines has not counted it yet.
  Trace(std::string("start ") + name);
  if (gHooks && gHooks->failStep == name) throw std::runtime_error(std::string("injected failure of ") + name);
}

// A type's filter over the extensions the readers take for it: the kind's
// name, then the patterns, "DNG and raw files (*.DNG;*.CRW;...)".
Tarvo::CFileFilter TypeFilter(const std::string& name, std::int32_t imageType) {
  std::string title = name + " (";
  const std::vector<std::string>& extensions = ImageTypeExtensions(imageType);
  for (size_t i = 0; i < extensions.size(); ++i) title += (i ? ";*." : "*.") + extensions[i];
  Tarvo::CFileFilter filter(Tarvo::CString::FromUTF8(title + ")"), Tarvo::CFileFilter::kAnyCreator, 0, 0);
  filter.ClearTypes();
  filter.ClearCreators();
  filter.ClearExtensions();
  filter.AddCreator(Tarvo::CFileFilter::kAnyCreator);
  for (const std::string& extension : extensions) {
    // Four-character codes, blank-padded.
    std::uint32_t code = 0;
    // Builds the code from the first letter in the highest byte: "DNG" becomes 0x444E4720, with a
    // blank as the last byte. An extension longer than four characters keeps its first four.
    for (size_t k = 0; k < 4; ++k) code = code << 8 | std::uint8_t(k < extension.size() ? extension[k] : ' ');
    filter.AddExtension(code);
  }
  return filter;
}

// LoadImageW gives null on failure. The icons are loaded without LR_SHARED, so the application
// owns them and its destructor destroys those that were loaded.
HICON LoadAppIcon(int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2000), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// Ends the run the first time the pump has nothing else to do.
class QuitWhenIdle : public Tarvo::CIdler {
 public:
  bool DoIdle() override {
    Trace("idle");
    if (Application* app = GetApplication()) app->RequestEnd(true);
    return false;
  }
};

}  // namespace

void SetApplicationHooks(const ApplicationHooks* hooks) { gHooks = hooks; }
void ApplicationTrace(const std::string& step) { Trace(step); }

Application* GetApplication() { return gApplication; }

// The title is localised at the first call and kept, so the returned reference stays valid and
// later calls cost nothing.
const Tarvo::CString& GetDialogTitle() {
  static const Tarvo::CString title = Tarvo::CString("$$$/Project/DialogTitle=Kelbo Kestrin").Localize();
  return title;
}

void ShowApplicationAlert(const Tarvo::CString& text, std::int32_t icon, const Tarvo::CString& explanation) {
  // Before the first window the platform's host would only record the box.
  Tarvo::InstallWindowDesktopHost();
  Tarvo::ShowSystemAlert({0, icon, 0, text, explanation, GetDialogTitle(), Tarvo::AlertOk(), nullptr});
}

Application::Application()
    : fDNGFilter(TypeFilter("DNG and raw files", kImageTypeDNG)),
      fJPEGFilter(TypeFilter("JPEG", kImageTypeJPEG)),
      fTIFFFilter(TypeFilter("TIFF", kImageTypeTIFF)),
      fSmallIcon(LoadAppIcon(16)),
      fLargeIcon(LoadAppIcon(32)) {
  gApplication = this;
  // The source reads the global and does not capture this. After the destructor has cleared the
  // global, or while no project or tree exists, it answers with the undefined type instead of
  // following a dead pointer.
  SetProjectImageTypeSource([]() -> int32_t {
    const Application* application = kst::GetApplication();
    const ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
    return tree ? tree->ImageType : kImageTypeUndefined;
  });
  RegisterApplicationIdentifiers();
}

Application::~Application() {
  // The idler and the single-instance link go first, so neither acts on the application while its
  // parts are being destroyed.
  fQuitWhenIdle.reset();
  fSingleInstance.reset();
  // The window stores its placement in the preferences as it ends.
  fDocument.reset();
  GetWindowServices().StopApplicationParts();
  Trace("stop preferences");
  WorkProjectManager::Shutdown();
  fProject.reset();
  // The document and project have been destroyed by now, so their destructors could still reach
  // the application through GetApplication. The engines stop after them.
  gApplication = nullptr;
  StopEngines();
  if (fLargeIcon) DestroyIcon(fLargeIcon);
  if (fSmallIcon) DestroyIcon(fSmallIcon);
}

// The counter is raised right after a step succeeds and so names the last one completed. If "raw"
// is made to fail, it stays at 3, and StopEngines later ends raw colour, colour and xmp, in that
// order. Exceptions do not leave this function: their text goes to failure and the result is
// false. The steps already completed are left for the destructor to undo.
bool Application::InitEngines(std::string& failure) {
  try {
    Step("xmp");
    if (!TXMPMeta<std::string>::Initialize()) throw std::runtime_error("SXMPMeta initialization failed");
    fEnginesStartedSteps = 1;
    Step("colour");
    if (ZelvInitialize(&fColourContext, nullptr) != 0) throw std::runtime_error("Failed to initialize Zelv.");
    fEnginesStartedSteps = 2;
    Step("raw colour");
    InitializeZelvEngine();
    fEnginesStartedSteps = 3;
    Step("raw");
    wz_engine_initialize(nullptr, false, true, 0);
    // Each image selected is read afresh: its tiles take the memory the last one freed.
    wz_scratch_keep_freed_tiles();
    fEnginesStartedSteps = 4;
    Step("negative cache");
    wz_negative_cache_start();
    fEnginesStartedSteps = 5;
    Step("image caches");
    FilterCache::Create();
    MetadataCache::Create();
    fEnginesStartedSteps = 6;
    fEnginesStarted = true;
    return true;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  return false;
}

// Reverse order of start-up, exactly the steps that started.
void Application::StopEngines() {
  // The comma operators put the trace and the stop calls under one condition, in that order from
  // left to right.
  if (fEnginesStartedSteps >= 6) Trace("stop image caches"), MetadataCache::Destroy(), FilterCache::Destroy();
  if (fEnginesStartedSteps >= 5) Trace("stop negative cache"), wz_negative_cache_stop();
  if (fEnginesStartedSteps >= 4) Trace("stop raw"), wz_engine_terminate();
  if (fEnginesStartedSteps >= 3) Trace("stop raw colour"), TerminateZelvEngine();
  if (fEnginesStartedSteps >= 2) Trace("stop colour"), ZelvTerminate(fColourContext);
  if (fEnginesStartedSteps >= 1) Trace("stop xmp"), TXMPMeta<std::string>::Terminate();
  fColourContext = nullptr;
  // With the counter at zero, a second call stops nothing.
  fEnginesStartedSteps = 0;
  fEnginesStarted = false;
}

void Application::OnBegin() {
  CApplication::OnBegin();
  std::string failure;
  if (!InitEngines(failure)) {
    // Quitting silently would look like a normal end: the user is told why,
    // and the process ends with a failure code.
    const Tarvo::CString text =
        Tarvo::CString("$$$/Project/Application/EngineStartFailed=The program could not start: ").Localize() +
        Tarvo::CString::FromUTF8(failure);
    ShowApplicationAlert(text, 4);
    Tarvo::SetExitCode(1);
    RequestEnd(true);
    // Returning here keeps the project and window code from running without its engines.
    return;
  }
  // The preferences and their folders exist from the first start on, and
  // every run starts with an untitled project.
  NewProject();
  // Receiving starts after NewProject, and the program's own command line is opened after that, so
  // both find the start-up project already made.
  if (fSingleInstance) fSingleInstance->StartReceiving();
  OpenOwnCommandLine();
  Trace("started");
  if (gHooks && gHooks->quitWhenIdle) {
    fQuitWhenIdle = std::make_unique<QuitWhenIdle>();
    fQuitWhenIdle->Start(false);
  }
}

BrowserWindow* Application::GetBrowserWindow() const {
  return fDocumentRef ? fDocumentRef->GetBrowserWindow() : nullptr;
}

Tarvo::CExecutable* Application::GetMainWindow() const {
  if (BrowserWindow* window = GetBrowserWindow()) return window;
  return CApplication::GetMainWindow();
}

// May be called repeatedly, as each part is tested before it is started. The document is built on
// the first call, and later calls at most run or open its window again.
void Application::EnsureMainWindow() {
  if (!fDocument) {
    GetWindowServices().StartApplicationParts();
    // The document stays in a local until its execution has begun. If that throws, it is destroyed
    // and fDocument remains empty.
    auto document = std::make_unique<BrowserDocument>();
    document->BeginExecution();
    fDocument = std::move(document);
  }
  BrowserWindow* window = GetBrowserWindow();
  if (!window) return;
  if (!window->IsRunning()) window->BeginExecution();
  if (!window->IsViewActive()) window->Open();
}

void Application::ProjectNameChanged() {
  if (BrowserWindow* window = GetBrowserWindow()) window->UpdateTitle();
}

// The former project is destroyed here, so pointers to it must not be kept across this call. A
// null argument leaves the application without a project, which the getters below allow for.
void Application::SetProject(std::unique_ptr<WorkProject> project) { fProject = std::move(project); }

ImageSetTree* Application::GetImageSetTree() const { return fProject ? fProject->Tree : nullptr; }

Tarvo::CString Application::GetProjectName() const { return fProject ? fProject->GetFileName() : Tarvo::CString(); }

void Application::GetProcessName(Tarvo::CString& name) {
  name = Tarvo::CString("$$$/private/Zurur/ProcessName=Kelbo Kestrin").Localize();
}

const char* Application::GetWindowClassName(int) { return "Kestrin_WindowClass"; }

Tarvo::CMenuBar* Application::CreateMenuBar() { return new MenuBar(); }

// The exit code is cleared before the run, so the 1 that OnBegin sets after a failed start is not
// overwritten here.
int RunApplication(const char* commandLine) {
  Tarvo::SetExitCode(0);
  return Tarvo::RunFramework(GetModuleHandleW(nullptr), commandLine, [] { return new Application(); });
}

}  // namespace kst
