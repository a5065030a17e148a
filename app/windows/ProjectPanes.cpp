/*
 * Answers the browsing panes' questions about the running application and paints the small marks
 * of their rows. The state queries ask the application object anew at each call and give false or
 * null when there is none. For the marks, DrawTickBox calls DrawRowPicture, which takes the
 * picture from a cache shared by the whole process and falls back to plain fills while that
 * picture is empty. The remaining helpers keep hit testing, text width and count text the same in
 * each list.
 */
#include "app/windows/ProjectPanes.h"

#include <charconv>
#include <string>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkSpace.h"
#include "app/windows/ProfileGenerator.h"
#include "framework/controls/CButtonControls.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"

namespace kst {

bool IsGenerating() {
  const Application* application = GetApplication();
  return application && application->GetMode() == Application::kGenerating;
}

// Not the opposite of IsGenerating: without an application both return false, so code that needs
// an idle program must ask this one.
bool IsIdle() {
  const Application* application = GetApplication();
  return application && application->GetMode() == Application::kIdle;
}

ImageSetTree* CurrentImageSetTree() {
  const Application* application = GetApplication();
  return application ? application->GetImageSetTree() : nullptr;
}

// The search starts at the view's window, so any view inside it may call this. A view without a
// window, or a window without the pane or its button, makes the call do nothing; a missing tree
// disables the button.
void UpdateGenerateButton(const Tarvo::CView& view) {
  const ImageSetTree* tree = CurrentImageSetTree();
  const Tarvo::CWindow* window = view.GetWindow();
  auto* generator =
      window
          ? dynamic_cast<ProfileGenerator*>(window->FindSubViewByID(Tarvo::CObjID("Project/GenerateProfilePane"), true))
          : nullptr;
  if (Tarvo::CPushButton* button = generator ? generator->GetGenerateButton() : nullptr)
    button->SetViewEnabled(tree && tree->HasCheckedImage());
}

// Goes up to the main window first and then down again, since the settings pane need not lie on
// the caller's own chain of super-views. The cast also gives null when the view found under that
// key is of another type.
SettingPaneView* FindSettingPane(const Tarvo::CView& view) {
  const Tarvo::CView* main = view.FindSuperViewByID(Tarvo::CObjID(kMainWindowKey), true);
  if (!main) return nullptr;
  return dynamic_cast<SettingPaneView*>(main->FindSubViewByID(Tarvo::CObjID(kSettingPaneKey), true));
}

namespace {

using Tarvo::CColor;
using Tarvo::CFillTool;
using Tarvo::CRectL;

const char* RowPictureName(RowPicture picture) {
  switch (picture) {
    case RowPicture::kDiscloseRight: return "DiscloseRightXMac.png";
    case RowPicture::kDiscloseDown: return "DiscloseDownXMac.png";
    case RowPicture::kCheckmark: return "PSlotCheckmark.png";
    case RowPicture::kDashMark: return "PSlotDashMark.png";
    case RowPicture::kDetectionFailure: return "GridDetectionFailure.png";
  }
  return "";
}

// Kept once loaded: the resources do not change while the program runs.
// A picture that did not load is asked for again (the program's module may
// not have been known yet).
const Tarvo::CPicture& RowPictureFor(RowPicture picture) {
  // Indexed by the enumerator's value, so the five slots must match RowPicture: a new enumerator
  // needs another slot here and a name in RowPictureName.
  static Tarvo::CPicture pictures[5];
  const int index = static_cast<int>(picture);
  if (pictures[index].IsEmpty()) {
    try {
      pictures[index].Load(RowPictureName(picture));
    } catch (...) {
      // Emptied again after a failed load, so that DrawRowPicture sees it as missing and the next
      // drawing tries once more. The exception must not leave a paint call.
      pictures[index].Reset();
    }
  }
  return pictures[index];
}

void PaneFill(Tarvo::CSystemPort& port, const CRectL& box, const CColor& colour) {
  port.FillRect(box, CFillTool(colour, 0));
}

void DrawPlainRowPicture(Tarvo::CSystemPort& port, RowPicture picture, const CRectL& box) {
  const CColor ink(0x30, 0x30, 0x30);
  const int32_t midY = (box.top + box.bottom) / 2;
  switch (picture) {
    case RowPicture::kDiscloseRight:
      // Five columns one pixel wide, each a pixel shorter at both ends than the one before, make a
      // triangle pointing right. In a box 14 high they run from 10 pixels (2 to 12) down to 2 (6
      // to 8).
      for (int32_t i = 0; i < 5; ++i)
        PaneFill(port, CRectL(box.left + 4 + i, box.top + 2 + i, box.left + 5 + i, box.bottom - 2 - i), ink);
      break;
    case RowPicture::kDiscloseDown:
      // The same triangle turned downwards: five rows, in a box 14 wide from 10 pixels down to 2.
      for (int32_t i = 0; i < 5; ++i)
        PaneFill(port, CRectL(box.left + 2 + i, box.top + 4 + i, box.right - 2 - i, box.top + 5 + i), ink);
      break;
    case RowPicture::kCheckmark:
      PaneFill(port, CRectL(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3), ink);
      break;
    case RowPicture::kDashMark: PaneFill(port, CRectL(box.left + 3, midY - 1, box.right - 3, midY + 1), ink); break;
    case RowPicture::kDetectionFailure:
      // A red square with a white exclamation mark. In a box 14 high the bar covers rows 4 to 8
      // and the dot 9 to 11, which leaves one red row between them.
      PaneFill(port, CRectL(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2), CColor(0xD0, 0x30, 0x30));
      PaneFill(port, CRectL(box.left + 6, box.top + 4, box.left + 8, box.bottom - 6), CColor(0xFF, 0xFF, 0xFF));
      PaneFill(port, CRectL(box.left + 6, box.bottom - 5, box.left + 8, box.bottom - 3), CColor(0xFF, 0xFF, 0xFF));
      break;
  }
}

}  // namespace

void DrawRowPicture(Tarvo::CSystemPort& port, RowPicture picture, const CRectL& box) {
  const Tarvo::CPicture& loaded = RowPictureFor(picture);
  if (loaded.IsEmpty()) {
    DrawPlainRowPicture(port, picture, box);
    return;
  }
  // Drawn at its own size from the box's top left corner, never scaled; the box's right and bottom
  // edges matter to the plain drawing alone.
  port.DrawPicture(loaded, CRectL(box.left, box.top, box.left + loaded.GetWidth(), box.top + loaded.GetHeight()));
}

void DrawTickBox(Tarvo::CSystemPort& port, const CRectL& box, int state) {
  // The frame comes first so that the mark lies on top of it. A state that is neither ticked nor
  // partly ticked leaves the frame empty.
  Tarvo::CFrameGraphic(box, Tarvo::kFrameSolidGray).Draw(port);
  if (state == ParentNode::kTicked) DrawRowPicture(port, RowPicture::kCheckmark, box);
  if (state == ParentNode::kPartlyTicked) DrawRowPicture(port, RowPicture::kDashMark, box);
}

bool InRowBox(const CRectL& box, std::int32_t x, std::int32_t y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

const Tarvo::CFont* RowFont() { return Tarvo::GetFontByKind(Tarvo::kFont_UI); }

std::int32_t RowTextWidth(Tarvo::CSystemPort* port, const Tarvo::CString& text) {
  const Tarvo::CFont* font = RowFont();
  return port && font ? port->GetTextWidth(text, *font, 0) : 0;
}

void FillRowBox(Tarvo::CSystemPort& port, const CRectL& box, const Tarvo::CColor& colour) {
  port.FillRect(box, Tarvo::CFillTool(colour, 0));
}

Tarvo::CString RowCountText(std::size_t count) {
  // A 64-bit count has at most 20 digits, so 24 characters are enough. to_chars writes no
  // terminating zero, hence the string is built up to the returned end.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, count).ptr;
  return Tarvo::CString::FromUTF8(std::string(buffer, end));
}

}  // namespace kst
