// The size grip in a window's corner, or a plain corner piece between two
// scroll bars (filler mode). Pressed, it resizes the window live through
// the installed live resizer, announcing the start and the end of the
// resize to its owners as commands.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CTracker;
class CWindow;

// Makes the tracker that resizes a window while the button is held. The
// widgets library, which sits above this one, installs one; without it a
// press on the grip only announces itself.
class CLiveResizerMaker {
 public:
  virtual ~CLiveResizerMaker() = default;
  virtual CTracker* MakeResizer(CWindow& window) = 0;
  static CLiveResizerMaker* GetInstalled();
  static void Install(CLiveResizerMaker* maker);
};

class CSizeBox : public CPane {
 public:
  static constexpr std::uint32_t kSizeGripCursor = 25019;

  CSizeBox(CView* super, const CLayoutItem& item);
  CSizeBox(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, bool sizeLive,
           bool sizeFiller);
  ~CSizeBox() override;

  static CObjID BeginMessageID();
  static CObjID EndMessageID();

  virtual void SetSizeLive(bool on) { fSizeLive = on; }
  virtual void SetSizeFiller(bool on);
  virtual bool IsGripActive() const;

  bool IsSizeLive() const { return fSizeLive; }
  bool IsSizeFiller() const { return fSizeFiller; }

  void DrawBackground(const CViewRegion& region) override;
  void AdjustCursor(const CInputState& state) override;
  void PressPrimary(const CInputSample& sample) override;
  CPointL GetMinSize() const override { return CPointL{16, 16}; }
  CPointL GetDefaultSize() const override { return CPointL{16, 16}; }

 private:
  bool fSizeLive = false;
  bool fSizeFiller = false;
};

template <>
class CPaneBuilder<CSizeBox> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CSizeBox") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CSizeBox(super, context.GetItem()); }
};

CPaneBuilder<CSizeBox>& GetSizeBoxBuilder();

}  // namespace Tarvo
