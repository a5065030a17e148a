// The file-handler library's model of the metadata in a TIFF stream (a TIFF
// file, or the EXIF block of a JPEG or layered-image file): the tags of five
// IFDs as typed values, with the stream's byte order hidden. The read-only
// form is TIFF_MemoryReader, the editable form TIFF_FileWriter.
#pragma once

#include <map>
#include <string>

#include "xmp/XMPStream.h"
#include "xmp/XMP_Const.h"

enum : XMP_Uns8 {
  kTIFF_PrimaryIFD = 0,
  kTIFF_TNailIFD = 1,
  kTIFF_ExifIFD = 2,
  kTIFF_GPSInfoIFD = 3,
  kTIFF_InteropIFD = 4,
  kTIFF_LastRealIFD = 4,
  kTIFF_KnownIFD = 9,
};

enum : XMP_Uns16 {
  kTIFF_ByteType = 1,
  kTIFF_ASCIIType = 2,
  kTIFF_ShortType = 3,
  kTIFF_LongType = 4,
  kTIFF_RationalType = 5,
  kTIFF_SByteType = 6,
  kTIFF_UndefinedType = 7,
  kTIFF_SShortType = 8,
  kTIFF_SLongType = 9,
  kTIFF_SRationalType = 10,
  kTIFF_FloatType = 11,
  kTIFF_DoubleType = 12,
  kTIFF_LastType = 12,
};

// Bytes per value of each field type; 0 for unknown types.
XMP_Uns32 TIFF_TypeSize(XMP_Uns16 type);

enum : XMP_Uns16 {
  kTIFF_XMP = 700,
  kTIFF_ExifIFDPointer = 34665,
  kTIFF_GPSInfoIFDPointer = 34853,
  kTIFF_InteroperabilityIFDPointer = 40965,
  kTIFF_MakerNote = 37500,
  kTIFF_JPEGInterchangeFormat = 513,
  kTIFF_JPEGInterchangeFormatLength = 514,
};

enum : XMP_Uns8 { kTIFF_EncodeASCII = 1, kTIFF_EncodeUnicode = 2, kTIFF_EncodeJIS = 3 };

struct TagInfo {
  XMP_Uns16 id = 0;
  XMP_Uns16 type = 0;
  XMP_Uns32 count = 0;            // values: data length / type size
  const void* dataPtr = nullptr;  // stream byte order; owned by the manager
  XMP_Uns32 dataLen = 0;
};

using TagInfoMap = std::map<XMP_Uns16, TagInfo>;

class TIFF_Manager {
 public:
  virtual ~TIFF_Manager() = default;
  TIFF_Manager(const TIFF_Manager&) = delete;
  TIFF_Manager& operator=(const TIFF_Manager&) = delete;

  virtual bool HasExifIFD() const = 0;
  virtual bool HasGPSIFD() const = 0;
  virtual bool GetIFD(XMP_Uns8 ifd, TagInfoMap* ifdMap) const = 0;
  virtual bool GetTag(XMP_Uns8 ifd, XMP_Uns16 id, TagInfo* info) const = 0;
  virtual void SetTag(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 type, XMP_Uns32 count,
                      const void* bytes) = 0;
  virtual void DeleteTag(XMP_Uns8 ifd, XMP_Uns16 id) = 0;
  virtual XMP_Uns32 GetValueOffset(XMP_Uns8 ifd, XMP_Uns16 id) const = 0;

  // Typed reads: true only for the tag with exactly this type and size.
  virtual bool GetTagInteger(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* value) const;
  virtual bool GetTagByte(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns8* value) const;
  virtual bool GetTagSByte(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int8* value) const;
  virtual bool GetTagShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16* value) const;
  virtual bool GetTagSShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int16* value) const;
  virtual bool GetTagLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* value) const;
  virtual bool GetTagSLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int32* value) const;
  virtual bool GetTagRational(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* num, XMP_Uns32* denom) const;
  virtual bool GetTagSRational(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int32* num, XMP_Int32* denom) const;
  virtual bool GetTagFloat(XMP_Uns8 ifd, XMP_Uns16 id, float* value) const;
  virtual bool GetTagDouble(XMP_Uns8 ifd, XMP_Uns16 id, double* value) const;
  virtual bool GetTagASCII(XMP_Uns8 ifd, XMP_Uns16 id, XMP_StringPtr* data,
                           XMP_Uns32* length) const;
  virtual bool GetTagEncodedString(XMP_Uns8 ifd, XMP_Uns16 id, std::string* utf8) const;
  virtual void SetTagEncodedString(XMP_Uns8 ifd, XMP_Uns16 id, const std::string& utf8,
                                   XMP_Uns8 encoding);

  virtual bool IsChanged() const = 0;
  virtual bool IsLegacyChanged() const = 0;
  virtual void ParseMemory(const void* data, XMP_Uns32 length, bool copyData = true) = 0;
  virtual void ParseFile(XMPStream* stream) = 0;
  virtual void MergeEmbeddedStream(const void* data, XMP_Uns32 length) = 0;
  virtual XMP_Uns32 UpdateMemory(const void** dataPtr, bool condenseStream = false) = 0;
  virtual void UpdateFile(XMPStream* stream) = 0;

  // Sets the byte order from the header; returns the primary IFD offset.
  XMP_Uns32 CheckTIFFHeader(const XMP_Uns8* tiff, XMP_Uns32 length);

  void SetTagShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 value);
  void SetTagLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32 value);
  void SetTagASCII(XMP_Uns8 ifd, XMP_Uns16 id, XMP_StringPtr text);

  bool DecodeString(const void* encoded, XMP_Uns32 length, std::string* utf8) const;
  void EncodeString(const std::string& utf8, XMP_Uns8 encoding, std::string* encoded) const;

  // Byte-order accessors of the stream.
  XMP_Uns16 GetUns16(const void* p) const;
  XMP_Uns32 GetUns32(const void* p) const;
  float GetFloat(const void* p) const;
  double GetDouble(const void* p) const;
  void PutUns16(XMP_Uns16 v, void* p) const;
  void PutUns32(XMP_Uns32 v, void* p) const;
  void PutFloat(float v, void* p) const;
  void PutDouble(double v, void* p) const;

  bool bigEndian = false;
  bool nativeEndian = false;

 protected:
  TIFF_Manager() = default;
};
