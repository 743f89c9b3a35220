#!/usr/bin/env bash
# Checks the layering of the modules: every include names a module or data
# layer below (or beside) the including file, and every quib symbol a layer's
# library leaves undefined is defined by that layer or a layer it may use.
# Usage: check_layers.sh SOURCE_DIR BUILD_DIR
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
src=$1/Sources
build=$2

# What each folder may include, and which libraries may define what it uses.
declare -A includes=(
  [QUIBCore]="QUIBCore"
  [QUIBGrammar]="QUIBCore QUIBGrammar"
  [QUIBMigrate]="QUIBCore QUIBGrammar QUIBMigrate"
  [QUIBData/Geometry]="QUIBCore QUIBData/Geometry"
  [QUIBData/Model]="QUIBCore QUIBData/Geometry QUIBData/Model"
  [QUIBData/Files]="QUIBCore QUIBData/Geometry QUIBData/Model QUIBData/Files"
  [QUIBData/Analysis]="QUIBCore QUIBData/Geometry QUIBData/Model QUIBData/Analysis"
  [QUIBData/Selection]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection"
  [QUIBData/Annotations]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations"
  [QUIBData/Remote]="QUIBCore QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Remote"
  [QUIBData/Chemistry]="QUIBCore QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Chemistry"
  [QUIBStyle/Colour]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Analysis QUIBStyle/Colour"
  [QUIBStyle/Look]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Analysis QUIBStyle/Colour QUIBStyle/Look"
  [QUIBStyle/Script]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script"
  [QUIBStyle/Panels]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels"
  [QUIBRender/Geometry]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry"
  [QUIBRender/Scene]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene"
  [QUIBRender/Traced]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced"
  [QUIBRender/GL]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL"
  [QUIBRender/Export]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Export"
  [QUIBRender/Figure]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure"
  [QUIBApp/Base]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBApp/Base"
  [QUIBApp/Session]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session"
  [QUIBApp/Export]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export"
  [QUIBApp/Batch]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Batch"
  [QUIBApp/Canvas]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Canvas"
  [QUIBApp/Window]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Canvas QUIBApp/Window"
  [QUIBApp/Launch]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Batch QUIBApp/Canvas QUIBApp/Window QUIBApp/Launch"
  [QUIBApp/Widgets]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Batch QUIBApp/Canvas QUIBApp/Window QUIBApp/Launch QUIBApp/Widgets"
  # The interaction harness stands over the product it drives: no product
  # layer includes it, and only the window program links it.
  [QUIBApp/Harness]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Batch QUIBApp/Canvas QUIBApp/Window QUIBApp/Launch QUIBApp/Harness"
  [QUIBApp/Widgets/Harness]="QUIBCore QUIBGrammar QUIBData/Geometry QUIBData/Model QUIBData/Files QUIBData/Analysis QUIBData/Selection QUIBData/Remote QUIBData/Annotations QUIBData/Chemistry QUIBStyle/Colour QUIBStyle/Look QUIBStyle/Script QUIBStyle/Panels QUIBRender/Geometry QUIBRender/Scene QUIBRender/Traced QUIBRender/GL QUIBRender/Export QUIBRender/Figure QUIBMigrate QUIBApp/Base QUIBApp/Session QUIBApp/Export QUIBApp/Batch QUIBApp/Canvas QUIBApp/Window QUIBApp/Launch QUIBApp/Widgets QUIBApp/Harness QUIBApp/Widgets/Harness"
)

failures=0
fail() {
  echo "layering: $*" >&2
  failures=$((failures + 1))
}

# check_includes FOLDER ALLOWED: every QUIB header the sources of FOLDER
# include belongs to a module or layer of the list ALLOWED.
check_includes() {
  local folder=$1 allowed=" $2 " file target rest owner
  while IFS= read -r -d '' file; do
    # A harness folder inside a layer is checked as its own layer.
    [[ -n ${includes[$folder/Harness]+set} && $file == "$src/$folder/Harness/"* ]] && continue
    while IFS= read -r target; do
      # The module, or for a layered module the module and its layer, of the
      # included header; a sub-folder of a layer belongs to that layer, but
      # for the window's harness, which is a layer of its own.
      case $target in
        QUIBApp/Widgets/Harness/*) owner=QUIBApp/Widgets/Harness ;;
        QUIBData/*/* | QUIBApp/*/* | QUIBRender/*/* | QUIBStyle/*/*)
          rest=${target#*/}
          owner=${target%%/*}/${rest%%/*}
          ;;
        *) owner=${target%%/*} ;;
      esac
      [[ $allowed == *" $owner "* ]] || fail "${file#"$src"/} includes $target"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(QUIB[^"]*\)".*/\1/p' "$file")
  done < <(find "$src/$folder" -type f \( -name '*.hpp' -o -name '*.cpp' \) -print0 2>/dev/null)
}
for folder in "${!includes[@]}"; do
  check_includes "$folder" "${includes[$folder]}"
