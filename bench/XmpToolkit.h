// Benchmarks of work that reads or writes XMP hold the toolkit for the
// whole run, as the programs do: KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({...})).
#pragma once

#include <cstdio>
#include <utility>

#include "bench/BenchMain.h"
#include "xmp/XMP.hpp"

namespace kestrin_bench {

// The options with the toolkit started after their own step before the run
// and ended after their step after it.
inline MainOptions WithXmpToolkit(MainOptions options) {
  options.before = [own = std::move(options.before)](int& argc, char** argv) {
    if (own) {
      const int code = own(argc, argv);
      if (code >= 0) return code;
    }
    if (!SXMPMeta::Initialize()) {
      std::fprintf(stderr, "%s: the XMP toolkit did not start\n", argc > 0 ? argv[0] : "benchmark");
      return 1;
    }
    return -1;
  };
  options.after = [own = std::move(options.after)] {
    if (own) own();
    SXMPMeta::Terminate();
  };
  return options;
}

}  // namespace kestrin_bench
