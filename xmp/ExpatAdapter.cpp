#include "xmp/ExpatAdapter.h"

#include <expat.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xmp/UnicodeConversions.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/XMP_Node.h"

namespace {

constexpr char kNameSeparator = '@';

constexpr const char* kLegacyDCURI = "http://purl.org/dc/1.1/";
constexpr const char* kDCURI = "http://purl.org/dc/elements/1.1/";
constexpr const char* kRDFURI = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

ExpatAdapter* AdapterOf(void* userData) { return static_cast<ExpatAdapter*>(userData); }

bool PrefixOfURI(const std::string& uri, std::string& prefix) {
  XMP_StringPtr p = nullptr;
  XMP_StringLen len = 0;
  if (!sNamespaceTable->PrefixOf(uri.c_str(), &p, &len)) return false;
  prefix.assign(p, len);
  return true;
}

// Names are short: copied with a few whole loads and stores, overlapping
// where need be, rather than through a call.
[[gnu::always_inline]] inline void CopyShortText(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Where the texts of a node's name go: the tree's memory, or, while
// streaming, buffers used again for the next element.
struct NodeTexts {
  std::pmr::memory_resource* memory = nullptr;
  ExpatAdapter::ScratchNode* scratch = nullptr;

  std::string_view Name(std::string_view name) const {
    if (scratch == nullptr) return KeepXMLText(memory, name);
    scratch->heldPrefix = 0;
    return Hold(0, name);
  }

  // A name in the last URI's namespace: a buffer that holds that prefix
  // already takes only the local part.
  [[gnu::always_inline]] std::string_view PrefixedName(const ExpatAdapter& a,
                                                       std::string_view local) const {
    if (scratch == nullptr) return KeepXMLText(memory, a.lastPrefix, local);
    const std::size_t prefixSize = a.lastPrefix.size();
    const std::string_view name = Hold(prefixSize, local);
    if (scratch->heldPrefix != a.prefixNumber) {
      CopyShortText(scratch->nameBuffer.data(), a.lastPrefix.data(), prefixSize);
      scratch->heldPrefix = a.prefixNumber;
    }
    return name;
  }

 private:
  [[gnu::noinline]] static void Grow(std::string& buffer, std::size_t size) {
    buffer.resize(2 * size);
  }

  // Puts text at offset in the buffer, keeping what comes before it.
  [[gnu::always_inline]] std::string_view Hold(std::size_t offset, std::string_view text) const {
    std::string& buffer = scratch->nameBuffer;
    const std::size_t size = offset + text.size();
    if (buffer.size() < size) Grow(buffer, size);
    CopyShortText(buffer.data() + offset, text.data(), text.size());
    return {buffer.data(), size};
  }
};

// A name in no namespace.
void SetUnqualifiedName(const NodeTexts& texts, std::string_view name, XML_Node* node) {
  node->name = texts.Name(name);
  node->namespaceURI = {};
  node->prefixLength = 0;
  // Older writers left rdf:about and rdf:ID unprefixed on rdf:Description.
  if (node->kind == kAttrNode && node->parent != nullptr &&
      node->parent->name == "rdf:Description" && (node->name == "about" || node->name == "ID")) {
    node->name = node->name == "about" ? "rdf:about" : "rdf:ID";
    node->namespaceURI = kRDFURI;
    node->prefixLength = 4;
  }
}

// Makes rawURI the last URI, with its registered prefix. Neighbouring names
// nearly always share a namespace, so the last URI's lookup is kept: a known
// URI's prefix does not change during a parse.
[[gnu::noinline]] void TakeLastURI(ExpatAdapter& a, std::string_view rawURI) {
  a.lastURIValid = false;
  std::string uri(rawURI);
  if (uri == kLegacyDCURI) uri = kDCURI;
  if (!PrefixOfURI(uri, a.lastPrefix)) {
    XMP_Throw("Unknown URI in Expat full name", kXMPErr_ExternalFailure);
  }
  ++a.prefixNumber;
  a.lastRawURI.assign(rawURI);
  a.lastURI = *a.namespaceURIs.insert(std::move(uri)).first;
  a.lastURIValid = true;
}

// A name in the last URI's namespace.
[[gnu::always_inline]] inline void SetNameInLastURI(ExpatAdapter& a, const NodeTexts& texts,
                                                    std::string_view local, XML_Node* node) {
  node->namespaceURI = a.lastURI;
  node->prefixLength = static_cast<std::uint32_t>(a.lastPrefix.size());
  node->name = texts.PrefixedName(a, local);
}

// Splits expat's "uri@local" form and gives the node its registered prefix.
[[gnu::noinline]] void SetQualifiedNameAfresh(ExpatAdapter& a, const NodeTexts& texts,
                                              const char* fullName, XML_Node* node) {
  const char* sep = std::strrchr(fullName, kNameSeparator);
  if (sep == nullptr) {
    SetUnqualifiedName(texts, fullName, node);
    return;
  }
  const std::string_view rawURI(fullName, static_cast<std::size_t>(sep - fullName));
  if (!a.lastURIValid || rawURI != a.lastRawURI) TakeLastURI(a, rawURI);
  SetNameInLastURI(a, texts, sep + 1, node);
}

[[gnu::always_inline]] inline void SetQualifiedName(ExpatAdapter& a, const NodeTexts& texts,
                                                    const char* fullName, XML_Node* node) {
  // The last separator ends the URI (a URI may hold one, a local name may
  // not): a name that starts with the last URI and a separator, with none
  // after it, is in that namespace, found without scanning the URI again.
  if (a.lastURIValid) {
    const std::size_t uriSize = a.lastRawURI.size();
    if (std::strncmp(fullName, a.lastRawURI.c_str(), uriSize) == 0 &&
        fullName[uriSize] == kNameSeparator) {
      const char* local = fullName + uriSize + 1;
      const char* end = strchrnul(local, kNameSeparator);
      const auto localSize = static_cast<std::size_t>(end - local);
      if (*end == '\0') {
        SetNameInLastURI(a, texts, {local, localSize}, node);
        return;
      }
    }
  }
  SetQualifiedNameAfresh(a, texts, fullName, node);
}

// The same from a name the adapter resolved itself.
[[gnu::always_inline]] inline void SetResolvedName(ExpatAdapter& a, const NodeTexts& texts,
                                                   const ExpatAdapter::ResolvedName& resolved,
                                                   XML_Node* node) {
  if (resolved.uri == nullptr) {
    SetUnqualifiedName(texts, resolved.local, node);
    return;
  }
  // The same binding as the last name's is the same URI.
  if (resolved.uri != a.lastResolvedURI) {
    if (!a.lastURIValid || *resolved.uri != a.lastRawURI) TakeLastURI(a, *resolved.uri);
    a.lastResolvedURI = resolved.uri;
  }
  SetNameInLastURI(a, texts, resolved.local, node);
}

// Every callback catches everything: an exception must not unwind through
// expat. The first failure stops the parser and is raised by ParseBuffer.
template <typename F>
void Guarded(ExpatAdapter* a, F&& body) {
  if (a->pendingErrorMessage != nullptr) return;
  try {
    body();
  } catch (const XMP_Error& e) {
    a->NoteFailure(e.GetID(), e.GetErrMsg());
  } catch (const std::bad_alloc&) {
    a->NoteFailure(kXMPErr_NoMemory, "Out of memory");
  } catch (...) {
    a->NoteFailure(kXMPErr_BadXML, "XML parsing failure");
  }
}

void StartNamespaceDeclHandler(void* userData, const XML_Char* prefix, const XML_Char* uri) {
  ExpatAdapter* a = AdapterOf(userData);
  Guarded(a, [&] {
    if (uri == nullptr) return;
    std::string u(uri);
    if (u == kLegacyDCURI) u = kDCURI;
    const char* suggested = (prefix != nullptr) ? prefix : "_dflt_";
    XMP_StringPtr regPrefix = nullptr;
    XMP_StringLen regLen = 0;
    sNamespaceTable->Register(u.c_str(), suggested, &regPrefix, &regLen);
  });
}

// ---- names resolved by the adapter (see ExpatAdapter::ownNamespaces) ----

constexpr std::string_view kXMLNamespaceURI = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXMLNSNamespaceURI = "http://www.w3.org/2000/xmlns/";

// A failure like any other: the caller parses the document again with
// expat's namespace processing, which gives the verdict.
[[noreturn]] void LeaveNamesToExpat() { XMP_Throw("XML names left to expat", kXMPErr_BadXML); }

// The prefix (empty for none) and local part of a plain name; false for a
// name that namespace processing refuses or might: more than one colon, a
// colon first, or a local part that starts with anything but an ASCII
// letter or '_'.
bool SplitPlainName(const char* name, std::string_view& prefix, std::string_view& local) {
  const char* colon = nullptr;
  const char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == ':') {
      if (colon != nullptr) return false;
      colon = end;
    }
  }
  if (colon == nullptr) {
    prefix = {};
    local = {name, static_cast<std::size_t>(end - name)};
    return true;
  }
  const char first = colon[1];
  const bool startsName =
      (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
  if (colon == name || !startsName) return false;
  prefix = {name, static_cast<std::size_t>(colon - name)};
  local = {colon + 1, static_cast<std::size_t>(end - colon - 1)};
  return true;
}

// The declarations in scope changed: what was looked up in them is stale.
void ForgetBoundURI(ExpatAdapter& a) {
  a.boundPrefixValid = false;
  a.lastResolvedURI = nullptr;
}

// The URI in scope for a prefix (empty: the default namespace); null when
// none is. Neighbouring names nearly always share their prefix.
const std::string* BoundURI(ExpatAdapter& a, std::string_view prefix) {
  if (a.boundPrefixValid && prefix == a.boundPrefix) return a.boundURI;
  static const std::string xmlURI(kXMLNamespaceURI);
  const std::string* uri = prefix == "xml" ? &xmlURI : nullptr;
  a.boundPrefix = prefix == "xml" ? std::string_view("xml") : std::string_view();
  for (auto b = a.bindings.rbegin(); b != a.bindings.rend(); ++b) {
    if (b->prefix == prefix) {
      uri = b->uri.empty() ? nullptr : &b->uri;
      a.boundPrefix = b->prefix;
      break;
    }
  }
  // An unbound prefix is never kept: it fails the parse.
  a.boundPrefixValid = uri != nullptr || prefix.empty();
  a.boundURI = uri;
  return uri;
}

// An xmlns attribute, under the rules of expat's namespace processing, and
// registered as its declaration handler would be.
void Declare(ExpatAdapter& a, const char* prefix, const char* uri) {
  const std::string_view p = prefix == nullptr ? std::string_view() : prefix;
  const std::string_view u = uri;
  if (p == "xmlns" || (prefix != nullptr && u.empty()) || (u == kXMLNamespaceURI) != (p == "xml") ||
      u == kXMLNSNamespaceURI) {
    LeaveNamesToExpat();
  }
  a.bindings.push_back({std::string(p), std::string(u), a.ownDepth});
  ForgetBoundURI(a);
  StartNamespaceDeclHandler(&a, prefix, u.empty() ? nullptr : uri);
}

bool IsDeclaration(const char* name) {
  return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

// Opens an element: its declarations made, resolvedNames holds its name and
// its attributes' as expat's namespace processing would hand them on, and
// the attributes less the declarations are returned.
const XML_Char** ResolveNames(ExpatAdapter& a, const XML_Char* name, const XML_Char** attrs) {
  ++a.ownDepth;
  std::string_view prefix, local, elementPrefix, elementLocal;
  // Every name is judged before any declaration is made, as expat judges
  // the whole start tag first.
  if (!SplitPlainName(name, elementPrefix, elementLocal)) LeaveNamesToExpat();
  bool declares = false;
  for (const XML_Char** at = attrs; *at != nullptr; at += 2) {
    if (!SplitPlainName(*at, prefix, local)) LeaveNamesToExpat();
    declares = declares || IsDeclaration(*at);
  }
  if (declares) {
    a.resolvedAttributes.clear();
    for (const XML_Char** at = attrs; *at != nullptr; at += 2) {
      if (IsDeclaration(*at)) {
        Declare(a, (*at)[5] == '\0' ? nullptr : *at + 6, at[1]);
      } else {
        a.resolvedAttributes.push_back(at[0]);
        a.resolvedAttributes.push_back(at[1]);
      }
    }
    a.resolvedAttributes.push_back(nullptr);
    attrs = a.resolvedAttributes.data();
  }
  a.resolvedNames.clear();
  const std::string* uri = BoundURI(a, elementPrefix);
  if (uri == nullptr && !elementPrefix.empty()) LeaveNamesToExpat();
  a.resolvedNames.push_back({uri, elementLocal});
  for (const XML_Char** at = attrs; *at != nullptr; at += 2) {
    SplitPlainName(*at, prefix, local);
    if (prefix.empty()) {
      a.resolvedNames.push_back({nullptr, local});
      continue;
    }
    uri = BoundURI(a, prefix);
    if (uri == nullptr) LeaveNamesToExpat();
    // Two prefixes of one URI would make two attributes of one name.
    for (std::size_t j = 1; j < a.resolvedNames.size(); ++j) {
      const ExpatAdapter::ResolvedName& other = a.resolvedNames[j];
      if (other.uri != nullptr && other.local == local && *other.uri == *uri) LeaveNamesToExpat();
    }
    a.resolvedNames.push_back({uri, local});
  }
  return attrs;
}

void CloseResolvedElement(ExpatAdapter& a) {
  if (!a.bindings.empty() && a.bindings.back().depth == a.ownDepth) {
    while (!a.bindings.empty() && a.bindings.back().depth == a.ownDepth) a.bindings.pop_back();
    ForgetBoundURI(a);
  }
  --a.ownDepth;
}

std::size_t CountAttributes(const XML_Char** attrs) {
  std::size_t attrCount = 0;
  while (attrs[attrCount] != nullptr) ++attrCount;
  if ((attrCount & 1) != 0) {
    XMP_Throw("Expat attribute info has odd length", kXMPErr_ExternalFailure);
  }
  return attrCount / 2;
}

void CheckNestingDepth(std::size_t depth) {
  if (depth >= kXMLMaxNestingDepth) {
    XMP_Throw("XML elements nested too deeply", kXMPErr_BadXML);
  }
}

// An element node with its attributes, made in the tree's memory.
XML_Node* MakeElement(ExpatAdapter& a, XML_Node* parentNode, const XML_Char* name,
                      const XML_Char** attrs) {
  const std::size_t attrCount = CountAttributes(attrs);
  // parseStack holds the root as well, so its size is the depth plus one.
  CheckNestingDepth(a.parseStack.size() - 1);
  std::pmr::memory_resource* memory = a.nodes.Memory();
  const NodeTexts texts{memory};
  XML_Node* elem = MakeXMLNode(memory, parentNode, kElemNode);
  SetQualifiedName(a, texts, name, elem);
  if (attrCount != 0) elem->attributes.reserve(attrCount);
  for (std::size_t i = 0; i < attrCount * 2; i += 2) {
    XML_Node* attr = MakeXMLNode(memory, elem, kAttrNode);
    elem->attributes.push_back(attr);
    SetQualifiedName(a, texts, attrs[i], attr);
    if (attr->name == "xml:lang") {
      std::string tag(attrs[i + 1]);
      NormaliseLanguageTag(&tag);
      attr->value = KeepXMLText(memory, tag);
    } else {
      attr->value = KeepXMLText(memory, attrs[i + 1]);
    }
  }
  return elem;
}

// The same element in the adapter's scratch nodes, for the length of one
// call: names go into buffers kept from the last element, and attribute
// values are expat's own, which last as long as the call.
const XML_Node& ScratchElement(ExpatAdapter& a, const XML_Char* name, const XML_Char** attrs,
                               const ExpatAdapter::ResolvedName* resolved) {
  const std::size_t attrCount = CountAttributes(attrs);
  CheckNestingDepth(a.depth);
  while (a.scratchAttributes.size() < attrCount)
    a.scratchAttributes.push_back(std::make_unique<ExpatAdapter::ScratchNode>());
  ExpatAdapter::ScratchNode& elemScratch = a.scratchElement;
  XML_Node& elem = elemScratch.node;
  elem.kind = kElemNode;
  elem.attributes.clear();
  if (resolved != nullptr) {
    SetResolvedName(a, NodeTexts{nullptr, &elemScratch}, resolved[0], &elem);
  } else {
    SetQualifiedName(a, NodeTexts{nullptr, &elemScratch}, name, &elem);
  }
  for (std::size_t i = 0; i < attrCount; ++i) {
    ExpatAdapter::ScratchNode& attrScratch = *a.scratchAttributes[i];
    XML_Node* attr = &attrScratch.node;
    attr->kind = kAttrNode;
    attr->parent = &elem;
    elem.attributes.push_back(attr);
    if (resolved != nullptr) {
      SetResolvedName(a, NodeTexts{nullptr, &attrScratch}, resolved[1 + i], attr);
    } else {
      SetQualifiedName(a, NodeTexts{nullptr, &attrScratch}, attrs[2 * i], attr);
    }
    if (attr->name == "xml:lang") {
      attrScratch.value.assign(attrs[2 * i + 1]);
      NormaliseLanguageTag(&attrScratch.value);
      attr->value = attrScratch.value;
    } else {
      attr->value = attrs[2 * i + 1];
    }
  }
  return elem;
}

// The prefix length is tested first: the name was written a moment ago, and
// reading it back this soon stalls, which most elements are spared.
bool IsRootName(const XML_Node& node) {
  return (node.prefixLength == 4 && IsXMLName(node.name, "rdf:RDF")) ||
         (node.prefixLength == 5 && IsXMLName(node.name, "txmp:XMP_Packet"));
}

// Streaming: elements inside rdf:RDF go to the recogniser, one at a time;
// of those outside it, only what the root's parent shows is kept.
void StartStreamedElement(ExpatAdapter& a, const XML_Char* name, const XML_Char** attrs) {
  const ExpatAdapter::ResolvedName* resolved = nullptr;
  if (a.ownNamespaces) {
    attrs = ResolveNames(a, name, attrs);
    resolved = a.resolvedNames.data();
  }
  const XML_Node* elem = &ScratchElement(a, name, attrs, resolved);
  ++a.depth;
  if (IsRootName(*elem)) {
    ++a.rootCount;
    if (a.rootCount > 1 || elem->name != "rdf:RDF") {
      a.stream->GiveUp();
    } else {
      a.rdfDepth = a.depth;
      if (!a.outerElements.empty()) {
        const ExpatAdapter::OuterElement& parent = a.outerElements.back();
        a.rootInXMPMeta = parent.isXMPMeta;
        a.rootHasToolkit = parent.hasToolkit;
        a.rootToolkit = parent.toolkit;
      }
    }
  }
  if (a.rdfDepth != 0) {
    a.stream->StartElement(*elem);
    return;
  }
  ExpatAdapter::OuterElement& outer = a.outerElements.emplace_back();
  outer.isXMPMeta = elem->name == "x:xmpmeta" || elem->name == "x:xapmeta";
  for (const XML_Node* attr : elem->attributes) {
    if (attr->name == "x:xmptk" || attr->name == "x:xaptk") {
      outer.hasToolkit = true;
      outer.toolkit.assign(attr->value);
      break;
    }
  }
}

void EndStreamedElement(ExpatAdapter& a) {
  if (a.ownNamespaces) CloseResolvedElement(a);
  if (a.rdfDepth != 0) {
    a.stream->EndElement();
    if (a.depth == a.rdfDepth) a.rdfDepth = 0;
  } else if (!a.outerElements.empty()) {
    a.outerElements.pop_back();
  }
  if (a.depth > 0) --a.depth;
}

void StartElementHandler(void* userData, const XML_Char* name, const XML_Char** attrs) {
  ExpatAdapter* a = AdapterOf(userData);
  Guarded(a, [&] {
    if (a->stream) {
      StartStreamedElement(*a, name, attrs);
      return;
    }
    XML_Node* parentNode = a->parseStack.back();
    XML_Node* elem = MakeElement(*a, parentNode, name, attrs);
    parentNode->content.push_back(elem);
    a->parseStack.push_back(elem);
    if (IsRootName(*elem)) {
      a->rootNode = elem;
      ++a->rootCount;
    }
  });
}

void EndElementHandler(void* userData, const XML_Char*) {
  ExpatAdapter* a = AdapterOf(userData);
  Guarded(a, [&] {
    if (a->stream) {
      EndStreamedElement(*a);
    } else if (a->parseStack.size() > 1) {
      a->parseStack.pop_back();
    }
  });
}

void CharacterDataHandler(void* userData, const XML_Char* text, int len) {
  ExpatAdapter* a = AdapterOf(userData);
  Guarded(a, [&] {
    if (a->stream) {
      if (a->rdfDepth == 0) return;
      RDFStreamParser& stream = *a->stream;
      if (stream.textTarget == nullptr) {
        stream.Text({text, static_cast<std::size_t>(len)});
        return;
      }
      // As in Text, a fault leaves the verdict to the tree.
      try {
        stream.textTarget->append(text, static_cast<std::size_t>(len));
      } catch (...) {
        stream.GiveUp();
      }
      return;
    }
    XML_Node* parentNode = a->parseStack.back();
    XML_Node* cdata = a->nodes.Make(parentNode, kCDataNode);
    parentNode->content.push_back(cdata);
    if (text != nullptr && len > 0)
      cdata->value = a->nodes.Keep({text, static_cast<std::size_t>(len)});
  });
}

void ProcessingInstructionHandler(void* userData, const XML_Char* target, const XML_Char* data) {
  ExpatAdapter* a = AdapterOf(userData);
  Guarded(a, [&] {
    // Namespace processing refuses a target with a colon.
    if (a->ownNamespaces && target != nullptr && std::strchr(target, ':') != nullptr)
      LeaveNamesToExpat();
    if (target == nullptr || std::strcmp(target, "xpacket") != 0) return;
    if (a->stream) {
      // Inside rdf:RDF it is content no RDF form takes.
      if (a->rdfDepth != 0) a->stream->GiveUp();
      return;
    }
    XML_Node* parentNode = a->parseStack.back();
    XML_Node* pi = a->nodes.Make(parentNode, kPINode);
    pi->name = "xpacket";
    parentNode->content.push_back(pi);
    if (data != nullptr) pi->value = a->nodes.Keep(data);
  });
}

// Packets never carry a DTD; refusing any DOCTYPE shuts out entity expansion
// and external fetches altogether.
void StartDoctypeDeclHandler(void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                             int) {
  ExpatAdapter* a = AdapterOf(userData);
  a->NoteFailure(kXMPErr_BadXML, "XML parsing failure");
}

void EntityDeclHandler(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  AdapterOf(userData)->NoteFailure(kXMPErr_BadXML, "XML parsing failure");
}

// Expat's memory functions carry no user data: the adapter calling into
// expat names its memory here for the length of the call. Expat makes and
// frees a piece for every distinct element name and more; bump allocation
// spares the heap all of that, and releasing the memory frees it at once.
thread_local ExpatAdapter::ExpatMemory* tExpatMemory = nullptr;

class ExpatMemoryScope {
 public:
  explicit ExpatMemoryScope(ExpatAdapter::ExpatMemory* memory) : saved(tExpatMemory) {
    tExpatMemory = memory;
  }
  ~ExpatMemoryScope() { tExpatMemory = saved; }
  ExpatMemoryScope(const ExpatMemoryScope&) = delete;
  ExpatMemoryScope& operator=(const ExpatMemoryScope&) = delete;

 private:
  ExpatAdapter::ExpatMemory* saved;
};

// Every piece has its size in the eight bytes before it. Pieces past
// kLargePiece (buffers that grow with the input) and any made outside a
// scope come from the heap, by way of the spares below; the rest stay until
// the memory is released. Heap pieces sit 8 bytes into a page; the others are aligned
// to 16 bytes and so never do: freeing one of the many small pieces reads
// none of its memory, and they lie as close together as the heap's would,
// which keeps more of expat's tables in the caches.
constexpr std::size_t kSizeField = sizeof(std::size_t);
constexpr std::size_t kPieceAlignment = 16;
constexpr std::size_t kLargePiece = 4 * 1024;
constexpr std::size_t kPage = 4096;

bool IsHeapPiece(const void* piece) {
  return (reinterpret_cast<std::uintptr_t>(piece) & (kPage - 1)) == kSizeField;
}

// Heap pieces, kept when freed for the next parse on any thread, in classes
// of whole pages doubling from two: a parse's large buffers (its copy of the
// input, its hash tables) taken afresh from the system every time would be
// mapped and cleared page by page, which costs a parse of many properties
// more than expat's own work on them.
class SpareHeapPieces {
 public:
  static constexpr std::size_t kClasses = 12;  // 8 KB to 16 MB
  static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

  // The class whose pieces hold total bytes, or kClasses when none does.
  static std::size_t ClassOf(std::size_t total) {
    std::size_t c = 0;
    while (c < kClasses && ClassBytes(c) < total) ++c;
    return c;
  }
  static std::size_t ClassBytes(std::size_t c) { return (2 * kPage) << c; }

  void* Take(std::size_t c) {
    const std::lock_guard<std::mutex> hold(mutex);
    if (pieces[c].empty()) return nullptr;
    void* at = pieces[c].back();
    pieces[c].pop_back();
    keptBytes -= ClassBytes(c);
    return at;
  }

  // False when it is not kept.
  bool Give(void* at, std::size_t c) {
    const std::lock_guard<std::mutex> hold(mutex);
    if (keptBytes + ClassBytes(c) > kKeptBytes) return false;
    try {
      pieces[c].push_back(at);
    } catch (const std::bad_alloc&) {
      return false;
    }
    keptBytes += ClassBytes(c);
    return true;
  }

 private:
  std::mutex mutex;
  std::vector<void*> pieces[kClasses];
  std::size_t keptBytes = 0;
};

// Never destroyed, like the spare blocks: a parser freed during static
// destruction still hands its pieces here.
SpareHeapPieces& SpareHeap() {
  static SpareHeapPieces* const spares = new SpareHeapPieces;
  return *spares;
}

std::size_t PieceSize(const void* piece) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const std::byte*>(piece) - kSizeField, kSizeField);
  return size;
}

