// The application base: the process with a main window, a current
// document and the start-up sequence. The program's application derives
// from it; one exists at a time.
#pragma once

#include "framework/core/process/CProcess.h"

namespace Tarvo {

class CApplication : public CProcess {
 public:
  CApplication();
  ~CApplication() override;

  static CApplication* GetApplication();

  virtual CExecutable* GetCurrentDocument() const { return fCurrentDocument; }
  virtual bool SetCurrentDocument(CExecutable* document);
  // Brings the document's window to the front, when it has one.
  virtual void SelectDocumentWindow(CExecutable* document);
  virtual void DocumentClosed(CExecutable* document);
  virtual void OnEmptyCommandLine() {}
  // Shows the current document's window normally when it is minimised.
  virtual void RestoreDocumentWindow();
  virtual void Quit();
  virtual void OnHook1(void*) {}
  virtual void OnHook2(void*) {}
  virtual bool CanStart() { return true; }
  virtual void BeforeRun() {}
  virtual void RunMain() { Execute(); }
  virtual void AfterRun() {}
  // Start-up, the run loop and the finishing steps; reports every error
  // itself and never throws.
  virtual void Run();
  virtual CExecutable* GetMainWindow() const { return fMainWindow; }
  virtual void CurrentDocumentChanged(CExecutable*, CExecutable*) {}
  // The main window is an executable of the windowing layer; none here.
  virtual CExecutable* CreateMainWindow() { return nullptr; }

  CExecutable* GetActiveExecutable() override;
  CExecutable* GetOwnerExecutable() override { return this; }
  void OnBegin() override;
  void OnEnd() override;
  void RunLoop() override;
  const char* GetWindowClassName(int kind) override;
  std::uint32_t GetWindowTag(int kind) override;
  int UsesFrameworkUIFont() override { return 1; }
  CExecutable* GetFrontExecutable() override;
  bool GetStartupShowCommand(int& show) override;
  CExecutable* GetExecutable() const override;
  // The main window's native window, else the current document's.
  HWND GetOwnerHandle() const override;

 private:
  void DeleteMainWindow();

  CExecutable* fCurrentDocument = nullptr;
  CExecutable* fMainWindow = nullptr;  // owned
};

}  // namespace Tarvo
