#!/usr/bin/env bash
# Makes the Debian package from the built binaries into a folder of its own (as the "package"
# target does into the build folder) and checks what a user's apt would get from it: the control
# fields, dependencies found from the binaries' libraries, every file in its place and nothing
# else, the LV2 bundle as LV2 hosts' tools see it, the desktop entry naming an installed program
# and icon, stripped binaries, modules without the execute bit and the licence.
#   check-deb.sh CPACK_CONFIG WORK_DIR VERSION LV2_URI
set -euo pipefail
config="$1"; work="$2"; version="$3"; uri="$4"

fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work, found: ${debs[*]}"
deb="${debs[0]}"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "orvane-fm_${version}_${arch}.deb" ] || fail "package file named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "orvane-fm" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project version $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
case "$(field Maintainer)" in "Quillmere" | "Quillmere <"*">") ;; *) fail "Maintainer: $(field Maintainer)" ;; esac
[ "$(field Section)" = "sound" ] || fail "Section: $(field Section)"
[ "$(field Description | head -1)" = "Four-operator FM synthesizer" ] || fail "Description: $(field Description | head -1)"
[ "$(field Description | wc -l)" -gt 1 ] || fail "no extended description"

# Versioned dependencies on the libraries the binaries link come from dpkg-shlibdeps; the X11
# libraries JUCE opens at run time are named by hand.
depends="$(field Depends | tr ',' '\n' | sed 's/^ *//')"
versioned="$(echo "$depends" | sed -n 's/^\([^ ]*\) (>= [^)]*)$/\1/p')"
for lib in libc6 libstdc++6 libasound2 libfreetype6; do
    echo "$versioned" | grep -qxF "$lib" || fail "Depends has no versioned $lib: $(field Depends)"
done
for lib in libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2 fonts-dejavu-core; do
    echo "$depends" | grep -qxF "$lib" || fail "Depends lacks $lib: $(field Depends)"
done

vst3_so="usr/lib/vst3/Orvane FM.vst3/Contents/$(uname -m)-linux/Orvane FM.so"
lv2_dir="usr/lib/lv2/Orvane FM.lv2"
required=(
    "$vst3_so"
    "$lv2_dir/libOrvane FM.so" "$lv2_dir/manifest.ttl" "$lv2_dir/dsp.ttl"
    usr/bin/orvane-fm usr/bin/orvane-render
    usr/share/applications/orvane-fm.desktop
    usr/share/icons/hicolor/scalable/apps/orvane-fm.svg
    usr/share/doc/orvane-fm/README.md usr/share/doc/orvane-fm/copyright
    usr/share/doc/orvane-fm/changelog.gz
    usr/share/man/man1/orvane-fm.1.gz usr/share/man/man1/orvane-render.1.gz
)
files="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$')"
for f in "${required[@]}"; do
    echo "$files" | grep -qxF "$f" || fail "the package lacks /$f"
done
# Nothing but the plug-in bundles, the two programs and their shared files.
stray="$(echo "$files" | grep -vE '^usr/(bin/orvane-(fm|render)|lib/vst3/Orvane FM\.vst3/|lib/lv2/Orvane FM\.lv2/|share/(applications|doc/orvane-fm|icons/hicolor|man/man1)/)' || true)"
[ -z "$stray" ] || fail "files the package should not hold:"$'\n'"$stray"

root="$work/root"
dpkg-deb -x "$deb" "$root"

LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri in the packaged bundle"

desktop="$root/usr/share/applications/orvane-fm.desktop"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which the package does not install in /usr/bin"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "the desktop entry's icon '$icon_name' is not installed"

for f in usr/bin/orvane-fm usr/bin/orvane-render "$vst3_so" "$lv2_dir/libOrvane FM.so"; do
    sections="$(readelf -S -W "$root/$f")"
    if echo "$sections" | grep -qE '\] \.(symtab|comment|debug_info) '; then fail "/$f is not stripped"; fi
done
for f in "$vst3_so" "$lv2_dir/libOrvane FM.so"; do
    [ ! -x "$root/$f" ] || fail "/$f has the execute bit"
done

grep -q "^License: GPL-3+$" "$root/usr/share/doc/orvane-fm/copyright" || fail "the copyright file does not name GPL-3+"
zcat "$root/usr/share/doc/orvane-fm/changelog.gz" | head -1 | grep -qF "orvane-fm ($version)" || fail "the changelog is not for $version"

echo "package ok: $(basename "$deb"), $(echo "$files" | wc -l) files"
