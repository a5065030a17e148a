// Packets from image and lens-profile files written by others: any bytes must
// either parse or fail with an XMP_Error, and whatever parses must write out
// and parse back to the same packet. Recognising RDF as the XML arrives and
// recognising it over a whole XML tree must agree on every input, tree and
// error alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmp/XMPMeta.h"

namespace rdf_parse_fuzz {

namespace {

// The outcome of one parse: the error's number and text, or none.
struct Outcome {
  XMP_Int32 error = 0;
  std::string message;
};

Outcome ParseInto(XMPMeta& meta, const char* text, XMP_StringLen len) {
  try {
    meta.ParseFromBuffer(text, len, 0);
  } catch (const XMP_Error& e) {
    return {e.GetID(), e.GetErrMsg()};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMP_InitializeToolkit();
  if (!started) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const auto len = static_cast<XMP_StringLen>(size);

  {
    XMPMeta streamed;
    XMPMeta viaTree;
    viaTree.parseThroughXMLTree = true;
    const Outcome a = ParseInto(streamed, size == 0 ? "" : text, len);
    const Outcome b = ParseInto(viaTree, size == 0 ? "" : text, len);
    if (a.error != b.error || a.message != b.message || !SameSubtree(streamed.tree, viaTree.tree) ||
        streamed.writerToolkitVersion != viaTree.writerToolkitVersion) {
      std::abort();
    }
  }

  std::string packet;
  try {
    XMPMeta whole;
    whole.ParseFromBuffer(size == 0 ? "" : text, len, 0);
    whole.SerializeToBuffer(&packet, 0, 0);
  } catch (const XMP_Error&) {
    return 0;
  }

  // The same bytes in two pieces give the same tree.
  std::string split;
  try {
    XMPMeta pieces;
    const XMP_StringLen first = len / 3;
    pieces.ParseFromBuffer(size == 0 ? "" : text, first, kXMP_ParseMoreToCome);
    pieces.ParseFromBuffer(size == 0 ? "" : text + first, len - first, 0);
    pieces.SerializeToBuffer(&split, 0, 0);
  } catch (const XMP_Error&) {
    std::abort();
  }
  if (split != packet) std::abort();

  // What the serialiser wrote parses back to itself.
  try {
    XMPMeta back;
    back.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()), 0);
    std::string again;
    back.SerializeToBuffer(&again, 0, 0);
    if (again != packet) std::abort();
  } catch (const XMP_Error&) {
    std::abort();
  }
  return 0;
}

}  // namespace rdf_parse_fuzz
