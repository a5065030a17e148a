/*
 * Builds the main window from its layout, connects its panes and turns keys, the close box and
 * dropped files into calls on the application and the window services. Initialize needs the
 * layout's views in place, and starts the task timer once everything is connected. A drop passes
 * through FindDropView, which fills the shared pending list, then DropHook2, which picks the
 * effect, and DropHook5, which starts a timer; AddDroppedFiles does the adding when that timer
 * fires. Both timers and two global registrations hold a plain pointer to the window, so the
 * destructor has to withdraw them.
 */
#include "app/shell/BrowserWindow.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserDocument.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/PendingImageList.h"
#include "app/shell/WindowServices.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/core/messaging/CBroadcaster.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CSizeBar.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindowKinds.h"
#include "platform/WinOle.h"
#include "platform/WinShellDrop.h"

namespace kst {

namespace {

constexpr std::uint32_t kFeatures = Tarvo::kWin_CanClose | Tarvo::kWin_CanMove | Tarvo::kWin_CanSize |
                                    Tarvo::kWin_HasSizeBox | Tarvo::kWin_CanMaximize | Tarvo::kWin_CanMinimize |
                                    Tarvo::kWin_CanTarget | Tarvo::kWin_CanBullseye | Tarvo::kWin_OpenHidden;
// Stops the build when a change to a flag's value or to the list above alters the combined mask.
static_assert(kFeatures == 0x5EF);

// The main window stores its geometry once, when its execution ends.
bool gLayoutToSave = false;

// Without a main monitor the default size is worked out from a 1000 by 850 rectangle, so the
// window still gets a placement.
Tarvo::CWindowDescription Description(BrowserDocument* document) {
  Tarvo::CWindowDescription d;
  d.super = document;
  d.kind = Tarvo::kWin_Document;
  d.features = kFeatures;
  Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(true);
  desktop->Refresh();
  Tarvo::CRectL monitor{0, 0, 1000, 850};
  if (Tarvo::CMonitor* main = desktop->GetMainMonitor()) main->GetBounds(monitor);
  d.placement = Tarvo::CWindowPlacement(0, DefaultWindowSize(monitor), Tarvo::CPointL{0, 0});
  d.id = ObjectId("Project/Window/BrowserWindow");
  return d;
}

// The timer stands still during the hand-back, so a pass that lets timers run is not entered a
// second time, and the next interval begins only after the work.
void FireTaskTimer(Tarvo::CTimer* timer, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* window) {
  timer->Stop();
  static_cast<BrowserWindow*>(window)->HandBackFinishedTasks();
  timer->Start();
}

// Fires once per drop, because AddDroppedFiles stops the timer itself.
void FireDropTimer(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* window) {
  static_cast<BrowserWindow*>(window)->AddDroppedFiles();
}

// With no application this is false for every mode, so a caller can't take "not generating" to
// mean "idle".
bool IsMode(int32_t mode) {
  const Application* app = GetApplication();
  return app && app->GetMode() == mode;
}

void ShowDropFailure() {
  const Tarvo::CString text =
      Tarvo::CString("$$$/Project/BrowserWindow/DropFailed/Message=The dropped files could not be added.").Localize();
  ShowApplicationAlert(text, 3);
}

// Only regular files: a FIFO or a device would block the read that follows,
// and a folder is no image. False when the source has not handed the list
// over yet (an X drag gives it only at the drop).
bool CollectDroppedFiles(IDataObject& data, PendingImageList& pending) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data.GetData(&format, &medium) != S_OK) return false;
  const std::vector<std::u16string> names = KestrinDropFileNames(static_cast<HDROP>(medium.hGlobal));
  // The names are already copied into the vector, so the medium can go before the slower checks on
  // disk.
  ReleaseStgMedium(&medium);
  for (const std::u16string& name : names) {
    const std::string path = Tarvo::CString(name).ToUTF8String();
    // With an error code the check returns false instead of throwing, so a name that is missing or
    // can't be examined is skipped and the rest of the list still counts.
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(path), error)) pending.Add(path);
  }
  // True means the list arrived, even if no name in it passed the check; the caller then stops
  // waiting for it.
  return true;
}

