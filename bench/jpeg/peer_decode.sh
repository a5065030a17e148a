#!/usr/bin/env bash
# Runs jpeg_decode_bench twice: as it stands (the peer with its SIMD code) and
# with JSIMD_FORCENONE=1 (the peer without it; ours is unaffected). Each run
# ends with the ratios ours ÷ peer; the one timed in turns (InTurns) is the
# one to quote.
set -euo pipefail
bench="${1:-build/release/bench/jpeg/jpeg_decode_bench}"
echo "== peer with SIMD"
"$bench" --benchmark_counters_tabular=true
echo "== peer without SIMD (JSIMD_FORCENONE=1)"
JSIMD_FORCENONE=1 "$bench" --benchmark_counters_tabular=true
