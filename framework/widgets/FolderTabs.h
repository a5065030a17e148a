// The folder tabs that the tabbed frame and the tab docks draw alike: the
// sliced tab images with their title, the white line that joins the front
// tab to its page, and the option-menu flyout button at the row's end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CDrawTools;
class CInputSample;
class CMenu;
class CMessenger;
class CView;
class CFillTool;
class CFont;
class CStateImage;
class CString;
class CSystemPort;

// Paints the picture's shape in `fill` (a fill image) or draws it as it is.
void PaintTabImage(CSystemPort& port, CStateImage* image, const CRectL& rect, const CFillTool* fill);
// One tab at `rect`; `lookFront` for the front and the pressed tab. The
// title is cut to the tab's width less 32.
void DrawFolderTab(CSystemPort& port, CDrawTools& tools, const CRectL& rect, bool lookFront, CString title,
                   const CFont& font);
// The white line under the row except below the front tab at `rect`, from
// `left` to `right`.
void DrawFrontTabJoin(CSystemPort& port, const CRectL& rect, std::int32_t left, std::int32_t right);
// The flyout button in `flyout` (the row's right 18 pixels), its arrow in
// the draw state given.
void DrawTabFlyout(CSystemPort& port, CDrawTools& tools, const CRectL& flyout, bool lively, std::uint32_t state);

// The left edges of tabs of the given widths from `x0`, each starting
// `overlap` pixels before the end of the one before; a row wider than
// `xEnd` is squeezed towards its start and pushed back from its end,
// keeping `step` pixels of every tab.
void PlaceFolderTabs(const std::vector<std::int32_t>& width, std::int32_t x0, std::int32_t xEnd, std::int32_t overlap,
                     std::int32_t step, std::vector<std::int32_t>& left);
// Opens `menu` for `target` under the flyout at `flyout` (in `view`'s
// coordinates), the flyout shown pressed meanwhile through `setState`,
// which is given the whole flyout state; a menu closed by this very press
// stays closed.
void PopUpFlyoutMenu(CView& view, CMenu& menu, const CInputSample& sample, const CRectL& flyout, CMessenger* target,
                     std::uint32_t state, const std::function<void(std::uint32_t)>& setState);

}  // namespace Tarvo
