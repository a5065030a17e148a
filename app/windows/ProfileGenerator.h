// The profile-generator pane along the top of the main window: the creator
// and website texts every generated profile carries, the progress text and
// bar, and the Generate/Stop button. A run is one calibration task on the
// pane's own worker thread; the worker posts status, progress, errors and
// questions into the pane's status record, and a 0.01 s timer on the UI
// thread shows them and answers the questions while the worker polls. The
// worker's word that it ended a task wakes the UI thread, which hands the
// task back and shows its end at once.
//
// Locks: the status lock guards the status record and the image records'
// corner data; it is never held while a dialog runs or while the UI thread
// waits for the worker. The task pointer has a small lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/shell/WorkSpace.h"
#include "app/windows/BackgroundThread.h"
#include "app/windows/CalibrationTask.h"
#include "app/windows/RowFit.h"
#include "app/windows/ZururFacade.h"
#include "framework/core/files/CDirectory.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CFramePane.h"

namespace Tarvo {
class CEditString;
class CProgressBar;
class CPushButton;
class CStaticText;
class CTimer;
}  // namespace Tarvo

namespace kst {

struct ParentNode;

class ProfileGenerator : public Tarvo::CFramePane, public ProfileGeneratorPaneView {
 public:
  // Status codes.
  enum : int32_t { kStageStarted = 0, kProgress = 1, kFittingStarted = 2, kRunFinished = 3, kNoStatus = 4 };
  // Answers of the append question.
  enum : int32_t { kAppend = 0, kReplace = 1, kCancelAppend = 2, kGiveUpAsked = 3 };

  // The append-or-replace dialog: shows the question, answers 0, 1 or 2.
  using AppendAsker = std::function<int32_t(const Tarvo::CString& question)>;

  ProfileGenerator(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  ~ProfileGenerator() override;

  void Initialize() override;
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleValue(const Tarvo::CValueMessage& message) override;
  void ResizeSubViews(const Tarvo::CRectL& delta) override;

  // UI thread: Generate Profiles when idle, Stop while generating.
  void ToggleGenerate();
  // The camera and lens names of every profile that is not unticked.
  bool CheckNames();
  bool IsGenerating() const;

  // Any thread. On the worker each call but SetCurrentImage,
  // GetSaveAccepted and IsStopRequested first sniffs for abort, so that a
  // stopped run ends there (100003); on the UI thread none does.
  void PostStatus(int32_t code, double value, const Tarvo::CString& text);
  void SetError(const Tarvo::CString& text);
  // A notice of a run whose profile was written: shown as information.
  void SetNotice(const Tarvo::CString& text);
  // Forgets what the last project's run said (where its profile went, that
  // it was stopped); nothing while a run is on.
  void ClearRunText();
  void SetSaveRequest(bool request);
  bool GetSaveRequest();
  void SetSaveName(const Tarvo::CString& name);
  void GetSaveName(Tarvo::CString& name);
  void GetSaveFolder(Tarvo::CDirectory& folder);
  bool GetSaveAccepted() const { return fSaveAccepted.load(); }
  void SetQuestion(const Tarvo::CString& text);
  void GetQuestion(Tarvo::CString& text);
  void SetAppendRequest(bool request);
  bool GetAppendRequest();
  void SetAnswer(int32_t answer);
  int32_t GetAnswer();
  void SetCurrentImage(ParentNode* node);
  bool IsStopRequested() const;

  std::recursive_mutex& GetStatusLock() { return fStatusLock; }
  BackgroundThread& GetBackgroundThread() { return fThread; }
  std::shared_ptr<CalibrationTask> GetCurrentTask() const;
  Tarvo::CProgressBar* GetProgressBar() const;
  Tarvo::CStaticText* GetProgressPrompt() const;
  Tarvo::CPushButton* GetGenerateButton() const;

  void LoadNames();
  void SaveNames();
  void ApplyWorkSpace(ProfileGeneratorWorkSpace* workSpace);
  void ShowAuthor(const Tarvo::CString& author, const Tarvo::CString& email) override;

  // One tick of the poll timer (UI thread); a tick inside a dialog that an
  // earlier tick runs does nothing.
  void PollStatus();

  // What the next runs do (the calibration command unless a test says
  // otherwise) and who asks the append question.
  void SetCalibrationSteps(CalibrationTask::Steps steps) { fSteps = std::move(steps); }
  void SetAppendAsker(AppendAsker asker) { fAskAppend = std::move(asker); }

 private:
  void EnterGeneratingState();
  void LeaveGeneratingState();
  void SniffIfWorker();
  template <class Fn>
  auto Guarded(Fn fn);
  void ShowNames();
  bool AskGiveUp();
  // The save dialog until a location is chosen or the profile given up.
  void RunSaveDialog(const std::shared_ptr<CalibrationTask>& task, const Tarvo::CString& proposed);
  void SetEnabledById(const char* id, bool enabled) const;

  BackgroundThread fThread;
  mutable std::mutex fTaskLock;
  std::shared_ptr<CalibrationTask> fTask;

  ParentNode* fCurrentImage = nullptr;
  double fProgress = 0.0;
  Tarvo::CString fStatusText;
  int32_t fStatusCode = kNoStatus;
  Tarvo::CString fErrorText;
  int32_t fErrorIcon = 4;
  std::recursive_mutex fStatusLock;
  bool fSaveRequest = false;
  Tarvo::CString fSaveName;
  Tarvo::CString fQuestion;
  int32_t fAnswer = kAppend;
  Tarvo::CDirectory fSaveFolder;
  std::atomic<bool> fSaveAccepted{false};
  bool fAppendRequest = false;

  Tarvo::CEditString* fCreatorField = nullptr;
  Tarvo::CEditString* fWebsiteField = nullptr;
  const std::thread::id fUIThread = std::this_thread::get_id();
  bool fPolling = false;
  CalibrationTask::Steps fSteps = ZururFacade::Steps();
  AppendAsker fAskAppend;
  std::unique_ptr<Tarvo::CTimer> fHandBackTimer;
  // The pane while it lives, for the worker's wake-ups queued on the UI
  // thread; cleared (on the UI thread) when the pane goes.
  std::shared_ptr<ProfileGenerator*> fSelf = std::make_shared<ProfileGenerator*>(this);
  RowFit fRow;
};

// The process's poll timer of the pane (0.01 s).
Tarvo::CTimer& ProfileGeneratorPollTimer();

}  // namespace kst
