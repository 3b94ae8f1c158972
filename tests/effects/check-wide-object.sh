#!/bin/sh
# An AVX2 object file of the effects may define its entry point and nothing else that the linker
# could take for the plain code: an AVX2 copy of a shared inline function or template would run
# on processors without AVX2 and stop the plug-in there.
#   tests/effects/check-wide-object.sh path/to/FdnReverbAvx2.cpp.o 'FdnReverb::processNetworkWide('
set -eu
others=$(nm --defined-only -C "$1" | awk '$2 ~ /^[A-Z]$/' \
    | grep -v -F -e " T $2" | grep -v -e ' V DW.ref.__gxx_personality_v0$' || true)
if [ -n "$others" ]; then
    echo "$1 defines more than its entry point $2:"
    echo "$others"
    exit 1
fi
echo "$1 defines only its entry point $2"
