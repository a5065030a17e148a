// The one-of-many choice control: a pane over a native drop-down list whose
// value is the 1-based position of the chosen item (0: none). Disabled
// items and separators are never chosen: a move onto one goes on to the
// next selectable item the same way, or back to where it came from. Every
// choice the user commits reaches the super messenger as a posted value
// message (kind 2; 7 while tracking); with kRadio_ReportAll also a choice
// equal to the value, and a cancelled list. With kRadio_CustomItems the
// items draw themselves (image, indent, text) into the list's rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/controls/CSystemControl.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CLayoutItem;
class CRadioPopup;

enum : std::uint32_t {
  kRadio_NoOptions = 0,
  kRadio_CustomItems = 1,
  kRadio_ReportAll = 2,
};

// A radio popup's (and the combo box's) value message: the value's kind is
// the plain value, then the new, previous and start positions.
template <>
class CValMsg<unsigned long> : public CValueMessage {
 public:
  CValMsg() = default;
  CValMsg(CMessenger* sender, CObjID id, std::uint32_t kind, std::uint32_t value, std::uint32_t previous,
          std::uint32_t start)
      : CValueMessage(sender, id, kind), fNew(value), fPrevious(previous), fStart(start) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;
  CMessage* Clone() const override { return new CValMsg(*this); }
  std::uint32_t GetNew() const { return fNew; }
  std::uint32_t GetPrevious() const { return fPrevious; }
  std::uint32_t GetStart() const { return fStart; }

 private:
  std::uint32_t fNew = 0;
  std::uint32_t fPrevious = 0;
  std::uint32_t fStart = 0;
};

// A drawing port over the device context of one owner-draw request; the
// context stays its owner's.
class CRadioPort : public CSystemPort {
 public:
  explicit CRadioPort(HDC dc) : fDeviceContext(dc) {}
  HDC DoGetSystemContext() const override { return fDeviceContext; }
  // (0, 0) and the context's viewport extent.
  void GetPortBounds(CRectL& bounds) const override;
  // The bounds moved to the context's window origin.
  void GetPortFrame(CRectL& frame) const override;

 private:
  HDC fDeviceContext;
};

class CRadioPopupItem {
 public:
  enum : std::uint32_t { kDisabled = 1, kSeparator = 2 };

  // A separator is always disabled. Texts are localised.
  CRadioPopupItem(CRadioPopup* owner, std::uint32_t flags, std::uint32_t data);
  CRadioPopupItem(CRadioPopup* owner, const CString& text, std::uint32_t flags, std::int32_t indent,
                  std::uint32_t data);
  // An image width below 1 becomes the width of the image's normal picture.
  CRadioPopupItem(CRadioPopup* owner, const CString& text, const CStateImage& image, std::uint32_t flags,
                  std::int32_t indent, std::int32_t imageWidth, std::uint32_t data);
  virtual ~CRadioPopupItem();
  CRadioPopupItem(const CRadioPopupItem&) = delete;
  CRadioPopupItem& operator=(const CRadioPopupItem&) = delete;

  bool IsEnabled() const { return !(fFlags & kDisabled); }
  bool IsSeparator() const { return (fFlags & kSeparator) != 0; }
  bool IsSelectable() const { return IsEnabled() && !IsSeparator(); }
  CString GetText() const { return fText; }
  std::uint32_t GetData() const { return fData; }
  std::int32_t GetIndent() const { return fIndent; }
  std::int32_t GetImageWidth() const { return fImageWidth; }
  const CStateImage* GetImage() const { return fImage.get(); }

  // Each redraws the item in its popup (the value's field too).
  virtual void SetText(const CString& text, bool redraw);
  virtual void SetEnabled(bool enabled, bool redraw);
  virtual void SetImage(const CStateImage& image, bool redraw);
  virtual void SetImageWidth(std::int32_t pixels, bool redraw);
  virtual void SetIndent(std::int32_t pixels, bool redraw);
  virtual void SetData(std::uint32_t data) { fData = data; }
  virtual void Draw(CRadioPort& port, const CRectL& rect, const DRAWITEMSTRUCT& request);

 private:
  void Changed(bool redraw);

  CRadioPopup* fOwner;
  std::uint32_t fFlags;
  CString fText;
  std::unique_ptr<CStateImage> fImage;
  std::int32_t fIndent = 0;
  std::int32_t fImageWidth = 0;
  std::uint32_t fData;
};

class CRadioPopup : public CSystemControlPane {
 public:
  static constexpr std::int32_t kDefaultMaxItems = 32;

