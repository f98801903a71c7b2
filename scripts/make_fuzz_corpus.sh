#!/usr/bin/env bash
# Writes the fuzz targets' seed inputs (fuzz/corpus/<target>/) from the sample world built in
# BUILD (default build/): each seed is a sample file in the form its target reads. Run it again
# when the sample world changes; the seeds are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=fuzz/corpus
# The save seed (a new game's save image) is kept as it is; everything else is written again.
find "$out" -mindepth 1 -maxdepth 1 -type d ! -name save_fuzz -exec rm -rf {} + 2>/dev/null || true
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - "$build" "$out" "$tmp" <<'PY'
import os, subprocess, sys
build, out, tmp = sys.argv[1:4]

def put(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), 'wb') as f:
        f.write(data)

def read(name):
    with open(os.path.join(build, name), 'rb') as f:
        return f.read()

for name in ['KESTRIN.CMP', 'GFSTATS.CMP', 'TINYLAND.CMP', 'GFBORDER.CMP']:
    put('cmp_fuzz', name, read(name))
# icn: byte 0 picks the file (bit 0 the animated tiles, bits 1-2 the set).
put('icn_fuzz', 'GEARFALL', b'\x00' + read('GEARFALL.ICN'))
put('icn_fuzz', 'ELDERHAL', b'\x04' + read('ELDERHAL.ICN'))
put('icn_fuzz', 'ANIMATE', b'\x01' + read('ANIMATE.ICN'))
for name in ['MAP1.MTP', 'MAP2.MTP', 'MAP14.MTP']:
    put('map_fuzz', name, read(name))
for name in ['O1.ANM', 'O3.ANM']:
    put('anm_fuzz', name, read(name))
put('tune_fuzz', 'TAVISGF', b'\x03' + read('TAVISGF.SIF'))
put('demo_fuzz', 'DEMOFILE', read('DEMOFILE'))
put('config_fuzz', 'Ironvale.ini', b'# the sample world\nsound_cycles = 750\nasset_directory = .\n')
put('print_text_fuzz', 'greeting', b'\x00\x00\x0f\x01Welcome to Ironvale.\rPress a key.')
# The building scripts: the sample's texts, and their bytes unscrambled (the interpreter's input:
# no keys, flags 0-7, cash 500, the building number, then the script after its length word).
tools = os.path.join(build, 'ironvale-assets')
for name in ['TRAINING', 'HOSPITAL', 'BARRACKS', 'LOUNGE', 'REPAIR']:
    with open(os.path.join('sample', 'scripts', name + '.txt'), 'rb') as f:
        put('script_format_fuzz', name + '.txt', b'\x01' + f.read())
    plain = os.path.join(tmp, name + '.BLD')
    subprocess.run([tools, 'assemble', os.path.join('sample', 'scripts', name + '.txt'), plain,
                    '--key', '0,0'], check=True, stdout=subprocess.DEVNULL)
    with open(plain, 'rb') as f:
        script = f.read()[2:]
    put('script_format_fuzz', name, b'\x00' + script)
    put('scripts_fuzz', name, b'\x00' + bytes(8) + (500).to_bytes(4, 'little') + b'\x00' + script)
PY

echo "seeds in $out: $(find "$out" -type f | wc -l)"
