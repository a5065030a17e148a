// The modal drag loop: pointer and key input drive the source's
// QueryContinueDrag/GiveFeedback and the targets' DragEnter/DragOver/
// DragLeave/Drop; everything else is dispatched as usual so windows keep
// painting while the drag runs.
#include <utility>

#include "platform/WinGdi.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"

namespace {

constexpr const char16_t* kDragTrackerClass = u"KestrinDragTracker";

thread_local bool t_dragRunning = false;

bool RegisterTrackerClass() {
  static const bool registered = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = kDragTrackerClass;
    return RegisterClassExW(&cls) != 0;
  }();
  return registered;
}

bool IsPointerMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

LPCWSTR CursorForEffect(DWORD effect) {
  return (effect & (DROPEFFECT_MOVE | DROPEFFECT_COPY | DROPEFFECT_LINK)) ? IDC_ARROW : IDC_NO;
}

// One drag: owns the capture window and the reference to the target under
// the pointer, and gives both back however the loop ends.
class DragSession {
 public:
  DragSession(IDataObject* data, IDropSource* source, DWORD allowed) : data_(data), source_(source), allowed_(allowed) {
    t_dragRunning = true;
    if (RegisterTrackerClass())
      tracker_ = CreateWindowExW(0, kDragTrackerClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (tracker_) SetCapture(tracker_);
  }

  ~DragSession() {
    LeaveTarget();
    if (tracker_) {
      if (GetCapture() == tracker_) ReleaseCapture();
      DestroyWindow(tracker_);
    }
    t_dragRunning = false;
  }

  DragSession(const DragSession&) = delete;
  DragSession& operator=(const DragSession&) = delete;

  HRESULT Run(DWORD* effect) {
    GetCursorPos(&point_);
    keys_ = KestrinDragKeyState();
    HRESULT state = Step(false);
    bool quit = false;
    WPARAM quitCode = 0;
    while (state == S_OK) {
      MSG msg{};
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        quit = true;
        quitCode = msg.wParam;
        state = DRAGDROP_S_CANCEL;
        break;
      }
      if (got < 0) {
        state = E_UNEXPECTED;
        break;
      }
      if (IsPointerMessage(msg.message)) {
        point_ = msg.pt;
        keys_ = KestrinDragKeyState();
        state = Step(false);
      } else if (IsKeyMessage(msg.message)) {
        const bool escape =
            (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == static_cast<WPARAM>(VK_ESCAPE);
        keys_ = KestrinDragKeyState();
        state = Step(escape);
      } else {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }

    *effect = DROPEFFECT_NONE;
    if (state == DRAGDROP_S_DROP && target_ && (effect_ & allowed_)) {
      DWORD chosen = allowed_;
      IDropTarget* target = std::exchange(target_, nullptr);
      if (FAILED(target->Drop(data_, keys_, point_, &chosen))) chosen = DROPEFFECT_NONE;
      target->Release();
      *effect = chosen & allowed_;
    }
    LeaveTarget();
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    return state;
  }

 private:
  HRESULT Step(bool escape) {
    const HRESULT answer = source_->QueryContinueDrag(escape ? TRUE : FALSE, keys_);
    if (answer != S_OK) return answer;
    Track();
    return S_OK;
  }

  void Track() {
    IDropTarget* under = KestrinFindDropTarget(WindowFromPoint(point_));
    if (under && under == target_) {
      under->Release();
      DWORD e = allowed_;
      if (FAILED(target_->DragOver(keys_, point_, &e))) e = DROPEFFECT_NONE;
      effect_ = e & (allowed_ | DROPEFFECT_SCROLL);
    } else {
      LeaveTarget();
      target_ = under;
      effect_ = DROPEFFECT_NONE;
      if (target_) {
        DWORD e = allowed_;
        if (FAILED(target_->DragEnter(data_, keys_, point_, &e))) {
          target_->Release();
          target_ = nullptr;
          e = DROPEFFECT_NONE;
        }
        effect_ = e & (allowed_ | DROPEFFECT_SCROLL);
      }
    }
    if (source_->GiveFeedback(effect_) == DRAGDROP_S_USEDEFAULTCURSORS)
      SetCursor(LoadCursorW(nullptr, CursorForEffect(effect_)));
  }

  void LeaveTarget() {
    if (IDropTarget* target = std::exchange(target_, nullptr)) {
      target->DragLeave();
      target->Release();
    }
    effect_ = DROPEFFECT_NONE;
  }

  IDataObject* data_;
  IDropSource* source_;
  DWORD allowed_;
  HWND tracker_ = nullptr;
  IDropTarget* target_ = nullptr;
  DWORD effect_ = DROPEFFECT_NONE;
  POINT point_{};
  DWORD keys_ = 0;
};

}  // namespace

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  // A drag is modal for its thread; a second one from inside a callback
  // would fight the first over the capture.
  if (t_dragRunning) return E_UNEXPECTED;
  DragSession session(data, source, allowed);
  return session.Run(effect);
}