void ReleaseHeapPiece(void* piece) {
  std::byte* at = static_cast<std::byte*>(piece) - kSizeField;
  const std::size_t c =
      SpareHeapPieces::ClassOf((PieceSize(piece) + kSizeField + kPage - 1) / kPage * kPage);
  if (c < SpareHeapPieces::kClasses && SpareHeap().Give(at, c)) return;
  std::free(at);
}

// A piece past kLargePiece, or one asked for outside a scope.
[[gnu::noinline]] void* HeapMalloc(std::size_t size) {
  std::byte* at = nullptr;
  std::size_t total = (size + kSizeField + kPage - 1) / kPage * kPage;
  const std::size_t c = SpareHeapPieces::ClassOf(total);
  if (c < SpareHeapPieces::kClasses) {
    total = SpareHeapPieces::ClassBytes(c);
    at = static_cast<std::byte*>(SpareHeap().Take(c));
  }
  if (at == nullptr) at = static_cast<std::byte*>(std::aligned_alloc(kPage, total));
  if (at == nullptr) return nullptr;
  std::memcpy(at, &size, kSizeField);
  if (tExpatMemory != nullptr) {
    try {
      tExpatMemory->large.push_back(at + kSizeField);
    } catch (const std::bad_alloc&) {
      ReleaseHeapPiece(at + kSizeField);
      return nullptr;
    }
  }
  return at + kSizeField;
}

