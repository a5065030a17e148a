// Parsing one description with many sibling properties (and one struct whose
// rdf:value carries many qualifiers) at growing sizes: the cost per property
// should stay flat. Beside it, expat alone reading the same packet as our
// parser has it read: namespace processing on, one buffer, element,
// character data and namespace declaration handlers that do nothing. That is
// the floor any parser over it has; InTurns times both alternately.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "xmp/XMP.hpp"

namespace xmp_rdf_bench {

namespace {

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

void PerProperty(benchmark::State& state) {
  state.counters["ns/property"] = benchmark::Counter(
      double(state.range(0)) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseSiblings(benchmark::State& state) {
  SXMPMeta::Initialize();
  const std::string packet = ManySiblingsPacket(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    benchmark::DoNotOptimize(meta.GetInternalRef());
  }
  PerProperty(state);
  SXMPMeta::Terminate();
}

// The XML work of our parse with nothing built from it.
void ExpatAlone(const std::string& packet, benchmark::State& state) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '@');
  long events = 0;
  XML_SetUserData(parser, &events);
  XML_SetElementHandler(
      parser, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(d); },
      [](void* d, const XML_Char*) { ++*static_cast<long*>(d); });
  XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int) { ++*static_cast<long*>(d); });
  XML_SetNamespaceDeclHandler(
      parser, [](void* d, const XML_Char*, const XML_Char*) { ++*static_cast<long*>(d); },
      [](void*, const XML_Char*) {});
  if (XML_Parse(parser, packet.data(), static_cast<int>(packet.size()), XML_TRUE) != XML_STATUS_OK) {
    state.SkipWithError("expat refused the packet");
  }
  XML_ParserFree(parser);
  benchmark::DoNotOptimize(events);
}

void BM_ExpatAlone(benchmark::State& state) {
  const std::string packet = ManySiblingsPacket(static_cast<int>(state.range(0)), false);
  for (auto _ : state) ExpatAlone(packet, state);
  PerProperty(state);
}

// Both sides alternately, round after round: the ratio to quote on a loaded
// machine.
void BM_InTurns(benchmark::State& state) {
  SXMPMeta::Initialize();
  const std::string packet = ManySiblingsPacket(static_cast<int>(state.range(0)), false);
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        benchmark::DoNotOptimize(meta.GetInternalRef());
      },
      [&] { ExpatAlone(packet, state); });
  SXMPMeta::Terminate();
}

constexpr int kSizes[] = {10000, 20000, 40000, 80000};

// The cost a property of a larger packet against the smallest's, the two
// parsed in turns: flat means linear, and a load that comes and goes while
// the sizes run one after the other cannot pass for growth. Its "ratio" is
// per property.
void BM_SpreadInTurns(benchmark::State& state) {
  SXMPMeta::Initialize();
  const int n = static_cast<int>(state.range(0));
  const std::string packet = ManySiblingsPacket(n, false);
  const std::string smallest = ManySiblingsPacket(kSizes[0], false);
  auto parse = [](const std::string& text) {
    SXMPMeta meta(text.data(), static_cast<XMP_StringLen>(text.size()));
    benchmark::DoNotOptimize(meta.GetInternalRef());
  };
  kestrin_bench::AlternateWithPeer(
      state, [&] { parse(packet); }, [&] { parse(smallest); });
  state.counters["ratio"] = state.counters["ratio"] * kSizes[0] / n;
  SXMPMeta::Terminate();
}

void Sizes(benchmark::internal::Benchmark* b, bool withQualified) {
  for (int n : kSizes) b->Args({n, 0});
  if (withQualified) b->Args({80000, 1});
}

// Enough rounds that the first one, which also grows the heap, does not
// dominate.
BENCHMARK(BM_ParseSiblings)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_ExpatAlone)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_InTurns)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_SpreadInTurns)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int n : kSizes)
        if (n != kSizes[0]) b->Arg(n);
    })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

std::vector<kestrin_bench::RatioPair> Pairs() {
  std::vector<kestrin_bench::RatioPair> pairs;
  for (int n : kSizes) {
    const std::string size = std::to_string(n);
    const std::string ours = "BM_ParseSiblings/" + size + "/0/min_time:1.000";
    pairs.push_back({ours, "BM_ExpatAlone/" + size + "/0/min_time:1.000"});
    // Per-property cost against the smallest packet's: flat means linear.
    if (n != kSizes[0]) {
      pairs.push_back(
          {ours, "BM_ParseSiblings/" + std::to_string(kSizes[0]) + "/0/min_time:1.000", 1.0 / n, 1.0 / kSizes[0]});
    }
  }
  return pairs;
}

}  // namespace

}  // namespace xmp_rdf_bench

KESTRIN_BENCH_MAIN(.pairs = xmp_rdf_bench::Pairs())
