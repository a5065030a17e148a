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

  // ---- Data ---------------------------------------------------------------

  XMP_Int32 refCount = 0;
  XMP_RWLock lock;
  XMP_Uns32 writerToolkitVersion = 0;  // from the x:xmptk of the last parsed packet
  XMP_Node tree;
  XMLParserHolder xmlParser{nullptr, nullptr};  // kept between pieces of one parse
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
