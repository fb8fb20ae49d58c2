#!/usr/bin/env bash
# Fails when the program links a GUI library (Qt Gui, Widgets, X11, OpenGL), or when ldd does not
# list its Qt Core at all (then the check below would prove nothing).
# Usage: links_no_gui.sh PROGRAM
set -euo pipefail
libraries=$(ldd "$1")
grep -q 'libQt6Core\.so' <<<"$libraries" || { echo "ldd lists no Qt Core for $1:"; echo "$libraries"; exit 1; }
if grep -E 'libQt6(Gui|Widgets|OpenGL)|libX11|libxcb\.|libGL|libEGL' <<<"$libraries"; then
    echo "$1 links a GUI library (above)"
    exit 1
fi
echo "$1 links no GUI library"
