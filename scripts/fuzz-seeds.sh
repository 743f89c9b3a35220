#!/usr/bin/env bash
# Sourced by the fuzz scripts: fuzz_seeds TARGET CORPUS fills CORPUS with
# seeds cut from the test inputs, small enough to mutate quickly, and sets
# maxlen, the longest input the target is given. Fails for a target it does
# not know, so a new target cannot run unseeded. Needs $top.
# Usage: source scripts/fuzz-seeds.sh, then fuzz_seeds TARGET CORPUS
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi
fuzz_seeds() {
  local target=$1 corpus=$2 fixtures=$top/Tests/fixtures
  maxlen=2048
  # Each file whole, or in pieces of 4 KiB.
  seedFiles() { # pattern
    local f
    for f in $1; do
      [ -f "$f" ] || continue
      split -b 4096 -a 3 "$f" "$corpus/$(basename "$f")."
    done
  }
  # One seed per text: seedTexts NAME TEXT...
  seedTexts() {
    local name=$1 k=0 t
    shift
    for t in "$@"; do
      printf '%s' "$t" >"$corpus/$name$k"
      k=$((k + 1))
    done
  }
  # The string literals of test sources, escapes decoded, one seed each.
  seedLiterals() { # files...
    python3 - "$corpus" "$@" <<'EOF'
import re, sys
corpus, sources = sys.argv[1], sys.argv[2:]
escapes = {'n': b'\n', 't': b'\t', 'r': b'\r', '"': b'"', '\\': b'\\', '0': b'\0'}
def decoded(body):
    out, k = bytearray(), 0
    raw = body.encode()
    while k < len(raw):
        if raw[k:k + 1] == b'\\' and k + 1 < len(raw):
            c = chr(raw[k + 1])
            if c == 'x':
                m = re.match(rb'[0-9a-fA-F]{1,2}', raw[k + 2:])
                out.append(int(m.group(), 16)); k += 2 + len(m.group()); continue
            out += escapes.get(c, raw[k + 1:k + 2]); k += 2; continue
        out.append(raw[k]); k += 1
    return bytes(out)
seen = set()
for source in sources:
    for body in re.findall(r'"((?:[^"\\\n]|\\.)*)"', open(source, encoding='utf-8').read()):
        text = decoded(body)
        if len(text) >= 3 and text not in seen:
            seen.add(text)
            open(f'{corpus}/literal{len(seen)}', 'wb').write(text)
EOF
  }
  case "$target" in
    ParseFuzzer | ScriptFuzzer)
      grep -ohE '\{"[a-z][^"]*", *"' "$top"/Tests/QUIBGrammarTests/*.cpp | sed -E 's/^\{"//; s/", *"$//' |
        awk -v d="$corpus" '{ f = d "/seed" NR; printf "%s", $0 > f; close(f) }' ;;
    CIFTextFuzzer) seedFiles "$fixtures/mmcif/1ubq.cif $fixtures/mmcif/5i55.cif"; maxlen=16384 ;;
    PDBFuzzer) seedFiles "$fixtures/pdb/1l2y.pdb $fixtures/pdb/1crn.pdb"; maxlen=8192 ;;
    MessagePackFuzzer | BinaryCIFFuzzer) cp "$fixtures"/bcif/*.bcif "$corpus"/; maxlen=65536 ;;
    DCDFuzzer) # the header and first frames of each trajectory, with and without cell records
      for f in "$fixtures"/traj/*.dcd; do head -c 8192 "$f" >"$corpus/$(basename "$f")"; done
      maxlen=8192 ;;
    MapReaderFuzzer) cp "$fixtures"/maps/5i55_tiny.ccp4 "$corpus"/
      head -c 4096 "$fixtures"/maps/emd_3001.map > "$corpus"/emd_3001.head; maxlen=4096 ;;
    CoordinateWriterFuzzer)
      seedFiles "$fixtures/pdb/1crn.pdb"
      # A short atom_site loop, with the quoted names of a nucleic acid.
      { printf 'data_seed\nloop_\n'; grep -m 120 -E '^(_atom_site\.|ATOM|HETATM)' "$fixtures/mmcif/1pfe.cif"; } \
        > "$corpus/1pfe-atoms.cif"
      maxlen=8192 ;;
    ChemComponentFuzzer) seedFiles "$fixtures/ccd/ATP.cif $fixtures/ccd/HEM.cif $fixtures/ccd/NAG.cif"; maxlen=16384 ;;
    SmilesFuzzer)
      # The SMILES texts the tests use, one seed each.
      grep -ohE '"[][A-Za-z0-9@+()=#.%/*:-]{2,}"' "$top"/Tests/QUIBDataTests/SMILESTests.cpp | tr -d '"' |
        awk -v d="$corpus" '{ f = d "/seed" NR; printf "%s", $0 > f; close(f) }'
      # Chains at the 120 heavy atoms a molecule may have and one past them,
      # and a string past the 2,000 characters it may have: the longest
      # input reaches both limits from either side.
      local chain
      chain=$(printf 'C%.0s' {1..120})
      seedTexts limit "$chain" "${chain}C" "$(printf '[CH4].%.0s' {1..334})"
      maxlen=2048 ;;
    ComponentRingsFuzzer) cp "$fixtures"/ccd/*.cif "$corpus"/; maxlen=16384 ;;
    MTZFuzzer) cp "$fixtures"/maps/5wkd_phases.mtz "$corpus"/; maxlen=32768 ;;
    UniProtFuzzer) cp "$fixtures"/service/P11309_uniprot.json "$corpus"/; maxlen=8192 ;;
    DomainRecordsFuzzer)
      cp "$fixtures"/service/P11309_pfam.json "$fixtures"/service/7xsv_klifs_*.json \
        "$fixtures"/service/opsd_bovin_gpcrdb.json "$corpus"/
      maxlen=4096 ;;
    SiftsFuzzer)
      cp "$fixtures"/service/7xsv_sifts.json "$corpus"/
      # The stored forms of a mapping, a frame and a framed number.
      seedTexts stored '{"pdbID":"7xsv","segments":[{"authorChainID":"A","labelChainID":"A","entityID":1,"uniprot":"P11309","uniprotName":"PIM1_HUMAN","authorStart":29,"authorEnd":313,"labelStart":5,"labelEnd":289,"uniprotStart":29,"uniprotEnd":313,"identity":1.0,"coverage":0.986}],"sourceVersion":"v1","accessed":"2026-01-01"}' \
        '{"uniprot":{"_0":"P11309"}}' '{"scheme":{"_0":"KLIFS"}}' '{"frame":{"author":{}},"number":145,"insertionCode":"A"}' \
        '{"frame":{"label":{}},"number":-9223372036854775808}'
      maxlen=4096 ;;
    AlignedErrorFuzzer)
      # Both forms, rows and residue triples, cut to a few residues.
      python3 - "$fixtures/predicted" "$corpus" <<'EOF'
import json, sys
source, corpus = sys.argv[1:]
rows = json.load(open(f'{source}/AF-A0A6J1BG53-predicted_aligned_error.json'))[0]
n = 6
json.dump([{'predicted_aligned_error': [r[:n] for r in rows['predicted_aligned_error'][:n]],
            'max_predicted_aligned_error': rows['max_predicted_aligned_error']}], open(f'{corpus}/rows.json', 'w'))
triples = json.load(open(f'{source}/pae.json'))[0]
side = max(triples['residue1'])
keep = [k for k in range(len(triples['distance'])) if triples['residue1'][k] <= n and triples['residue2'][k] <= n]
record = {key: [triples[key][k] for k in keep] for key in ('residue1', 'residue2', 'distance')}
record['max_predicted_aligned_error'] = triples.get('max_predicted_aligned_error', 31.75)
json.dump([record], open(f'{corpus}/triples.json', 'w'))
EOF
      maxlen=4096 ;;
    ValidationReportFuzzer)
      # The report's frame around its first residues, one with a child
      # element and one of another model.
      local report=$fixtures/service/3pqr_validation.xml
      { head -n 2 "$report"; printf '\t<Entry pdbid="3pqr"/>\n'; grep -m 5 '<ModelledSubgroup .*/>$' "$report"
        sed -n '9,11p' "$report"; grep -m 1 '<ModelledSubgroup' "$report" | sed 's/model="1"/model="2"/'
        tail -n 1 "$report"; } >"$corpus/3pqr_head.xml"
      maxlen=8192 ;;
    AnnotationSetFuzzer)
      seedTexts set '{"formatVersion":1,"annotations":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","structureID":"1ABC","frame":{"author":{}},"history":[{"version":1,"text":"the catalytic triad","residues":[{"chain":"A","number":57,"expectedCompID":"HIS"},{"chain":"A","number":102,"insertionCode":"A"}],"created":"2026-12-17T09:30:15Z","author":"me"},{"version":2,"text":"t","residues":[],"created":"2026-12-18T00:00:00Z"}]}]}' \
        '{"formatVersion":1,"annotations":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","structureID":"7xsv","frame":{"uniprot":{"_0":"P11309"}},"history":[{"version":1,"text":"hinge","residues":[{"chain":"A","number":121}],"created":"2000-02-29T23:59:60Z"}]}]}' \
        '{"formatVersion":2,"annotations":[]}'
      maxlen=4096 ;;
    ForeignScriptFuzzer)
      seedLiterals "$top"/Tests/QUIBMigrateTests/PymolReaderTests.cpp "$top"/Tests/QUIBMigrateTests/ChimeraXReaderTests.cpp \
        "$top"/Tests/QUIBMigrateTests/PymolSelectionTests.cpp
      maxlen=1024 ;;
    ProvenanceFuzzer)
      # A PNG, an SVG and a PDF information dictionary carrying a figure's entries.
      python3 - "$corpus" <<'EOF'
