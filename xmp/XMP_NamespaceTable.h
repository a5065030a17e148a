// The process-wide registry of namespace URIs and their prefixes, and the
// URIs of the standard namespaces registered at toolkit start-up.
#pragma once

#include <map>
#include <string>

#include "xmp/XMP_Const.h"
#include "xmp/XMP_RWLock.h"

// Namespaces of the toolkit and the program, under the namespace root.
inline constexpr XMP_StringPtr kXMP_NS_XMP = kXMP_NamespaceRoot "/xap/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_PDF = kXMP_NamespaceRoot "/pdf/1.3/";
inline constexpr XMP_StringPtr kXMP_NS_Gravenmor = kXMP_NamespaceRoot "/gravenmor/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_Album = kXMP_NamespaceRoot "/album/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_EXIF = kXMP_NamespaceRoot "/exif/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_EXIF_Aux = kXMP_NamespaceRoot "/exif/1.0/aux/";
inline constexpr XMP_StringPtr kXMP_NS_TIFF = kXMP_NamespaceRoot "/tiff/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_PNG = kXMP_NamespaceRoot "/png/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_JPEG = kXMP_NamespaceRoot "/jpeg/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_JP2K = kXMP_NamespaceRoot "/jp2k/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_WZS = kXMP_NamespaceRoot "/brenvar-settings/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_ASF = kXMP_NamespaceRoot "/asf/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_WAV = kXMP_NamespaceRoot "/xmp/wav/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_BMSP = kXMP_NamespaceRoot "/StockPhoto/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_CreatorAtom = kXMP_NamespaceRoot "/creatorAtom/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Transient = kXMP_NamespaceRoot "/xmp/transient/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Rights = kXMP_NamespaceRoot "/xap/1.0/rights/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_MM = kXMP_NamespaceRoot "/xap/1.0/mm/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_BJ = kXMP_NamespaceRoot "/xap/1.0/bj/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Note = kXMP_NamespaceRoot "/xmp/note/";
inline constexpr XMP_StringPtr kXMP_NS_DM = kXMP_NamespaceRoot "/xmp/1.0/DynamicMedia/";
inline constexpr XMP_StringPtr kXMP_NS_Script = kXMP_NamespaceRoot "/xmp/1.0/Script/";
inline constexpr XMP_StringPtr kXMP_NS_BWF = kXMP_NamespaceRoot "/bwf/bext/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_RIFFINFO = kXMP_NamespaceRoot "/riff/info/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Text = kXMP_NamespaceRoot "/xap/1.0/t/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_PagedFile = kXMP_NamespaceRoot "/xap/1.0/t/pg/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Graphics = kXMP_NamespaceRoot "/xap/1.0/g/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Image = kXMP_NamespaceRoot "/xap/1.0/g/img/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Font = kXMP_NamespaceRoot "/xap/1.0/sType/Font#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Dimensions =
    kXMP_NamespaceRoot "/xap/1.0/sType/Dimensions#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_ResourceEvent =
    kXMP_NamespaceRoot "/xap/1.0/sType/ResourceEvent#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_ResourceRef =
    kXMP_NamespaceRoot "/xap/1.0/sType/ResourceRef#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_ST_Version =
    kXMP_NamespaceRoot "/xap/1.0/sType/Version#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_ST_Job = kXMP_NamespaceRoot "/xap/1.0/sType/Job#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_ManifestItem =
    kXMP_NamespaceRoot "/xap/1.0/sType/ManifestItem#";
inline constexpr XMP_StringPtr kXMP_NS_XMP_IdentifierQual =
    kXMP_NamespaceRoot "/xmp/Identifier/qual/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_DICOM = kXMP_NamespaceRoot "/DICOM/";
inline constexpr XMP_StringPtr kXMP_NS_PDFX = kXMP_NamespaceRoot "/pdfx/1.3/";
inline constexpr XMP_StringPtr kXMP_NS_iX = kXMP_NamespaceRoot "/iX/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_XMP_Meta = "kelbo:ns:meta/";
// The camera-profile schema of lens-profile files (registered by its users).
inline constexpr XMP_StringPtr kXMP_NS_CameraProfile =
    kXMP_NamespaceRoot "/gravenmor/1.0/camera-profile";

// Namespaces fixed by other published standards.
inline constexpr XMP_StringPtr kXMP_NS_XML = "http://www.w3.org/XML/1998/namespace";
inline constexpr XMP_StringPtr kXMP_NS_RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr XMP_StringPtr kXMP_NS_DC = "http://purl.org/dc/elements/1.1/";
inline constexpr XMP_StringPtr kXMP_NS_IPTCCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr XMP_StringPtr kXMP_NS_IPTCExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
inline constexpr XMP_StringPtr kXMP_NS_PLUS = "http://ns.useplus.org/ldf/xmp/1.0/";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_Schema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_Property = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_Type = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_Field = "http://www.aiim.org/pdfa/ns/field#";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_ID = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr XMP_StringPtr kXMP_NS_PDFA_Extension = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr XMP_StringPtr kXMP_NS_PDFX_ID = "http://www.npes.org/pdfx/ns/id/";

class XMP_NamespaceTable {
 public:
  XMP_NamespaceTable() = default;
  virtual ~XMP_NamespaceTable() = default;
  XMP_NamespaceTable(const XMP_NamespaceTable&) = delete;
  XMP_NamespaceTable& operator=(const XMP_NamespaceTable&) = delete;

  // Registers uri under suggestedPrefix, or under "<prefix>_<n>_:" when that
  // prefix is taken; an already registered uri keeps its prefix. Returns
  // whether the registered prefix is the suggested one.
  bool Register(XMP_StringPtr uri, XMP_StringPtr suggestedPrefix,
                XMP_StringPtr* prefixPtr = nullptr, XMP_StringLen* prefixLen = nullptr);

  // Both outputs are optional and untouched when the lookup fails. The texts
  // stay valid until the table is destroyed. Prefixes carry their colon.
  bool PrefixOf(XMP_StringPtr uri, XMP_StringPtr* prefixPtr = nullptr,
                XMP_StringLen* prefixLen = nullptr);
  bool URIOf(XMP_StringPtr prefix, XMP_StringPtr* uriPtr = nullptr,
             XMP_StringLen* uriLen = nullptr);

 private:
  XMP_RWLock lock;
  std::map<std::string, std::string> uriToPrefix;
  std::map<std::string, std::string> prefixToURI;
};

// The one table of the process; lives from toolkit start-up to the last
// shut-down.
extern XMP_NamespaceTable* sNamespaceTable;

// Raises 102 unless [begin, end) is a simple (colon-free) XML name.
void CheckXMLName(XMP_StringPtr begin, XMP_StringPtr end);

// Registers the standard namespaces, in their fixed order.
void RegisterStandardNamespaces(XMP_NamespaceTable* table);
