// The tags an EXIF record gives a written file: the descriptive tags of
// IFD0, the EXIF and GPS directories and the two links that point to them.
#pragma once

#include <memory>
#include <vector>

#include "dng/files/dng_tag_values.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_types.h"

class dng_exif;

class dng_exif_tag_set {
 public:
  dng_exif_tag_set(const dng_exif& exif, dng_tiff_directory& mainDirectory, bool makerNoteSafe,
                   const void* makerNoteData, uint32 makerNoteLength, bool insideDNG);
  // The directories are handed the addresses of tags and buffers inside this object. A copy would
  // carry pointers into the old one; deleting the copy operations rules out implicit moves too.
  dng_exif_tag_set(const dng_exif_tag_set&) = delete;
  dng_exif_tag_set& operator=(const dng_exif_tag_set&) = delete;

  dng_tiff_directory& ExifIFD() { return fExifIFD; }
  dng_tiff_directory& GPSIFD() { return fGPSIFD; }
  const dng_tiff_directory& ExifIFD() const { return fExifIFD; }
  const dng_tiff_directory& GPSIFD() const { return fGPSIFD; }

  // The writer sets these to the directories' file offsets during layout.
  void SetExifLink(uint32 offset) { fExifLink.Set(offset); }
  void SetGPSLink(uint32 offset) { fGPSLink.Set(offset); }
  // False when the EXIF directory came out empty. The main directory then has no link, so its
  // offset need not be set.
  bool AddedExifLink() const { return fAddedExifLink; }
  bool AddedGPSLink() const { return fAddedGPSLink; }

 private:
  template <typename T, typename... Args>
  T& Make(Args&&... args) {
    // Each tag gets its own heap block, so a growing vector moves only the pointers, and addresses
    // already passed to AddTag stay valid.
    fTags.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T&>(*fTags.back());
  }
  void Add(dng_tiff_directory& dir, const tiff_tag& tag) { dir.AddTag(&tag); }

  void AddMain(dng_tiff_directory& mainDirectory, const dng_exif& exif, bool makerNoteSafe, const void* makerNoteData,
               bool insideDNG);
  void AddExif(const dng_exif& exif, bool makerNoteSafe, const void* makerNoteData, uint32 makerNoteLength);
  void AddGPS(const dng_exif& exif);

  dng_tiff_directory fExifIFD;
  dng_tiff_directory fGPSIFD;
  std::vector<std::unique_ptr<tiff_tag>> fTags;
  tag_uint32 fExifLink;
  tag_uint32 fGPSLink;
  bool fAddedExifLink = false;
  bool fAddedGPSLink = false;
  // These buffers are members because tags refer to them after the constructor has ended.
  uint8 fExifVersion[4] = {};
  uint8 fGPSVersionID[4] = {};
  // Room for 32 digits and the closing zero, which the initializer supplies.
  char fImageUniqueID[33] = {};
  uint16 fSubjectArea[4] = {};
  uint8 fFileSource = 0;
  uint8 fSceneType = 0;
  // Filled by AddMain and used again by AddExif.
  dng_unsigned_rational fLensInfo[4];
};
