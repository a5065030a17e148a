// The texts of the Profiles list's rows and the column layout of its
// image-set rows (focal length, f-number, image count), measured once per
// rebuild in the UI font.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/text/CString.h"

namespace kst {

struct ExifData;
struct ParentNode;

struct ImageSetColumns {
  using Measure = std::function<int32_t(const Tarvo::CString&)>;

  // Leaves the widths empty when there is no root. The one-argument form
  // measures on the desktop in the UI font.
  void Compute(ParentNode* root);
  void Compute(ParentNode* root, const Measure& measure);

  // "50.0 mm", or "N/A" without a focal length: what the column is sized by.
  static Tarvo::CString FocalLengthText(const ExifData& exif);
  // "f/2.8", or "N/A".
  static Tarvo::CString FNumberText(const ExifData& exif);
  // As drawn: a set without focal length and f-number reads "Undefined"
  // in the first column and nothing in the second.
  static Tarvo::CString ShownFocalLengthText(const ExifData& exif);
  static Tarvo::CString ShownFNumberText(const ExifData& exif);
  // A profile row's two lines: "make, model, lens" and "DNG, 4000 x 3000,
  // RGB, 16-Bit", each "Undefined" when nothing is known.
  static Tarvo::CString ProfileTitle(const ExifData& exif);
  static Tarvo::CString ProfileDetails(const ExifData& exif);

  ParentNode* TreeRoot = nullptr;
  std::vector<int32_t> Widths;
  int32_t Total = 0;
};

}  // namespace kst