void* ExpatMalloc(std::size_t size) {
  if (size > std::size_t(-1) / 2) return nullptr;
  if (tExpatMemory == nullptr || size > kLargePiece) return HeapMalloc(size);
  std::byte* at = nullptr;
  try {
    at = static_cast<std::byte*>(
        tExpatMemory->small.Take(kSizeField + size, kPieceAlignment, kSizeField));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::memcpy(at, &size, kSizeField);
  return at + kSizeField;
}

[[gnu::noinline]] void FreeHeapPiece(void* piece) {
  if (tExpatMemory != nullptr) {
    // A parse holds a few large pieces at a time.
    std::vector<void*>& large = tExpatMemory->large;
    for (void*& held : large) {
      if (held == piece) {
        held = large.back();
        large.pop_back();
        break;
      }
    }
  }
  ReleaseHeapPiece(piece);
}

// Expat frees a piece or more for every property: the common case stays a
// test of the address.
void ExpatFree(void* piece) {
  if (piece != nullptr && IsHeapPiece(piece)) FreeHeapPiece(piece);
}

void* ExpatRealloc(void* piece, std::size_t size) {
  if (piece == nullptr) return ExpatMalloc(size);
  const std::size_t oldSize = PieceSize(piece);
  void* moved = ExpatMalloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, piece, oldSize < size ? oldSize : size);
  ExpatFree(piece);
  return moved;
}