done

# The two programs and the top layer each entry may reach: quib's is the
# launch, so it links no Qt; only the window program's entry includes the
# window's widgets, and the harness it installs at launch.
declare -A programs=([quib]=QUIBApp/Launch [quib-window]=QUIBApp/Widgets/Harness)
for program in "${!programs[@]}"; do
  [[ -d $src/$program ]] || fail "no folder Sources/$program"
  check_includes "$program" "${includes[${programs[$program]}]}"
done

# Libraries by folder; a layer's symbols may come from the layers its includes allow.
library() {
  local folder=$1
  echo "$build/lib${folder//\//}.a"
}

symbols() {
  # $1: defined or undefined; the rest: archives. Demangled quib symbols only.
  local which=$1
  shift
  if [[ $which == defined ]]; then
    nm -C --defined-only "$@" 2>/dev/null | sed -n 's/^[0-9a-f]* [A-Za-z] //p'
  else
    nm -C -u "$@" 2>/dev/null | sed -n 's/^ *U //p'
  fi | grep 'quib::' | sort -u
}

for folder in "${!includes[@]}"; do
  lib=$(library "$folder")
  # A folder with no sources yet has no library to check.
  [[ -n $(find "$src/$folder" -name '*.cpp' -print -quit 2>/dev/null) ]] || continue
  [[ -f $lib ]] || { fail "no library $lib (build first)"; continue; }
  libs=()
  for dep in ${includes[$folder]}; do libs+=("$(library "$dep")"); done
  missing=$(comm -23 <(symbols undefined "$lib") <(symbols defined "${libs[@]}"))
  if [[ -n $missing ]]; then
    while IFS= read -r sym; do fail "$folder uses $sym, defined in no layer it may use"; done <<<"$missing"
  fi
done

# RDKit stays behind the exported functions of shim/: only the shim includes
# RDKit's headers, only the chemistry layer includes the shim's header, and
# only their libraries refer to either.
rdkit_dirs='CIPLabeler|Catalogs|ChemicalFeatures|DataManip|DataStructs|DistGeom|Features|ForceField|Geometry|GraphMol|Numerics|Query|RDBoost|RDGeneral|RDStreams|SimDivPickers'
while IFS= read -r -d '' file; do
  [[ $file == "$1/shim/"* ]] && continue
  if grep -Eq "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($rdkit_dirs)/" "$file"; then
    fail "${file#"$1"/} includes an RDKit header; only shim/ may"
  fi
done < <(find "$1/Sources" "$1/Tests" "$1/Benchmarks" "$1/Fuzz" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0)
while IFS= read -r -d '' file; do
  [[ $file == "$src/QUIBData/Chemistry/"* ]] && continue
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]shim/' "$file"; then
    fail "${file#"$src"/} includes the RDKit shim; only QUIBData/Chemistry may"
  fi
done < <(find "$src" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0)

shim=$build/libQUIBShim.a
if [[ -f $shim ]]; then
  # The shim is built on RDKit alone, never on QUIB.
  while IFS= read -r sym; do
    [[ -n $sym ]] && fail "shim uses $sym"
  done < <(symbols undefined "$shim")
else
  fail "no library $shim (build first)"
fi
for folder in "${!includes[@]}"; do
  [[ $folder == QUIBData/Chemistry ]] && continue
  lib=$(library "$folder")
  [[ -f $lib ]] || continue
  while IFS= read -r sym; do
    [[ -n $sym ]] && fail "$folder uses $sym, which only the chemistry layer may"
  done < <(nm -C -u "$lib" 2>/dev/null | sed -n 's/^ *U //p' | grep -E '^(quib_mol_|quib_rdkit_)|RDKit::' | sort -u)
done