// Takes the size written in the layout as the window's minimum size. A dimension left unset
// becomes 0, so an item with width 900 and no height gives a minimum of 900 by 0.
class BrowserWindowBuilder : public Tarvo::CWindowBuilder<BrowserWindow> {
 public:
  BrowserWindowBuilder() : CWindowBuilder("BrowserWindow") {}
  void ApplyAttributes(Tarvo::CWindow& window, Tarvo::CLayoutContext& context) override {
    CWindowBuilder::ApplyAttributes(window, context);
    const Tarvo::CLayoutItem& item = context.GetItem();
    if (auto* browser = dynamic_cast<BrowserWindow*>(&window))
      browser->SetMinimumSize(Tarvo::CPointL{item.width == Tarvo::kLayoutUnset ? 0 : item.width,
                                             item.height == Tarvo::kLayoutUnset ? 0 : item.height});
  }
};

}  // namespace

// The static is built at the first call and lives until the program ends; further calls do
// nothing.
void RegisterBrowserWindowBuilder() { static BrowserWindowBuilder builder; }

BrowserWindow::BrowserWindow(BrowserDocument* document)
    : CWindow(Description(document)),
      fDocument(document),
      fDropTimer(Tarvo::CTimeStamp(0.1), FireDropTimer, this),
      fTaskTimer(Tarvo::CTimeStamp(1.0), FireTaskTimer, this) {
  Construct();
}

// fDocument is null here when the layout's parent messenger is not a BrowserDocument.
BrowserWindow::BrowserWindow(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item)
    : CWindow(super, item),
      fDocument(dynamic_cast<BrowserDocument*>(super)),
      fDropTimer(Tarvo::CTimeStamp(0.1), FireDropTimer, this),
      fTaskTimer(Tarvo::CTimeStamp(1.0), FireTaskTimer, this) {
  Construct();
}

// Shared by both constructors. Setting the flag arms the one layout save that EndExecution makes.
void BrowserWindow::Construct() {
  fPending = &PendingImageList::Get();
  gLayoutToSave = true;
}

// The timers go first, since their callbacks cast the stored pointer back to this window. Each
// global is cleared only if it still names this window, so one registered later keeps its place.
// The panes are disconnected here, while the window's own members still exist.
BrowserWindow::~BrowserWindow() {
  fTaskTimer.Stop();
  fDropTimer.Stop();
  if (GetBrowserWindowView() == this) SetBrowserWindowView(nullptr);
  if (GetHandOverTarget() == this) SetHandOverTarget(nullptr);
  GetWindowServices().DisconnectPanes(*this);
}

// Nothing is cached: each getter below searches again, and its callers allow for a null result.
Tarvo::CView* BrowserWindow::FindPane(const char* id) const { return FindSubViewByID(ObjectId(id), true); }

Tarvo::CView* BrowserWindow::GetImagePreview() const { return FindPane("Project/Control/ImagePreview"); }
Tarvo::CView* BrowserWindow::GetImagePreviewTool() const { return FindPane("Project/Control/ImagePreviewTool"); }
Tarvo::CView* BrowserWindow::GetProfileGenerator() const { return FindPane("Project/GenerateProfilePane"); }
Tarvo::CView* BrowserWindow::GetImageSet() const { return FindPane("Project/BrowserWindow/ImageSet"); }
Tarvo::CView* BrowserWindow::GetCustomSet() const { return FindPane("Project/BrowserWindow/CustomSet"); }
Tarvo::CView* BrowserWindow::GetThumbnail() const { return FindPane("Project/BrowserWindow/Thumbnail"); }

