// The TIFF file handler (DNG included): the XMP packet of tag 700 reconciled
// with the file's TIFF and EXIF tags, written back in place when it fits and
// no legacy value changed, otherwise through the TIFF file writer.
//
// The IPTC (tag 33723) and image-resource (tag 34377) blocks are carried
// through as the file holds them.
#pragma once

#include "xmp/TIFF_FileWriter.h"
#include "xmp/XMPFiles.h"

class TIFF_MetaHandler : public XMPFileHandler {
public:
  explicit TIFF_MetaHandler(XMPFiles* owner);

  void CacheFileData() override;
  void ProcessXMP() override;
  void UpdateFile(bool doSafeUpdate) override;
  void WriteFile(XMPStream* destination) override;

  TIFF_FileWriter tiffMgr;
};
