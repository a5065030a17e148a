// The framework's store of shared drawing resources: system and standard
// colours, fills, lines, fonts, theme pictures and state images, each made
// on first request and then kept unchanged until shut-down, plus four
// scratch images that ports reuse instead of allocating per call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/core/drawing/CBitmap.h"
#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CService.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"

namespace Tarvo {

// A forward declaration is enough here because CImage appears only behind pointers and inside
// unique_ptr. Destroying a unique_ptr needs the complete type, so the constructor and destructor
// of CDrawTools are only declared in this header; defaulting either one inline would force the
// full CImage on the includers.
class CImage;

// The entries, by number and getter name (Get<name> for colours, bitmaps,
// fills, lines and fonts; Get<name>Image for pictures and state images).
#define KESTRIN_DRAW_TOOLS_COLORS(X) \
  X(1, FaceColor)                    \
  X(2, WindowColor)                  \
  X(3, AppWorkspaceColor)            \
  X(4, BlackColor)                   \
  X(5, DarkShadowColor)              \
  X(6, ShadowColor)                  \
  X(7, LightColor)                   \
  X(8, HiliteColor)                  \
  X(9, ButtonTextColor)              \
  X(10, SelectionTextColor)          \
  X(11, GrayTextColor)               \
  X(12, SelectionColor)              \
  X(13, BlackColor2)                 \
  X(14, ShadowColor2)                \
  X(15, ButtonTextColor2)            \
  X(16, ButtonTextColor3)            \
  X(17, SelectionTextColor2)         \
  X(18, SelectionTextColor3)

// Numbering goes on at 19, straight after the colours, since the seven lists share one range from
// 1 to 213. X is a macro supplied by the user of the list and applied to each row, so the list by
// itself produces nothing.
#define KESTRIN_DRAW_TOOLS_BITMAPS(X) \
  X(19, PatternBitmap)                \
  X(20, PatternBitmap2)

// The numbers 21 to 49 are contiguous and must match the 29 slots of fFills. A row inserted here
// shifts the later fills and the four lists that follow, and with them the font base of 79, the
// documented ranges and kEntries.
#define KESTRIN_DRAW_TOOLS_FILLS(X) \
  X(21, BlackFill2)                 \
  X(22, WhiteFill)                  \
  X(23, InvertFill)                 \
  X(24, DitherPattern)              \
  X(25, FaceFill)                   \
  X(26, WindowFill)                 \
  X(27, AppWorkspaceFill)           \
  X(28, BlackFill)                  \
  X(29, DarkShadowFill)             \
  X(30, ShadowFill)                 \
  X(31, LightFill)                  \
  X(32, HiliteFill)                 \
  X(33, ButtonTextFill)             \
  X(34, SelectionTextFill)          \
  X(35, GrayTextFill)               \
  X(36, SelectionFill)              \
  X(37, PatternBitmapFill)          \
  X(38, PatternBitmapFill2)         \
  X(39, FaceFill2)                  \
  X(40, WindowFill2)                \
  X(41, AppWorkspaceFill2)          \
  X(42, BlackFill3)                 \
  X(43, DerivedShadowFill)          \
  X(44, FaceFill3)                  \
  X(45, FaceFill4)                  \
  X(46, SelectionFill2)             \
  X(47, SelectionFill3)             \
  X(48, BlackFill4)                 \
  X(49, GrayFill)

// Up to entry 72 the lines run in step with the fills, 29 numbers apart: FaceFill is 25 and
// FaceLine is 54. After that they part, as 44 is FaceFill3 but 73 is BlackLine2, so a line number
// cannot be computed from a fill number. The digits in the names do not follow the order either:
// BlackLine3 is 50 and BlackLine2 is 73.
#define KESTRIN_DRAW_TOOLS_LINES(X) \
  X(50, BlackLine3)                 \
  X(51, WhiteLine)                  \
  X(52, InvertLine)                 \
  X(53, DitherLine)                 \
  X(54, FaceLine)                   \
  X(55, WindowLine)                 \
  X(56, AppWorkspaceLine)           \
  X(57, BlackLine)                  \
  X(58, DarkShadowLine)             \
  X(59, ShadowLine)                 \
  X(60, LightLine)                  \
  X(61, HiliteLine)                 \
  X(62, ButtonTextLine)             \
  X(63, SelectionTextLine)          \
  X(64, GrayTextLine)               \
  X(65, SelectionLine)              \
  X(66, PatternBitmapLine)          \
  X(67, PatternBitmapLine2)         \
  X(68, FaceLine2)                  \
  X(69, WindowLine2)                \
  X(70, AppWorkspaceLine2)          \
  X(71, BlackLine4)                 \
  X(72, DerivedShadowLine)          \
  X(73, BlackLine2)                 \
  X(74, BlackLine5)                 \
  X(75, HiliteLine2)                \
  X(76, ShadowLine2)                \
  X(77, HiliteLine3)                \
  X(78, ShadowLine3)

// Row order matters because a font kind is turned into an entry by adding 79. Kind 11,
// kFont_UIMediumBold, must land on entry 90, UIMediumFontVariant2. In each size the variants 2, 3
// and 4 line up with the bold, italic and bold italic kinds, so swapping two rows would change
// fonts without any compile error.
#define KESTRIN_DRAW_TOOLS_FONTS(X) \
  X(79, SystemFont)                 \
  X(80, ApplicationFont)            \
  X(81, UIFont)                     \
  X(82, UIFontVariant2)             \
  X(83, UIFontVariant3)             \
  X(84, UIFontVariant4)             \
  X(85, UILargeFont)                \
  X(86, UILargeFontVariant2)        \
  X(87, UILargeFontVariant3)        \
  X(88, UILargeFontVariant4)        \
  X(89, UIMediumFont)               \
  X(90, UIMediumFontVariant2)       \
  X(91, UIMediumFontVariant3)       \
  X(92, UIMediumFontVariant4)       \
  X(93, UISmallFont)                \
  X(94, UISmallFontVariant2)        \
  X(95, UISmallFontVariant3)        \
  X(96, UISmallFontVariant4)        \
  X(97, UIMicroFont)                \
  X(98, UIMicroFontVariant2)        \
  X(99, UIMicroFontVariant3)        \
  X(100, UIMicroFontVariant4)

// Three groove sets of six pieces take 101 to 118, each in the order left, middle, right, top,
// middle, bottom; the three tab fills complete the 21 slots of fPictures.
#define KESTRIN_DRAW_TOOLS_PICTURES(X) \
  X(101, SliderGrooveLeft)             \
  X(102, SliderGrooveHMid)             \
  X(103, SliderGrooveRight)            \
  X(104, SliderGrooveTop)              \
  X(105, SliderGrooveVMid)             \
  X(106, SliderGrooveBottom)           \
  X(107, Slider2GrooveLeft)            \
  X(108, Slider2GrooveHMid)            \
  X(109, Slider2GrooveRight)           \
  X(110, Slider2GrooveTop)             \
  X(111, Slider2GrooveVMid)            \
  X(112, Slider2GrooveBottom)          \
  X(113, Slider3GrooveLeft)            \
  X(114, Slider3GrooveHMid)            \
  X(115, Slider3GrooveRight)           \
  X(116, Slider3GrooveTop)             \
  X(117, Slider3GrooveVMid)            \
  X(118, Slider3GrooveBottom)          \
  X(119, IconTabFillTop)               \
  X(120, IconTabFillTopFront)          \
  X(121, IconTabFillBottom)

// The last list, so its final row must carry the value of kEntries, and its 92 rows must match the
// size of fStateImages.
#define KESTRIN_DRAW_TOOLS_STATE_IMAGES(X) \
  X(122, Plus)                             \
  X(123, Minus)                            \
  X(124, ZoomInMtn)                        \
  X(125, ZoomOutMtn)                       \
  X(126, ZYRFlyout)                        \
  X(127, FlyoutX)                          \
  X(128, UpDnPopupArrows)                  \
  X(129, FolderClose)                      \
  X(130, FolderOpen)                       \
  X(131, DiscloseChevronDown)              \
  X(132, DiscloseChevronUp)                \
  X(133, DiscloseRight)                    \
  X(134, DiscloseDown)                     \
  X(135, Eye)                              \
  X(136, New)                              \
  X(137, Trash)                            \
  X(138, PopoutRightAqua)                  \
  X(139, PopoutRightGraphite)              \
  X(140, Tb2FrontLeftNoGrip)               \
  X(141, Tb2FrontLeftFill)                 \
  X(142, Tb2FrontCenter)                   \
  X(143, Tb2FrontCenterFill)               \
  X(144, Tb2FrontRight)                    \
  X(145, Tb2FrontRightFill)                \
  X(146, Tb2BackLeft)                      \
  X(147, Tb2BackLeftFill)                  \
  X(148, Tb2BackCenter)                    \
  X(149, Tb2BackCenterFill)                \
  X(150, Tb2BackRight)                     \
  X(151, Tb2BackRightFill)                 \
  X(152, Tb2Cycle)                         \
  X(153, Tb2FlyoutShape)                   \
  X(154, Tb2FlyoutShapeFill)               \
  X(155, Tb2OptionFlyout)                  \
  X(156, PopupDnArrowLg)                   \
  X(157, PopupDnArrowMd)                   \
  X(158, PopupDnArrowSm)                   \
  X(159, PopupLfArrowLg)                   \
  X(160, PopupLfArrowMd)                   \
  X(161, PopupLfArrowSm)                   \
  X(162, PopupRtArrowLg)                   \
  X(163, PopupRtArrowMd)                   \
  X(164, PopupRtArrowSm)                   \
  X(165, PopupUpArrowLg)                   \
  X(166, PopupUpArrowMd)                   \
  X(167, PopupUpArrowSm)                   \
  X(168, SliderDnButtonLg)                 \
  X(169, SliderDnButtonSm)                 \
  X(170, SliderLfButtonLg)                 \
  X(171, SliderLfButtonSm)                 \
  X(172, SliderRtButtonLg)                 \
  X(173, SliderRtButtonSm)                 \
  X(174, SliderUpButtonLg)                 \
  X(175, SliderUpButtonSm)                 \
  X(176, Slider2DnButton)                  \
  X(177, Slider2LfButton)                  \
  X(178, Slider2RtButton)                  \
  X(179, Slider2UpButton)                  \
  X(180, Slider3DnButton)                  \
  X(181, Slider3LfButton)                  \
  X(182, Slider3RtButton)                  \
  X(183, Slider3UpButton)                  \
  X(184, Dial)                             \
  X(185, DialHub)                          \
  X(186, TSB1H_Track)                      \
  X(187, TSB1H_ThumbLeft)                  \
  X(188, TSB1H_ThumbMid)                   \
  X(189, TSB1H_ThumbRight)                 \
  X(190, TSB1H_Grip)                       \
  X(191, TSB1H_BtnLeft)                    \
  X(192, TSB1H_BtnRight)                   \
  X(193, TSB1V_Track)                      \
  X(194, TSB1V_ThumbTop)                   \
  X(195, TSB1V_ThumbMid)                   \
  X(196, TSB1V_ThumbBottom)                \
  X(197, TSB1V_Grip)                       \
  X(198, TSB1V_BtnUp)                      \
  X(199, TSB1V_BtnDown)                    \
  X(200, SBH_Background)                   \
  X(201, SBH_ThumbLeft)                    \
  X(202, SBH_ThumbMid)                     \
  X(203, SBH_ThumbRight)                   \
  X(204, SBH_BtnLeft)                      \
  X(205, SBH_BtnRight)                     \
  X(206, SBV_Background)                   \
  X(207, SBV_ThumbTop)                     \
  X(208, SBV_ThumbMid)                     \
  X(209, SBV_ThumbBottom)                  \
  X(210, SBV_BtnUp)                        \
  X(211, SBV_BtnDown)                      \
  X(212, IconTabBox)                       \
  X(213, IconTabFlyout)                    \
// Font kinds 0 to 21 are the fonts of entries 79 to 100.
enum : std::int32_t {
  // The enumeration is unnamed and has a fixed 32-bit type, so its values pass without a cast as
  // the kind argument of GetFontByKind and GetStandardFont.
  kFont_System = 0,
  kFont_Application = 1,
  // From here each size takes four consecutive values: plain, bold, italic, bold italic. A kind is
  // therefore 2 + 4 * size + style; kFont_UISmallItalic is 2 + 4 * 3 + 2 = 16.
  kFont_UI = 2,
  kFont_UIBold = 3,
  kFont_UIItalic = 4,
  kFont_UIBoldItalic = 5,
  kFont_UILarge = 6,
  kFont_UILargeBold = 7,
  kFont_UILargeItalic = 8,
  kFont_UILargeBoldItalic = 9,
  kFont_UIMedium = 10,
  kFont_UIMediumBold = 11,
  kFont_UIMediumItalic = 12,
  kFont_UIMediumBoldItalic = 13,
  kFont_UISmall = 14,
  kFont_UISmallBold = 15,
  kFont_UISmallItalic = 16,
  kFont_UISmallBoldItalic = 17,
  kFont_UIMicro = 18,
  kFont_UIMicroBold = 19,
  kFont_UIMicroItalic = 20,
  // The highest kind, giving entry 79 + 21 = 100, the last font. Kind 22 would reach entry 101,
  // which is a picture, hence the fallback to the system font beyond this value.
  kFont_UIMicroBoldItalic = 21,
};

// Owns one object per entry and lends out plain pointers. A named getter such as GetFaceFill
// passes its number, 25, to GetFill, which relies on the virtual creator MakeFill for the object.
// Callers must not delete what they get or keep it beyond the life of the tool set. Since everyone
// asking for an entry shares one object, a caller who needs a variation should copy the fill tool
// and change the copy.
class CDrawTools {
 public:
  // Equal to the sum of the entry arrays, 18 + 2 + 29 + 29 + 22 + 21 + 92, and to the last number
  // in the lists. Keep the three in step by hand.
  static constexpr int kEntries = 213;

