#!/bin/sh
# The AVX2 reverb network's object file may define its entry point and nothing else that the
# linker could take for the plain network: an AVX2 copy of a shared inline function or template
# would run on processors without AVX2 and stop the plug-in there.
#   tests/effects/check-wide-network-object.sh path/to/FdnReverbAvx2.cpp.o
set -eu
others=$(nm --defined-only -C "$1" | awk '$2 ~ /^[A-Z]$/' \
    | grep -v -e ' T FdnReverb::processNetworkWide(' -e ' V DW.ref.__gxx_personality_v0$' || true)
if [ -n "$others" ]; then
    echo "the AVX2 reverb network object defines more than its entry point:"
    echo "$others"
    exit 1
fi
echo "the AVX2 reverb network object defines only its entry point"
