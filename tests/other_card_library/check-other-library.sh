#!/usr/bin/env bash
# Builds the program for another card library with TERVEX_LIBRARY, tests included, installs it
# and checks that the installed program runs on that library: it loads it instead of the virtual
# card library, and the library's log shows the program's start-up and polling calls.
# Usage: check-other-library.sh SOURCE_DIR WORK_DIR LIBRARY GENERATOR [BUILD_TYPE [CXX_FLAGS]]
# BUILD_TYPE and CXX_FLAGS may be empty or left out: CMake drops an empty argument from a test's
# command line. WORK_DIR keeps the build between runs, so a later run builds only what changed.
set -euo pipefail
source_dir=$1 work=$2 library=$3 generator=$4 build_type=${5-} cxx_flags=${6-}
build=$work/build prefix=$work/prefix log=$work/calls.log

cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DTERVEX_LIBRARY="$library" -DWDG_BUILD_TESTS=ON >/dev/null
# The program, the front panel installed beside it, their generated documentation, the twin the
# end-to-end suites run on the virtual card, and suites that include the virtual card's control
# header.
cmake --build "$build" --parallel 4 --target wdg-sample wdg-virtual-card documentation \
    wdg-sample-on-virtual-card MainUnit_test virtual_card_io_test
rm -rf "$prefix" "$log"
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
    echo "$*"
    failed=1
}

program=$prefix/bin/wdg-sample
[[ -z $(find "$prefix" -name 'libtervex.so*') ]] ||
    fail "the virtual card library was installed with another card library: $(find "$prefix" -name 'libtervex.so*')"

# The other library is found where the dynamic linker looks, here through LD_LIBRARY_PATH.
export LD_LIBRARY_PATH=${library%/*}
linked=$(ldd "$program")
grep -q "${library##*/} => $library" <<<"$linked" || fail "the program does not load $library: $linked"
! grep -q 'libtervex\.so' <<<"$linked" || fail "the program still needs the virtual card library: $linked"

# Started offscreen, the program lists the card and polls its outputs ten times a second.
env -u TERVEX_SIM_CONFIG -u TERVEX_SIM_TRACE MINIMAL_CARD_LOG="$log" QT_QPA_PLATFORM=offscreen \
    "$program" &
pid=$!
for _ in $(seq 100); do
    [[ $(grep -c '^DO_ReadbackAll 0 0$' "$log" 2>/dev/null) -ge 3 ]] && break
    sleep 0.1
done
kill "$pid" 2>/dev/null || fail "the program ended early"
wait "$pid" 2>/dev/null || true

expected_start=$'GetNumCards -1 1\nQueryCardID 0 0\nQueryCardName 0 0'
[[ $(head -n3 "$log" 2>/dev/null) == "$expected_start" ]] ||
    fail "the library's log does not start with the card's listing: $(head -n5 "$log" 2>/dev/null)"
readbacks=$(grep -c '^DO_ReadbackAll 0 0$' "$log" 2>/dev/null || true)
((readbacks >= 3)) || fail "the program did not poll the card in 10 s: ${readbacks:-0} readbacks"

((failed == 0))
echo "the installed program ran on ${library##*/}: $readbacks readbacks"