const XML_Memory_Handling_Suite kExpatMemorySuite = {ExpatMalloc, ExpatRealloc, ExpatFree};

void IgnoreNamespaceEnd(void*, const XML_Char*) {}
void IgnoreCData(void*) {}
void IgnoreComment(void*, const XML_Char*) {}

}  // namespace

// ---------------------------------------------------------------------------

XMLParserAdapter::XMLParserAdapter() : tree(nullptr, kRootNode, nodes.Memory()) {
  parseStack.push_back(&tree);
}

XMLParserAdapter::~XMLParserAdapter() = default;

ExpatAdapter::ExpatAdapter(bool streaming, bool resolveNames)
    : ownNamespaces(streaming && resolveNames) {
  if (streaming) stream = MakeRDFStreamParser();
  // Expat always receives UTF-8 (see ProcessXMLBuffer), whatever an XML
  // declaration inside the packet claims.
  const ExpatMemoryScope scope(&expatMemory);
  parser =
      XML_ParserCreate_MM("UTF-8", &kExpatMemorySuite, ownNamespaces ? nullptr : &kNameSeparator);
  if (parser == nullptr) XMP_Throw("Failure creating Expat parser", kXMPErr_ExternalFailure);
  XML_SetUserData(parser, this);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  if (!ownNamespaces)
    XML_SetNamespaceDeclHandler(parser, StartNamespaceDeclHandler, IgnoreNamespaceEnd);
  XML_SetElementHandler(parser, StartElementHandler, EndElementHandler);
  XML_SetCharacterDataHandler(parser, CharacterDataHandler);
  XML_SetProcessingInstructionHandler(parser, ProcessingInstructionHandler);
  XML_SetCdataSectionHandler(parser, IgnoreCData, IgnoreCData);
  XML_SetCommentHandler(parser, IgnoreComment);
  XML_SetStartDoctypeDeclHandler(parser, StartDoctypeDeclHandler);
  XML_SetEntityDeclHandler(parser, EntityDeclHandler);
}

