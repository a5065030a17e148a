#include "framework/widgets/CLiveResizer.h"

#include <algorithm>
#include <cstdint>

#include "framework/windows/CSizeBox.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

class LiveResizerMaker : public CLiveResizerMaker {
 public:
  CTracker* MakeResizer(CWindow& window) override { return new CLiveResizer(window); }
};

std::int32_t Clamped(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 32767)); }

}  // namespace

CLiveResizer::CLiveResizer(CWindow& window) : CTracker(0u, &window), fWindow(window) {}

bool CLiveResizer::OnBegin() {
  HWND handle = fWindow.GetHandle();
  RECT r{};
  if (!handle || !GetWindowRect(handle, &r)) return false;
  fStartSize = fLastSize = CPointL{r.right - r.left, r.bottom - r.top};
  // The smallest window: the view's minimum plus what the frame takes.
  RECT client{};
  GetClientRect(handle, &client);
  const CPointL min = fWindow.GetMinSize();
  fMinimum = CPointL{std::max<std::int32_t>(1, min.x + (fStartSize.x - (client.right - client.left))),
                     std::max<std::int32_t>(1, min.y + (fStartSize.y - (client.bottom - client.top)))};
  return true;
}

CPointL CLiveResizer::SizeFor(std::int32_t dx, std::int32_t dy) const {
  return CPointL{std::max(fMinimum.x, Clamped(std::int64_t(fStartSize.x) + dx)),
                 std::max(fMinimum.y, Clamped(std::int64_t(fStartSize.y) + dy))};
}

bool CLiveResizer::OnContinue(bool, bool) {
  const CPointL& now = GetCurrentState().position;
  const CPointL& start = GetStart().position;
  const CPointL size = SizeFor(now.x - start.x, now.y - start.y);
  if (size == fLastSize) return true;
  fLastSize = size;
  SetWindowPos(fWindow.GetHandle(), nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  fWindow.UpdateNow();
  return true;
}

void InstallLiveResizer() {
  static LiveResizerMaker maker;
  CLiveResizerMaker::Install(&maker);
}

}  // namespace Tarvo
