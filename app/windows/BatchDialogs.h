// What the File menu's batch commands ask of the user: a folder, one file,
// where to save, alerts, a progress dialog with Cancel, and the remembered
// preferences. The application's form shows the real dialogs; tests answer
// with their own.
#pragma once

#include <string>

#include "framework/core/text/CString.h"

namespace kst {

class BatchDialogs {
 public:
  virtual ~BatchDialogs() = default;
  // False when the user cancelled.
  virtual bool ChooseFolder(const Tarvo::CString& prompt, std::string& folder) = 0;
  // One file from `folder`: a lens profile when `profiles`, else an image.
  virtual bool OpenOneFile(const Tarvo::CString& title, const std::string& folder, bool profiles,
                           std::string& path) = 0;
  // The Save Profile dialog in the profile folder, proposing `name`; the
  // chosen full path.
  virtual bool ChooseSaveFile(const std::string& name, std::string& path) = 0;
  // A warning with one OK button.
  virtual void Alert(const Tarvo::CString& text) = 0;
  virtual void BeginProgress(const Tarvo::CString& title, const Tarvo::CString& message) = 0;
  virtual void SetProgressMessage(const Tarvo::CString& message) = 0;
  virtual void SetProgress(double done, double total) = 0;
  // Whether Cancel was pressed since BeginProgress.
  virtual bool IsCancelled() = 0;
  virtual void EndProgress() = 0;
  virtual std::string ProfileFolder() = 0;
  virtual std::string Creator() = 0;
  virtual std::string Website() = 0;
};

// The application's dialogs, owned by the application, on the UI thread.
class AppBatchDialogs : public BatchDialogs {
 public:
  AppBatchDialogs();
  ~AppBatchDialogs() override;
  bool ChooseFolder(const Tarvo::CString& prompt, std::string& folder) override;
  bool OpenOneFile(const Tarvo::CString& title, const std::string& folder, bool profiles, std::string& path) override;
  bool ChooseSaveFile(const std::string& name, std::string& path) override;
  void Alert(const Tarvo::CString& text) override;
  void BeginProgress(const Tarvo::CString& title, const Tarvo::CString& message) override;
  void SetProgressMessage(const Tarvo::CString& message) override;
  void SetProgress(double done, double total) override;
  bool IsCancelled() override;
  void EndProgress() override;
  std::string ProfileFolder() override;
  std::string Creator() override;
  std::string Website() override;

 private:
  struct Progress;
  Progress* fProgress = nullptr;
};

}  // namespace kst