// XML_ParserFree would walk every table of the parser (an entry for each
// distinct element name) to free pieces one by one; all it frees is in this
// memory, which goes as a whole.
ExpatAdapter::~ExpatAdapter() { parser = nullptr; }

ExpatAdapter::ExpatMemory::~ExpatMemory() {
  for (void* piece : large) ReleaseHeapPiece(piece);
}

void ExpatAdapter::NoteFailure(XMP_Int32 id, XMP_StringPtr message) {
  if (pendingErrorMessage == nullptr) {
    pendingErrorId = id;
    pendingErrorMessage = message;
  }
  XML_StopParser(parser, XML_FALSE);
}

void ExpatAdapter::ParseBuffer(const void* buffer, std::size_t length, bool last) {
  if (pendingErrorMessage != nullptr) XMP_Throw(pendingErrorMessage, pendingErrorId);
  if (length == 0 && !last) return;
  const ExpatMemoryScope scope(&expatMemory);
  const char* bytes = static_cast<const char*>(buffer);
  if (length == 0) {
    bytes = " ";
    length = 1;
  }
  do {
    const std::size_t chunk = length > static_cast<std::size_t>(INT_MAX / 2)
                                  ? static_cast<std::size_t>(INT_MAX / 2)
                                  : length;
    const bool isFinal = last && chunk == length;
    const XML_Status status = XML_Parse(parser, bytes, static_cast<int>(chunk), isFinal);
    if (pendingErrorMessage != nullptr) XMP_Throw(pendingErrorMessage, pendingErrorId);
    if (status != XML_STATUS_OK) XMP_Throw("XML parsing failure", kXMPErr_BadXML);
    bytes += chunk;
    length -= chunk;
  } while (length > 0);
}

