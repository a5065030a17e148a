// Parsing and writing a lens-profile sized packet (many struct items), the
// work a profile append does once per group.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "xmp/XMP.hpp"

namespace xmp_packet_bench {

namespace {

// Measures reading and writing XMP on a packet built through the public API. ProfilePacket fills
// an ordered array of structs and serializes it; one benchmark then parses that text repeatedly,
// the other parses it once and writes it repeatedly. It registers a namespace, so both call
// Initialize before it. With 50 items the packet holds 50 * (6 + 12) = 900 leaf values.
std::string ProfilePacket(int items) {
  SXMPMeta::RegisterNamespace(kXMP_NS_CameraProfile, "stCamera");
  SXMPMeta meta;
  const char* fields[] = {"Make", "Model", "Lens", "LensID", "ProfileName", "Author"};
  for (int i = 1; i <= items; ++i) {
    // The first call also creates the array, which is why the array form is passed along with the
    // item form.
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    std::string item, field;
    // i starts at 1 because XMP arrays do, so it names the item just appended.
    SXMPMeta::ComposeArrayItemPath(kXMP_NS_Gravenmor, "CameraProfiles", i, &item);
    for (const char* f : fields) {
      SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, item.c_str(), kXMP_NS_CameraProfile, f, &field);
      // The ampersand has to be escaped in XML, so writing and parsing both do that work.
      meta.SetProperty(kXMP_NS_Gravenmor, field.c_str(), "Some text & more");
    }
    for (int k = 0; k < 12; ++k) {
      SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, (item + "/stCamera:PerspectiveModel").c_str(),
                                       kXMP_NS_CameraProfile, ("Param" + std::to_string(k)).c_str(), &field);
      // Multiples of 0.125 up to 1.375 are exact in binary, so no rounding enters the values.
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
    // The constructor parses the packet, so a new object per iteration repeats the whole parse.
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
  // Uses the size of the text written, not of the packet parsed; meta does not change, so the last
  // output's size holds for all iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  SXMPMeta::Terminate();
}
BENCHMARK(BM_SerializeProfilePacket)->Arg(1)->Arg(50);

}  // namespace

}  // namespace xmp_packet_bench

KESTRIN_BENCH_MAIN()
