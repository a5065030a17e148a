/*
 * Runs profile generation from a pane: one button starts and stops a CalibrationTask on a
 * background thread, and the pane shows its progress and asks its questions. Worker and UI thread
 * meet in a status record guarded by fStatusLock: the worker posts into it, and PollStatus, driven
 * by a timer and by an event at the task's end, copies it out, shows it and writes answers back.
 * fTaskLock guards only the pointer to the current task. Where both locks are held, fStatusLock is
 * taken first, and dialogs run with neither held. The pane also keeps the author's name and email
 * in step between its fields, the globals and the preferences.
 */
#include "app/windows/ProfileGenerator.h"

#include <utility>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/BrowserWindowView.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/Setting.h"
#include "app/windows/AppendProfileDialog.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/SaveFileExt.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CStaticText.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/core/process/CTimer.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"

namespace kst {

namespace {

// This label is also the run's state: ToggleGenerate and IsGenerating compare the button's text
// with its localized form. Another text on an idle button would make the pane believe that a run
// is on.
constexpr char kGenerateLabel[] = "$$$/Project/CalibrationMenu/Generate Profiles=Generate Profiles";
constexpr char kStopLabel[] = "$$$/Project/CalibrationMenu/Stop=Stop";
constexpr char kStoppedText[] = "$$$/Project/ProfileGenerator/Stopped/Message=Profile generation was stopped.";
constexpr char kCreatorId[] = "Project/Control/EditString/ProfileAuthor";
constexpr char kWebsiteId[] = "Project/Control/EditString/Email";
constexpr char kPromptId[] = "Project/ProgressBarPrompt";
constexpr char kBarId[] = "Project/ProgressBar";
constexpr char kButtonId[] = "Project/Control/PushButton/GenerateProfiles";
constexpr char kSettingPaneId[] = "Project/SettingPane";
constexpr char kRulerToolId[] = "Project/Tool/Ruler";
constexpr char kPreviewId[] = "Project/Control/ImagePreview";
constexpr char kCameraNameFieldId[] = "Project/Control/EditString/CameraMaker";
constexpr char kLensNameFieldId[] = "Project/Control/EditString/LensMaker";

Tarvo::CPaneBuilder<ProfileGenerator, Tarvo::CFramePaneBuilder> gBuilder("ProfileGenerator");

Tarvo::CString Localized(const char* text) { return Tarvo::CString(text).Localize(); }

Tarvo::CObjID Alert(std::int32_t kind, std::int32_t icon, const Tarvo::CString& message, Tarvo::CObjID defaultButton,
                    const Tarvo::CString& explanation = Tarvo::CString()) {
  return Tarvo::ShowSystemAlert({kind, icon, 0, message, explanation, GetDialogTitle(), defaultButton, nullptr});
}

void HandBackTick(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* pane) {
  static_cast<ProfileGenerator*>(pane)->GetBackgroundThread().HandBackFinishedTasks();
}

void PollTick(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* pane) {
  // The poll timer outlives the pane, which is why the pane is tested here; the hand-back timer
  // belongs to the pane and ends with it.
  if (pane) static_cast<ProfileGenerator*>(pane)->PollStatus();
}

// A task the worker ended, handed back and its outcome shown on the UI
// thread as soon as the thread's loop wakes: the user would otherwise wait
// for the hand-back timer's next tick, then the poll's.
class TaskEndedEvent : public Tarvo::CProcessEvent {
 public:
  explicit TaskEndedEvent(std::shared_ptr<ProfileGenerator*> pane) : fPane(std::move(pane)) {}
  // The shared slot holds null once the pane's destructor has begun, so an event still in the
  // queue then finds no pane to call.
  bool IsStillValid() const override { return *fPane != nullptr; }
  void Run() override {
    ProfileGenerator* pane = *fPane;
    if (!pane) return;
    pane->GetBackgroundThread().HandBackFinishedTasks();
    pane->PollStatus();
  }