// ---------------------------------------------------------------------------
// Feeding client buffers.

int DetectInputEncoding(const std::uint8_t* b, std::size_t n) {
  if (n < 2) return kXMLEnc_UTF8;
  if (b[0] == 0) {
    return (n < 4 || b[1] != 0) ? kXMLEnc_UTF16Big : kXMLEnc_UTF32Big;
  }
  if (b[0] < 0x80) {
    if (b[1] != 0) return kXMLEnc_UTF8;
    return (n < 4 || b[2] != 0) ? kXMLEnc_UTF16Little : kXMLEnc_UTF32Little;
  }
  if (b[0] == 0xEF) return kXMLEnc_UTF8;
  if (b[0] == 0xFE) return kXMLEnc_UTF16Big;
  return (n < 4 || b[2] != 0) ? kXMLEnc_UTF16Little : kXMLEnc_UTF32Little;
}

namespace {

// UTF-8 forms of Windows-1252 0x80..0x9F; the five undefined codes are spaces.
const char* const kCP1252High[32] = {
    "\xE2\x82\xAC",
    " ",
    "\xE2\x80\x9A",
    "\xC6\x92",
    "\xE2\x80\x9E",
    "\xE2\x80\xA6",
    "\xE2\x80\xA0",
    "\xE2\x80\xA1",
    "\xCB\x86",
    "\xE2\x80\xB0",
    "\xC5\xA0",
    "\xE2\x80\xB9",
    "\xC5\x92",
    " ",
    "\xC5\xBD",
    " ",
    " ",
    "\xE2\x80\x98",
    "\xE2\x80\x99",
    "\xE2\x80\x9C",
    "\xE2\x80\x9D",
    "\xE2\x80\xA2",
    "\xE2\x80\x93",
    "\xE2\x80\x94",
    "\xCB\x9C",
    "\xE2\x84\xA2",
    "\xC5\xA1",
    "\xE2\x80\xBA",
    "\xC5\x93",
    " ",
    "\xC5\xBE",
    "\xC5\xB8",
};

bool IsHexDigit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The first byte from i on that is not plain ASCII text (a control byte
// other than tab, line feed and carriage return, DEL, '&' or a byte of a
// multi-byte sequence), or, near the end, where bytes are left to the
// caller's own test.
std::size_t SkipPlainBytes(const std::uint8_t* buf, std::size_t i, std::size_t len) {
#if defined(__SSE2__)
  const __m128i controls = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&');
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i + 16 <= len; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    // Signed: bytes from 0x80 count as below 0x20 too.
    const __m128i low = _mm_cmplt_epi8(v, controls);
    const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(v, tab),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    const __m128i special =
        _mm_or_si128(_mm_andnot_si128(spaces, low),
                     _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, amp)));
    if (const int mask = _mm_movemask_epi8(special))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  return i;
}