void BrowserWindow::Initialize() {
  CWindow::Initialize();
  Tarvo::CString title;
  GetTitle(title);
  // The title from the layout is replaced by its localized form before UpdateTitle can add a
  // project name to it.
  SetTitle(title.Localize());
  if (Application* app = GetApplication()) SetMenuBar(app->GetMenuBar());
  fSettingPane = FindPane("Project/SettingPane");
  fTopSplitter = Find<Tarvo::CSizeBar>("Project/BrowserWindow/TopTabSizer");
  fLeftSplitter = Find<Tarvo::CSizeBar>("Project/BrowserWindow/LeftTabSizer");
  fRightSplitter = Find<Tarvo::CSizeBar>("Project/BrowserWindow/RightTabSizer");
  fCenterSplitter = Find<Tarvo::CSizeBar>("Project/BrowserWindow/CenterTabSizer");
  fImageSetSplitter = Find<Tarvo::CSizeBar>("Project/BrowserWindow/ImageSetSizer");
  fImageSetFrame = FindPane("Project/BrowserWindow/ImageSetPane");
  fCustomSetFrame = FindPane("Project/BrowserWindow/CustomSetPane");
  fLeftFrame = FindPane("Project/BrowserWindow/LeftMainFrame");
  fCenterFrame = FindPane("Project/BrowserWindow/CenterMainFrame");
  if (Application* app = GetApplication()) {
    SetSmallIcon(app->GetSmallIcon());
    SetLargeIcon(app->GetLargeIcon());
  }
  // While ImagePreviewTool is disabled, HandleKey leaves every key to the base class, so disabling
  // it here also turns the shortcuts off.
  for (Tarvo::CView* view : {static_cast<Tarvo::CView*>(fTopSplitter), static_cast<Tarvo::CView*>(fCenterSplitter),
                             fSettingPane, GetProfileGenerator(), GetImagePreviewTool()})
    if (view) view->SetViewEnabled(false);
  // In each pair the first pane broadcasts and the second listens. ImageSet and CustomSet stand in
  // both orders because each follows the other.
  const std::pair<Tarvo::CView*, Tarvo::CView*> wires[] = {{GetImageSet(), GetThumbnail()},
                                                           {GetImageSet(), GetCustomSet()},
                                                           {GetCustomSet(), GetThumbnail()},
                                                           {GetCustomSet(), GetImageSet()},
                                                           {GetImagePreviewTool(), GetImagePreview()},
                                                           {GetThumbnail(), GetCustomSet()},
                                                           {GetThumbnail(), GetImagePreview()},
                                                           {GetThumbnail(), GetImagePreviewTool()}};
  for (const auto& [from, to] : wires) {
    // A cast of a null pane gives null, so a pane absent from the layout, or one of another type,
    // only loses its own connections.
    auto* broadcaster = dynamic_cast<Tarvo::CBroadcaster*>(from);
    auto* listener = dynamic_cast<Tarvo::CListener*>(to);
    if (broadcaster && listener) broadcaster->AddListener(listener);
  }
  GetWindowServices().ConnectPanes(*this);
  SetBrowserWindowView(this);
  SetHandOverTarget(this);
  RestoreLayout();
  // Started last, so no hand-back can reach the panes before they are connected and the layout is
  // restored.
  fTaskTimer.Start();
}

void BrowserWindow::SelectNode(ParentNode* node) { GetWindowServices().SelectNode(*this, node); }
bool BrowserWindow::HasCurrentImageSet() const { return GetWindowServices().HasCurrentImageSet(*this); }

void BrowserWindow::ShowAndActivate() {
  if (!IsVisible()) Show();
  Select();
}

std::uint32_t BrowserWindow::ChooseImageKind(std::uint32_t kinds) { return GetWindowServices().ChooseImageKind(kinds); }

void BrowserWindow::RefreshImageSet() {
  if (Tarvo::CView* imageSet = GetImageSet()) GetWindowServices().RefreshImageSet(*imageSet);
}

void BrowserWindow::EndExecution() {
  if (gLayoutToSave) {
    // Cleared before the save, so a repeated call, or one made during the save, does not store the
    // geometry again. The save itself comes before the base class ends the window.
    gLayoutToSave = false;
    SaveLayout();
  }
  CWindow::EndExecution();
}

