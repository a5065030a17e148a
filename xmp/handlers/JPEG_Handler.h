// The JPEG file handler: finds the main and extended XMP, the EXIF block and
// the image-resource block among a JPEG file's APPn segments, and writes them
// back in place or by rewriting the file with fresh metadata segments after
// the leading APP0 segments.
//
// EXIF, the IPTC block and the rights resources are reconciled with the XMP.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/TIFF_Manager.h"
#include "xmp/XMPFiles.h"

bool CheckJPEGFormat(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream,
                     XMPFiles* owner);
XMPFileHandler* CreateJPEGHandler(XMPFiles* owner);

class JPEG_MetaHandler : public XMPFileHandler {
 public:
  explicit JPEG_MetaHandler(XMPFiles* owner);

  void CacheFileData() override;
  void ProcessXMP() override;
  void UpdateFile(bool doSafeUpdate) override;
  void WriteFile(XMPStream* destination) override;

  std::string exifContents;  // after the 6-byte "Exif" identifier
  std::string gvirContents;  // after the 14-byte resource identifier
  bool skipReconcile = false;
  std::unique_ptr<TIFF_Manager> exifMgr;  // null until ProcessXMP
  std::unique_ptr<GVIR_Manager> gvirMgr;  // null until ProcessXMP
  std::unique_ptr<IPTC_Manager> iptcMgr;  // null until ProcessXMP, or when the block is damaged

  // An EXIF block cut at the segment maximum by some cameras, with its
  // zero padding trimmed.
  static void TrimFullExif(std::string* exif);
  // GUID (the digest of the whole extended packet) -> the extended packet.
  // Only packets whose bytes have that digest are kept.
  std::map<std::string, std::string> extendedXMP;
};

// Segment signatures, with their terminating zero byte.
inline const std::string kJPEG_MainSignature = std::string(kXMP_NamespaceRoot "/xap/1.0/") + '\0';
inline const std::string kJPEG_ExtendedSignature =
    std::string(kXMP_NamespaceRoot "/xmp/extension/") + '\0';
inline const std::string kJPEG_GVIRSignature = std::string("Gravenmor 3.0") + '\0';
// The largest portion of an extended packet written in one segment.
inline constexpr std::size_t kJPEG_ExtendedPortion = 65000;
