// The one application object of the process: it starts the engines the
// program needs (XMP toolkit, colour engine, raw engine with its negative
// cache), owns the shell's process-wide objects (file filters, window
// icons, the current project) and stops everything in reverse at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/files/CFileFilter.h"
#include "framework/core/process/CApplication.h"
#include "platform/WinTypes.h"

class ZelvGlobals;

namespace kst {
class BrowserDocument;
class BrowserWindow;
class WorkProject;
class ImageSetTree;
class SingleInstance;
}  // namespace kst

namespace Tarvo {
class CCommandMessage;
class CIdler;
class CMenuMessage;
class CView;
}  // namespace Tarvo

namespace kst {

// Hooks for tests and automation, never set by the program itself: a trace
// of start-up and shut-down steps, one start-up step to fail (by its trace
// name, e.g. "xmp"), and ending the run at the first idle moment.
struct ApplicationHooks {
  std::function<void(const std::string&)> trace;
  std::string failStep;
  bool quitWhenIdle = false;
};
void SetApplicationHooks(const ApplicationHooks* hooks);
void ApplicationTrace(const std::string& step);

class Application : public Tarvo::CApplication {
 public:
  enum Mode : int32_t { kIdle = 1, kGenerating = 2 };

  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  bool EnginesStarted() const { return fEnginesStarted; }
  int32_t GetMode() const { return fMode; }
  void SetMode(int32_t mode) { fMode = mode; }
  HICON GetSmallIcon() const { return fSmallIcon; }
  HICON GetLargeIcon() const { return fLargeIcon; }
  const Tarvo::CFileFilter& GetDNGFilter() const { return fDNGFilter; }
  const Tarvo::CFileFilter& GetJPEGFilter() const { return fJPEGFilter; }
  const Tarvo::CFileFilter& GetTIFFFilter() const { return fTIFFFilter; }
  const Tarvo::CFileFilter& GetRememberedImageFilter() const { return fImageFilter; }
  void SetRememberedImageFilter(const Tarvo::CFileFilter& filter) { fImageFilter = filter; }
  ZelvGlobals* GetColourContext() const { return fColourContext; }
  // The current project (null when none is open), its tree and its name.
  WorkProject* GetProject() const { return fProject.get(); }
  void SetProject(std::unique_ptr<WorkProject> project);
  ImageSetTree* GetImageSetTree() const;
  Tarvo::CString GetProjectName() const;

  // The main document and its window; null before the first need of a
  // main window and after shut-down.
  BrowserDocument* GetDocument() const { return fDocumentRef; }
  void SetDocument(BrowserDocument* document) { fDocumentRef = document; }
  BrowserWindow* GetBrowserWindow() const;
  // Makes the document and its window when there are none, and shows the
  // window.
  void EnsureMainWindow();
  Tarvo::CExecutable* GetMainWindow() const override;

  // 0 to cancel the caller's operation, 1 to go on: a changed project is
  // saved, kept or the operation cancelled on the user's answer.
  int SaveChangesPrompt();
  // Writes the project to its path, or to a path the user chooses when it
  // has none or `saveAs`; true when it was written.
  bool SaveProject(bool saveAs);
  // The project commands; New and Close answer 0 when the user cancelled.
  int NewProject();
  int CloseProject();
  void OpenProjectCommand();
  // A path, or none to ask; a file that cannot be read keeps the project
  // that was open and names the file in an alert. True when opened.
  bool OpenProject(const Tarvo::CString& path = Tarvo::CString());
  void OpenRecentProject(const Tarvo::CString& path);
  // The chosen path; empty when cancelled.
  Tarvo::CString OpenProjectDialog();
  Tarvo::CString SaveProjectDialog();
  void AddImages();
  // The DNG, JPEG and TIFF filters, in that order.
  void AddImageFilters(std::vector<Tarvo::CFileFilter>& filters) const;
  // The page Help's online item opens: the README installed beside the
  // program or in its prefix's documentation folder; empty when neither
  // exists.
  static Tarvo::CString FindOnlinePage(const Tarvo::CString& programFolder);

