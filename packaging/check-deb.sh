#!/usr/bin/env bash
# Builds the Debian package of a build tree with CPack and checks its contents, its control fields
# and what lintian says of it (any error or warning fails).
# Usage: check-deb.sh BUILD_DIR FILE...  (each FILE relative to /usr)
set -euo pipefail
build=$1
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
debs=("$work"/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "expected one package from cpack, found: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}

failed=0
fail() {
    echo "$*"
    failed=1
}

paths=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "$@"; do
    grep -Fxq "./usr/$file" <<<"$paths" || fail "not in the package: /usr/$file"
done

# Runtime dependencies: the font by name, the shared libraries found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for package in fonts-liberation libc6 libstdc++6 libqt6widgets6; do
    grep -Fxq "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
# The newest release in the metainfo is the packaged version.
version=$(dpkg-deb -f "$deb" Version)
release=$(grep -o -m1 '<release version="[^"]*"' "$work"/root/usr/share/metainfo/*.metainfo.xml |
    cut -d'"' -f2 || true)
[[ $release == "$version" ]] || fail "newest metainfo release '$release', package version $version"

# The changelog's newest entry and the programs' --version are the packaged version too.
zcat "$work/root/usr/share/doc/wdg-sample/changelog.gz" >"$work/changelog"
changelog=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ $changelog == "$version" ]] || fail "newest changelog entry '$changelog', package version $version"
for program in wdg-sample wdg-virtual-card wdg-check; do
    said=$(env -u LD_LIBRARY_PATH -u DISPLAY "$work/root/usr/bin/$program" --version)
    [[ $said == "$program $version" ]] || fail "$program --version says '$said', package version $version"
done
# --help points to the README where the package puts it.
help=$(env -u DISPLAY "$work/root/usr/bin/wdg-sample" --help)
grep -Fq "Documentation: $work/root/usr/share/doc/wdg-sample/README.md" <<<"$help" ||
    fail "wdg-sample --help does not name the packaged README: $help"
# So do the manual pages, written with help2man's '\-' for each '-'.
for program in wdg-sample wdg-virtual-card wdg-check; do
    zcat "$work/root/usr/share/man/man1/$program.1.gz" |
        grep -F 'Documentation: \fI\,/usr/share/doc/wdg\-sample/README.md' >/dev/null ||
        fail "the manual page of $program does not name /usr/share/doc/wdg-sample/README.md"
done

if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian finds errors or warnings in the package"
fi

# The packaged programs load the packaged card library, without LD_LIBRARY_PATH.
for program in wdg-sample wdg-check; do
    loaded=$(env -u LD_LIBRARY_PATH ldd "$work/root/usr/bin/$program" | grep -F libtervex.so.0 || true)
    [[ $loaded == *" => $work/root/usr/"* ]] ||
        fail "packaged $program does not load the packaged card library: ${loaded:-not linked}"
done
# The packaged wdg-check runs without a display and checks the virtual cards.
checked=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u TERVEX_SIM_CONFIG \
    TERVEX_SIM_CHANNEL=off "$work/root/usr/bin/wdg-check" --only identity 2>&1 || true)
[[ $checked == *$'\n'"2 passed, 0 failed, 0 skipped" ]] ||
    fail "packaged wdg-check does not pass the virtual cards: $checked"

((failed == 0))
echo "package $(basename "$deb"), Depends: $depends"
