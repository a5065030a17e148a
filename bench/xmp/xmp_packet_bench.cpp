// Parsing and writing a lens-profile sized packet (many struct items), the
// work a profile append does once per group.
#include <benchmark/benchmark.h>

#include <string>

#include "xmp/XMP.hpp"

namespace {

std::string ProfilePacket(int items) {
  SXMPMeta::RegisterNamespace(kXMP_NS_CameraProfile, "stCamera");
  SXMPMeta meta;
  const char* fields[] = {"Make", "Model", "Lens", "LensID", "ProfileName", "Author"};
  for (int i = 1; i <= items; ++i) {
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    std::string item, field;
    SXMPMeta::ComposeArrayItemPath(kXMP_NS_Gravenmor, "CameraProfiles", i, &item);
    for (const char* f : fields) {
      SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, item.c_str(), kXMP_NS_CameraProfile, f, &field);
      meta.SetProperty(kXMP_NS_Gravenmor, field.c_str(), "Some text & more");
    }
    for (int k = 0; k < 12; ++k) {
      SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, (item + "/stCamera:PerspectiveModel").c_str(),
                                       kXMP_NS_CameraProfile, ("Param" + std::to_string(k)).c_str(), &field);
      meta.SetProperty_Float(kXMP_NS_Gravenmor, field.c_str(), 0.125 * k);
    }
  }
  std::string packet;
  meta.SerializeToBuffer(&packet);
  return packet;
}

void BM_ParseProfilePacket(benchmark::State& state) {
  SXMPMeta::Initialize();
  const std::string packet = ProfilePacket(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    benchmark::DoNotOptimize(meta.GetInternalRef());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
  SXMPMeta::Terminate();
}
BENCHMARK(BM_ParseProfilePacket)->Arg(1)->Arg(50);

void BM_SerializeProfilePacket(benchmark::State& state) {
  SXMPMeta::Initialize();
  const std::string packet = ProfilePacket(static_cast<int>(state.range(0)));
  SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
  std::string out;
  for (auto _ : state) {
    meta.SerializeToBuffer(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  SXMPMeta::Terminate();
}
BENCHMARK(BM_SerializeProfilePacket)->Arg(1)->Arg(50);

// One description with many distinct properties, and one struct whose
// rdf:value carries many qualifiers: both used to cost time quadratic in the
// number of siblings.
std::string ManySiblingsPacket(int properties, bool qualified) {
  std::string packet =
      "<x:xmpmeta xmlns:x=\"kelbo:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:t=\"http://ns.example.test/t/\">";
  if (qualified) packet += "<t:q rdf:parseType=\"Resource\"><rdf:value>v</rdf:value>";
  for (int i = 0; i < properties; ++i) {
    const std::string name = "t:p" + std::to_string(i);
    packet += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
  }
  if (qualified) packet += "</t:q>";
  packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
  return packet;
}

void BM_ParseManySiblings(benchmark::State& state) {
  SXMPMeta::Initialize();
  const std::string packet = ManySiblingsPacket(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    benchmark::DoNotOptimize(meta.GetInternalRef());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
  SXMPMeta::Terminate();
}
// Enough rounds that the first one, which also grows the heap, does not
// dominate.
BENCHMARK(BM_ParseManySiblings)->Args({80000, 0})->Args({80000, 1})->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