  // The engines in their order; the first failure ends the sequence with
  // its reason, and what started is stopped again at shut-down.
  bool InitEngines(std::string& failure);

  // Names the program's file types and gives them icons for the desktop;
  // reports nothing.
  void RegisterFileTypes();
  // The single instance: true when this instance is to run (a later start
  // hands its command line over and quits). The files a command line names
  // are added to the project; a handed-over one names absolute paths only.
  bool CheckSingleInstance();
  SingleInstance* GetSingleInstance() const { return fSingleInstance.get(); }
  virtual void OpenCommandLine(const char16_t* text, bool handedOver);
  virtual void OpenOwnCommandLine();
  void AddCommandLineFiles(const std::vector<std::u16string>& args);

  // Framework protocol.
  bool CanStart() override {
    RegisterFileTypes();
    return CheckSingleInstance();
  }
  void OnBegin() override;
  bool ShouldRunLoop() override { return true; }
  void GetProcessName(Tarvo::CString& name) override;
  const char* GetWindowClassName(int kind) override;
  Tarvo::CMenuBar* CreateMenuBar() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleMenu(const Tarvo::CMenuMessage& message) override;

 protected:
  // The project commands (new, open, close, save, recent items, adding
  // images); true when one was run.
  virtual bool HandleProjectCommand(const Tarvo::CCommandMessage& message);
  // The project's name or path changed: the main window's title follows.
  virtual void ProjectNameChanged();
  // A pane of the main window by identifier; null without a window or pane.
  Tarvo::CView* FindMainWindowPane(const char* id) const;

 private:
  void StopEngines();
  // Makes `project` current, shows its panes empty and starts the
  // calibration afresh; the old project goes after.
  void ShowEmptyProject(std::unique_ptr<WorkProject> project);
  // The command table's actions.
  void QuitCommand();
  void IgnoreCommand();
  void GenerateCommand();
  void SendProfilesCommand();
  void ConvertLensDesignDataCommand();
  void UpdateLensInfoCommand();
  void UpdateProfileNamesCommand();
  void ReduceVignetteCorrectionCommand();
  void PreferencesCommand();
  void AboutCommand();
  void OnlinePageCommand();
  void ClearRecentCommand();

  ZelvGlobals* fColourContext = nullptr;
  Tarvo::CFileFilter fImageFilter;
  Tarvo::CFileFilter fDNGFilter;
  Tarvo::CFileFilter fJPEGFilter;
  Tarvo::CFileFilter fTIFFFilter;
  HICON fSmallIcon = nullptr;
  HICON fLargeIcon = nullptr;
  // How far the engine start came, so that shut-down stops exactly that.
  int fEnginesStartedSteps = 0;
  bool fEnginesStarted = false;
  int32_t fMode = kIdle;
  std::unique_ptr<Tarvo::CIdler> fQuitWhenIdle;
  std::unique_ptr<WorkProject> fProject;
  std::unique_ptr<SingleInstance> fSingleInstance;
  std::unique_ptr<BrowserDocument> fDocument;
  BrowserDocument* fDocumentRef = nullptr;
};

// A file name with the nine characters a file name cannot hold replaced:
// slash, backslash and bar by '_', colon, asterisk and question mark by
// '-', the double quote by an apostrophe, '<' and '>' by parentheses.
Tarvo::CString ReplaceFileNameChars(const Tarvo::CString& name);

// The application object; null before it is made and after it is gone.
Application* GetApplication();
// The localised title of the application's alerts and dialogs.
const Tarvo::CString& GetDialogTitle();
// An alert with an OK button and the application's title (icon: 3 warning,
// 4 error). On a screen it is the framework's alert window, owned by the
// main window, even before the first window exists.
void ShowApplicationAlert(const Tarvo::CString& text, std::int32_t icon, const Tarvo::CString& explanation = {});

// The program's entry: runs the application through the framework and
// answers the process's exit code.
int RunApplication(const char* commandLine);

}  // namespace kst
