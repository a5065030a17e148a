// The layered-image file handler: the XMP packet, the IPTC block, the EXIF
// stream and the rights resources all live in the file's image-resource
// section; they are reconciled into one XMP object and written back either
// over the old packet or by rewriting the section.
#pragma once

#include <memory>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/TIFF_Manager.h"
#include "xmp/XMPFiles.h"

class GVD_MetaHandler : public XMPFileHandler {
 public:
  explicit GVD_MetaHandler(XMPFiles* owner);

  void CacheFileData() override;
  void ProcessXMP() override;
  void UpdateFile(bool doSafeUpdate) override;
  void WriteFile(XMPStream* destination) override;

  bool skipReconcile = false;
  GVIR_FileWriter gvirMgr;                // editable in every mode
  std::unique_ptr<IPTC_Manager> iptcMgr;  // null until ProcessXMP, or when the block is damaged
  std::unique_ptr<TIFF_Manager> exifMgr;  // null until ProcessXMP, or when the stream is damaged
};
