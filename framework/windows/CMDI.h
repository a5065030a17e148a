// Multiple documents in one frame: the frame window names the pane that
// holds its documents, and that pane makes and subclasses the system's MDI
// client window, whose children are the framework's document windows.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

class CMDIPane;

class CMDIFrame : public CWindow {
 public:
  CMDIFrame(CMessenger* super, const CLayoutItem& item);
  CMDIFrame(CMessenger* super, std::uint32_t features, const CWindowPlacement& placement, CObjID id, CObjID mdiPaneId,
            bool autoOpen);
  ~CMDIFrame() override;

  // The sub-view of the pane id, searched through the whole tree.
  virtual CMDIPane* GetMDIPane() const;
  CObjID GetMDIPaneID() const { return fMDIPaneID; }
  // Closing the frame quits the application.
  bool HandleCommand(const CCommandMessage& message) override;
  // The frame's default procedure goes through its MDI client.
  LRESULT DefaultProc(const CNativeMessage& m) override;

  // The MDI frame behind a messenger's owner window, or null.
  static CMDIFrame* FromMessenger(const CMessenger* messenger);

 private:
  // The frame shows the process's menu bar.
  void TakeProcessMenuBar();
  CObjID fMDIPaneID;
};

class CMDIPane : public CPane {
 public:
  // The control identifier of every framework MDI client window.
  static constexpr LONG_PTR kClientID = 0x4D444943;  // "MDIC"

  CMDIPane(CView* super, const CLayoutItem& item);
  CMDIPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id);
  ~CMDIPane() override;

  HWND GetClientWindow() const { return fClient; }
  static bool IsMDIClient(HWND window);
  static CMDIPane* FromClient(HWND window);

  void ResizeFrameBy(const CRectL& delta) override;
  void DrawBackground(const CViewRegion& region) override;
  void AdjustCursor(const CInputState& state) override;
  void PressPrimary(const CInputSample&) override {}
  void OnShow() override;
  void OnHide() override;
  void OnEnable() override;
  void OnDisable() override;
  HWND GetContainerHandle() const override;

  virtual bool HandleControlCommand(std::int32_t) { return false; }
  virtual LRESULT OnCancelMode(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnLeftButtonDown(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnLeftButtonUp(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnLeftButtonDoubleClick(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnRightButtonDown(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnRightButtonUp(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnRightButtonDoubleClick(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnSetCursor(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnKey(const CNativeMessage& m);
  virtual LRESULT OnSystemKey(const CNativeMessage& m);
  virtual LRESULT OnSetFocus(const CNativeMessage& m);
  virtual LRESULT OnKillFocus(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT OnOtherMessage(const CNativeMessage& m) { return CallPreviousProc(m); }
  virtual LRESULT CallPreviousProc(const CNativeMessage& m);
  virtual LRESULT DispatchClientMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void CreateClient();
  CRectL FrameInPort() const;
  static LRESULT ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND fClient = nullptr;
  WNDPROC fPreviousProc = nullptr;
};

// Makes the native window of an MDI document in its frame's client; throws
// CSystemError(ERROR_INVALID_WINDOW_HANDLE) when the document's super lies
// in no MDI frame or the frame has no client window.
HWND CreateMDIDocumentWindow(CMessenger* super, const std::u16string& title, DWORD style, DWORD exStyle);

}  // namespace Tarvo