void BrowserWindow::UpdateTitle() {
  static const Tarvo::CString separator(" - ");
  Tarvo::CString title;
  GetTitle(title);
  const Application* app = GetApplication();
  const Tarvo::CString name = app ? app->GetProjectName() : Tarvo::CString();
  std::string text = title.ToUTF8String();
  // Everything from the first separator on is replaced, so names don't pile up: "App - Old" with
  // project "New" is cut to "App" and becomes "App - New", and with no project it stays "App". A
  // base title holding " - " itself would be cut there too.
  const std::size_t at = text.find(" - ");
  if (at != std::string::npos) text.erase(at);
  if (name.IsNotEmpty()) text += " - " + name.ToUTF8String();
  SetTitle(Tarvo::CString::FromUTF8(text));
}

bool BrowserWindow::HandleCommand(const Tarvo::CCommandMessage& message) {
  static const Tarvo::CObjID closeBox(Tarvo::CCommandRange{}, "Tarvo/Window/CloseBox");
  if (message.GetID() != closeBox) return CWindow::HandleCommand(message);
  // The close box ends the program, never only the window.
  if (Application* app = GetApplication(); app && app->SaveChangesPrompt() == 1) app->RequestEnd(true);
  // Handled whatever the prompt returned: after any answer but 1 the window stays open, and the
  // base class doesn't see the command and close it alone.
  return true;
}

bool BrowserWindow::HandleKey(const Tarvo::CKeyboardMessage& message) {
  Tarvo::CView* tool = GetImagePreviewTool();
  if (!tool || !tool->IsEnabled()) return CWindow::HandleKey(message);
  const UINT kind = message.GetNative().message;
  const bool down = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
  // Other modifier bits are masked off so that the comparisons below can be exact: Control+Shift+1
  // leaves two bits set and matches neither zoom branch.
  const std::uint32_t mods =
      message.GetModifiers().GetBits() &
      (Tarvo::CKeyModifiers::kOption | Tarvo::CKeyModifiers::kControl | Tarvo::CKeyModifiers::kShift);
  const std::uint32_t key = message.GetVirtualKey();
  WindowServices& services = GetWindowServices();
  Tarvo::CView* preview = GetImagePreview();
  bool handled = false;
  // The key counts as handled even when there is no preview to zoom, so it does not travel on to
  // the base class.
  auto zoom = [&](WindowServices::Zoom how) {
    if (preview) services.ZoomPreview(*preview, how);
    handled = true;
  };
  if (down && mods == Tarvo::CKeyModifiers::kControl) {
    if (key == VK_OEM_PLUS || key == VK_ADD) zoom(WindowServices::Zoom::kIn);
    if (key == VK_OEM_MINUS || key == VK_SUBTRACT) zoom(WindowServices::Zoom::kOut);
    if (key == '0' || key == VK_NUMPAD0) zoom(WindowServices::Zoom::kFit);
    if (key == '1' || key == VK_NUMPAD0 + 1) zoom(WindowServices::Zoom::kActualPixels);
  } else if (down && mods == (Tarvo::CKeyModifiers::kControl | Tarvo::CKeyModifiers::kOption)) {
    // With Option added, 0 means actual pixels, the same as Control+1, while Control+0 alone fits
    // the image.
    if (key == '0' || key == VK_NUMPAD0) zoom(WindowServices::Zoom::kActualPixels);
  }
  // The tool letters are tested after the zoom keys, also when one matched.
  if (kind == WM_CHAR) {
    const std::uint32_t c = message.GetCharacter();
    if (c == 'Z' || c == 'z') services.SelectTool(WindowServices::Tool::kZoom), handled = true;
    if (c == 'H' || c == 'h') services.SelectTool(WindowServices::Tool::kHand), handled = true;
    // Outside idle mode R is not consumed here and goes on to the base class, unlike Z and H.
    if ((c == 'R' || c == 'r') && IsMode(Application::kIdle))
      services.SelectTool(WindowServices::Tool::kRuler), handled = true;
  }
  // Escape acts only during generation and in the visible, active window; at other times it stays
  // free for the base class.
  if (down && key == VK_ESCAPE && IsMode(Application::kGenerating) && IsVisible() && IsViewActive()) {
    if (Tarvo::CView* generator = GetProfileGenerator()) services.ToggleGenerate(*generator);
    handled = true;
  }
  return handled || CWindow::HandleKey(message);
}

