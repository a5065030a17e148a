/*
 * Builds, counts and tears down the toolkit's global tables, registers namespaces and aliases, and
 * copies one metadata tree into another. XMP_InitializeToolkit and XMP_TerminateToolkit wrap
 * XMPMeta::Initialize and Terminate with a count under one mutex, so the first start-up builds the
 * tables and the last shut-down frees them. Initialize creates the namespace table and the alias
 * map before it registers the standard entries, since registration works through those globals.
 * RegisterAlias flattens chains of aliases as it stores them, so a stored path leads to the final
 * property in one step.
 */
#include "xmp/XMPMeta.h"

#include <mutex>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPDocOps.h"

std::string* sXDefaultName = nullptr;
XMP_Node* sPlaceholderSchema = nullptr;

namespace {

std::mutex sInitMutex;
XMP_Int32 sInitCount = 0;  // guarded by sInitMutex

void RegisterStandardAliases() {
  static const struct {
    XMP_StringPtr aliasNS;
    XMP_StringPtr aliasName;
    XMP_StringPtr actualNS;
    XMP_StringPtr actualName;
    // Zero aliases the whole property, while an array form aliases one item of it: "Author" stands
    // for the first creator item and "Authors" for the full array.
    XMP_OptionBits form;
  } kAliases[] = {
      {kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered},
      {kXMP_NS_XMP, "Authors", kXMP_NS_DC, "creator", 0},
      {kXMP_NS_XMP, "Description", kXMP_NS_DC, "description", 0},
      {kXMP_NS_XMP, "Format", kXMP_NS_DC, "format", 0},
      {kXMP_NS_XMP, "Keywords", kXMP_NS_DC, "subject", 0},
      {kXMP_NS_XMP, "Locale", kXMP_NS_DC, "language", 0},
      {kXMP_NS_XMP, "Title", kXMP_NS_DC, "title", 0},
      {kXMP_NS_XMP_Rights, "Copyright", kXMP_NS_DC, "rights", 0},
      {kXMP_NS_PDF, "Author", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered},
      {kXMP_NS_PDF, "BaseURL", kXMP_NS_XMP, "BaseURL", 0},
      {kXMP_NS_PDF, "CreationDate", kXMP_NS_XMP, "CreateDate", 0},
      {kXMP_NS_PDF, "Creator", kXMP_NS_XMP, "CreatorTool", 0},
      {kXMP_NS_PDF, "ModDate", kXMP_NS_XMP, "ModifyDate", 0},
      {kXMP_NS_PDF, "Subject", kXMP_NS_DC, "description", kXMP_PropArrayIsAltText},
      {kXMP_NS_PDF, "Title", kXMP_NS_DC, "title", kXMP_PropArrayIsAltText},
      {kXMP_NS_Gravenmor, "Author", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered},
      {kXMP_NS_Gravenmor, "Caption", kXMP_NS_DC, "description", kXMP_PropArrayIsAltText},
      {kXMP_NS_Gravenmor, "Copyright", kXMP_NS_DC, "rights", kXMP_PropArrayIsAltText},
      {kXMP_NS_Gravenmor, "Keywords", kXMP_NS_DC, "subject", 0},
      {kXMP_NS_Gravenmor, "Marked", kXMP_NS_XMP_Rights, "Marked", 0},
      {kXMP_NS_Gravenmor, "Title", kXMP_NS_DC, "title", kXMP_PropArrayIsAltText},
      {kXMP_NS_Gravenmor, "WebStatement", kXMP_NS_XMP_Rights, "WebStatement", 0},
      {kXMP_NS_TIFF, "Artist", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered},
      {kXMP_NS_TIFF, "Copyright", kXMP_NS_DC, "rights", 0},
      {kXMP_NS_TIFF, "DateTime", kXMP_NS_XMP, "ModifyDate", 0},
      {kXMP_NS_EXIF, "DateTimeDigitized", kXMP_NS_XMP, "CreateDate", 0},
      {kXMP_NS_TIFF, "ImageDescription", kXMP_NS_DC, "description", 0},
      {kXMP_NS_TIFF, "Software", kXMP_NS_XMP, "CreatorTool", 0},
      {kXMP_NS_PNG, "Author", kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered},
      {kXMP_NS_PNG, "Copyright", kXMP_NS_DC, "rights", kXMP_PropArrayIsAltText},
      {kXMP_NS_PNG, "CreationTime", kXMP_NS_XMP, "CreateDate", 0},
      {kXMP_NS_PNG, "Description", kXMP_NS_DC, "description", kXMP_PropArrayIsAltText},
      {kXMP_NS_PNG, "ModificationTime", kXMP_NS_XMP, "ModifyDate", 0},
      {kXMP_NS_PNG, "Software", kXMP_NS_XMP, "CreatorTool", 0},
      {kXMP_NS_PNG, "Title", kXMP_NS_DC, "title", kXMP_PropArrayIsAltText},
  };
  // A row that conflicts with an earlier one throws, which makes the whole start-up fail.
  for (const auto& a : kAliases) {
    XMPMeta::RegisterAlias(a.aliasNS, a.aliasName, a.actualNS, a.actualName, a.form);
  }
}

// Setting the pointer to null after the delete makes a second call a no-op, which lets Terminate
// run when some globals were never created.
template <class T>
void FreeGlobal(T*& global) noexcept {
  delete global;
  global = nullptr;
}

}  // namespace

