// The toolkit-side metadata object: one property tree, a reference count for
// the client handles sharing it, and its own read-write lock. Also the
// toolkit's process-wide state: start-up and shut-down, the alias registry and
// the shared globals.
#pragma once

#include <memory>
#include <string>

#include "xmp/XMP_Const.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/XMP_PacketOptions.h"
#include "xmp/XMP_Node.h"
#include "xmp/XMP_RWLock.h"

class XMLParserAdapter;
// The parser type is defined by the parsing code; whoever stores a parser
// also stores how to delete it.
using XMLParserDeleter = void (*)(XMLParserAdapter*);
using XMLParserHolder = std::unique_ptr<XMLParserAdapter, XMLParserDeleter>;

class XMPMeta {
 public:
  XMPMeta();
  virtual ~XMPMeta();
  XMPMeta(const XMPMeta&) = delete;
  XMPMeta& operator=(const XMPMeta&) = delete;

  // ---- Toolkit start-up and shut-down -------------------------------------

  // Builds the global tables. Runs only for the first of nested start-ups;
  // see XMP_InitializeToolkit for the counted entry.
  static bool Initialize();
  // Frees the global tables; runs only for the last of nested shut-downs.
  static void Terminate() noexcept;

  // ---- Namespaces and aliases ---------------------------------------------

  static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                XMP_StringPtr* registeredPrefix = nullptr,
                                XMP_StringLen* prefixSize = nullptr);

  static void RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                            XMP_StringPtr actualProp, XMP_OptionBits arrayForm);

  // ---- Object operations --------------------------------------------------

  // Deep-copies this object's tree into clone (nothing skipped).
  void Clone(XMPMeta* clone) const;

  // Property access, iteration and serialisation members are declared below
  // by the files that implement them.

  // ---- Property access (XMPMeta-GetSet.cpp) -------------------------------
  // Called with the object's lock held; schema and path already checked for
  // emptiness. Returned texts point into the tree and stay valid until the
  // object changes.

  bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr* propValue,
                   XMP_StringLen* valueSize, XMP_OptionBits* options) const;
  bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                    XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                    XMP_OptionBits* options) const;
  bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                      XMP_OptionBits* options) const;
  bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const;
  XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const;

  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                   XMP_OptionBits options);
  void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr fieldValue, XMP_OptionBits options);
  void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                       XMP_StringPtr itemValue, XMP_OptionBits itemOptions);
  void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName);

  // The generic language is the caller's; "x-default" is always the specific one.
  bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr* actualLang,
                        XMP_StringLen* langSize, XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                        XMP_OptionBits* options) const;
  void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr itemValue);

  bool GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                        XMP_OptionBits* options) const;
  bool GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                       XMP_OptionBits* options) const;
  bool GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                         XMP_OptionBits* options) const;
  bool GetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_DateTime* propValue,
                        XMP_OptionBits* options) const;
  void SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                        XMP_OptionBits options);
  void SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                       XMP_OptionBits options);
  void SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                         XMP_OptionBits options);
  void SetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                        const XMP_DateTime& propValue, XMP_OptionBits options);

  // ---- Packets (XMPMeta-Parse.cpp, XMPMeta-Serialize.cpp) -----------------

  // A length of kXMP_UseNullTermination means a NUL-terminated buffer. Under
  // kXMP_ParseMoreToCome the packet continues in the next call.
  void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen bufferSize, XMP_OptionBits options);

  // Writes the whole packet into rdfString only when it all succeeded. An
  // empty indent selects the default indentation.
  void SerializeToBuffer(std::string* rdfString, XMP_OptionBits options, XMP_StringLen padding,
                         XMP_StringPtr indent = "");

  // ---- Data ---------------------------------------------------------------

  XMP_Int32 refCount = 0;
  XMP_RWLock lock;
  XMP_Uns32 writerToolkitVersion = 0;  // from the x:xmptk of the last parsed packet
  XMP_Node tree;
  XMLParserHolder xmlParser{nullptr, nullptr};  // kept between pieces of one parse
  // Parse through a whole XML tree instead of recognising RDF as the XML
  // arrives; both give the same results, the tree taking longer.
  bool parseThroughXMLTree = false;
};

// Counted start-up and shut-down. Several owners start the toolkit; the
// global tables are built by the first start-up and freed by the matching last
// shut-down. The count is guarded so that owners on different threads cannot
// lose an update. Initialize failures leave the count unchanged.
bool XMP_InitializeToolkit();
void XMP_TerminateToolkit() noexcept;
XMP_Int32 XMP_ToolkitInitCount();

// Toolkit globals, valid while the toolkit is initialised.
extern std::string* sXDefaultName;
extern XMP_Node* sPlaceholderSchema;
