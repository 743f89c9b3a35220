#!/usr/bin/env bash
# Runs the built quib binary's batch mode against the loopback archive: a
# fetch, a second process served from the cache, a damaged blob fetched
# again, and a missing entry that fails its line.
# Usage: check_fetch.sh QUIB_BINARY LOOPBACK_STATE_DIR
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quib=$(realpath -- "$1")
state=$(realpath -- "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
check=fetch
source "$here/check-helpers.sh"
export QUIB_CONNECTOR_HOSTS="$(loopback_hosts rcsb),rcsb=127.0.0.1:$(cat "$state/port")" QUIB_CA_BUNDLE="$state/ca.pem"
# asked NAME: how many requests the server has had for /download/NAME
asked() { grep -cF "\"path\": \"/download/$1\"" "$state/requests.log"; }

bytes=$(wc -c <"$state/files/1ABC.cif")
store="$XDG_CACHE_HOME/QUIB/quib-structures"
printf 'load 1abc\nshow the protein as cartoon\n' >s.quib

# case VERDICT [figure]: one run of s.quib, which must adopt 1ABC before its
# second line and say how; VERDICT is the ledger's last decision, and a request
# is expected unless it is servedFromCache. Only a run asked for a figure draws
# one, since drawing is the slow part and the same for every case.
run_case() {
  local before=$(asked 1ABC.cif)
  rm -f fig.png
  if [[ ${2:-} == figure ]]; then
    launch --script s.quib --out fig.png
  else
    launch --script s.quib
  fi
  expect_status 0 "--script s.quib ($1)"
  has stdout "Fetched 1ABC from RCSB PDB · $bytes bytes · $1"
  grep -qE '^applied +show the protein as cartoon' stdout || fail "($1) the cartoon did not apply: $(cat stdout)"
  if [[ ${2:-} == figure ]]; then
    has stdout "figure    wrote fig.png"
    [[ -s fig.png ]] || fail "($1) no figure"
  fi
  local want=$((before + 1))
  [[ $1 == servedFromCache ]] && want=$before
  [[ $(asked 1ABC.cif) == "$want" ]] || fail "($1) the server had $(($(asked 1ABC.cif) - before)) request(s)"
}

run_case allowedByPolicy figure
[[ $(stat -c %a "$XDG_CACHE_HOME/QUIB") == 700 && $(stat -c %a "$store") == 700 ]] ||
  fail "the cache folders are not private"
run_case servedFromCache
for blob in "$store"/blobs/*/*; do printf 'damaged' >"$blob"; done
run_case allowedByPolicy
run_case servedFromCache

# A structure fetched at launch is in the figure asked for with it.
XDG_CACHE_HOME="$work/launch-cache" launch --open 1abc --out open.png
expect_status 0 --open 1abc --out open.png
has stdout "figure    wrote open.png"
[[ -s open.png ]] || fail "--open 1abc wrote no figure"

# A missing entry: two problem cards before the next line, and the line withdrawn.
printf 'load 2abc\nshow the protein as cartoon\n' >missing.quib
launch --script missing.quib
expect_status 0 --script missing.quib
has stdout "2ABC could not be fetched. / RCSB PDB could not supply 2ABC: HTTP 404 from 127.0.0.1"
has stdout "\`load 2abc\` did not load, so its line is not in the script."
lacks stdout "Fetched 2ABC"
[[ $(asked 2ABC.cif) == 1 ]] || fail "2ABC was asked for $(asked 2ABC.cif) time(s)"

# The annotation services of a loaded entry answer before the next line: the
# Pfam domains they give colour the protein, and each service was asked.
port=$(cat "$state/port")
hosts="$(loopback_hosts rcsb sifts uniprot pfam klifs gpcrdb),rcsb=127.0.0.1:$port"
for id in sifts uniprot pfam klifs gpcrdb; do hosts+=",$id=127.0.0.1:$port"; done
cp "$here/../Tests/fixtures/mmcif/7xsv.cif" .
printf 'load 7xsv.cif\ncolour the protein by domain\n' >domains.quib
QUIB_CONNECTOR_HOSTS=$hosts XDG_CACHE_HOME="$work/annotation-cache" launch --script domains.quib
expect_status 0 --script domains.quib
has stdout "UniProt P11309 · PIM1_HUMAN · 10 features, 3 not shown"
grep -qE '^applied +colour the protein by domain' stdout || fail "the domains did not colour the protein: $(cat stdout)"
for path in /pdbe/api/mappings/uniprot/7xsv /uniprotkb/P11309.json /interpro/api/entry/pfam/protein/uniprot/P11309/ \
  "/api/structures_pdb_list?pdb-codes=7xsv" "/api/interactions_match_residues?structure_ID=13964" \
  /services/residues/pim1_human/; do
  grep -qF "\"path\": \"$path\"" "$state/requests.log" || fail "the lookups did not ask for $path"
done

# The deposited maps of a loaded entry, from the loopback maps service, land
# before the next line: the 2mFo-DFc map is asked for once and noted, the
# difference map is asked for and has none.
maps_hosts="$(loopback_hosts rcsb pdbe-maps),rcsb=127.0.0.1:$port,pdbe-maps=127.0.0.1:$port"
mapped() { grep -cF "\"path\": \"/pdbe/entry-files/$1\"" "$state/requests.log"; }
maps_before=$(grep -cF '"path": "/pdbe/entry-files/' "$state/requests.log")
printf 'load 1abc\nshow the map\ncolour the protein in grey\nshow the difference map\n' >maps.quib
QUIB_CONNECTOR_HOSTS=$maps_hosts XDG_CACHE_HOME="$work/map-cache" launch --script maps.quib
expect_status 0 --script maps.quib
grep -qE '2mFo-DFc map for 1ABC from PDBe · [0-9]+×[0-9]+×[0-9]+ grid, σ [0-9]+\.[0-9]{3}' stdout ||
  fail "the fetched map was not noted: $(cat stdout)"
[[ $(mapped 1abc.ccp4) == 1 ]] || fail "1abc.ccp4 was asked for $(mapped 1abc.ccp4) time(s)"
[[ $(mapped 1abc_diff.ccp4) == 1 ]] || fail "1abc_diff.ccp4 was asked for $(mapped 1abc_diff.ccp4) time(s)"
has stdout "No mFo-DFc map is available for 1ABC from PDBe (HTTP 404 from 127.0.0.1). Entries without deposited \
structure factors have none. A CCP4, MRC or MTZ file can be opened instead."
# A local file whose name is no PDB id sends nothing, and says where density comes from.
cp "$here/../Tests/fixtures/mmcif/1crn.cif" "my model.cif"
printf 'load "./my model.cif"\nshow the map\n' >named.quib
QUIB_CONNECTOR_HOSTS=$maps_hosts XDG_CACHE_HOME="$work/map-cache" launch --script named.quib
expect_status 0 --script named.quib
has stdout "Density comes from the entry's deposited map, so QUIB needs to know which entry this is."
# A map file opened after its entry is shown, and nothing is fetched for it.
cp "$here/../Tests/fixtures/mmcif/3pqr.cif" "$here/../Tests/fixtures/maps/3pqr.ccp4" .
printf 'load 3pqr\nload "./3pqr.ccp4"\n' >opened.quib
QUIB_CONNECTOR_HOSTS=$maps_hosts XDG_CACHE_HOME="$work/map-cache" launch --script opened.quib --out opened.png
expect_status 0 --script opened.quib --out opened.png
has stdout "Map: "
lacks stdout "none is open"
[[ -s opened.png ]] || fail "the opened map's figure was not written"
[[ $(grep -cF '"path": "/pdbe/entry-files/' "$state/requests.log") == $((maps_before + 2)) ]] ||
  fail "the maps service had $(($(grep -cF '"path": "/pdbe/entry-files/' "$state/requests.log") - maps_before)) requests, not 2"

exit $((failures > 0))
