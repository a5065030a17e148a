// Shared by the lens-model tests: a packet holding one model struct, the
// readers and writers placed on it, and the bytes a fingerprint writes.
#pragma once

#include <memory>
#include <string>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace raw_lens_test {

inline constexpr const char* kModelStruct = "Model";

// A packet with the struct gravenmor:Model whose stCamera fields are given
// as element text ("<stCamera:Key>text</stCamera:Key>...").
inline std::string ModelPacket(const std::string& fields) {
  // The fields are spliced in as they are, without escaping, so callers must pass well-formed XML.
  return "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:gravenmor='" +
         std::string(kXMP_NS_Gravenmor) + "' xmlns:stCamera='" + std::string(kXMP_NS_CameraProfile) +
         "'><gravenmor:Model rdf:parseType='Resource'>" + fields +
         "</gravenmor:Model></rdf:Description></rdf:RDF></x:xmpmeta>";
}

inline std::string Field(const std::string& key, const std::string& text) {
  return "<stCamera:" + key + ">" + text + "</stCamera:" + key + ">";
}

inline std::string Seq(const std::string& key, std::initializer_list<const char*> items) {
  std::string s = "<stCamera:" + key + "><rdf:Seq>";
  for (const char* i : items) s += std::string("<rdf:li>") + i + "</rdf:li>";
  return s + "</rdf:Seq></stCamera:" + key + ">";
}

struct ModelPlace {
  // The host must stay declared before the packet, whose initialiser takes the host's allocator.
  dng_host host;
  wz_xmp xmp{host.Allocator()};

  ModelPlace() = default;
  explicit ModelPlace(const std::string& fields) {
    const std::string packet = ModelPacket(fields);
    xmp.Parse(host, packet.data(), static_cast<uint32>(packet.size()));
  }
  // Reader and Writer address the same struct in the same packet, so a test can write a field and
  // read it straight back.
  wz_params_reader Reader() const {
    return wz_params_reader(xmp, kXMP_NS_Gravenmor, kModelStruct, kXMP_NS_CameraProfile);
  }
  wz_params_writer Writer() { return wz_params_writer(xmp, kXMP_NS_Gravenmor, kModelStruct, kXMP_NS_CameraProfile); }
  bool Has(const char* key) const { return Reader().Exists(key); }
  // The marker text keeps a missing field apart from one that is present but empty.
  std::string Text(const char* key) const {
    dng_utf8_string s;
    return Reader().GetString(key, s) ? s.Get() : std::string("<absent>");
  }
};

// The bytes a fingerprint writes, little-endian.
class captured_stream : public dng_stream {
 public:
  // Multi-byte numbers depend on the stream's byte order, so it is fixed before anything is
  // written.
  captured_stream() { SetLittleEndian(); }
  std::string Bytes() {
    // The base stream buffers its writes, and without the flush the last bytes would not have
    // reached fBytes.
    Flush();
    return fBytes;
  }

 protected:
  uint64 PhysicalLength() override { return fBytes.size(); }
  void PhysicalWrite(const void* data, uint32 count, uint64 offset) override {
    // Grows the string first, since replace cannot start beyond its end: 4 bytes at offset 2 of an
    // empty string make it 6 long.
    if (fBytes.size() < offset + count) fBytes.resize(offset + count);
    fBytes.replace(offset, count, static_cast<const char*>(data), count);
  }

 private:
  std::string fBytes;
};

template <typename T>
std::string FingerprintBytes(const T& record) {
  captured_stream s;
  record.Fingerprint(s);
  return s.Bytes();
}

template <typename T>
dng_digest16 FingerprintDigest(const T& record) {
  dng_md5_printer_stream s;
  // The same byte order as captured_stream, so the digest covers the very bytes FingerprintBytes
  // returns.
  s.SetLittleEndian();
  record.Fingerprint(s);
  s.Flush();
  return s.Result();
}

}  // namespace raw_lens_test