XMPMeta::XMPMeta() : tree(nullptr, "", 0) {}

XMPMeta::~XMPMeta() = default;

// Returns true or throws. A false result from XMPDocOps is turned into an exception so that it
// takes the same clean-up path as a failed allocation or registration.
bool XMPMeta::Initialize() {
  try {
    sXDefaultName = new std::string("x-default");
    sNamespaceTable = new XMP_NamespaceTable;
    sAliasMap = new XMP_AliasMap;
    InitUnicodeConverters();
    // Namespaces come before aliases, because every alias is given by namespace URI and has to be
    // expanded into a path.
    RegisterStandardNamespaces(sNamespaceTable);
    RegisterStandardAliases();
    sPlaceholderSchema = new XMP_Node(nullptr, "dummy:schema/", kXMP_SchemaNode);
    if (!XMPDocOps::Initialize())
      XMP_Throw("Failure from XMPDocOps::Initialize", kXMPErr_InternalFailure);
  } catch (...) {
    // A half-built toolkit is never left behind.
    Terminate();
    throw;
  }
  return true;
}

// Also serves as the clean-up of a failed Initialize, so it has to work from any stage of
// start-up. XMPDocOps::Terminate can therefore be reached without its Initialize having run.
void XMPMeta::Terminate() noexcept {
  FreeGlobal(sPlaceholderSchema);
  XMPDocOps::Terminate();
  FreeGlobal(sNamespaceTable);
  FreeGlobal(sAliasMap);
  FreeGlobal(sXDefaultName);
}

bool XMP_InitializeToolkit() {
  // The lock is held through the whole build, so a second thread starting up at the same time
  // waits until the tables exist.
  std::lock_guard<std::mutex> guard(sInitMutex);
  if (sInitCount > 0) {
    ++sInitCount;
    return true;
  }
  // Counted only once the tables exist, so that a failed start-up is not
  // mistaken for a running toolkit by the next caller.
  const bool ok = XMPMeta::Initialize();
  if (ok) sInitCount = 1;
  return ok;
}

void XMP_TerminateToolkit() noexcept {
  std::lock_guard<std::mutex> guard(sInitMutex);
  if (sInitCount <= 0) return;  // unbalanced shut-down: nothing to free
  // After two start-ups the count is 2: the first shut-down lowers it to 1 and keeps the tables,
  // the second reaches 0 and frees them.
  if (--sInitCount == 0) XMPMeta::Terminate();
}

XMP_Int32 XMP_ToolkitInitCount() {
  std::lock_guard<std::mutex> guard(sInitMutex);
  return sInitCount;
}

bool XMPMeta::RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                XMP_StringPtr* registeredPrefix, XMP_StringLen* prefixSize) {
  XMP_Enforce(sNamespaceTable != nullptr);
  return sNamespaceTable->Register(namespaceURI, suggestedPrefix, registeredPrefix, prefixSize);
}