  // Making entries on request rather than during construction lets a derived class take part: a
  // virtual creator called from this constructor would still run the base version.
  CDrawTools();
  // Scratch images first, then the entries from the last to the first.
  virtual ~CDrawTools();
  // Pointers already lent out refer to the objects of this one set, so it can be neither copied
  // nor assigned.
  CDrawTools(const CDrawTools&) = delete;
  CDrawTools& operator=(const CDrawTools&) = delete;

// Pastes the parts into an inline getter: (119, IconTabFillTop, CPicture, Picture, Image) becomes
// CPicture* GetIconTabFillTopImage() returning GetPicture(119). The numbered getters may be
// declared further down because member bodies are compiled as if the class were complete.
#define KESTRIN_GETTER(n, name, Type, holder, suffix) \
  Type* Get##name##suffix() { return Get##holder(n); }
// The empty last argument is deliberate syntax: it adds no suffix, so FaceColor yields
// GetFaceColor.
#define KESTRIN_COLOR(n, name) KESTRIN_GETTER(n, name, CColor, Color, )
#define KESTRIN_BITMAP(n, name) KESTRIN_GETTER(n, name, CBitmap, Bitmap, )
#define KESTRIN_FILL(n, name) KESTRIN_GETTER(n, name, CFillTool, Fill, )
// Lines have the type CDrawTool, while the holder word Line still selects GetLine.
#define KESTRIN_LINE(n, name) KESTRIN_GETTER(n, name, CDrawTool, Line, )
#define KESTRIN_FONT(n, name) KESTRIN_GETTER(n, name, CFont, Font, )
#define KESTRIN_PICTURE(n, name) KESTRIN_GETTER(n, name, CPicture, Picture, Image)
#define KESTRIN_STATE_IMAGE(n, name) KESTRIN_GETTER(n, name, CStateImage, StateImage, Image)
  // These seven expansions define the named getters. The helper macros are undefined afterwards,
  // but the lists stay available to includers.
  KESTRIN_DRAW_TOOLS_COLORS(KESTRIN_COLOR)
  KESTRIN_DRAW_TOOLS_BITMAPS(KESTRIN_BITMAP)
  KESTRIN_DRAW_TOOLS_FILLS(KESTRIN_FILL)
  KESTRIN_DRAW_TOOLS_LINES(KESTRIN_LINE)
  KESTRIN_DRAW_TOOLS_FONTS(KESTRIN_FONT)
  KESTRIN_DRAW_TOOLS_PICTURES(KESTRIN_PICTURE)
  KESTRIN_DRAW_TOOLS_STATE_IMAGES(KESTRIN_STATE_IMAGE)
#undef KESTRIN_COLOR
#undef KESTRIN_BITMAP
#undef KESTRIN_FILL
#undef KESTRIN_LINE
#undef KESTRIN_FONT
#undef KESTRIN_PICTURE
#undef KESTRIN_STATE_IMAGE
#undef KESTRIN_GETTER