 private:
  std::shared_ptr<ProfileGenerator*> fPane;
};

// A modal loop runs that this pane's poll did not start (the quit
// question, Preferences, another alert, an open menu): what the poll would
// raise waits.
bool UnderAnotherModal() {
  if (Tarvo::CWindow::IsInMenuLoop()) return true;
  const Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(false);
  return desktop && desktop->IsModal();
}

Tarvo::CString Trimmed(const Tarvo::CEditString* field) {
  // A missing field reads as empty text, so SaveNames stores an empty name for it.
  Tarvo::CString text = field ? field->GetText() : Tarvo::CString();
  return text.TrimSpaces();
}

}  // namespace

Tarvo::CTimer& ProfileGeneratorPollTimer() {
  // Made once and kept for the life of the process.
  static Tarvo::CTimer* timer = new Tarvo::CTimer(Tarvo::CTimeStamp(0.01));
  return *timer;
}

ProfileGenerator::ProfileGenerator(Tarvo::CView* super, const Tarvo::CLayoutItem& item)
    : CFramePane(super, item), fAskAppend(AppendProfileDialog::Ask) {
  try {
    fSaveFolder = Tarvo::CDirectory(Tarvo::CPathText(WorkProjectManager::Get().GetProfileFolder()));
  } catch (...) {
    // Without a profile folder the save dialog opens wherever it likes.
  }
  // Finished runs come back to the UI thread through this timer.
  fHandBackTimer = std::make_unique<Tarvo::CTimer>(Tarvo::CTimeStamp(1.0), HandBackTick, this);
  // This is the slower path beside TaskEndedEvent; it still brings tasks back when there was no
  // process object to post the event to.
  fHandBackTimer->Start();
  // The notice captures the shared slot, not the pane, so an event that outlives the pane still
  // has a valid slot to look into.
  fThread.SetDoneNotice([self = fSelf] {
    if (Tarvo::CProcess* process = Tarvo::CProcess::GetProcess()) process->PostEvent(new TaskEndedEvent(self));
  });
  // The poll timer ticks only while a run is on (EnterGeneratingState to
  // LeaveGeneratingState): between runs it has nothing to show, and a
  // program at rest must not wake a hundred times a second.
  ProfileGeneratorPollTimer().SetCallback(PollTick, this);
}

// The order matters. The slot is emptied first so that queued end events do nothing, then the
// tasks are cancelled while the members they use still exist. The poll timer is shared and lives
// on, so its callback must be cleared or it would tick into a destroyed pane.
ProfileGenerator::~ProfileGenerator() {
  *fSelf = nullptr;
  fThread.CancelAll();
  {
    std::lock_guard lock(fStatusLock);
    Tarvo::CTimer& poll = ProfileGeneratorPollTimer();
    poll.Stop();
    poll.ClearCallback();
  }
  fHandBackTimer.reset();
}

void ProfileGenerator::Initialize() {
  fCreatorField = dynamic_cast<Tarvo::CEditString*>(FindSubViewByID(Tarvo::CObjID(kCreatorId), true));
  fWebsiteField = dynamic_cast<Tarvo::CEditString*>(FindSubViewByID(Tarvo::CObjID(kWebsiteId), true));
  if (Tarvo::CProgressBar* bar = GetProgressBar()) bar->Hide();
  // The two fields must have been looked up before this, since LoadNames fills them and skips a
  // null one.
  LoadNames();
  // In a narrow window the run's text, the bar and the fields give up
  // width, so that Generate Profiles stays inside.
  fRow.Take(*this, {{GetProgressPrompt(), 80}, {GetProgressBar(), 60}, {fCreatorField, 70}, {fWebsiteField, 70}});
  fRow.Fit(*this);
}

void ProfileGenerator::ResizeSubViews(const Tarvo::CRectL& delta) {
  // The base class lays the subviews out first; the row is then fitted to the sizes that result.
  CFramePane::ResizeSubViews(delta);
  fRow.Fit(*this);
}

void ProfileGenerator::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetFaceFill();
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

Tarvo::CProgressBar* ProfileGenerator::GetProgressBar() const {
  return dynamic_cast<Tarvo::CProgressBar*>(FindSubViewByID(Tarvo::CObjID(kBarId), true));
}

Tarvo::CStaticText* ProfileGenerator::GetProgressPrompt() const {
  return dynamic_cast<Tarvo::CStaticText*>(FindSubViewByID(Tarvo::CObjID(kPromptId), true));
}

Tarvo::CPushButton* ProfileGenerator::GetGenerateButton() const {
  return dynamic_cast<Tarvo::CPushButton*>(FindSubViewByID(Tarvo::CObjID(kButtonId), true));
}

std::shared_ptr<CalibrationTask> ProfileGenerator::GetCurrentTask() const {
  std::lock_guard lock(fTaskLock);
  // The caller gets its own reference, so the task stays alive for it even if a Stop resets fTask
  // right after the lock is released.
  return fTask;
}

bool ProfileGenerator::IsGenerating() const {
  const Tarvo::CPushButton* button = GetGenerateButton();
  // Any text but the Generate label counts as running; a pane without the button counts as idle.
  return button && button->GetText() != Localized(kGenerateLabel);
}

void ProfileGenerator::SetEnabledById(const char* id, bool enabled) const {
  // The search starts at the window because the views named here, such as the setting pane and the
  // ruler tool, need not lie inside this pane. An ID that is not found is passed over.
  Tarvo::CWindow* window = GetWindow();
  Tarvo::CView* view = window ? window->FindSubViewByID(Tarvo::CObjID(id), true) : nullptr;
  if (!view) return;
  if (enabled) {
    view->Enable();
  } else {
    view->Disable();
  }
}

// ------------------------------------------------------------ generating

void ProfileGenerator::ToggleGenerate() {
  Tarvo::CPushButton* button = GetGenerateButton();
  if (!button) return;
  if (button->GetText() == Localized(kGenerateLabel)) {
    if (!CheckNames()) return;
    // The run state is entered before the task is queued, so the poll timer is already started
    // when the first status arrives.
    EnterGeneratingState();
    fThread.CancelAll();
    auto task = std::make_shared<CalibrationTask>(*this, fSteps);
    {
      std::lock_guard lock(fTaskLock);
      fTask = task;
    }
    try {
      // If queueing fails, the task is dropped and the controls are restored before the exception
      // goes on. The label changes only after success, so the button still reads Generate Profiles
      // and a new try is possible.
      fThread.Queue(task, false);
    } catch (...) {
      {
        std::lock_guard lock(fTaskLock);
        fTask.reset();
      }
      LeaveGeneratingState();
      throw;
    }
    button->SetText(Localized(kStopLabel));
  } else {
    // The worker needs the status lock to reach its next checkpoint, and
    // no lock of the pane is held here while it is waited for.
    button->Disable();
    fThread.CancelAll();
    LeaveGeneratingState();
    // This must follow LeaveGeneratingState, which empties the prompt.
    if (Tarvo::CStaticText* prompt = GetProgressPrompt()) prompt->SetText(Localized(kStoppedText));
    button->Enable();
    {
      std::lock_guard lock(fTaskLock);
      // With no current task, PollStatus returns at once and IsStopRequested answers true.
      fTask.reset();
    }
    button->SetText(Localized(kGenerateLabel));
  }
  if (Tarvo::CWindow* window = GetWindow()) window->UpdateNow();
}

bool ProfileGenerator::CheckNames() {
  Application* application = GetApplication();
  ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
  // Having no tree, no root or no profiles refuses the run without a message.
  if (!tree || !tree->GetRoot()) return false;
  std::vector<ParentNode*> profiles;
  ParentNode::CollectContainers(tree->GetRoot(), profiles, false);
  if (profiles.empty()) return false;
  for (ParentNode* profile : profiles) {
    // Only unticked profiles are passed over, so names missing there do not block a run. If every
    // profile is unticked, the check succeeds.
    if (profile->CheckState == ParentNode::kNotTicked) continue;
    // The camera is tested first: a profile lacking both names is reported for its camera, and for
    // its lens on the next try. The check ends at the first profile with a gap.
    const bool noCamera = profile->Setting.CameraName.IsEmpty();
    if (!noCamera && profile->Setting.LensName.IsNotEmpty()) continue;
    if (Tarvo::CWindow* window = GetWindow()) {
      if (Tarvo::CView* preview = window->FindSubViewByID(Tarvo::CObjID(kPreviewId), true)) preview->UpdateNow();
    }
    // The profile's first image set is shown, not the profile itself: the
    // Images list keeps its photographs and the settings pane the names
    // that are missing.
    ParentNode* shown = profile;
    // Images and null children are passed over; if nothing else is found, the profile itself is
    // selected.
    for (ParentNode* child : profile->Children)
      if (child && child->Kind != ParentNode::kImage) {
        shown = child;
        break;
      }
    if (BrowserWindowView* browser = GetBrowserWindowView()) browser->SelectNode(shown);
    Alert(0, 4,
          Localized(noCamera ? "$$$/Project/ProfileGenerator/CameraNameError/Message=Camera name can not be empty."
                             : "$$$/Project/ProfileGenerator/LensNameError/Message=Lens name can not be empty."),
          Tarvo::AlertOk());
    Tarvo::CWindow* window = GetWindow();
    // The focus moves to the empty field only after the alert has closed, so that the user can
    // type the missing name at once.
    if (Tarvo::CView* field =
            window ? window->FindSubViewByID(Tarvo::CObjID(noCamera ? kCameraNameFieldId : kLensNameFieldId), true)
                   : nullptr)
      field->BecomeTarget(true);
    return false;
  }
  return true;
}

// Whatever is switched here is switched back in LeaveGeneratingState, so a control added to one
// belongs in the other too.
void ProfileGenerator::EnterGeneratingState() {
  ProfileGeneratorPollTimer().Start();
  if (Application* application = GetApplication()) application->SetMode(Application::kGenerating);
  SetEnabledById(kSettingPaneId, false);
  if (Tarvo::CProgressBar* bar = GetProgressBar()) bar->Show();
  SetEnabledById(kRulerToolId, false);
  if (fCreatorField) fCreatorField->Disable();
  if (fWebsiteField) fWebsiteField->Disable();
}

void ProfileGenerator::LeaveGeneratingState() {
  const BrowserWindowView* browser = GetBrowserWindowView();
  // The setting pane comes back only when an image set is selected; without one it stays as it is.
  if (browser && browser->HasCurrentImageSet()) SetEnabledById(kSettingPaneId, true);
  SetEnabledById(kRulerToolId, true);
  if (Tarvo::CProgressBar* bar = GetProgressBar()) {
    // The bar is emptied before it is hidden, so the next run does not open with the old value.
    bar->SetValue(0.0, true);
    bar->Hide();
  }
  // Callers that want a closing text, such as the stopped message or the finished profile's path,
  // have to set it after this method.
  if (Tarvo::CStaticText* prompt = GetProgressPrompt()) prompt->SetText(Tarvo::CString());
  if (fCreatorField) fCreatorField->Enable();
  if (fWebsiteField) fWebsiteField->Enable();
  if (Application* application = GetApplication()) application->SetMode(Application::kIdle);
  // PollStatus starts the timer again when a finished run still has an alert waiting.
  ProfileGeneratorPollTimer().Stop();
}

// ------------------------------------------------------------ the worker's side

void ProfileGenerator::SniffIfWorker() {
  // The abort test belongs on the worker: on the UI thread it could wait
  // behind a draw, and would throw the user's cancel into a dialog.
  if (std::this_thread::get_id() == fUIThread) return;
  if (std::shared_ptr<CalibrationTask> task = GetCurrentTask()) task->SniffForAbort();
}

// The worker's accessors: the abort test, then the record under the lock.
template <class Fn>
auto ProfileGenerator::Guarded(Fn fn) {
  // The abort test comes before the lock and can throw, in which case fn never runs and the record
  // stays unchanged. It also takes and releases fTaskLock before fStatusLock is held. The result
  // is returned by value, so nothing refers into the record after the unlock.
  SniffIfWorker();
  std::lock_guard lock(fStatusLock);
  return fn();
}

void ProfileGenerator::PostStatus(int32_t code, double value, const Tarvo::CString& text) {
  // The record holds one status, not a queue: if 0.3 and then 0.4 are posted between two polls,
  // only 0.4 is shown. Code, value and text change under one lock, so the poll cannot see a mix of
  // two posts.
  Guarded([&] {
    fStatusCode = code;
    fProgress = value;
    fStatusText = text;
  });
}

void ProfileGenerator::SetError(const Tarvo::CString& text) {
  Guarded([&] {
    fErrorText = text;
    fErrorIcon = 4;
  });
}
void ProfileGenerator::SetNotice(const Tarvo::CString& text) {
  // Notices and errors share one text, so a later one replaces an earlier one not yet shown; only
  // the icon tells them apart.
  Guarded([&] {
    fErrorText = text;
    fErrorIcon = 1;
  });
}
void ProfileGenerator::SetSaveRequest(bool request) {
  // The request stays set while the save dialog is open; RunSaveDialog clears it together with
  // storing the answer, so a cleared request means the user has decided.
  Guarded([&] { fSaveRequest = request; });
}
bool ProfileGenerator::GetSaveRequest() {
  return Guarded([&] { return fSaveRequest; });
}
void ProfileGenerator::SetSaveName(const Tarvo::CString& name) {
  Guarded([&] { fSaveName = name; });
}
void ProfileGenerator::GetSaveName(Tarvo::CString& name) {
  Guarded([&] { name = fSaveName; });
}
void ProfileGenerator::GetSaveFolder(Tarvo::CDirectory& folder) {
  Guarded([&] { folder = fSaveFolder; });
}
void ProfileGenerator::SetQuestion(const Tarvo::CString& text) {
  Guarded([&] { fQuestion = text; });
}
void ProfileGenerator::GetQuestion(Tarvo::CString& text) {
  Guarded([&] { text = fQuestion; });
}
void ProfileGenerator::SetAppendRequest(bool request) {
  Guarded([&] { fAppendRequest = request; });
}
bool ProfileGenerator::GetAppendRequest() {
  return Guarded([&] { return fAppendRequest; });
}
void ProfileGenerator::SetAnswer(int32_t answer) {
  Guarded([&] { fAnswer = answer; });
}
int32_t ProfileGenerator::GetAnswer() {
  return Guarded([&] { return fAnswer; });
}

void ProfileGenerator::SetCurrentImage(ParentNode* node) {
  // Unlike the accessors above, this makes no abort test. There is one slot: a newer node replaces
  // one the poll has not yet taken.
  std::lock_guard lock(fStatusLock);
  fCurrentImage = node;
}

bool ProfileGenerator::IsStopRequested() const {
  const std::shared_ptr<CalibrationTask> task = GetCurrentTask();
  // Having no task counts as stopped, which covers the time after ToggleGenerate has dropped it.
  return !task || task->IsCancelled();
}

// ------------------------------------------------------------ the UI thread's side

bool ProfileGenerator::AskGiveUp() {
  // No is the default button, and any result but Yes keeps the profile.
  return Alert(2, 2,
               Localized("$$$/Project/ProfileGenerator/GiveUpProfile/Message=Do you want to give up this profile?"),
               Tarvo::AlertNo()) == Tarvo::AlertYes();
}

void ProfileGenerator::PollStatus() {
  // The alerts and dialogs below run message loops in which the poll timer goes on ticking. A
  // nested call leaves here, so the same question cannot be stacked on itself.
  if (fPolling) return;
  const std::shared_ptr<CalibrationTask> task = GetCurrentTask();
  if (!task) return;
  fPolling = true;
  // The guard clears fPolling on each way out, exceptions included; a flag left set would silence
  // the poll for good.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{fPolling};

  // The record is copied under the lock, and shown and answered without it:
  // the dialogs below run message loops, and the worker must be able to
  // post and poll (and so reach its checkpoint after a Stop) meanwhile.
  // Under another's dialog only the progress is shown: an alert or a
  // question of the run would stack over it; they wait in the record.
  const bool waiting = UnderAnotherModal();
  ParentNode* image = nullptr;
  int32_t code = kNoStatus;
  double value = 0.0;
  Tarvo::CString text, error, question, saveName;
  int32_t errorIcon = 4;
  bool append = false, save = false, errorLeft = false;
  {
    std::lock_guard lock(fStatusLock);
    // The node is taken out of the record, so each posted image is selected once and the user's
    // own selection is not overridden at the next tick.
    image = std::exchange(fCurrentImage, nullptr);
    code = fStatusCode;
    value = fProgress;
    text = fStatusText;
    // The text is used up here while the code remains. After a progress of 0.4 with a text is
    // shown, the next poll sees the same code with empty text and leaves prompt and bar alone.
    if (code == kStageStarted || (code == kProgress && text.IsNotEmpty())) fStatusText.Clear();
    // These two codes act once. If kRunFinished stayed in the record, the following polls would
    // leave the generating state again and again.
    if (code == kFittingStarted || code == kRunFinished) fStatusCode = kNoStatus;
    if (!waiting) {
      error = std::exchange(fErrorText, Tarvo::CString());
      errorIcon = fErrorIcon;
      append = std::exchange(fAppendRequest, false);
      // The save request is copied, not taken: it has to stay set until RunSaveDialog has an
      // answer. The error and the append request are taken, so they are raised once.
      save = fSaveRequest;
    }
    // The error was emptied just above unless another dialog is open, so this is true only for an
    // alert that has to wait.
    errorLeft = fErrorText.IsNotEmpty();
    question = fQuestion;
    saveName = fSaveName;
  }

  if (image) {
    if (Tarvo::CWindow* window = GetWindow()) {
      if (Tarvo::CView* preview = window->FindSubViewByID(Tarvo::CObjID(kPreviewId), true)) preview->UpdateNow();
    }
    if (BrowserWindowView* browser = GetBrowserWindowView()) browser->SelectNode(image);
  }
  Tarvo::CProgressBar* bar = GetProgressBar();
  Tarvo::CStaticText* prompt = GetProgressPrompt();
  switch (code) {
    case kStageStarted:
      if (bar) bar->SetValue(0.0, true);
      if (prompt && text.IsNotEmpty()) prompt->SetText(text);
      break;
    case kProgress:
      if (text.IsNotEmpty()) {
        if (prompt) prompt->SetText(text);
        if (bar) bar->SetValue(value, true);
      }
      break;
    case kFittingStarted:
      if (bar) bar->SetValue(0.0, true);
      if (prompt) prompt->SetText(Tarvo::CString());
      break;
    case kRunFinished:
      // This stops the timer and empties the prompt, so the final text and the restart for a
      // waiting alert come after it. fTask is left in place, because without a current task the
      // poll would return before reaching that alert.
      LeaveGeneratingState();
      // Where the run's profile went stays said until the next run; a long
      // path gives up its middle, the file's name stays.
      if (prompt && text.IsNotEmpty()) {
        prompt->SetTrim(Tarvo::kTrim_Middle);
        prompt->SetText(text);
      }
      if (Tarvo::CPushButton* button = GetGenerateButton()) {
        button->Enable();
        button->SetText(Localized(kGenerateLabel));
      }
      // The run's alert waits for the dialog above it to close.
      if (errorLeft) ProfileGeneratorPollTimer().Start();
      break;
    default: break;
  }
  if (error.IsNotEmpty()) Alert(0, errorIcon, error, Tarvo::AlertOk());
  // A run that ended under a dialog kept the timer for its alert alone.
  if (!waiting && !errorLeft && !IsGenerating()) ProfileGeneratorPollTimer().Stop();

  // A stopped run asks nothing more; its questions end with it.
  const auto current = [&] { return GetCurrentTask() == task && !task->IsCancelled(); };
  int32_t answer = kAppend;
  if (append && current()) {
    // Without a callback the question counts as cancelled, which leads to the give-up question
    // below.
    answer = fAskAppend ? fAskAppend(question) : kCancelAppend;
    std::lock_guard lock(fStatusLock);
    // The user may have pressed Stop while the dialog was open, so the run is tested again before
    // its answer is stored. The test takes fTaskLock inside fStatusLock; taking them the other way
    // round elsewhere could deadlock.
    if (current()) {
      fAnswer = answer;
      // A cancelled question keeps its text, because it is asked again if the user then decides
      // not to give up.
      if (answer != kCancelAppend) fQuestion.Clear();
    }
  } else {
    std::lock_guard lock(fStatusLock);
    answer = fAnswer;
  }
  if (answer == kCancelAppend && current()) {
    {
      std::lock_guard lock(fStatusLock);
      // The cancel is replaced before asking, otherwise the next poll would read kCancelAppend
      // from the record and ask about giving up again. On Yes the answer stays kGiveUpAsked and
      // the question is emptied; on No the append request is raised again and the next poll
      // repeats the question.
      fAnswer = kGiveUpAsked;
    }
    const bool giveUp = AskGiveUp();
    if (current()) {
      if (giveUp) {
        std::lock_guard lock(fStatusLock);
        fQuestion.Clear();
      } else {
        if (Tarvo::CPushButton* button = GetGenerateButton()) button->Disable();
        std::lock_guard lock(fStatusLock);
        fAppendRequest = true;
      }
    }
  }
  if (save && current()) RunSaveDialog(task, saveName);
}

void ProfileGenerator::RunSaveDialog(const std::shared_ptr<CalibrationTask>& task, const Tarvo::CString& proposed) {
  const auto current = [&] { return GetCurrentTask() == task && !task->IsCancelled(); };
  // The loop ends when a file is accepted, the profile is given up or the run is no longer
  // current. Cancelling the dialog and then answering No opens it again with the proposed name.
  while (current()) {
    SaveFileExt dialog(GetApplication(), 0, 0);
    dialog.AddFilter(Tarvo::CFileFilter(Tarvo::CString("Camera Lens Profiles (*.lcp)"), Tarvo::CFileFilter::kAnyType,
                                        Tarvo::CFileFilter::kAnyCreator, Tarvo::TextToCode(Tarvo::CString("lcp"))));
    dialog.SetTitle(Tarvo::CString("$$$/Project/ProfileGenerator/SaveProfileDialogTitle/Message=Save Profile"));
    try {
      dialog.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(WorkProjectManager::Get().GetProfileFolder())));
    } catch (...) {
      // A missing profile folder: the dialog opens in its own default.
    }
    dialog.SetConfirmReplace(false);
    dialog.SetAllowInvalidNames(false);
    Tarvo::CDirectory folder;
    Tarvo::CString name = proposed;
    if (dialog.Run(Tarvo::CFileFilter(), folder, name, nullptr)) {
      // Folder, name, acceptance and the dropped request change under one lock, so a worker that
      // sees the request gone also finds the complete answer. The run is tested once more under
      // the lock, since a Stop may have come while the dialog was open.
      std::lock_guard lock(fStatusLock);
      if (!current()) return;
      fSaveFolder = folder;
      fSaveName = name;
      fSaveAccepted = true;
      fSaveRequest = false;
      return;
    }
    if (!current()) return;
    if (AskGiveUp()) {
      std::lock_guard lock(fStatusLock);
      if (!current()) return;
      // With the request cleared, this flag is what distinguishes giving up from an accepted file.
      fSaveAccepted = false;
      fSaveRequest = false;
      return;
    }
  }
}