# Each outside library of the renderer and the network layer's libcurl,
# libcrypto and libuuid are called from one layer only, pugixml from the
# two that read XML, and Qt and X11 from the window's widgets: the undefined
# symbols of every other library name none of them.
declare -A outside=(
  [QUIBRender/GL]='^(gl[A-Z]|egl[A-Z])'
  [QUIBRender/Traced]='^(rtc[A-Z]|tbb::)'
  [QUIBRender/Export]='^(cairo_|pango_|png_|TIFF)'
  [QUIBData/Remote]='^(curl_|EVP_|uuid_)'
  [QUIBMigrate]='^pcre2_'
  ['QUIBRender/Export QUIBData/Annotations']='^pugi::'
  ['QUIBApp/Widgets QUIBApp/Widgets/Harness']='^(Q[A-Za-z0-9_]*::|qt_|X[A-Z][A-Za-z]*$)'
  [QUIBApp/Launch]='^xcb_'
)
for owner in "${!outside[@]}"; do
  for folder in "${!includes[@]}"; do
    [[ " $owner " == *" $folder "* ]] && continue
    lib=$(library "$folder")
    [[ -f $lib ]] || continue
    while IFS= read -r sym; do
      [[ -n $sym ]] && fail "$folder calls $sym, which only $owner may"
    done < <(nm -C -u "$lib" 2>/dev/null | sed -n 's/^ *U //p' | grep -E "${outside[$owner]}" | sort -u)
  done
done

# Qt and X11 stay in the window's widgets: no other folder includes their
# headers (with the symbols above, no other library calls them), so the batch
# figure and every layer it uses build and link without either.
while IFS= read -r -d '' file; do
  [[ $file == "$src/QUIBApp/Widgets/"* ]] && continue
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]|qt|X11/)' "$file"; then
    fail "${file#"$src"/} includes a Qt or X11 header; only QUIBApp/Widgets may"
  fi
done < <(find "$src" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0)

# The product never includes the harness: its files tell their events to the
# observer interface of QUIBApp/Base, and only the harness's own folders and
# the window program that installs it include a harness header.
while IFS= read -r -d '' file; do
  case $file in "$src/QUIBApp/Harness/"* | "$src/QUIBApp/Widgets/Harness/"* | "$src/quib-window/"*) continue ;; esac
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*"QUIBApp/(Widgets/)?Harness/' "$file"; then
    fail "${file#"$src"/} includes a harness header; only the harness and the window program may"
  fi
done < <(find "$src" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0)

# A script run and a figure export need only the script's session
# (Session/ScriptSession.hpp): the batch run and the figure export include no
# header of the window's own session parts, directly or through another
# header, and their libraries use nothing the window's session defines.
window_parts='QUIBApp/Session/(ShellView|Shell/ShellSequence|Shell/ShellChat|Shell/ShellCommandBar|Shell/ShellPanels)\.hpp'
declare -A reached=()
# reaches_window FILE: prints the first window-only header FILE includes, through any chain of QUIB headers.
reaches_window() {
  local target
  while IFS= read -r target; do
    if [[ $target =~ ^$window_parts$ ]]; then
      echo "$target"
      return
    fi
    [[ -n ${reached[$target]+set} || ! -f $src/$target ]] && continue
    reached[$target]=1
    reaches_window "$src/$target"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(QUIB[^"]*\)".*/\1/p' "$1")
}
for folder in QUIBApp/Batch QUIBApp/Export; do
  while IFS= read -r -d '' file; do
    reached=()
    part=$(reaches_window "$file")
    [[ -n $part ]] && fail "${file#"$src"/} includes $part, a part of the window's session; a script run has none"
  done < <(find "$src/$folder" -type f \( -name '*.hpp' -o -name '*.cpp' \) -print0)
  lib=$(library "$folder")
  [[ -f $lib ]] || continue
  while IFS= read -r sym; do
    [[ -n $sym ]] && fail "$folder uses $sym, which only the window's session defines"
  done < <(nm -C -u "$lib" 2>/dev/null | sed -n 's/^ *U //p' |
    grep -E 'quib::(ShellView|ShellSequence|ShellChat|ShellCommandBar|ShellPanels)::' | sort -u)
done

# quib maps no Qt library, directly or through another it links, so a batch
# run never loads Qt: the window is the program beside it.
if [[ -x $build/quib ]]; then
  while IFS= read -r qt; do
    [[ -n $qt ]] && fail "quib links $qt; only quib-window may link Qt"
  done < <(ldd "$build/quib" | grep -oE 'libQt[^ ]*' | sort -u)
  # Nor does it hold any of the harness.
  while IFS= read -r sym; do
    [[ -n $sym ]] && fail "quib holds $sym; only quib-window links the harness"
  done < <(nm -C --defined-only "$build/quib" 2>/dev/null | sed -n 's/^[0-9a-f]* [A-Za-z] //p' |
    grep -E 'quib::(InteractionTest|InteractionDriver|HarnessSwitches)\b' | sort -u | head -5)
else
  fail "no program $build/quib (build first)"
fi

if ((failures > 0)); then
  echo "layering: $failures fault(s)" >&2
  exit 1
fi
echo "layering: every include and symbol stays in its layer"
