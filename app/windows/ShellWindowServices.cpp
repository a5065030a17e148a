/*
 * Carries out what the shell asks of its panes and dialogs. The shell passes plain views and
 * windows, so the pane requests cast down to the class they need and skip the work when the cast
 * gives null. InstallShellWindowServices registers the one instance; StartApplicationParts then
 * makes the tool set and, where the process has none yet, the draw thread. ConnectPanes links the
 * panes by raw pointers to each other, to the tool set and to a ruler target owned here, so
 * DisconnectPanes has to run before StopApplicationParts frees the tool set.
 */
#include "app/windows/ShellWindowServices.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/shell/AboutWindow.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/ParentNode.h"
#include "app/shell/PendingImageList.h"
#include "app/windows/BackgroundThread.h"
#include "app/windows/ChooseImageTypeDialog.h"
#include "app/windows/CustomSet.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/ImageSet.h"
#include "app/windows/PreferenceDialog.h"
#include "app/windows/PreviewRulerTarget.h"
#include "app/windows/PreviewTools.h"
#include "app/windows/OpenFiles.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/SaveFileExt.h"
#include "app/windows/SendEmailDialog.h"
#include "app/windows/SettingPane.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ZururFacade.h"
#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CExecutable.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"
#include "platform/WinCommDlg.h"

namespace kst {

namespace {

// Points at the static instance inside InstallShellWindowServices, so it is never deleted through
// this pointer.
ShellWindowServices* gShellServices = nullptr;

// Every file and folder chooser is zenity's: one that cannot be shown would
// otherwise look like a cancel.
void ReportChooserFailure(HWND owner, const std::u16string& reason) {
  const Tarvo::CString explanation(reason);
  std::fprintf(stderr, "kestrin: the chooser could not be shown: %s\n", explanation.ToUTF8String().c_str());
  const Tarvo::CString message(
      "$$$/Project/ShellWindowServices/ChooserFailed/Message=The file or folder chooser could not be shown.");
  // `owner` may be a child window, so the alert is given the top-level window above it. Without an
  // owner it gets no parent at all.
  Tarvo::ShowSystemAlert({0, 4, 0, message, explanation, GetDialogTitle(), Tarvo::AlertOk(),
                          owner ? GetAncestor(owner, GA_ROOT) : nullptr});
}

// The pending files' own answers, put back after a question of the window.
ChooseImageTypeDialog::Pending PendingOfTheImport() {
  // The three callbacks capture nothing and look the list up at each call, so they can stay
  // installed for as long as the dialog class keeps them.
  return {[] { return PendingImageList::Get().Kinds(); },
          [](std::uint32_t kind) { PendingImageList::Get().KeepKind(kind); }, [] { PendingImageList::Get().Clear(); }};
}

// The project and image dialogs' navigator code.
constexpr std::uint32_t kProjectDialogTag = 0x4D614F46;  // 'MaOF'

// The shell's dialog set-up on a framework dialog; a folder that has gone
// leaves the dialog in its own default.
void SetUpDialog(Tarvo::CNavigator& navigator, const WindowServices::FileDialog& dialog) {
  for (const Tarvo::CFileFilter& filter : dialog.filters) navigator.AddFilter(filter);
  navigator.SetTitle(dialog.title);
  if (dialog.folder.IsEmpty()) return;
  try {
    // Both making the directory and setting it may throw. The filters and the title are already in
    // place by then, so the chooser still opens with them.
    navigator.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(dialog.folder)));
  } catch (...) {
  }
}

}  // namespace

ShellWindowServices::ShellWindowServices() = default;

// Covers a run that ended without StopApplicationParts. After one that did stop them, the second
// call finds both pointers empty and does nothing.
ShellWindowServices::~ShellWindowServices() { StopApplicationParts(); }

// Makes only the parts that are missing, so a second call changes nothing.
void ShellWindowServices::StartApplicationParts() {
  // A draw thread made elsewhere (a tool of its own) stays the process's.
  if (!fDrawThread && !kst::GetDrawThread()) fDrawThread = std::make_unique<DrawThread>();
  if (!fToolSet) fToolSet = std::make_unique<ToolSet>();
}

