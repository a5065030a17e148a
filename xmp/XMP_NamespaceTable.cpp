#include "xmp/XMP_NamespaceTable.h"

#include <cstdio>
#include <cstring>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMP_Error.h"

XMP_NamespaceTable* sNamespaceTable = nullptr;

namespace {

bool IsNameStartCodePoint(UTF32Unit cp) {
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) || cp == 0x200C ||
         cp == 0x200D || (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) ||
         (cp >= 0x3001 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFDCF) ||
         (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsNameCodePoint(UTF32Unit cp) {
  return IsNameStartCodePoint(cp) || cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || cp == 0x203F ||
         cp == 0x2040;
}

bool IsASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decodes the UTF-8 sequence at p; a sequence cut off by end is not a name
// character.
UTF32Unit TakeCodePoint(XMP_StringPtr& p, XMP_StringPtr end) {
  UTF32Unit cp = 0;
  size_t used = 0;
  DecodeUTF8(reinterpret_cast<const UTF8Unit*>(p), static_cast<size_t>(end - p), &cp, &used);
  if (used == 0) XMP_Throw("Bad XML name", kXMPErr_BadXPath);
  p += used;
  return cp;
}

}  // namespace

void CheckXMLName(XMP_StringPtr begin, XMP_StringPtr end) {
  if (begin >= end) XMP_Throw("Empty XML name", kXMPErr_BadXPath);
  XMP_StringPtr p = begin;
  bool first = true;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool ok;
    if (c >= 0x80) {
      UTF32Unit cp = TakeCodePoint(p, end);
      ok = first ? IsNameStartCodePoint(cp) : IsNameCodePoint(cp);
    } else {
      char ch = static_cast<char>(c);
      ok = IsASCIILetter(ch) || ch == '_' ||
           (!first && ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.'));
      ++p;
    }
    if (!ok) XMP_Throw("Bad XML name", kXMPErr_BadXPath);
    first = false;
  }
}

bool XMP_NamespaceTable::Register(XMP_StringPtr uri, XMP_StringPtr suggestedPrefix,
                                  XMP_StringPtr* prefixPtr, XMP_StringLen* prefixLen) {
  if (uri == nullptr || *uri == 0) XMP_Throw("Empty namespace URI", kXMPErr_BadSchema);
  std::string suggested(suggestedPrefix != nullptr ? suggestedPrefix : "");
  if (suggested.empty() || suggested.back() != ':') suggested += ':';
  CheckXMLName(suggested.data(), suggested.data() + suggested.size() - 1);

  XMP_LockGuard guard(lock, kXMP_WriteLock);

  auto found = uriToPrefix.find(uri);
  if (found == uriToPrefix.end()) {
    std::string prefix = suggested;
    const std::string stem = suggested.substr(0, suggested.size() - 1);
    for (XMP_Int32 counter = 1; prefixToURI.count(prefix) != 0; ++counter) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "_%d_:", counter);
      prefix = stem + suffix;
    }
    found = uriToPrefix.emplace(uri, prefix).first;
    prefixToURI.emplace(prefix, uri);
  }

  const std::string& registered = found->second;
  if (prefixPtr != nullptr) *prefixPtr = registered.c_str();
  if (prefixLen != nullptr) *prefixLen = static_cast<XMP_StringLen>(registered.size());
  return registered == suggested;
}

bool XMP_NamespaceTable::PrefixOf(XMP_StringPtr uri, XMP_StringPtr* prefixPtr,
                                  XMP_StringLen* prefixLen) {
  if (uri == nullptr) return false;
  XMP_LockGuard guard(lock, kXMP_ReadLock);
  auto found = uriToPrefix.find(uri);
  if (found == uriToPrefix.end()) return false;
  if (prefixPtr != nullptr) *prefixPtr = found->second.c_str();
  if (prefixLen != nullptr) *prefixLen = static_cast<XMP_StringLen>(found->second.size());
  return true;
}