bool IsBadControl(unsigned c) {
  return (c < 0x20 || c == 0x7F) && c != 0x09 && c != 0x0A && c != 0x0D;
}

// Passes the bytes to the parser, repairing what expat would reject: bytes
// that are not UTF-8 are read as Windows-1252, control characters (raw or as
// hex references) become spaces. Returns how many bytes were consumed; less
// than the length only when a sequence or reference runs past the end of a
// non-final input.
std::size_t RepairUTF8Portion(XMLParserAdapter& a, const std::uint8_t* buf, std::size_t len,
                              bool isFinal) {
  std::size_t runStart = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    if (end > runStart) a.ParseBuffer(buf + runStart, end - runStart, false);
  };
  auto replace = [&](const char* text, std::size_t consumed) {
    flush(i);
    a.ParseBuffer(text, std::strlen(text), false);
    i += consumed;
    runStart = i;
  };

  while (i < len) {
    i = SkipPlainBytes(buf, i, len);
    if (i == len) break;
    const std::uint8_t b = buf[i];
    if ((b >= 0x20 && b < 0x7F && b != '&') || b == '\t' || b == '\n' || b == '\r') {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      if ((b & 0xC0) == 0xC0) {
        std::size_t seqLen = 0;
        for (std::uint8_t m = b; (m & 0x80) != 0; m = static_cast<std::uint8_t>(m << 1)) ++seqLen;
        if (i + seqLen > len) {
          if (!isFinal) {
            flush(i);
            return i;
          }
        } else {
          std::size_t k = 1;
          while (k < seqLen && (buf[i + k] & 0xC0) == 0x80) ++k;
          if (k == seqLen) {
            i += seqLen;
            continue;
          }
        }
      }
      if (b < 0xA0) {
        replace(kCP1252High[b - 0x80], 1);
      } else {
        const char two[3] = {static_cast<char>(0xC0 | (b >> 6)),
                             static_cast<char>(0x80 | (b & 0x3F)), 0};
        replace(two, 1);
      }
      continue;
    }
    if (b == '&') {
      const std::size_t left = len - i;
      bool cut = left < 5;
      if (!cut && buf[i + 1] == '#' && buf[i + 2] == 'x') {
        std::size_t j = i + 3;
        while (j < len && j < i + 5 && IsHexDigit(buf[j])) ++j;
        if (j > i + 3 && j == len) cut = true;
        if (!cut && j > i + 3 && buf[j] == ';') {
          unsigned v = 0;
          for (std::size_t k = i + 3; k < j; ++k) v = v * 16 + HexValue(buf[k]);
          if (IsBadControl(v)) {
            replace(" ", j + 1 - i);
            continue;
          }
        }
      }
      if (cut && !isFinal) {
        flush(i);
        return i;
      }
      ++i;
      continue;
    }
    // A control byte other than tab, line feed and carriage return.
    replace(" ", 1);
  }
  if (isFinal && len > runStart) {
    // The last run ends the input: expat finishes with it rather than with
    // a call of its own, which would cost it more.
    a.ParseBuffer(buf + runStart, len - runStart, true);
    a.inputEnded = true;
    return len;
  }
  flush(len);
  return len;
}

