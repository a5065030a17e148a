// The themed slider that layouts name: standard, block and sabre styles drawn
// from theme pictures, an optional tick mark at one value and an optional
// colour fill in the track (solid or gradient in RGB, CMY or HSV terms, or
// from a callback), rendered once into a one-pixel strip and stretched.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/widgets/CCustomSlider.h"

namespace Tarvo {

class CMemoryPixmap;
class CKelboSlider;

enum : std::int32_t { kSlider_Standard = 0, kSlider_Block = 1, kSlider_Sabrel = 2 };
enum : std::int32_t { kTicks_None = 0, kTicks_OneLoc = 1 };
enum : std::int32_t {
  kSliderFill_None = 0,
  kSliderFill_Custom = 1,
  kSliderFill_SolidRGB = 2,
  kSliderFill_SolidCMY = 3,
  kSliderFill_SolidHSV = 4,
  kSliderFill_GradientRGB = 5,
  kSliderFill_GradientCMY = 6,
  kSliderFill_GradientHSV = 7
};

// The colour at `fraction` (0 at the minimum end, 1 at the maximum end).
using SliderFillFunction = void (*)(double fraction, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue,
                                    CKelboSlider* slider, std::uint32_t data);

// A fill colour: alpha in the top byte, then the three channel bytes.
constexpr std::uint32_t SliderColour(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return (std::uint32_t{a} << 16) | (std::uint32_t{b} << 8) | c;
}

class CKelboSlider : public CCustomSlider {
 public:
  CKelboSlider(CView* super, const CLayoutItem& item);
  CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               const CNumber& value, const CNumber& minimum, const CNumber& maximum);
  CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t controlSize, std::int32_t orientation, const CNumber& value, const CNumber& minimum,
               const CNumber& maximum);
  CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks, const CNumber& tickValue,
               const CNumber& value, const CNumber& minimum, const CNumber& maximum);
  CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t style, std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks,
               const CNumber& tickValue, const CNumber& value, const CNumber& minimum, const CNumber& maximum);
  ~CKelboSlider() override;

  virtual void SetFill(std::int32_t fill, std::uint32_t colour1, std::uint32_t colour2, SliderFillFunction function,
                       std::uint32_t data, bool drawNow);
  virtual void SetFillFunction(SliderFillFunction function, std::uint32_t data, bool drawNow) {
    SetFill(fFill, fColour1, fColour2, function, data, drawNow);
  }
  virtual void ClearFill(bool drawNow) {
    SetFill(kSliderFill_None, 0, SliderColour(255, 255, 255), nullptr, 0, drawNow);
  }
  virtual void InvalidateFill(bool drawNow);
  virtual void SetTick(std::int32_t ticks, const CNumber& tickValue, bool drawNow);
  virtual void GetTickRegion(CRegion& region, std::int32_t position) const;
  virtual bool GetFillRect(CRectL& rect) const;
  virtual bool GetBlockMarkRect(CRectL& rect, std::int32_t position) const;
  virtual void GetFillColour(double fraction, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
  virtual void DrawFill(const CRectL& rect);
  virtual void DrawTick(const CRegion& region, const CRegion& tick, std::int32_t thumbPosition);

  std::int32_t GetStyle() const { return fStyle; }
  std::int32_t GetFill() const { return fFill; }
  // The cached strip of the fill, none before the first draw.
  const CMemoryPixmap* GetFillStrip() const { return fStrip.get(); }
  // The thumb's picture name for this style, size and orientation.
  const char* GetThumbImageName() const;

  // Lengths along the track: 2m + 1 + (n - 1) for n positions.
  static std::int32_t LengthFor(std::int32_t style, std::int32_t controlSize, std::int32_t positions);
  static std::int32_t CrossSizeFor(std::int32_t style, std::int32_t controlSize);
  // A fill colour of a layout: "<prefix>r"/"c"/"h", "g"/"m"/"s", "b"/"y"/"v",
  // each channel `fallback` when missing.
  static std::uint32_t ReadFillColour(const CLayoutItem& item, const char* prefix, std::uint8_t fallback);

  // Slider overrides.
  bool TrackContains(const CPointL& point) const override;
  void GetTrackRange(std::int32_t& start, std::int32_t& end) const override;
  void GetTrackRegion(CRegion& region) const override;
  void GetThumbRegion(CRegion& region, std::int32_t position) const override;
  void DrawThumb(const CRegion& region, const CRegion& thumb, std::int32_t position) override;
  void DrawTrack(const CRegion& region, const CRegion& track) override;

  // View overrides.
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override;
  void DrawContents(const CViewRegion& region) override;

 private:
  struct Metrics;
  const Metrics& GetMetrics() const;
  // The rectangle from `begin` to `end` along and `nearEdge` to `farEdge`
  // across, measured from the edge at which track and thumb lie.
  CRectL Place(std::int32_t begin, std::int32_t end, std::int32_t nearEdge, std::int32_t farEdge) const;
  CPointL SizeForPositions(std::int32_t positions) const;
  void FinishConstruction();

  std::int32_t fStyle = kSlider_Standard;
  std::int32_t fTicks = kTicks_None;
  CNumber fTickValue;
  std::int32_t fFill = kSliderFill_None;
  std::uint32_t fColour1 = 0;
  std::uint32_t fColour2 = SliderColour(255, 255, 255);
  std::unique_ptr<CMemoryPixmap> fStrip;
  SliderFillFunction fFillFunction = nullptr;
  std::uint32_t fFillData = 0;
  bool fStripValid = false;
};

// Unset sizes follow the range: one pixel per position, 33 to 303 of them.
template <>
class CPaneBuilder<CKelboSlider> : public CPaneBuilder<CCustomSlider> {
 public:
  explicit CPaneBuilder(const char* name = "CKelboSlider") : CPaneBuilder<CCustomSlider>(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CKelboSlider(super, context.GetItem()); }
};

}  // namespace Tarvo
