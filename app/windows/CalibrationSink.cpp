/*
 * Forwards the worker's posts to the pane and turns its two questions into blocking calls: the
 * text first, then a request flag, then sleeping and polling until the pane's state shows an
 * answer.
 */
#include "app/windows/CalibrationSink.h"

#include "app/windows/ProfileGenerator.h"
#include "raw/pipe/wz_thread.h"

namespace kst {

namespace {
constexpr double kAnswerPoll = 1.0 / 30.0;
}

void PaneCalibrationSink::PostStatus(int32_t code, double value, const Tarvo::CString& text) {
  fPane.PostStatus(code, value, text);
}
void PaneCalibrationSink::SetError(const Tarvo::CString& text) { fPane.SetError(text); }
void PaneCalibrationSink::SetNotice(const Tarvo::CString& text) { fPane.SetNotice(text); }
bool PaneCalibrationSink::IsStopRequested() { return fPane.IsStopRequested(); }
void PaneCalibrationSink::SetCurrentImage(ParentNode* node) { fPane.SetCurrentImage(node); }
std::recursive_mutex& PaneCalibrationSink::GetStatusLock() { return fPane.GetStatusLock(); }

bool PaneCalibrationSink::AskSaveLocation(const std::string& proposed, std::string& folder, std::string& name) {
  // The name is in place before the request is raised, since whoever serves the flag may read it
  // at once.
  fPane.SetSaveName(Tarvo::CString::FromUTF8(proposed));
  fPane.SetSaveRequest(true);
  while (fPane.GetSaveRequest()) wz_sleep_seconds(kAnswerPoll);
  if (!fPane.GetSaveAccepted()) return false;
  Tarvo::CDirectory chosen;
  fPane.GetSaveFolder(chosen);
  Tarvo::CString chosenName;
  fPane.GetSaveName(chosenName);
  folder = chosen.GetPath().ToUTF8String();
  name = chosenName.ToUTF8String();
  return true;
}

int32_t PaneCalibrationSink::AskAppend(const Tarvo::CString& question) {
  fPane.SetQuestion(question);
  fPane.SetAppendRequest(true);
  for (;;) {
    Tarvo::CString pending;
    fPane.GetQuestion(pending);
    // An emptied question is the sign that the answer is in; one that is empty from the start
    // would end the wait at once.
    if (pending.IsEmpty()) break;
    wz_sleep_seconds(kAnswerPoll);
  }
  return fPane.GetAnswer();
}

}  // namespace kst