void ParseUTF8(XMLParserAdapter& a, const std::uint8_t* buf, std::size_t len, bool last) {
  // Finish what the previous buffer left behind, as if the input were one.
  while (a.pendingCount > 0) {
    while (a.pendingCount < sizeof a.pendingInput && len > 0) {
      a.pendingInput[a.pendingCount++] = *buf++;
      --len;
    }
    const bool finalHere = last && len == 0;
    if (!finalHere && a.pendingCount < sizeof a.pendingInput) return;
    const std::size_t used = RepairUTF8Portion(a, a.pendingInput, a.pendingCount, finalHere);
    std::memmove(a.pendingInput, a.pendingInput + used, a.pendingCount - used);
    a.pendingCount -= used;
    if (finalHere) break;
    if (used == 0 && len == 0) return;
  }

  const std::size_t used = RepairUTF8Portion(a, buf, len, last);
  if (!last) {
    const std::size_t rest = len - used;
    if (rest > sizeof a.pendingInput)
      XMP_Throw("Parser bytesLeft too large", kXMPErr_InternalFailure);
    std::memcpy(a.pendingInput + a.pendingCount, buf + used, rest);
    a.pendingCount += rest;
  } else if (!a.inputEnded) {
    a.ParseBuffer(" ", 1, true);
    a.inputEnded = true;
  }
}

void ParseWide(XMLParserAdapter& a, const std::uint8_t* buf, std::size_t len, bool last) {
  const bool isUTF16 = a.charEncoding == kXMLEnc_UTF16Big || a.charEncoding == kXMLEnc_UTF16Little;
  const bool bigEndian = a.charEncoding == kXMLEnc_UTF16Big || a.charEncoding == kXMLEnc_UTF32Big;
  const std::size_t unit = isUTF16 ? 2 : 4;

  std::string bytes;
  bytes.swap(a.wideCarry);
  if (len > 0) bytes.append(reinterpret_cast<const char*>(buf), len);
  std::size_t usable = bytes.size() - bytes.size() % unit;
  if (isUTF16 && !last && usable >= 2) {
    // A high surrogate waits for its partner in the next buffer.
    const auto b0 = static_cast<std::uint8_t>(bytes[usable - 2]);
    const auto b1 = static_cast<std::uint8_t>(bytes[usable - 1]);
    const unsigned u = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (u >= 0xD800 && u <= 0xDBFF) usable -= 2;
  }
  if (last && usable != bytes.size()) XMP_Throw("XML parsing failure", kXMPErr_BadXML);
  a.wideCarry.assign(bytes, usable, std::string::npos);

  std::string utf8;
  try {
    if (isUTF16) {
      std::u16string units(usable / 2, u'\0');
      std::memcpy(units.data(), bytes.data(), usable);
      ConvertFromUTF16(reinterpret_cast<const UTF16Unit*>(units.data()), units.size(), &utf8,
                       bigEndian);
    } else {
      std::u32string units(usable / 4, U'\0');
      std::memcpy(units.data(), bytes.data(), usable);
      ConvertFromUTF32(reinterpret_cast<const UTF32Unit*>(units.data()), units.size(), &utf8,
                       bigEndian);
    }
  } catch (const XMP_Error&) {
    XMP_Throw("XML parsing failure", kXMPErr_BadXML);
  }
  ParseUTF8(a, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), last);
}

}  // namespace

void ProcessXMLBuffer(XMLParserAdapter& a, const void* buffer, std::size_t length, bool last) {
  const auto* buf = static_cast<const std::uint8_t*>(buffer);
  if (buf == nullptr) length = 0;

  if (a.charEncoding == kXMLEnc_Unknown) {
    if (a.pendingCount == 0 && length >= sizeof a.pendingInput) {
      a.charEncoding = DetectInputEncoding(buf, length);
    } else {
      while (a.pendingCount < sizeof a.pendingInput && length > 0) {
        a.pendingInput[a.pendingCount++] = *buf++;
        --length;
      }
      if (a.pendingCount < sizeof a.pendingInput && !last) return;
      a.charEncoding = DetectInputEncoding(a.pendingInput, a.pendingCount);
      if (a.charEncoding != kXMLEnc_UTF8) {
        // From here on the pending area only carries UTF-8 for the repair.
        a.wideCarry.assign(reinterpret_cast<const char*>(a.pendingInput), a.pendingCount);
        a.pendingCount = 0;
      }
    }
  }

  if (a.charEncoding != kXMLEnc_UTF8) {
    ParseWide(a, buf, length, last);
    return;
  }
  ParseUTF8(a, buf, length, last);
}
