#pragma once

// One cell of the thumbnail strip: a highlight frame, the background, the
// file name under the image, and the image itself, rendered once from the
// read negative, or its file-type picture (with the error picture over it
// when the read failed) until then.

#include <cstdint>
#include <memory>

#include "framework/controls/CCellSheet.h"
#include "framework/draw/CRegion.h"

namespace Tarvo {
class CMemoryPixmap;
class CSystemPort;
}  // namespace Tarvo

namespace kst {

class ThumbnailEntry;

class ThumbnailItem : public Tarvo::CCellSheetItem {
 public:
  enum State : int32_t { kNotRead = 0, kReadQueued = 1, kRead = 2, kReadFailed = 3 };

  ThumbnailItem(Tarvo::CCellSheet* sheet, std::unique_ptr<ThumbnailEntry> entry);
  ~ThumbnailItem() override;

  void Draw(std::int32_t index, const Tarvo::CRectL& cellRect, const Tarvo::CRectL& frameRect, Tarvo::CRegion& update,
            Tarvo::CRegion& margins, Tarvo::CRegion& accents) override;

  // The cell's parts: the image box in the top four fifths, the label box
  // in the bottom fifth, and the image fitted into the box (never
  // enlarged; empty without a read image).
  static Tarvo::CRectL GetImageBox(const Tarvo::CRectL& cell);
  static Tarvo::CRectL GetLabelRect(const Tarvo::CRectL& cell);
  static Tarvo::CRectL FitImage(const Tarvo::CRectL& box, int32_t imageWidth, int32_t imageHeight);
  Tarvo::CRectL GetImageRect(const Tarvo::CRectL& cell) const;
  // "FileType" + the extension in capitals + ".png"; empty without one.
  static std::string FileTypePictureName(const std::string& path);

  int32_t GetState() const { return fState; }
  void SetState(int32_t state) { fState = state; }
  ThumbnailEntry& Entry() const { return *fEntry; }
  const Tarvo::CMemoryPixmap* Pixmap() const { return fPixmap.get(); }
  const Tarvo::CRegion& FrameRegion() const { return fFrameRegion; }

 private:
  void UpdateFrame(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell, bool current);
  void DrawBackground(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell, bool current);
  void DrawLabel(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell);
  void DrawImage(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell);
  static void DrawCentredPicture(Tarvo::CSystemPort& port, const Tarvo::CRectL& box, const std::string& name);

  int32_t fState = kNotRead;
  std::unique_ptr<ThumbnailEntry> fEntry;
  std::unique_ptr<Tarvo::CMemoryPixmap> fPixmap;
  Tarvo::CRegion fFrameRegion;
};

}  // namespace kst