void ShellWindowServices::StopApplicationParts() {
  // The parts go in the reverse of the order they were made in. fDrawThread is empty when the
  // process's draw thread was made elsewhere, and that thread is not touched here.
  fToolSet.reset();
  fDrawThread.reset();
}

void ShellWindowServices::ConnectPanes(BrowserWindow& window) {
  // Each pane is looked up on its own, so a window that lacks one still gets the others linked.
  auto* preview = dynamic_cast<ImagePreview*>(window.GetImagePreview());
  auto* bar = dynamic_cast<ImagePreviewTool*>(window.GetImagePreviewTool());
  if (preview) {
    // Before StartApplicationParts there is no tool set, and the preview is handed null.
    preview->SetToolSet(fToolSet.get());
    if (fToolSet) fToolSet->SetPreview(preview);
    if (bar) preview->SetToolBar(bar);
  }
  // Also runs without a preview: the bar is then given null, which replaces a pointer from an
  // earlier window.
  if (bar) bar->SetPreview(preview);
  auto* settings = dynamic_cast<SettingPane*>(window.GetSettingPane());
  if (settings) settings->BindControls(dynamic_cast<ProfileGenerator*>(window.GetProfileGenerator()));
  if (preview) {
    // The preview receives a bare pointer, so the member has to keep the target alive until
    // DisconnectPanes. The target is made even when the window has no setting pane; it is then
    // passed null for it.
    fRulerTarget = std::make_unique<PreviewRulerTarget>(&window, settings);
    preview->SetRulerTarget(fRulerTarget.get());
  }
}

void ShellWindowServices::DisconnectPanes(BrowserWindow& window) {
  auto* preview = dynamic_cast<ImagePreview*>(window.GetImagePreview());
  // Done outside the preview check, so the tool set lets go of its preview even if the window no
  // longer offers one.
  if (fToolSet) fToolSet->SetPreview(nullptr);
  if (preview) {
    preview->SetToolSet(nullptr);
    preview->SetToolBar(nullptr);
    preview->SetRulerTarget(nullptr);
  }
  // Freed only after the preview has been given null above; the other way round it would hold a
  // dangling pointer in between.
  fRulerTarget.reset();
  if (auto* bar = dynamic_cast<ImagePreviewTool*>(window.GetImagePreviewTool())) bar->SetPreview(nullptr);
}

// Brings the image set list, the thumbnail strip and the group pane to the same node. Panes the
// window does not have are skipped, and a null node changes nothing.
void ShellWindowServices::SelectNode(BrowserWindow& window, ParentNode* node) {
  if (!node) return;
  auto* list = dynamic_cast<ImageSet*>(window.GetImageSet());
  auto* groups = dynamic_cast<CustomSet*>(window.GetCustomSet());
  auto* strip = dynamic_cast<Thumbnail*>(window.GetThumbnail());
  // Climbs to the ancestor at depth 2, which is what the list is asked to activate. If depth falls
  // by one per parent, a node at depth 5 climbs three times; one at depth 2 or less is its own
  // top.
  ParentNode* top = node;
  while (top->Depth > 2 && top->Parent) top = top->Parent;
  ParentNode* selected = groups ? groups->GetSelected() : nullptr;
  ParentNode* selectedTop = selected;
  while (selectedTop && selectedTop->Depth > 2 && selectedTop->Parent) selectedTop = selectedTop->Parent;
  // The list is switched only if the group pane has no selection or its selection lies under
  // another top node. Moving about below the same top leaves the list alone.
  if (list && (!selected || selectedTop != top)) list->SetActive(top, true);
  // The strip shows groups, so it gets the node's parent with the node as the current image. A
  // node without a parent leaves the strip as it was.
  if (strip && node->Parent) strip->ShowGroup(node->Parent, node);
  if (groups) {
    // The parent is asked for first, so that the node itself is the last request the pane sees.
    if (node->Parent) groups->SelectNode(node->Parent, false);
    groups->SelectNode(node, false);
  }
}

