// The XML layer under the RDF parser: feeds packet bytes to expat (no DTDs;
// namespaces resolved by expat, or by the layer itself for a packet parsed
// whole) and builds an XML_Node tree from its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xmp/ParseRDF.h"
#include "xmp/XML_Node.h"
#include "xmp/XMP_Const.h"

struct XML_ParserStruct;

// Input encodings as the layer records them.
enum : int {
  kXMLEnc_Unknown = -1,
  kXMLEnc_UTF8 = 0,
  kXMLEnc_UTF16Big = 2,
  kXMLEnc_UTF16Little = 3,
  kXMLEnc_UTF32Big = 4,
  kXMLEnc_UTF32Little = 5,
};

// Elements nest no deeper than this; real packets stay far below it, and the
// recursive RDF parser and serialiser rely on the bound.
inline constexpr std::size_t kXMLMaxNestingDepth = 256;

class XMLParserAdapter {
 public:
  XMLParserAdapter();
  virtual ~XMLParserAdapter();

  XMLParserAdapter(const XMLParserAdapter&) = delete;
  XMLParserAdapter& operator=(const XMLParserAdapter&) = delete;

  virtual void ParseBuffer(const void* buffer, std::size_t length, bool last) = 0;

  // One copy of each namespace URI met, which the nodes' URIs point into;
  // declared before the tree so that it outlives it.
  std::unordered_set<std::string> namespaceURIs;
  // Every node under the tree; declared before it, so that it outlives it.
  XML_NodePool nodes;
  XML_Node tree;
  XML_NodeVector parseStack;
  XML_Node* rootNode = nullptr;
  std::size_t rootCount = 0;
  int charEncoding = kXMLEnc_Unknown;
  std::size_t pendingCount = 0;
  std::uint8_t pendingInput[16] = {};
  // UTF-16 and UTF-32 bytes that do not yet make a whole character.
  std::string wideCarry;
  // The parser has had its final call.
  bool inputEnded = false;

  // Set when RDF is recognised as the elements arrive and no tree is built;
  // the client's buffers before the last are kept for a parse through the
  // tree should it give up.
  std::unique_ptr<RDFStreamParser> stream;
  std::string earlierInput;
  // What the rdf:RDF element's parent showed: whether it is x:xmpmeta, and
  // its writer's toolkit version attribute.
  bool rootInXMPMeta = false;
  bool rootHasToolkit = false;
  std::string rootToolkit;
};

class ExpatAdapter : public XMLParserAdapter {
 public:
  // streaming: RDF is recognised as the elements arrive (see
  // XMLParserAdapter::stream) instead of building the tree. resolveNames
  // (streaming only): expat reads plain names and the adapter resolves
  // their prefixes, which spares expat a table of prefixes per element
  // name and a namespace-expanded copy of every name. It refuses, as a
  // failure, every document whose names it cannot vouch for being read the
  // same as with expat's namespace processing: the caller then parses it
  // again with that.
  explicit ExpatAdapter(bool streaming = false, bool resolveNames = false);
  ~ExpatAdapter() override;

  // Expat's own memory: small pieces by bump allocation, large ones from the
  // heap, listed while they live. Every byte of the parser is in it, so the
  // parser goes with it (declared before it, so that it outlives it).
  struct ExpatMemory {
    ExpatMemory() = default;
    ExpatMemory(const ExpatMemory&) = delete;
    ExpatMemory& operator=(const ExpatMemory&) = delete;
    ~ExpatMemory();

    XML_BlockMemory small;
    std::vector<void*> large;
  };
  ExpatMemory expatMemory;

  void ParseBuffer(const void* buffer, std::size_t length, bool last) override;

  XML_ParserStruct* parser = nullptr;

  // A failure met inside an expat callback: callbacks must not throw through
  // expat's C frames, so it is kept here and raised once expat has returned.
  XMP_Int32 pendingErrorId = 0;
  XMP_StringPtr pendingErrorMessage = nullptr;
  void NoteFailure(XMP_Int32 id, XMP_StringPtr message);

  // The namespace of the last qualified name: expat's URI, the URI kept and
  // its registered prefix.
  bool lastURIValid = false;
  std::string lastRawURI;
  std::string_view lastURI;
  std::string lastPrefix;
  // Counts the changes of lastPrefix, from 1.
  std::uint64_t prefixNumber = 0;

  // While streaming: elements open, the depth of the rdf:RDF element when
  // inside it (else 0), and for the elements open outside it, whether each
  // is x:xmpmeta and its toolkit version attribute.
  struct OuterElement {
    bool isXMPMeta = false;
    bool hasToolkit = false;
    std::string toolkit;
  };
  std::size_t depth = 0;
  std::size_t rdfDepth = 0;
  std::vector<OuterElement> outerElements;
  // The element handed on while streaming and its attributes: nodes and
  // name buffers used again for every element, so that handing one on costs
  // no memory of its own.
  struct ScratchNode {
    XML_Node node{nullptr, kElemNode, std::pmr::get_default_resource()};
    // Holds the node's name; grows, never shrinks. Its first bytes are
    // the prefix numbered heldPrefix, when that is not 0.
    std::string nameBuffer;
    std::uint64_t heldPrefix = 0;
    std::string value;
  };
  ScratchNode scratchElement;
  std::vector<std::unique_ptr<ScratchNode>> scratchAttributes;

  // Names resolved here (see the constructor's resolveNames): the
  // declarations in scope, innermost last, each with the depth of the
  // element that made it; the open elements; and the element's names
  // resolved, the element's first, with its attributes less the
  // declarations.
  bool ownNamespaces = false;
  struct Binding {
    std::string prefix;  // empty for the default namespace
    std::string uri;     // empty: the default namespace undeclared
    std::size_t depth;
  };
  std::vector<Binding> bindings;
  std::size_t ownDepth = 0;
  struct ResolvedName {
    const std::string* uri;  // null: in no namespace
    std::string_view local;
  };
  std::vector<ResolvedName> resolvedNames;
  std::vector<const char*> resolvedAttributes;
  // The last prefix looked up and its URI, and the binding whose URI the
  // last URI is, while the declarations in scope stay the same.
  bool boundPrefixValid = false;
  std::string_view boundPrefix;
  const std::string* boundURI = nullptr;
  const std::string* lastResolvedURI = nullptr;
};

// Picks the encoding from the first bytes of the input.
int DetectInputEncoding(const std::uint8_t* bytes, std::size_t length);

// Hands one client buffer to the adapter: decides the encoding, repairs broken
// UTF-8 and keeps up to 16 bytes back for the next buffer. UTF-16 and UTF-32
// input is turned into UTF-8 first, so that expat judges every document by
// the same rules as the UTF-8 packets written from it.
void ProcessXMLBuffer(XMLParserAdapter& adapter, const void* buffer, std::size_t length, bool last);