// ------------------------------------------------------------ messages and names

bool ProfileGenerator::HandleCommand(const Tarvo::CCommandMessage& message) {
  if (message.GetID() == Tarvo::CObjID("Tarvo/Window/CloseBox")) {
    // The run is cancelled first, then the command goes on to the base class, so that closing
    // proceeds as usual.
    fThread.CancelAll();
    return CFramePane::HandleCommand(message);
  }
  if (message.GetID() == Tarvo::CObjID(kButtonId)) {
    ToggleGenerate();
    return true;
  }
  return CFramePane::HandleCommand(message);
}

bool ProfileGenerator::HandleValue(const Tarvo::CValueMessage& message) {
  Tarvo::CEditString* field = nullptr;
  if (message.GetSender() && message.GetSender() == fCreatorField) field = fCreatorField;
  if (message.GetSender() && message.GetSender() == fWebsiteField) field = fWebsiteField;
  const std::uintptr_t kind = message.GetValue();
  if (!field || (kind != Tarvo::CEditString::kTextChanged && kind != Tarvo::CEditString::kTextCommitted))
    return CFramePane::HandleValue(message);
  // Both a change and a commit store the trimmed text at once, while the field keeps what was
  // typed: "  Studio " stays in the field and "Studio" is stored.
  const Tarvo::CString text = Trimmed(field);
  WorkProjectManager& preferences = WorkProjectManager::Get();
  if (field == fCreatorField) {
    gProfileAuthor = text;
    preferences.ProfileAuthor = text;
  } else {
    gProfileAuthorEmail = text;
    preferences.ProfileAuthorEmail = text;
  }
  // Only a commit drops the selection and gives up the focus; doing so on each change would
  // interrupt typing.
  if (kind == Tarvo::CEditString::kTextCommitted) {
    field->SetSelection(0, 0);
    field->UpdateNow();
    field->ResignTarget(true);
  }
  return true;
}

