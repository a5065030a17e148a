// The DNG library's only door to the XMP toolkit: one metadata object and
// string-based operations on it. No toolkit exception leaves this class;
// each operation either raises a dng_exception or folds the failure into
// its result.
#pragma once

#include <memory>
#include <string>

#include "dng/foundation/dng_types.h"

template <class tStringObj>
class TXMPMeta;

class dng_host;
class dng_memory_allocator;
class dng_memory_block;
class dng_string_list;
class dng_utf8_string;
class dng_xmp;

// One entry of a caller's namespace table; a null URI ends the table.
struct dng_xmp_namespace {
  const char* fullName;
  const char* shortName;
};

// The schemas the library itself reads and writes.
extern const char* const XMP_NS_TIFF;
extern const char* const XMP_NS_EXIF;
extern const char* const XMP_NS_AUX;
extern const char* const XMP_NS_DC;
extern const char* const XMP_NS_XAP;
extern const char* const XMP_NS_GRAVENMOR;
extern const char* const XMP_NS_IPTC;
extern const char* const XMP_NS_WZX;
extern const char* const XMP_NS_WZSS;
extern const char* const XMP_NS_CAMERA_PROFILE;
extern const char* const XMP_NS_DNG;

class dng_xmp_toolkit {
 public:
  dng_xmp_toolkit();
  dng_xmp_toolkit(const dng_xmp_toolkit& sdk);
  dng_xmp_toolkit& operator=(const dng_xmp_toolkit&) = delete;
  virtual ~dng_xmp_toolkit();

  // Process-wide start and stop; one thread, before and after every other use.
  static void InitializeSDK(const dng_xmp_namespace* extraNamespaces = nullptr, const char* software = nullptr);
  static void TerminateSDK();
  static bool IsInitialized();

  bool HasMeta() const;
  void ClearMeta();
  void MakeMeta();
  // The toolkit object, made empty when there is none.
  TXMPMeta<std::string>& GetMeta();

  // Discards earlier content. Unparsable text is bad format (100006) and
  // leaves no object; transient failures pass unchanged.
  void Parse(dng_host& host, const char* buffer, uint32 count);
  std::unique_ptr<dng_memory_block> Serialize(dng_memory_allocator& allocator, bool asPacket, uint32 targetBytes,
                                              uint32 padBytes, bool forJPEG, bool compact) const;
  void MergeFromJPEG(const dng_xmp_toolkit& xmp);

  bool GetString(const char* ns, const char* path, dng_utf8_string& s) const;
  void Set(const char* ns, const char* path, const char* text);
  void SetCleanString(const char* ns, const char* path, const dng_utf8_string& s);
  bool Exists(const char* ns, const char* path) const;
  // Failures propagate: a write that must strip a property never succeeds
  // with the property still inside.
  void Remove(const char* ns, const char* path);
  void RemoveProperties(const char* ns);
  bool HasNameSpace(const char* ns) const;
  bool IsEmptyString(const char* ns, const char* path) const;
  bool IsEmptyArray(const char* ns, const char* path) const;
  void IteratePaths(dng_xmp& xmp, const char* ns);

  int32 CountArrayItems(const char* ns, const char* path) const;
  void AppendArrayItem(const char* ns, const char* arrayName, const char* itemValue, bool isBag = true,
                       bool propIsStruct = false);
  bool GetStringList(const char* ns, const char* path, dng_string_list& list) const;
  void SetStringList(const char* ns, const char* path, const dng_string_list& list, bool isBag = false);
  void ValidateStringList(const char* ns, const char* path);
  bool GetAltLangDefault(const char* ns, const char* path, dng_utf8_string& s) const;
  void SetAltLangDefault(const char* ns, const char* path, const dng_utf8_string& s);
  bool GetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                      dng_utf8_string& s) const;
  void SetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName, const char* text);
  static void ComposeArrayItemPath(const char* ns, const char* arrayName, int32 itemNumber, dng_utf8_string& s);
  static void ComposeStructFieldPath(const char* ns, const char* structName, const char* fieldNS, const char* fieldName,
                                     dng_utf8_string& s);

  void DocOpsOpenXMP(const char* srcMIME);
  void DocOpsPrepareForSave(const char* srcMIME, const char* dstMIME);

 private:
  struct dng_xmp_private;
  std::unique_ptr<dng_xmp_private> fPrivate;

  // The text as stored: line endings become line feeds, other control
  // characters are dropped.
  static dng_utf8_string CleanText(const dng_utf8_string& s);
};
