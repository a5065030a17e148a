// The TIFF file handler (DNG included): the XMP packet of tag 700 reconciled
// with the file's TIFF and EXIF tags, written back in place when it fits and
// no legacy value changed, otherwise through the TIFF file writer.
// The IPTC block (tag 33723) and the image resources (tag 34377) take part in
// the reconciliation.
#pragma once

#include <memory>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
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
  std::unique_ptr<GVIR_Manager> gvirMgr;  // null until ProcessXMP
  std::unique_ptr<IPTC_Manager> iptcMgr;  // null until ProcessXMP, or when the block is damaged
};
