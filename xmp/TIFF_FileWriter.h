// The editable TIFF manager: parses the metadata IFDs of a TIFF stream from
// memory or from a file, lets tags be set and deleted, and writes the result
// back into a new memory stream or into the file (TIFF_FileWriter-Update.cpp),
// overwriting in place what still fits and appending what grew.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "xmp/TIFF_Manager.h"

class TIFF_FileWriter : public TIFF_Manager {
 public:
  TIFF_FileWriter();

  bool HasExifIFD() const override { return !ifds[kTIFF_ExifIFD].tags.empty(); }
  bool HasGPSIFD() const override { return !ifds[kTIFF_GPSInfoIFD].tags.empty(); }
  bool GetIFD(XMP_Uns8 ifd, TagInfoMap* ifdMap) const override;
  bool GetTag(XMP_Uns8 ifd, XMP_Uns16 id, TagInfo* info) const override;
  void SetTag(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 type, XMP_Uns32 count,
              const void* bytes) override;
  void DeleteTag(XMP_Uns8 ifd, XMP_Uns16 id) override;
  XMP_Uns32 GetValueOffset(XMP_Uns8 ifd, XMP_Uns16 id) const override;
  bool IsChanged() const override { return changed; }
  bool IsLegacyChanged() const override;
  void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) override;
  void ParseFile(XMPStream* stream) override;
  void MergeEmbeddedStream(const void* data, XMP_Uns32 length) override;
  XMP_Uns32 UpdateMemory(const void** dataPtr, bool condenseStream = false) override;
  void UpdateFile(XMPStream* stream) override;
  // Whether another value or a table lies within what the tag's value held
  // when the stream was parsed: a value written over it in place would
  // change theirs.
  bool IsValueShared(XMP_Uns8 ifd, XMP_Uns16 id) const;

  void ClearAll();

 private:
  struct Tag {
    XMP_Uns16 id = 0, type = 0;
    XMP_Uns32 count = 0, dataLen = 0;
    XMP_Uns8 smallValue[4] = {};        // value bytes, or a planned data offset
    const XMP_Uns8* dataPtr = nullptr;  // large values; null when not loaded
    std::vector<XMP_Uns8> owned;        // a large value this tag holds itself
    XMP_Uns32 origDataLen = 0, origDataOffset = 0;
    bool changed = false, fileBased = false;

    const XMP_Uns8* Data() const { return dataLen <= 4 ? smallValue : dataPtr; }
    void Own(const XMP_Uns8* bytes, XMP_Uns32 length);
  };
  struct IFD {
    bool changed = false;
    XMP_Uns16 origCount = 0;
    XMP_Uns32 origIFDOffset = 0, origNextIFD = 0;
    std::map<XMP_Uns16, Tag> tags;
  };

  // Resolves 0..4; raises for 9 and anything else.
  static XMP_Uns8 CheckIFD(XMP_Uns8 ifd, bool lookup);
  const Tag* FindTag(XMP_Uns8 ifd, XMP_Uns16 id) const;
  XMP_Uns32 SubIFDOffset(XMP_Uns8 ifd, XMP_Uns16 pointerTag) const;
  void ProcessMemoryIFD(XMP_Uns32 offset, XMP_Uns8 ifd);
  void ProcessFileIFD(XMP_Uns32 offset, XMP_Uns8 ifd, XMPStream* stream, struct ReadBuffer& buffer);
  Tag MakeTag(const XMP_Uns8* entry, XMP_Uns32 entryPos, XMP_Uns64 streamLength) const;

  // Updating (TIFF_FileWriter-Update.cpp).
  void LinkSubIFDs();
  bool Covers(XMP_Uns64 start, XMP_Uns64 end, const IFD* ownIFD, const Tag* ownTag) const;
  XMP_Uns32 PlanAppend(XMP_Uns32 appendPos, bool appendAll, XMP_Uns32 newOffsets[5], bool moves[5]);
  std::vector<XMP_Uns8> AppendInMemory(bool appendAll, XMP_Uns32 extraSpace, bool rewriting);
  std::vector<XMP_Uns8> RewriteInMemory();
  std::vector<XMP_Uns8> IFDBytes(XMP_Uns8 ifd, XMP_Uns32 nextIFD) const;
  XMP_Uns32 NextIFDLink(XMP_Uns8 ifd, bool rewriting, const XMP_Uns32 newOffsets[5]) const;

  bool changed = false, legacyDeleted = false, memParsed = false, fileParsed = false;
  std::vector<XMP_Uns8> ownedStream;
  const XMP_Uns8* memStream = nullptr;
  XMP_Uns32 tiffLength = 0;
  IFD ifds[kTIFF_LastRealIFD + 1];
};
