#!/bin/sh
# Times `openssl dgst -md5` over the 256 MB buffer dng_md5_bench digests.
set -eu
file=$(mktemp)
trap 'rm -f "$file"' EXIT
python3 - "$file" <<'PY'
import sys
pattern = bytes((i * 131 + 7) & 255 for i in range(256))
with open(sys.argv[1], "wb") as f:
    f.write(pattern * (256 * 1024 * 1024 // 256))
PY
cat "$file" > /dev/null  # warm the page cache
start=$(date +%s.%N)
openssl dgst -md5 "$file"
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'openssl md5: {s*1000:.0f} ms, {256/s:.0f} MB/s')" "$start" "$end"