void ProfileGenerator::ShowNames() {
  const struct {
    Tarvo::CEditString* field;
    const Tarvo::CString& text;
  } shown[] = {{fCreatorField, gProfileAuthor}, {fWebsiteField, gProfileAuthorEmail}};
  for (const auto& s : shown) {
    // ShowNames works from the globals, so callers set those first; a field missing from the
    // layout is skipped.
    if (!s.field) continue;
    s.field->SetText(s.text, false);
    s.field->SetSelection(0, 0);
    s.field->UpdateNow();
  }
}

void ProfileGenerator::ClearRunText() {
  // During a run the prompt belongs to the progress text and must not be wiped.
  if (IsGenerating()) return;
  if (Tarvo::CStaticText* prompt = GetProgressPrompt()) prompt->SetText(Tarvo::CString());
}

void ProfileGenerator::LoadNames() {
  Enable();
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  // Names go from the preferences to the globals and then to the fields; SaveNames takes the
  // opposite way.
  gProfileAuthor = preferences.ProfileAuthor;
  gProfileAuthorEmail = preferences.ProfileAuthorEmail;
  ShowNames();
}

void ProfileGenerator::SaveNames() {
  gProfileAuthorEmail = Trimmed(fWebsiteField);
  gProfileAuthor = Trimmed(fCreatorField);
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.ProfileAuthorEmail = gProfileAuthorEmail;
  preferences.ProfileAuthor = gProfileAuthor;
}

void ProfileGenerator::ApplyWorkSpace(ProfileGeneratorWorkSpace* workSpace) {
  // A null workspace leaves the names shown as they are.
  if (!workSpace) return;
  ShowAuthor(workSpace->Author, workSpace->AuthorEmail);
}

void ProfileGenerator::ShowAuthor(const Tarvo::CString& author, const Tarvo::CString& email) {
  Enable();
  // The globals are set here but not the preferences, in contrast to SaveNames, so a workspace's
  // author is not stored as the user's own by this method.
  gProfileAuthorEmail = email;
  gProfileAuthor = author;
  ShowNames();
}

}  // namespace kst
