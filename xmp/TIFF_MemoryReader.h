// The read-only TIFF manager: parses a TIFF stream held in memory once,
// turning its entry tables to host order in place, and answers from the
// stream's own bytes by binary search.
#pragma once

#include <memory>
#include <vector>

#include "xmp/TIFF_Manager.h"

class TIFF_MemoryReader : public TIFF_Manager {
 public:
  TIFF_MemoryReader() = default;

  bool HasExifIFD() const override { return ifds[kTIFF_ExifIFD].count != 0; }
  bool HasGPSIFD() const override { return ifds[kTIFF_GPSInfoIFD].count != 0; }
  bool GetIFD(XMP_Uns8 ifd, TagInfoMap* ifdMap) const override;
  bool GetTag(XMP_Uns8 ifd, XMP_Uns16 id, TagInfo* info) const override;
  void SetTag(XMP_Uns8, XMP_Uns16, XMP_Uns16, XMP_Uns32, const void*) override { Refuse(); }
  void DeleteTag(XMP_Uns8, XMP_Uns16) override { Refuse(); }
  XMP_Uns32 GetValueOffset(XMP_Uns8 ifd, XMP_Uns16 id) const override;
  void SetTagEncodedString(XMP_Uns8, XMP_Uns16, const std::string&, XMP_Uns8) override { Refuse(); }
  bool IsChanged() const override { return false; }
  bool IsLegacyChanged() const override { return false; }
  // Without copying, the caller's bytes are used (never changed) and must
  // outlive the reader.
  void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) override;
  void ParseFile(XMPStream*) override { Refuse(); }
  void MergeEmbeddedStream(const void*, XMP_Uns32) override { Refuse(); }
  XMP_Uns32 UpdateMemory(const void** dataPtr, bool condenseStream = false) override;
  void UpdateFile(XMPStream*) override { Refuse(); }

 private:
  struct IFDInfo {
    XMP_Uns16 count = 0;
    XMP_Uns8* entries = nullptr;  // 12-byte entries in host order, in `tables`
  };

  [[noreturn]] static void Refuse();
  XMP_Uns32 ProcessOneIFD(XMP_Uns32 offset, XMP_Uns8 ifd);
  const XMP_Uns8* FindTagInIFD(XMP_Uns8 ifd, XMP_Uns16 id) const;
  TagInfo InfoOf(const XMP_Uns8* entry) const;
  void ParseSubIFD(XMP_Uns8 from, XMP_Uns16 pointerTag, XMP_Uns8 ifd);

  std::unique_ptr<XMP_Uns8[]> ownedStream;
  XMP_Uns8* tiffStream = nullptr;
  XMP_Uns32 tiffLength = 0;
  IFDInfo ifds[kTIFF_LastRealIFD + 1];
  std::vector<XMP_Uns8> tables[kTIFF_LastRealIFD + 1];
};