  // By entry number within each kind's range (1-18, 19-20, 21-49, 50-78,
  // 79-100, 101-121, 122-213); each makes its entry on first use.
  CColor* GetColor(int entry);
  CBitmap* GetBitmap(int entry);
  // The argument is the number shared by all kinds, not a position within the fills: the first
  // fill is 21, not 0 or 1.
  CFillTool* GetFill(int entry);
  CDrawTool* GetLine(int entry);
  CFont* GetFont(int entry);
  CPicture* GetPicture(int entry);
  CStateImage* GetStateImage(int entry);
  // Answers without creating: in a const method the holders cannot be filled.
  bool IsMade(int entry) const;

  // Scratch images positioned for `rect` and clipped to it; at least
  // 128 x 128 and 4 pixels larger than the rectangle, never shrinking.
  CImage* GetBlendImage(const CRectL& rect) { return Scratch(0, rect); }
  CImage* GetGrayBlendImage(const CRectL& rect) { return Scratch(1, rect); }
  // Shares its image with GetDrawBuffer, so code that draws through one must not request the other
  // while it still needs the contents.
  CImage* GetOffscreenImage(const CRectL& rect) { return Scratch(2, rect); }
  // Has a holder of its own, so it can be used alongside the offscreen image.
  CImage* GetCopyBufferImage(const CRectL& rect) { return Scratch(3, rect); }
  // The name the buffered views use for the offscreen image.
  CImage* GetDrawBuffer(const CRectL& rect) { return GetOffscreenImage(rect); }

