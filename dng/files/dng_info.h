// The structural parser of TIFF-based files: the header, IFD0 and its
// chained IFDs, sub-IFDs, the EXIF, GPS, interoperability and private IFDs,
// maker notes and DNG private data. Every tag goes to the IFD, EXIF and
// shared records; afterwards the main raw and transparency-mask IFDs are
// chosen and the file is checked for being a readable DNG.
#pragma once

#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_shared.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;

inline constexpr uint32 kMaxSubIFDs = 21;
inline constexpr uint32 kMaxChainedIFDs = 10;
// Maker-note directories nested inside one another (or chained) beyond this
// depth are not followed: damaged files may link them into loops.
inline constexpr uint32 kMaxMakerNoteDepth = 8;

class dng_info {
 public:
  uint64 fTIFFBlockOffset = 0;
  uint64 fTIFFBlockOriginalOffset = ~uint64(0);
  bool fBigEndian = false;
  uint32 fMagic = 0;
  std::unique_ptr<dng_exif> fExif;
  std::unique_ptr<dng_shared> fShared;
  int32 fMainIndex = -1;
  int32 fMaskIndex = -1;
  uint32 fIFDCount = 0;
  std::unique_ptr<dng_ifd> fIFD[kMaxSubIFDs + 1];
  uint32 fChainedIFDCount = 0;
  std::unique_ptr<dng_ifd> fChainedIFD[kMaxChainedIFDs];
  uint64 fMakerNoteNextIFD = 0;
  // An optional value lay outside the stream and was left out: the file is
  // damaged, though its image can still be read.
  bool fValuesLost = false;

  dng_info() = default;
  virtual ~dng_info();
  dng_info(const dng_info&) = delete;
  dng_info& operator=(const dng_info&) = delete;

  // Bad format (100006) for an unknown byte order or magic; end of file
  // (100011) when an image directory or a value that shapes an image lies
  // outside the stream. Damaged EXIF, GPS, interoperability and private
  // directories, maker notes and private data are left out instead, as are
  // optional values outside the stream (fValuesLost).
  virtual void Parse(dng_host& host, dng_stream& stream);
  virtual void PostParse(dng_host& host);
  virtual bool IsValidDNG();

  bool IsMainIFD(uint32 index) const { return fMainIndex >= 0 && uint32(fMainIndex) == index; }

  // A directory's layout in this file: its entry count (two bytes, eight in
  // a BigTIFF) read at the stream's position, and the bytes of a directory
  // of `entries` entries, its count and next pointer included.
  uint64 ReadEntryCount(dng_stream& stream) const;
  uint64 DirectoryBytes(uint64 entries) const;
  bool IsBigTIFF() const { return fMagic == magicBigTIFF; }

 protected:
  // The records are made here so that a derived parser can supply its own.
  virtual std::unique_ptr<dng_exif> MakeExif(dng_host&) { return std::make_unique<dng_exif>(); }
  virtual std::unique_ptr<dng_shared> MakeShared(dng_host&) { return std::make_unique<dng_shared>(); }
  virtual std::unique_ptr<dng_ifd> MakeIFD(dng_host&) { return std::make_unique<dng_ifd>(); }

  virtual void ValidateMagic();
  virtual void ParseTag(dng_host& host, dng_stream& stream, dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                        uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount, uint64 tagOffset,
                        int64 offsetDelta);
  virtual bool ValidateIFD(dng_stream& stream, uint64 ifdOffset, int64 offsetDelta);
  virtual void ParseIFD(dng_host& host, dng_stream& stream, dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                        uint64 ifdOffset, int64 offsetDelta, uint32 parentCode);
  virtual bool ParseMakerNoteIFD(dng_host& host, dng_stream& stream, uint64 ifdSize, uint64 ifdOffset,
                                 int64 offsetDelta, uint64 minOffset, uint64 maxOffset, uint32 parentCode);
  virtual void ParseMakerNote(dng_host& host, dng_stream& stream, uint32 makerNoteCount, uint64 makerNoteOffset,
                              int64 offsetDelta, uint64 minOffset, uint64 maxOffset);
  virtual void ParseSR2PrivateData(dng_host& host, dng_stream& stream, uint64 count, uint64 originalOffset,
                                   uint64 dataOffset);
  virtual void ParseDNGPrivateData(dng_host& host, dng_stream& stream);

 private:
  // Offered to a directory nested in a maker note, below the depth limit.
  bool ParseNestedMakerNoteIFD(dng_host& host, dng_stream& stream, uint64 ifdSize, uint64 ifdOffset, int64 offsetDelta,
                               uint64 minOffset, uint64 maxOffset, uint32 parentCode);

  uint32 fMakerNoteDepth = 0;
};
