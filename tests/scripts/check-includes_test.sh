#!/usr/bin/env bash
# scripts/check-includes.sh on small trees of its own: each case adds one include to one file of
# a library with parts core/, linux/ (with a folder config/) and virtual/ (with reader/), and
# expects the check's exit status and, for a refusal, the file and line it names.
set -uo pipefail
check=${1:?usage: check-includes_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | include line | expected status
cases=(
    'core/library.cpp|#include "../linux/kernel_error.h"|1'
    'core/library.cpp|#include <../linux/kernel_error.h>|1'
    'core/library.cpp|  #  include "../../app/MainUnit.h"|1'
    'core/library.cpp|#include "./../linux/kernel_error.h"|1'
    'virtual/reader/sensed.cpp|#include "../card_model.h"|1'
    'card_kinds.cpp|#include "linux/kernel_error.h"|1'
    'card_kinds.cpp|#include "virtual/reader/sensed.h"|1'
    'core/library.cpp|#include "kernel_error.h"|0'
    'core/library.cpp|#include <sys/ioctl.h>|0'
    'core/library.cpp|#include <nlohmann/json.hpp>|0'
    'core/library.cpp|// #include "../linux/kernel_error.h"|0'
    'linux/linux_card.cpp|#include "config/linux_card_config.h"|0'
    'card_kinds.cpp|#include "linux_card_kind.h"|0'
)

failures=0
number=0
for case in "${cases[@]}"; do
    number=$((number + 1))
    IFS='|' read -r file include expected <<<"$case"
    root=$work/$number/cardlib
    mkdir -p "$root"/core "$root"/linux/config "$root"/virtual/reader
    for header in linux/kernel_error.h linux/config/linux_card_config.h virtual/card_model.h \
        virtual/reader/sensed.h; do
        echo '#pragma once' >"$root/$header"
    done
    mkdir -p "$(dirname "$root/$file")"
    printf '// A source.\n%s\nint x;\n' "$include" >"$root/$file"
    output=$(bash "$check" "$root" 2>&1)
    status=$?
    if [[ $status != "$expected" ]]; then
        echo "FAIL: $file with '$include': status $status, expected $expected: $output"
        failures=$((failures + 1))
    elif [[ $expected == 1 && $output != *"cardlib/$file:2: #include"* ]]; then
        echo "FAIL: $file with '$include': the refusal names no file and line: $output"
        failures=$((failures + 1))
    else
        echo "ok: $file with '$include' -> $status"
    fi
done

# Misuse: no folder.
bash "$check" "$work/none" >/dev/null 2>&1
if [[ $? != 2 ]]; then
    echo "FAIL: a missing folder is not refused as misuse"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
