#include "framework/core/process/CIdler.h"

#include "framework/core/process/ReportErrors.h"

namespace Tarvo {

namespace {

// UI thread only.
CLinkList<CIdler> gIdlers;
// The tasks inside RunOnce or RunUntilDone, innermost first (DoIdle may
// pump). A task's destructor clears its entries, so a task that deletes
// itself, or an outer one, in DoIdle is not touched afterwards.
struct Frame {
  CIdler* idler;
  Frame* outer;
};
Frame* gFrames = nullptr;

struct PushFrame {
  Frame frame;
  explicit PushFrame(CIdler* idler) : frame{idler, gFrames} { gFrames = &frame; }
  ~PushFrame() { gFrames = frame.outer; }
  bool Alive() const { return frame.idler != nullptr; }
};

}  // namespace

bool AnyIdlerRunning() { return !gIdlers.IsEmpty(); }

CIdler* GetFirstIdler() { return gIdlers.GetHead(); }

bool RunIdler() {
  if (CIdler* idler = gIdlers.GetHead()) idler->RunOnce();
  return !gIdlers.IsEmpty();
}

CIdler::~CIdler() {
  for (Frame* frame = gFrames; frame; frame = frame->outer)
    if (frame->idler == this) frame->idler = nullptr;
  if (IsRunning()) gIdlers.Remove(this);
}

void CIdler::Insert(bool ahead) {
  CIdler* before = gIdlers.GetHead();
  while (before && (ahead ? before->fPriority > fPriority : before->fPriority >= fPriority)) before = before->GetNext();
  gIdlers.InsertBefore(this, before);
}

void CIdler::Start(bool ahead) {
  if (IsRunning()) return;
  Insert(ahead);
  fFlags |= kRunning;
  Started();
}

void CIdler::Stop() {
  if (!IsRunning()) return;
  gIdlers.Remove(this);
  fFlags &= ~kRunning;
  Stopped();
}

void CIdler::SetPriority(std::int16_t priority, bool ahead) {
  if (!IsRunning()) {
    fPriority = priority;
    return;
  }
  if (priority == fPriority) {
    if (ahead) MoveAhead();
    return;
  }
  gIdlers.Remove(this);
  fPriority = priority;
  Insert(ahead);
}

void CIdler::MoveAhead() {
  if (!IsRunning()) return;
  gIdlers.Remove(this);
  Insert(true);
}

void CIdler::MoveBehind() {
  if (!IsRunning()) return;
  gIdlers.Remove(this);
  Insert(false);
}

void CIdler::RunOnce() {
  if (!IsRunning()) return;
  PushFrame push(this);
  RunReportingErrors([this, &push] {
    MoveBehind();
    const bool keep = DoIdle();
    if (!keep && push.Alive()) Stop();
  });
}

void CIdler::RunUntilDone() {
  if (!IsRunning()) return;
  MoveBehind();
  PushFrame push(this);
  while (push.Alive() && IsRunning()) {
    if (!DoIdle() && push.Alive()) Stop();
  }
}

}  // namespace Tarvo