bool ShellWindowServices::HasCurrentImageSet(const BrowserWindow& window) const {
  const auto* list = dynamic_cast<const ImageSet*>(window.GetImageSet());
  return list && list->GetActiveNode();
}

void ShellWindowServices::ToggleGenerate(Tarvo::CView& generator) {
  if (auto* pane = dynamic_cast<ProfileGenerator*>(&generator)) pane->ToggleGenerate();
}

void ShellWindowServices::ZoomPreview(Tarvo::CView& view, Zoom zoom) {
  auto* preview = dynamic_cast<ImagePreview*>(&view);
  if (!preview) return;
  switch (zoom) {
    case Zoom::kIn: preview->ZoomIn(nullptr, true); break;
    case Zoom::kOut: preview->ZoomOut(nullptr, true); break;
    case Zoom::kFit: preview->SetFitInView(true, nullptr); break;
    case Zoom::kActualPixels: preview->ZoomTo(1.0, nullptr, true); break;
  }
}

void ShellWindowServices::SelectTool(Tool tool) {
  // Without a tool set, before the start or after the stop, the choice is dropped.
  if (!fToolSet) return;
  // The ruler is the fallback, so a new Tool value would select it until it gets an id of its own
  // here.
  const char* id = tool == Tool::kZoom   ? "Project/Tool/Zoom"
                   : tool == Tool::kHand ? "Project/Tool/Hand"
                                         : "Project/Tool/Ruler";
  fToolSet->SelectToolByID(Tarvo::CObjID(id));
}

void ShellWindowServices::RunAbout(Tarvo::CExecutable*) { ShowAboutWindow(); }

void ShellWindowServices::RefreshImageSet(Tarvo::CView& imageSet) {
  if (auto* pane = dynamic_cast<ImageSet*>(&imageSet)) pane->Refresh(false);
}

void ShellWindowServices::ShowNoImageSets(Tarvo::CView& imageSet) {
  auto* pane = dynamic_cast<ImageSet*>(&imageSet);
  if (!pane) return;
  pane->Refresh(true);
  pane->SetActive(nullptr, true);
}

// Finds the worker by trying the three pane classes that have one, then returns the count that
// worker reports. A view of another class gives 0.
unsigned ShellWindowServices::HandBackFinishedTasks(Tarvo::CView& pane) {
  BackgroundThread* thread = nullptr;
  if (auto* preview = dynamic_cast<ImagePreview*>(&pane)) thread = &preview->GetThread();
  if (auto* strip = dynamic_cast<Thumbnail*>(&pane)) thread = &strip->GetThread();
  if (auto* generator = dynamic_cast<ProfileGenerator*>(&pane)) thread = &generator->GetBackgroundThread();
  return thread ? static_cast<unsigned>(thread->HandBackFinishedTasks()) : 0;
}

unsigned ShellWindowServices::ChooseImageKind(unsigned kinds) {
  // The tree keeps the files of the answered kind itself: the dialog only
  // answers here, and a cancel answers none.
  std::uint32_t chosen = 0;
  // Two of these callbacks hold a reference to the local `chosen`, so they have to be replaced
  // before this function returns.
  ChooseImageTypeDialog::SetPending({[kinds] { return std::uint32_t(kinds); },
                                     [&chosen](std::uint32_t kind) { chosen = kind; }, [&chosen] { chosen = 0; }});
  std::unique_ptr<Tarvo::CWindow> window(
      Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(ChooseImageTypeDialog::kLayoutName), nullptr));
  // If the layout does not yield this dialog, nothing is asked and the answer stays 0, the same as
  // a cancel.
  if (auto* dialog = dynamic_cast<ChooseImageTypeDialog*>(window.get())) dialog->Execute();
  // The window goes before the import's callbacks come back, so anything it reports while closing
  // still lands in `chosen` and not in the pending list.
  window.reset();
  ChooseImageTypeDialog::SetPending(PendingOfTheImport());
  return chosen;
}

