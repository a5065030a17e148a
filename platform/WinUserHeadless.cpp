// Message boxes, beeps, the start-up calls of OLE and the common controls,
// and the test controls of the headless backend.
#include <algorithm>
#include <utility>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

// Buttons of each message-box type, in the order the box shows them.
std::vector<int> Buttons(UINT type) {
  // The mask strips the icon, default-button and other bits. A type outside the list gives no
  // buttons, which MessageBoxW turns into an error.
  switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
  }
}

}  // namespace

BOOL KestrinIsHeadless() { return KestrinWindowBackendInUse() ? FALSE : TRUE; }

// Shows nothing and does not wait: the call is recorded and answered at once, from the queued
// answers or else with the default button.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::vector<int> buttons = Buttons(type);
  if (buttons.empty()) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Null text is recorded as empty and a null caption as "Error". The record is made whether or
  // not an answer is queued.
  state.boxes.push_back(KestrinMessageBoxCall{owner, text ? std::u16string(text) : std::u16string(),
                                              caption ? std::u16string(caption) : std::u16string(u"Error"), type});
  // Queued answers are used first in, first out, and are not checked against the buttons of the
  // box.
  if (!state.boxAnswers.empty()) {
    const int answer = state.boxAnswers.front();
    state.boxAnswers.pop_front();
    return answer;
  }
  // The default-button bits count from 0 once shifted: MB_YESNO with MB_DEFBUTTON2 gives 0x100 >>
  // 8 = 1, so IDNO. An index past the last button falls back to the first.
  const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  return defaultIndex < buttons.size() ? buttons[defaultIndex] : buttons.front();
}

BOOL MessageBeep(UINT type) {
  KestrinBackendBeep();
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.beeps.push_back(type);
  return TRUE;
}

HRESULT OleInitialize(LPVOID) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  // The count belongs to the calling thread's queue. Its first call gets S_OK and nested ones
  // S_FALSE.
  return queue->oleInitCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  // An unmatched call leaves the count at 0.
  if (queue->oleInitCount > 0) --queue->oleInitCount;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

void KestrinHeadlessQueueMessageBoxAnswer(int answer) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.boxAnswers.push_back(answer);
}

std::vector<KestrinMessageBoxCall> KestrinHeadlessTakeMessageBoxes() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Hands the records over and leaves an empty list, so the next call returns only newer boxes.
  return std::exchange(state.boxes, {});
}

std::vector<UINT> KestrinHeadlessTakeBeeps() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.beeps, {});
}

void KestrinHeadlessReset() {
  KestrinHeadlessUseSystemClock();
  KestrinHeadlessSetMonitors(nullptr, nullptr, 0);
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Only the calling thread's queue is cleared here, so a reset has to run on the thread whose
  // messages and timers should go.
  auto queue = CurrentQueueLocked(state);
  queue->posted.clear();
  queue->input.clear();
  queue->quitPosted = false;
  queue->quitCode = 0;
  queue->timers.clear();
  std::fill(std::begin(queue->keyState), std::end(queue->keyState), 0);
  std::fill(std::begin(state.asyncKeys), std::end(state.asyncKeys), 0);
  std::fill(std::begin(state.asyncPressed), std::end(state.asyncPressed), false);
  state.cursor = POINT{0, 0};
  state.capture = nullptr;
  state.swapButtons = false;
  state.keyboardCues = false;
  state.lastClick = ClickRecord{};
  state.boxAnswers.clear();
  state.popupAnswers.clear();
  state.popups.clear();
  state.boxes.clear();
  state.beeps.clear();
}