// Every check that can reject the alias comes before the first change to sAliasMap, so a rejected
// registration leaves the map as it was.
void XMPMeta::RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                            XMP_StringPtr actualProp, XMP_OptionBits arrayForm) {
  XMP_ExpandedPath expAlias;
  XMP_ExpandedPath expActual;
  ExpandPath(aliasNS, aliasProp, &expAlias);
  ExpandPath(actualNS, actualProp, &expActual);
  // Two steps mean a schema and one top-level property; a path into a struct or array is longer
  // and is refused.
  if (expAlias.size() != 2 || expActual.size() != 2) {
    XMP_Throw("Alias and actual property names must be simple", kXMPErr_BadXPath);
  }

  arrayForm = CheckSetOptions(arrayForm, nullptr);
  if (arrayForm != 0) {
    if (arrayForm & ~kXMP_PropArrayFormMask) {
      XMP_Throw("Only array form flags are allowed", kXMPErr_BadOptions);
    }
    expActual[kRootPropStep].options |= arrayForm;
    // The form also picks the item: alt-text leads to the x-default entry, other array forms to
    // item 1. The path grows from two steps to three, and the code below tells whole-property
    // aliases from item aliases by that size.
    if (arrayForm & kXMP_PropArrayIsAltText) {
      expActual.emplace_back("[?xml:lang=\"x-default\"]", kXMP_StepQualSelector);
    } else {
      expActual.emplace_back("[1]", kXMP_StepArrayIndex);
    }
  }
  // The stored path is where an alias leads, so its root step must not be marked as an alias
  // itself.
  expActual[kRootPropStep].options &= ~kXMP_StepIsAlias;

  const std::string& aliasName = expAlias[kRootPropStep].step;
  auto existing = sAliasMap->find(aliasName);
  // Registering the same alias again is accepted when form, length, root name and item agree with
  // the stored path, and changes nothing.
  if (existing != sAliasMap->end()) {
    const XMP_ExpandedPath& old = existing->second;
    if ((old[kRootPropStep].options & kXMP_PropArrayFormMask) != arrayForm) {
      XMP_Throw("Mismatch with existing alias array form", kXMPErr_BadParam);
    }
    if (old.size() != expActual.size()) {
      XMP_Throw("Mismatch with existing actual path", kXMPErr_BadParam);
    }
    if (old[kRootPropStep].step != expActual[kRootPropStep].step) {
      XMP_Throw("Mismatch with existing actual name", kXMPErr_BadParam);
    }
    if (old.size() == 3 && old[kAliasIndexStep].step != expActual[kAliasIndexStep].step) {
      XMP_Throw("Mismatch with existing actual array item", kXMPErr_BadParam);
    }
    return;
  }

  // The actual property may itself be an alias: point at its target.
  auto chained = sAliasMap->find(expActual[kRootPropStep].step);
  if (chained != sAliasMap->end()) {
    const XMP_ExpandedPath& target = chained->second;
    // A whole-property alias takes over the target's path, item step included: if B is stored as
    // C[1], a new A for B is stored as C[1] too.
    if (expActual.size() == 2) {
      expActual = target;
    } else if (target.size() == 3) {
      XMP_Throw("Can't alias an array item to an array item", kXMPErr_BadParam);
    } else {
      // The target is a whole property here, so only the names are replaced and the item step
      // chosen above stays: A for B[1], with B stored as C, becomes C[1].
      expActual[kSchemaStep].step = target[kSchemaStep].step;
      expActual[kRootPropStep].step = target[kRootPropStep].step;
    }
  }

  // Aliases whose actual property is the new alias now point past it. All
  // are checked before any is changed.
  for (const auto& [name, path] : *sAliasMap) {
    if (path[kRootPropStep].step == aliasName && path.size() == 3) {
      XMP_Throw("Can't alias an array item to an array item", kXMPErr_BadParam);
    }
  }
  for (auto& [name, path] : *sAliasMap) {
    // With A already stored as B, registering B for C rewrites A to C.
    if (path[kRootPropStep].step == aliasName) path = expActual;
  }

  // The move has to come after the loop, which copies expActual into each matching entry.
  sAliasMap->emplace(aliasName, std::move(expActual));
}

// Copies the tree alone: the clone keeps its own reference count, lock and parser. The root's
// options, name and value are set by hand, and CopyOffspring adds what hangs below it.
void XMPMeta::Clone(XMPMeta* clone) const {
  if (clone == nullptr) XMP_Throw("Null clone pointer", kXMPErr_BadParam);
  clone->tree.Reset();
  clone->tree.options = tree.options;
  clone->tree.name = tree.name;
  clone->tree.value = tree.value;
  CopyOffspring(&tree, &clone->tree, false);
}