void ShellWindowServices::RunBatch(Batch batch) {
  // Each case returns, so none falls through into the next batch.
  switch (batch) {
    case Batch::kConvertLensDesignData: return ZururFacade::ConvertLensDesignData();
    case Batch::kUpdateLensInfo: return ZururFacade::UpdateLensInfo();
    case Batch::kUpdateProfileNames: return ZururFacade::UpdateProfileNames();
    case Batch::kReduceVignetteCorrection: return ZururFacade::ReduceVignetteCorrection();
  }
}

void ShellWindowServices::RunPreferences(Tarvo::CExecutable* owner) { PreferenceDialog::Make(owner)->Execute(); }

void ShellWindowServices::RunSendProfiles(Tarvo::CExecutable*) {
  // The pointer owns the window and deletes it on return, even if it turned out not to be the
  // expected dialog.
  std::unique_ptr<Tarvo::CWindow> window(
      Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(SendEmailDialog::kLayoutName), nullptr));
  if (auto* dialog = dynamic_cast<SendEmailDialog*>(window.get())) dialog->Execute();
}

// Returns true only when at least one file was chosen. On false the file list and the chosen
// filter are left as they came in, while bufferTooSmall is set either way.
bool ShellWindowServices::RunOpenDialog(FileDialog& dialog) {
  const std::uint32_t flags = dialog.multiple ? std::uint32_t{OpenFiles::kMultipleSelection} : 0u;
  OpenFiles navigator(dialog.owner, flags, kProjectDialogTag);
  SetUpDialog(navigator, dialog);
  // A filter without a name means that the caller preselected none.
  if (!dialog.selected.GetName().IsEmpty()) navigator.SetFileFilter(dialog.selected);
  std::vector<Tarvo::CFile> files;
  const bool ran = navigator.Run(files);
  // The last error is asked for only after a failed run, so an old one cannot mark a successful
  // run.
  dialog.bufferTooSmall = !ran && OpenFiles::LastErrorWasBufferTooSmall();
  if (!ran || files.empty()) return false;
  // Paths are appended: any already in the list stay ahead of the new ones.
  for (const Tarvo::CFile& file : files) dialog.files.push_back(file.GetPath());
  dialog.chosenFilter = navigator.GetFileFilter();
  return true;
}

bool ShellWindowServices::RunSaveDialog(FileDialog& dialog) {
  SaveFileExt navigator(dialog.owner, 0, kProjectDialogTag);
  SetUpDialog(navigator, dialog);
  navigator.SetConfirmReplace(dialog.confirmReplace);
  navigator.SetAllowInvalidNames(dialog.allowInvalidNames);
  Tarvo::CDirectory folder;
  // On false chosenFolder keeps the value the caller put there.
  if (!navigator.Run(Tarvo::CFileFilter(), folder, dialog.name, nullptr)) return false;
  dialog.chosenFolder = folder.GetPath();
  return true;
}

void ShellWindowServices::StorePaneFields(BrowserWindow& window) {
  if (auto* generator = dynamic_cast<ProfileGenerator*>(window.GetProfileGenerator())) generator->SaveNames();
  if (auto* settings = dynamic_cast<SettingPane*>(window.GetSettingPane())) settings->SaveNumberDefaults();
}

// The counterpart of StorePaneFields: it loads the names and number defaults that one saves, and
// also clears the generator's run text.
void ShellWindowServices::LoadPaneFields(BrowserWindow& window) {
  if (auto* generator = dynamic_cast<ProfileGenerator*>(window.GetProfileGenerator())) {
    generator->LoadNames();
    generator->ClearRunText();
  }
  if (auto* settings = dynamic_cast<SettingPane*>(window.GetSettingPane())) settings->LoadNumberDefaults();
}

void ShellWindowServices::ResetCalibration() { ZururFacade::Reset(); }

void InstallShellWindowServices() {
  // Made on the first call and kept until the process exits, when its destructor stops the parts.
  // Later calls install the same object again.
  static ShellWindowServices services;
  gShellServices = &services;
  SetWindowServices(&services);
  KestrinSetDialogFailureReporter(ReportChooserFailure);
}

ShellWindowServices* GetShellWindowServices() { return gShellServices; }

}  // namespace kst
