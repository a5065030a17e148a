#include "framework/core/messaging/CDesktopHost.h"

#include <atomic>

namespace Tarvo {

namespace {
std::atomic<CDesktopHost*> gHost{nullptr};
}  // namespace

CHeadlessDesktopHost& GetHeadlessDesktopHost() {
  static CHeadlessDesktopHost* host = new CHeadlessDesktopHost;
  return *host;
}

CDesktopHost& GetDesktopHost() {
  CDesktopHost* host = gHost.load();
  return host ? *host : GetHeadlessDesktopHost();
}

void SetDesktopHost(CDesktopHost* host) { gHost.store(host); }

void CHeadlessDesktopHost::EnterModal() {
  std::lock_guard<std::mutex> lock(fMutex);
  ++fModalDepth;
}

void CHeadlessDesktopHost::LeaveModal() {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fModalDepth > 0) --fModalDepth;
}

int CHeadlessDesktopHost::ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) {
  std::lock_guard<std::mutex> lock(fMutex);
  fBoxes.push_back(Box{owner, text, title, style, fModalDepth});
  return fAnswer;
}

void CHeadlessDesktopHost::Beep(UINT type) {
  std::lock_guard<std::mutex> lock(fMutex);
  fBeeps.push_back(type);
}

void CHeadlessDesktopHost::Focus(HWND window) {
  std::lock_guard<std::mutex> lock(fMutex);
  fFocus = window;
}

void CHeadlessDesktopHost::ApplicationActivated(bool active) {
  std::lock_guard<std::mutex> lock(fMutex);
  fActivations.push_back(active);
}

std::vector<bool> CHeadlessDesktopHost::GetActivations() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fActivations;
}

void CHeadlessDesktopHost::SetAnswer(int code) {
  std::lock_guard<std::mutex> lock(fMutex);
  fAnswer = code;
}

std::vector<CHeadlessDesktopHost::Box> CHeadlessDesktopHost::GetBoxes() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fBoxes;
}

std::vector<UINT> CHeadlessDesktopHost::GetBeeps() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fBeeps;
}

std::int32_t CHeadlessDesktopHost::GetModalDepth() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fModalDepth;
}

HWND CHeadlessDesktopHost::GetFocus() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fFocus;
}

void CHeadlessDesktopHost::Reset() {
  std::lock_guard<std::mutex> lock(fMutex);
  fBoxes.clear();
  fBeeps.clear();
  fModalDepth = 0;
  fAnswer = 1;
  fFocus = nullptr;
  fActivations.clear();
}

}  // namespace Tarvo
