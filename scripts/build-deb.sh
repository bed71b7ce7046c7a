#!/usr/bin/env bash
# Builds the Debian package from this checkout and checks it:
#
#   scripts/build-deb.sh [-o OUTPUT]
#
# The working tree (tracked and new files, not the ignored build folders) is
# copied to OUTPUT/source (default build/deb), dpkg-buildpackage -b builds it
# there through debian/ (ccache keeps repeated builds short), and the
# packages land in OUTPUT: imagesaver_VERSION_ARCH.deb and its debug symbols,
# imagesaver-dbgsym_VERSION_ARCH.deb. It fails when
#   - the versions of CMakeLists.txt, debian/changelog and the AppStream
#     release disagree,
#   - a library CMakeLists.txt looks up comes from a package that
#     debian/control's Build-Depends does not name,
#   - lintian reports an error or a warning (infos are listed, not failed),
#   - the AppStream metadata does not validate,
#   - the unpacked package does not run: the link in /usr/bin reaches the
#     program, the program and imagesaver-catalogue start, and every symbol
#     of the decoder module is found,
#   - the package lacks the user guide in /usr/share/doc/imagesaver.
# scripts/setup-debian.sh installs what it needs (debhelper, lintian,
# appstream).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

out=$repo/build/deb
while getopts "o:" option; do
  case $option in
    o) out=$(realpath -m "$OPTARG") ;;
    *) echo "usage: $0 [-o OUTPUT]" >&2; exit 2 ;;
  esac
done
jobs="${IMAGESAVER_JOBS:-$(nproc)}"
fail() { echo "build-deb: $*" >&2; exit 1; }

# One version everywhere: the program's, the package's and the one
# software centres show.
cmake_version=$(sed -n 's/^project(ImageSaver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
metainfo=$(ls data/*.metainfo.xml)
appstream_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
if [ "$cmake_version" != "$debian_version" ] || [ "$cmake_version" != "$appstream_version" ]; then
  fail "versions differ: CMakeLists.txt $cmake_version, debian/changelog $debian_version, $metainfo $appstream_version"
fi

# Every library CMake looks up through pkg-config comes from a package that
# debian/control's Build-Depends names (itself, or through a package it names
# that depends on it, as libjpeg-dev does on libjpeg62-turbo-dev): a library
# added to the build but not to the package fails here, not on a clean
# builder.
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | sed '$d' |
  sed 's/^Build-Depends://; s/([^)]*)//g; s/[,|]/\n/g' | awk 'NF {print $1}')
build_depends_closure=$(printf '%s\n' $build_depends
  dpkg-query -W -f='${Depends}\n' $build_depends 2>/dev/null |
    sed 's/([^)]*)//g; s/[,|]/\n/g' | awk 'NF {print $1}')
for module in $(sed -n 's/^ *pkg_check_modules([A-Z0-9_]* REQUIRED IMPORTED_TARGET \(.*\))/\1/p' CMakeLists.txt); do
  provider=$(dpkg -S "$(pkg-config --path "$module")" | cut -d: -f1)
  grep -qx "$provider" <<<"$build_depends_closure" ||
    fail "pkg-config module $module comes from $provider, which debian/control's Build-Depends does not name"
done

# A copy of the working tree: dpkg-buildpackage writes beside and into the
# tree it builds.
# Only what this script made is removed: OUTPUT may be any folder.
rm -rf "$out/source" "$out/unpacked" "$out/config" "$out/runtime"
rm -f "$out"/imagesaver_* "$out"/imagesaver-dbgsym_*
mkdir -p "$out/source"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null --files-from=- -cf - | tar -xf - -C "$out/source"

# debhelper gives the build a home folder of its own, and ccache would keep
# its cache there, in the copy: keep using the caller's cache.
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR
fi
start=$(date +%s)
(cd "$out/source" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc)
echo "build-deb: package built in $(( $(date +%s) - start )) s"

changes=$(ls "$out"/imagesaver_*.changes)
lintian --fail-on error,warning --info --display-info "$changes" ||
  fail "lintian reports errors or warnings (above)"

package_tree=$out/source/debian/imagesaver
appstreamcli validate --no-net "$package_tree"/usr/share/metainfo/*.metainfo.xml ||
  fail "the AppStream metadata does not validate"

# The installed layout, unpacked from the .deb.
unpacked=$out/unpacked
dpkg-deb -x "$(ls "$out"/imagesaver_*.deb)" "$unpacked"
[ "$(readlink -f "$unpacked/usr/bin/imagesaver")" = "$unpacked/usr/lib/imagesaver/imagesaver" ] ||
  fail "/usr/bin/imagesaver does not lead to /usr/lib/imagesaver/imagesaver"
# The user guide, which the man page names, is among the package's documents
# (compressed by dh_compress when it is large).
compgen -G "$unpacked/usr/share/doc/imagesaver/user-guide.md*" >/dev/null ||
  fail "the package holds no /usr/share/doc/imagesaver/user-guide.md"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$out/config" XDG_RUNTIME_DIR="$out/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
"$unpacked/usr/bin/imagesaver" --help >/dev/null || fail "the packaged program does not start"
"$unpacked/usr/bin/imagesaver-catalogue" "$unpacked/usr/bin/imagesaver" >/dev/null ||
  fail "the packaged imagesaver-catalogue does not run"
# The program loads the module with dlopen; ldd -r binds every symbol the
# same way and names the ones that are missing.
module_check=$(ldd -r "$unpacked/usr/lib/imagesaver/mpegdll.so" 2>&1) || fail "$module_check"
if grep -E "undefined symbol|not found" <<<"$module_check"; then
  fail "the packaged decoder module does not load"
fi
echo "build-deb: $(cd "$out" && ls ./*.deb | tr '\n' ' ')checked"