 protected:
  // The creators: a new object of the entry's kind.
  virtual std::unique_ptr<CColor> MakeColor(int entry);
  // The returned unique_ptr hands ownership to the tool set.
  virtual std::unique_ptr<CBitmap> MakeBitmap(int entry);
  virtual std::unique_ptr<CFillTool> MakeFill(int entry);
  virtual std::unique_ptr<CDrawTool> MakeLine(int entry);
  virtual std::unique_ptr<CFont> MakeFont(int entry);
  virtual std::unique_ptr<CPicture> MakePicture(int entry);
  // An override that replaces only a few entries should pass the remaining numbers on to the base
  // version.
  virtual std::unique_ptr<CStateImage> MakeStateImage(int entry);

 private:
  // The holder is an index from 0 to 3 into fScratch. A 100 x 200 rectangle needs 104 x 204, so
  // the image is at least 128 x 204, and a later 50 x 50 request keeps that size. Treat a result
  // as good only until the next request for the same holder.
  CImage* Scratch(int holder, const CRectL& rect);

  // Members are destroyed in reverse order of declaration, so this order of arrays agrees with the
  // release order stated at the destructor. Keep it when adding a kind.
  std::array<std::unique_ptr<CColor>, 18> fColors;
  std::array<std::unique_ptr<CBitmap>, 2> fBitmaps;
  std::array<std::unique_ptr<CFillTool>, 29> fFills;
  std::array<std::unique_ptr<CDrawTool>, 29> fLines;
  std::array<std::unique_ptr<CFont>, 22> fFonts;
  std::array<std::unique_ptr<CPicture>, 21> fPictures;
  std::array<std::unique_ptr<CStateImage>, 92> fStateImages;
  // Declared last, so by the language's rule these go before the entries.
  std::array<std::unique_ptr<CImage>, 4> fScratch;
};

// The one tool set (made when `create` is true and there is none yet).
CServiceT<CDrawTools>& GetDrawToolsService();
// With false there may be no tool set to return, so test the pointer before use.
CDrawTools* GetDrawTools(bool create = true);

// The font of entry 79 + kind for kinds 0 to 21, the system font otherwise.
CFont* GetFontByKind(std::int32_t kind);
// The same for kinds 1 to 21; every other kind gives the system font.
CFont* GetStandardFont(std::int32_t kind);

}  // namespace Tarvo