import struct, sys, zlib
corpus = sys.argv[1]
entries = [('quib:script', '# QUIB 0.1 locale en-GB\nshow the protein as cartoon\ncolour the ligand in deep violet'),
           ('quib:stamp', '# QUIB 0.1 locale en-GB'), ('quib:application', 'QUIB 0.1'),
           ('quib:created', '2026-12-19T03:41:39Z'), ('Description', 'Figure générée — <&> "quoted"\r\n\ttab')]
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0\0\0\0\0'))
for key, value in entries:
    png += chunk(b'iTXt', key.encode() + b'\0\0\0\0\0' + value.encode())
png += chunk(b'tEXt', b'Software\0other') + chunk(b'IEND', b'')
open(f'{corpus}/figure.png', 'wb').write(png)
def xml(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')
            .replace('\t', '&#9;').replace('\n', '&#10;').replace('\r', '&#13;'))
svg = '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">\n'
svg += '<metadata xmlns:quib="https://quib.app/provenance">\n'
svg += ''.join(f'  <quib:entry key="{xml(k)}">{xml(v)}</quib:entry>\n' for k, v in entries)
svg += '</metadata>\n<rect width="10" height="10"/>\n</svg>\n'
open(f'{corpus}/figure.svg', 'w', encoding='utf-8').write(svg)
def pdf(text):
    if text.isascii():
        return '(' + text.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)').replace('\n', '\\n') + ')'
    return '<FEFF' + text.encode('utf-16-be').hex().upper() + '>'
info = '<<\n' + ''.join(f'/{k.replace(":", "#3A")} {pdf(v)}\n' for k, v in entries) + '/Trapped /False /Size 12 0 R\n>>'
open(f'{corpus}/information.pdf', 'w').write(info)
EOF
      maxlen=4096 ;;
    *) echo "no seeds for fuzz target $target" >&2; return 2 ;;
  esac
}