Tarvo::CView* BrowserWindow::FindDropView(Tarvo::CDrop& drop) {
  if (drop.GetDrag() || !drop.GetData() || !IsMode(Application::kIdle)) return nullptr;
  // The list is shared, so leftovers from an earlier drag must go before this one is collected. A
  // drop refused above returns before this and leaves files still waiting for the timer untouched.
  fPending->Clear();
  fDropFailed = false;
  fListAwaited = false;
  try {
    std::uint32_t found = 0;
    if (drop.FindFileKinds(Tarvo::kDropFiles_Files, found) && (found & Tarvo::kDropFiles_Files))
      fListAwaited = !CollectDroppedFiles(*drop.GetData(), *fPending);
  } catch (...) {
    // A half-collected list is dropped, and the failure is only noted here; DropHook5 shows the
    // message and resets the flag.
    fPending->Clear();
    fDropFailed = true;
  }
  return this;
}

void BrowserWindow::DropHook2(Tarvo::CDrop& drop) {
  // A list still awaited counts as files, otherwise a source that gives it only at the drop would
  // be turned away while hovering.
  if ((!fPending->HasFiles() && !fListAwaited) || IsMode(Application::kGenerating)) {
    drop.SetEffect(Tarvo::kDropEffect_None);
    return;
  }
  drop.ChooseEffect(Tarvo::kDropEffect_Copy);
}

void BrowserWindow::DropHook5(Tarvo::CDrop& drop) {
  // No effect goes back to the source: the files stay where they are.
  drop.SetEffect(Tarvo::kDropEffect_None);
  DropHook4(drop);
  if (fDropFailed) {
    fDropFailed = false;
    ShowDropFailure();
    return;
  }
  // The mode is tested again because it may have changed since FindDropView. Adding can ask the
  // user for the image kind, so it is left to the timer and happens after this hook has returned.
  if (fPending->HasFiles() && IsMode(Application::kIdle)) {
    // Stopping first restarts the interval, so two quick drops lead to one firing.
    fDropTimer.Stop();
    fDropTimer.Start();
  }
}

void BrowserWindow::AddDroppedFiles() {
  // Comes before anything that can ask the user or throw, so the timer can't fire again for the
  // same files.
  fDropTimer.Stop();
  Application* app = GetApplication();
  if (!app || !fPending->HasFiles()) return;
  try {
    // Files dropped with no project open start a new one, and this must precede the request for
    // the tree that takes them.
    if (!app->GetProject()) app->NewProject();
    if (ImageSetTree* tree = app->GetImageSetTree())
      tree->AddPendingImages(*fPending, [](uint32_t kinds) { return GetWindowServices().ChooseImageKind(kinds); });
    if (Tarvo::CView* imageSet = GetImageSet()) GetWindowServices().RefreshImageSet(*imageSet);
  } catch (...) {
    // Told, not swallowed: the user dropped files and would see nothing.
    fPending->Clear();
    ShowDropFailure();
  }
}

// Returns the total over the panes that exist. FireTaskTimer calls it at each interval and ignores
// the count.
unsigned BrowserWindow::HandBackFinishedTasks() {
  unsigned count = 0;
  WindowServices& services = GetWindowServices();
  for (Tarvo::CView* pane : {GetImagePreview(), GetThumbnail(), GetProfileGenerator()})
    if (pane) count += services.HandBackFinishedTasks(*pane);
  return count;
}

}  // namespace kst
