#include "framework/draw/CDrawTools.h"

#include <algorithm>

#include "framework/core/drawing/DrawingSupport.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "framework/core/text/Locale.h"
#include "framework/draw/CImagePort.h"

namespace Tarvo {

namespace {

// Colour entries 1-18: a system colour index, the literal black word, or a
// copy of another entry.
struct ColorSource {
  int sysColor;  // -1: none
  int copyOf;    // 0: none; 4 with sysColor -1 and copyOf 0 means black
};

constexpr ColorSource kColors[18] = {
    {COLOR_BTNFACE, 0},
    {COLOR_WINDOW, 0},
    {COLOR_APPWORKSPACE, 0},
    {-1, 0},
    {COLOR_3DDKSHADOW, 0},
    {COLOR_BTNSHADOW, 0},
    {COLOR_3DLIGHT, 0},
    {COLOR_BTNHIGHLIGHT, 0},
    {COLOR_BTNTEXT, 0},
    {COLOR_HIGHLIGHTTEXT, 0},
    {COLOR_GRAYTEXT, 0},
    {COLOR_HIGHLIGHT, 0},
    {-1, 4},
    {-1, 6},
    {-1, 9},
    {-1, 9},
    {-1, 10},
    {-1, 10},
};

// Fill entries 21-49 and line entries 50-78 follow one pattern: the first
// four are literal tools, then tools of colour or bitmap entries, or
// shares of another entry. Offsets are from the first entry of the kind.
enum class Source { kBlack, kWhite, kInvert, kDither, kColor, kBitmap, kShare, kGray };
struct ToolSource {
  Source source;
  int entry;
};

constexpr ToolSource kFills[29] = {
    {Source::kBlack, 0},  {Source::kWhite, 0},   {Source::kInvert, 0},  {Source::kDither, 0}, {Source::kColor, 1},
    {Source::kColor, 2},  {Source::kColor, 3},   {Source::kColor, 4},   {Source::kColor, 5},  {Source::kColor, 6},
    {Source::kColor, 7},  {Source::kColor, 8},   {Source::kColor, 9},   {Source::kColor, 10}, {Source::kColor, 11},
    {Source::kColor, 12}, {Source::kBitmap, 19}, {Source::kBitmap, 20}, {Source::kShare, 25}, {Source::kShare, 26},
    {Source::kShare, 27}, {Source::kColor, 13},  {Source::kColor, 14},  {Source::kShare, 39}, {Source::kShare, 39},
    {Source::kColor, 12}, {Source::kColor, 12},  {Source::kShare, 28},  {Source::kGray, 0},
};

constexpr ToolSource kLines[29] = {
    {Source::kBlack, 0},  {Source::kWhite, 0},   {Source::kInvert, 0},  {Source::kDither, 0}, {Source::kColor, 1},
    {Source::kColor, 2},  {Source::kColor, 3},   {Source::kColor, 4},   {Source::kColor, 5},  {Source::kColor, 6},
    {Source::kColor, 7},  {Source::kColor, 8},   {Source::kColor, 9},   {Source::kColor, 10}, {Source::kColor, 11},
    {Source::kColor, 12}, {Source::kBitmap, 19}, {Source::kBitmap, 20}, {Source::kShare, 54}, {Source::kShare, 55},
    {Source::kShare, 56}, {Source::kColor, 13},  {Source::kColor, 14},  {Source::kShare, 57}, {Source::kShare, 73},
    {Source::kShare, 61}, {Source::kShare, 59},  {Source::kShare, 61},  {Source::kShare, 59},
};

constexpr CPattern kDither(0xAA55AA55u, 0xAA55AA55u);

const char* const kPictureNames[21] = {
    "SliderGrooveLeft.png",   "SliderGrooveHMid.png",    "SliderGrooveRight.png",  "SliderGrooveTop.png",
    "SliderGrooveVMid.png",   "SliderGrooveBottom.png",  "Slider2GrooveLeft.png",  "Slider2GrooveHMid.png",
    "Slider2GrooveRight.png", "Slider2GrooveTop.png",    "Slider2GrooveVMid.png",  "Slider2GrooveBottom.png",
    "Slider3GrooveLeft.png",  "Slider3GrooveHMid.png",   "Slider3GrooveRight.png", "Slider3GrooveTop.png",
    "Slider3GrooveVMid.png",  "Slider3GrooveBottom.png", "IconTabFillTop.png",     "IconTabFillTopFront.png",
    "IconTabFillBottom.png",
};

// Null marks the entries with their own rule (131-134, 138, 139).
const char* const kStateImageNames[92] = {
    "Plus.png",
    "Minus.png",
    "ZoomInMtn.png",
    "ZoomOutMtn.png",
    "ZYRFlyout.png",
    "FlyoutX.png",
    "UpDnPopupArrows.png",
    "FolderClose.png",
    "FolderOpen.png",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Eye.png",
    "New.png",
    "Trash.png",
    nullptr,
    nullptr,
    "Tb2FrontLeftNoGrip.png",
    "Tb2FrontLeftFill.png",
    "Tb2FrontCenter.png",
    "Tb2FrontCenterFill.png",
    "Tb2FrontRight.png",
    "Tb2FrontRightFill.png",
    "Tb2BackLeft.png",
    "Tb2BackLeftFill.png",
    "Tb2BackCenter.png",
    "Tb2BackCenterFill.png",
    "Tb2BackRight.png",
    "Tb2BackRightFill.png",
    "Tb2Cycle.png",
    "Tb2FlyoutShape.png",
    "Tb2FlyoutShapeFill.png",
    "Tb2OptionFlyout.png",
    "PopupDnArrowLg.png",
    "PopupDnArrowMd.png",
    "PopupDnArrowSm.png",
    "PopupLfArrowLg.png",
    "PopupLfArrowMd.png",
    "PopupLfArrowSm.png",
    "PopupRtArrowLg.png",
    "PopupRtArrowMd.png",
    "PopupRtArrowSm.png",
    "PopupUpArrowLg.png",
    "PopupUpArrowMd.png",
    "PopupUpArrowSm.png",
    "SliderDnButtonLg.png",
    "SliderDnButtonSm.png",
    "SliderLfButtonLg.png",
    "SliderLfButtonSm.png",
    "SliderRtButtonLg.png",
    "SliderRtButtonSm.png",
    "SliderUpButtonLg.png",
    "SliderUpButtonSm.png",
    "Slider2DnButton.png",
    "Slider2LfButton.png",
    "Slider2RtButton.png",
    "Slider2UpButton.png",
    "Slider3DnButton.png",
    "Slider3LfButton.png",
    "Slider3RtButton.png",
    "Slider3UpButton.png",
    "Dial.png",
    "DialHub.png",
    "TSB1H_Track.png",
    "TSB1H_ThumbLeft.png",
    "TSB1H_ThumbMid.png",
    "TSB1H_ThumbRight.png",
    "TSB1H_Grip.png",
    "TSB1H_BtnLeft.png",
    "TSB1H_BtnRight.png",
    "TSB1V_Track.png",
    "TSB1V_ThumbTop.png",
    "TSB1V_ThumbMid.png",
    "TSB1V_ThumbBottom.png",
    "TSB1V_Grip.png",
    "TSB1V_BtnUp.png",
    "TSB1V_BtnDown.png",
    "SBH_Background.png",
    "SBH_ThumbLeft.png",
    "SBH_ThumbMid.png",
    "SBH_ThumbRight.png",
    "SBH_BtnLeft.png",
    "SBH_BtnRight.png",
    "SBV_Background.png",
    "SBV_ThumbTop.png",
    "SBV_ThumbMid.png",
    "SBV_ThumbBottom.png",
    "SBV_BtnUp.png",
    "SBV_BtnDown.png",
    "IconTabBox.png",
    "IconTabFlyout.png",
};

struct FontGroup {
  const char* keys;  // the key group
  int size;          // the UI face's size before the language minimum
};

// Kinds 0 and 1 use the stock fonts; 2-21 come in groups of four styles.
const FontGroup kFontGroups[7] = {
    {"System", 0}, {"Application", 0}, {"UI", 11}, {"UILarge", 12}, {"UIMedium", 11}, {"UISmall", 10}, {"UIMicro", 9},
};

int GroupOfKind(int kind) { return kind < 2 ? kind : 2 + (kind - 2) / 4; }
std::uint32_t StyleOfKind(int kind) { return kind < 2 ? 0u : static_cast<std::uint32_t>((kind - 2) % 4); }

CString FontKey(const char* group, const char* what) {
  return CString((std::string("$$$/private/Tarvo/Font/Win/") + group + "/" + what + "=<default>").c_str());
}

template <class T, std::size_t N, class Make>
T* Holder(std::array<std::unique_ptr<T>, N>& holders, int entry, int first, Make make) {
  if (entry < first || entry >= first + static_cast<int>(N)) return nullptr;
  auto& slot = holders[static_cast<std::size_t>(entry - first)];
  if (!slot) {
    std::unique_ptr<T> made = make(entry);  // a throw leaves the holder empty
    slot = std::move(made);
  }
  return slot.get();
}

}  // namespace

CDrawTools::CDrawTools() = default;

CDrawTools::~CDrawTools() {
  for (auto& image : fScratch) image.reset();
  for (auto it = fStateImages.rbegin(); it != fStateImages.rend(); ++it) it->reset();
  for (auto it = fPictures.rbegin(); it != fPictures.rend(); ++it) it->reset();
  for (auto it = fFonts.rbegin(); it != fFonts.rend(); ++it) it->reset();
  for (auto it = fLines.rbegin(); it != fLines.rend(); ++it) it->reset();
  for (auto it = fFills.rbegin(); it != fFills.rend(); ++it) it->reset();
  for (auto it = fBitmaps.rbegin(); it != fBitmaps.rend(); ++it) it->reset();
  for (auto it = fColors.rbegin(); it != fColors.rend(); ++it) it->reset();
}

CColor* CDrawTools::GetColor(int entry) {
  return Holder(fColors, entry, 1, [this](int e) { return MakeColor(e); });
}
CBitmap* CDrawTools::GetBitmap(int entry) {
  return Holder(fBitmaps, entry, 19, [this](int e) { return MakeBitmap(e); });
}
CFillTool* CDrawTools::GetFill(int entry) {
  return Holder(fFills, entry, 21, [this](int e) { return MakeFill(e); });
}
CDrawTool* CDrawTools::GetLine(int entry) {
  return Holder(fLines, entry, 50, [this](int e) { return MakeLine(e); });
}
CFont* CDrawTools::GetFont(int entry) {
  return Holder(fFonts, entry, 79, [this](int e) { return MakeFont(e); });
}
CPicture* CDrawTools::GetPicture(int entry) {
  return Holder(fPictures, entry, 101, [this](int e) { return MakePicture(e); });
}
CStateImage* CDrawTools::GetStateImage(int entry) {
  return Holder(fStateImages, entry, 122, [this](int e) { return MakeStateImage(e); });
}

bool CDrawTools::IsMade(int entry) const {
  if (entry >= 1 && entry <= 18) return fColors[entry - 1] != nullptr;
  if (entry <= 20) return fBitmaps[entry - 19] != nullptr;
  if (entry <= 49) return fFills[entry - 21] != nullptr;
  if (entry <= 78) return fLines[entry - 50] != nullptr;
  if (entry <= 100) return fFonts[entry - 79] != nullptr;
  if (entry <= 121) return fPictures[entry - 101] != nullptr;
  if (entry <= 213) return fStateImages[entry - 122] != nullptr;
  return false;
}

std::unique_ptr<CColor> CDrawTools::MakeColor(int entry) {
  const ColorSource& s = kColors[entry - 1];
  if (s.sysColor >= 0) return std::make_unique<CColor>(CColor::FromColorRef(GetSysColor(s.sysColor)));
  if (s.copyOf) return std::make_unique<CColor>(*GetColor(s.copyOf));
  return std::make_unique<CColor>(CColor::kBlack);
}

std::unique_ptr<CBitmap> CDrawTools::MakeBitmap(int) { return std::make_unique<CBitmap>(); }

std::unique_ptr<CFillTool> CDrawTools::MakeFill(int entry) {
  const ToolSource& s = kFills[entry - 21];
  switch (s.source) {
    case Source::kBlack: return std::make_unique<CFillTool>(CColor(CColor::kBlack), 0);
    case Source::kWhite: return std::make_unique<CFillTool>(CColor(CColor::kWhite), 0);
    case Source::kInvert: return std::make_unique<CFillTool>(2);
    case Source::kDither: return std::make_unique<CFillTool>(kDither, 2);
    case Source::kColor: return std::make_unique<CFillTool>(*GetColor(s.entry), 0);
    case Source::kBitmap: return std::make_unique<CFillTool>(*GetBitmap(s.entry), 0);
    case Source::kShare: return std::make_unique<CFillTool>(*GetFill(s.entry));
    case Source::kGray: return std::make_unique<CFillTool>(CColor(179, 179, 179), 0);
  }
  return nullptr;
}

std::unique_ptr<CDrawTool> CDrawTools::MakeLine(int entry) {
  const ToolSource& s = kLines[entry - 50];
  switch (s.source) {
    case Source::kBlack: return std::make_unique<CDrawTool>(CColor(CColor::kBlack), 1, 1, 0);
    case Source::kWhite: return std::make_unique<CDrawTool>(CColor(CColor::kWhite), 1, 1, 0);
    case Source::kInvert: return std::make_unique<CDrawTool>(1, 1, 2);
    case Source::kDither: return std::make_unique<CDrawTool>(kDither, 1, 1, 2);
    case Source::kColor: return std::make_unique<CDrawTool>(*GetColor(s.entry), 1, 1, 0);
    case Source::kBitmap: return std::make_unique<CDrawTool>(*GetBitmap(s.entry), 1, 1, 0);
    case Source::kShare: return std::make_unique<CDrawTool>(*GetLine(s.entry));
    case Source::kGray: break;
  }
  return nullptr;
}

std::unique_ptr<CFont> CDrawTools::MakeFont(int entry) {
  const int kind = entry - 79;
  const FontGroup& group = kFontGroups[GroupOfKind(kind)];
  const std::uint32_t style = StyleOfKind(kind);
  const CString nameKey = FontKey(group.keys, "Name");
  const CString sizeKey = FontKey(group.keys, "Size");
  auto stock = [](int object) { return CFont(static_cast<HFONT>(GetStockObject(object)), 0); };
  CFont result;
  if (kind == kFont_System || kind == kFont_Application) {
    result = MakeConfiguredFont(stock(kind == kFont_System ? SYSTEM_FONT : DEFAULT_GUI_FONT), nameKey, sizeKey, 0);
  } else if (kind >= kFont_UIMicro || UsesFrameworkUIFont() == 1) {
    const CFont base(GetUIFontFace(), GetMinimumFontSize(group.size), style, 0);
    result = MakeConfiguredFont(base, nameKey, sizeKey, style);
  } else {
    CFont base = stock(DEFAULT_GUI_FONT);
    if (style != 0) base.SetStyle(style);
    result = MakeConfiguredFont(base, nameKey, sizeKey, style);
  }
  HFONT handle = result.GetFont();
  AdjustFontByProcess(kind, handle);
  if (handle != result.GetFont()) {
    // The process made a font of its own: keep a duplicate of it.
    result = CFont(handle, 0);
    DeleteObject(handle);
  }
  return std::make_unique<CFont>(result);
}

std::unique_ptr<CPicture> CDrawTools::MakePicture(int entry) {
  return std::make_unique<CPicture>(kPictureNames[entry - 101]);
}

std::unique_ptr<CStateImage> CDrawTools::MakeStateImage(int entry) {
  if (const char* name = kStateImageNames[entry - 122]) return std::make_unique<CStateImage>(name);
  const bool themed = IsAppThemed();
  switch (entry) {
    case 131: return std::make_unique<CStateImage>(themed ? "DiscloseChevronXPDown.png" : "DiscloseChevronDown.png");
    case 132: return std::make_unique<CStateImage>(themed ? "DiscloseChevronXPUp.png" : "DiscloseChevronUp.png");
    case 133: return std::make_unique<CStateImage>("DiscloseRight.png");
    case 134: return std::make_unique<CStateImage>("DiscloseDown.png");
    default: return std::make_unique<CStateImage>();
  }
}

CImage* CDrawTools::Scratch(int holder, const CRectL& rect) {
  static const std::int32_t kOptions[4] = {0, 2, 0, 0};
  static const std::int32_t kDepths[4] = {32, 8, 32, 32};
  const std::int32_t width = std::max(rect.right - rect.left + 4, 128);
  const std::int32_t height = std::max(rect.bottom - rect.top + 4, 128);
  auto& image = fScratch[static_cast<std::size_t>(holder)];
  const CPointL corner{rect.left, rect.top};
  if (!image) {
    image = std::make_unique<CImage>(kOptions[holder], kDepths[holder], width, height);
    image->SetOrigin(corner);
  } else {
    CRectL bounds;
    image->GetPixmapBounds(bounds);
    const std::int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w < width || h < height)
      image->SetPixmapBounds(
          CRectL(rect.left, rect.top, rect.left + std::max(width, w), rect.top + std::max(height, h)));
    else
      image->SetOrigin(corner);
  }
  image->SetClip(CRegion(rect));
  return image.get();
}

CServiceT<CDrawTools>& GetDrawToolsService() {
  static CServiceT<CDrawTools> service;
  return service;
}

CDrawTools* GetDrawTools(bool create) { return GetDrawToolsService().Get(create); }

CFont* GetFontByKind(std::int32_t kind) {
  return GetDrawTools(true)->GetFont(79 + (kind >= 0 && kind <= 21 ? kind : 0));
}

CFont* GetStandardFont(std::int32_t kind) {
  return GetDrawTools(true)->GetFont(79 + (kind >= 1 && kind <= 21 ? kind : 0));
}

}  // namespace Tarvo