  // From "view_options", "view_binding", "view_id", "control_font",
  // "max_items", "radio_options" (and the booleans "radio_custom_items",
  // "radio_report_all") and "min_dropdown_width".
  CRadioPopup(CView* super, const CLayoutItem& item);
  CRadioPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CFont* font);
  CRadioPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              std::uint32_t radioOptions, const CFont* font, std::int32_t maxItems);
  ~CRadioPopup() override;

  virtual std::uint32_t GetValue() const { return fValue; }
  virtual CRadioPopupItem* GetCurrentItem() const { return GetItem(fValue); }
  // Beyond the count chooses the last item, 0 none; no message is sent.
  virtual void SetValue(std::uint32_t position, bool redraw);
  virtual std::uint32_t GetItemCount() const { return static_cast<std::uint32_t>(fItems.size()); }
  virtual CRadioPopupItem* GetItemAt(std::uint32_t index) const;
  virtual CRadioPopupItem* GetItem(std::uint32_t position) const;
  // 0-based; 0 too when absent.
  virtual std::uint32_t FindItem(const CRadioPopupItem* item) const;
  // 1-based; 0 when absent.
  virtual std::uint32_t GetItemIndex(const CRadioPopupItem* item) const;
  virtual bool IsItemEnabled(std::uint32_t position) const;
  virtual bool IsItemSeparator(std::uint32_t position) const;
  virtual bool IsItemSelectable(std::uint32_t position) const;
  virtual CString GetItemText(std::uint32_t position) const;
  virtual std::uint32_t GetItemData(std::uint32_t position) const;
  virtual void SetItemText(std::uint32_t position, const CString& text, bool redraw);
  virtual void SetItemEnabled(std::uint32_t position, bool enabled, bool redraw);
  virtual void SetItemData(std::uint32_t position, std::uint32_t data);
  // The popup owns what it is given, also when the native list refuses it
  // (CSystemError 14): the item is then deleted and the lists stay in step.
  virtual void AppendItem(CRadioPopupItem* item, bool refresh, bool redraw);
  virtual void PrependItem(CRadioPopupItem* item, bool refresh, bool redraw);
  virtual void InsertItem(CRadioPopupItem* item, std::uint32_t position, bool refresh, bool redraw);
  virtual void RemoveItem(std::uint32_t position, bool refresh, bool redraw);
  virtual void RemoveAllItems(bool refresh, bool redraw);
  virtual void RefreshSelection(bool redraw) { SetSelection(fValue, redraw); }
  virtual void UpdateItem(std::uint32_t position, bool redraw);
  virtual void SetMinimumDropDownWidth(std::int32_t pixels);
  // An owner-draw request of the native list (item -1: the closed field
  // without a choice); answers TRUE.
  virtual LRESULT DrawItem(const DRAWITEMSTRUCT& item);
  // Sends (post: posts) the value message, unless nobody is to hear it.
  virtual void ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking, bool post);

  bool IsDroppedDown() const;
  // The native list's selection, 1-based (0: none).
  std::uint32_t GetListSelection() const;
  void SetSelection(std::uint32_t position, bool redraw);
  std::uint32_t GetRadioOptions() const { return fRadioOptions; }
  std::int32_t GetMaxItems() const { return fMaxItems; }

  void InsertTextItem(const CString& text, std::uint32_t position, bool refresh, bool redraw);
  void AppendTextItem(const CString& text, bool refresh, bool redraw);
  void PrependTextItem(const CString& text, bool refresh, bool redraw);
  void InsertTextItem(const CString& text, std::uint32_t position, std::uint32_t data, bool enabled, bool refresh,
                      bool redraw);
  void AppendTextItem(const CString& text, std::uint32_t data, bool enabled, bool refresh, bool redraw);
  void PrependTextItem(const CString& text, std::uint32_t data, bool enabled, bool refresh, bool redraw);
  void InsertSeparator(std::uint32_t position, bool refresh, bool redraw);
  void AppendSeparator(bool refresh, bool redraw);
  void PrependSeparator(bool refresh, bool redraw);

  // Width 22 + the widest text; height the font's line + 8.
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void Dispose() override;
  bool HandleCommandNotification(std::uint32_t code) override;

 protected:
  void NativeCreated() override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateControl(std::uint32_t viewOptions, std::int32_t maxItems, const CFont* font);
  // The selectable item reached going from `from` over `to` onwards; `from`
  // when there is none that way.
  std::uint32_t Step(std::uint32_t from, std::uint32_t to) const;
  void DeleteItems();

  std::vector<std::unique_ptr<CRadioPopupItem>> fItems;
  std::uint32_t fRadioOptions = 0;
  std::uint32_t fValue = 0;
  std::int32_t fMaxItems = kDefaultMaxItems;
  bool fKeyDownWhileOpen = false;
  const CFont* fControlFont = nullptr;
};

// Unset sizes: width 22 + "pad_width" + 32, height the control font's line
// + 8 + "pad_height".
template <>
class CPaneBuilder<CRadioPopup> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CRadioPopup") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
