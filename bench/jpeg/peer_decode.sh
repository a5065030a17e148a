#!/usr/bin/env bash
# Times the peer decoder (tjbench from libjpeg-turbo-progs) on the picture
# jpeg_decode_bench writes, with and without its SIMD code: one thread,
# interleaved RGB, fast inverse DCT and plain upsampling.
set -euo pipefail
picture="${1:-${TMPDIR:-/tmp}/kestrin_jpeg_bench/photo_24mp_420_q90.jpg}"
[ -f "$picture" ] || { echo "run jpeg_decode_bench first (it writes $picture)" >&2; exit 1; }
echo "peer with SIMD:"
tjbench "$picture" -rgb -fastdct -fastupsample -nowrite -benchtime 5 -warmup 1 | grep -i -E "decomp|Throughput" || true
echo "peer without SIMD (JSIMD_FORCENONE=1):"
JSIMD_FORCENONE=1 tjbench "$picture" -rgb -fastdct -fastupsample -nowrite -benchtime 5 -warmup 1 | grep -i -E "decomp|Throughput" || true