bool XMP_NamespaceTable::URIOf(XMP_StringPtr prefix, XMP_StringPtr* uriPtr, XMP_StringLen* uriLen) {
  if (prefix == nullptr) return false;
  std::string key(prefix);
  if (key.empty() || key.back() != ':') key += ':';
  XMP_LockGuard guard(lock, kXMP_ReadLock);
  auto found = prefixToURI.find(key);
  if (found == prefixToURI.end()) return false;
  if (uriPtr != nullptr) *uriPtr = found->second.c_str();
  if (uriLen != nullptr) *uriLen = static_cast<XMP_StringLen>(found->second.size());
  return true;
}

void RegisterStandardNamespaces(XMP_NamespaceTable* table) {
  static const struct {
    XMP_StringPtr prefix;
    XMP_StringPtr uri;
  } kStandard[] = {
      {"xml", kXMP_NS_XML},
      {"rdf", kXMP_NS_RDF},
      {"dc", kXMP_NS_DC},
      {"xmp", kXMP_NS_XMP},
      {"pdf", kXMP_NS_PDF},
      {"gravenmor", kXMP_NS_Gravenmor},
      {"album", kXMP_NS_Album},
      {"exif", kXMP_NS_EXIF},
      {"aux", kXMP_NS_EXIF_Aux},
      {"tiff", kXMP_NS_TIFF},
      {"png", kXMP_NS_PNG},
      {"jpeg", kXMP_NS_JPEG},
      {"jp2k", kXMP_NS_JP2K},
      {"wzs", kXMP_NS_WZS},
      {"asf", kXMP_NS_ASF},
      {"wav", kXMP_NS_WAV},
      {"bmsp", kXMP_NS_BMSP},
      {"creatorAtom", kXMP_NS_CreatorAtom},
      {"xmpx", kXMP_NS_XMP_Transient},
      {"xmpRights", kXMP_NS_XMP_Rights},
      {"xmpMM", kXMP_NS_XMP_MM},
      {"xmpBJ", kXMP_NS_XMP_BJ},
      {"xmpNote", kXMP_NS_XMP_Note},
      {"xmpDM", kXMP_NS_DM},
      {"xmpScript", kXMP_NS_Script},
      {"bext", kXMP_NS_BWF},
      {"riffinfo", kXMP_NS_RIFFINFO},
      {"xmpT", kXMP_NS_XMP_Text},
      {"xmpTPg", kXMP_NS_XMP_PagedFile},
      {"xmpG", kXMP_NS_XMP_Graphics},
      {"xmpGImg", kXMP_NS_XMP_Image},
      {"stFnt", kXMP_NS_XMP_Font},
      {"stDim", kXMP_NS_XMP_Dimensions},
      {"stEvt", kXMP_NS_XMP_ResourceEvent},
      {"stRef", kXMP_NS_XMP_ResourceRef},
      {"stVer", kXMP_NS_XMP_ST_Version},
      {"stJob", kXMP_NS_XMP_ST_Job},
      {"stMfs", kXMP_NS_XMP_ManifestItem},
      {"xmpidq", kXMP_NS_XMP_IdentifierQual},
      {"Iptc4xmpCore", kXMP_NS_IPTCCore},
      {"Iptc4xmpExt", kXMP_NS_IPTCExt},
      {"DICOM", kXMP_NS_DICOM},
      {"plus", kXMP_NS_PLUS},
      {"pdfaSchema", kXMP_NS_PDFA_Schema},
      {"pdfaProperty", kXMP_NS_PDFA_Property},
      {"pdfaType", kXMP_NS_PDFA_Type},
      {"pdfaField", kXMP_NS_PDFA_Field},
      {"pdfaid", kXMP_NS_PDFA_ID},
      {"pdfaExtension", kXMP_NS_PDFA_Extension},
      {"pdfx", kXMP_NS_PDFX},
      {"pdfxid", kXMP_NS_PDFX_ID},
      {"x", kXMP_NS_XMP_Meta},
      {"iX", kXMP_NS_iX},
  };
  static_assert(sizeof kStandard / sizeof kStandard[0] == 53);
  for (const auto& ns : kStandard) table->Register(ns.uri, ns.prefix);
}
