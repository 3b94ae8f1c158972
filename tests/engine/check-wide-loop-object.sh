#!/bin/sh
# The AVX2 voice loop's object file may define its entry point and nothing else that the linker
# could take for the plain loop: an AVX2 copy of a shared inline function or template would run on
# processors without AVX2 and stop the plug-in there.
#   tests/engine/check-wide-loop-object.sh path/to/VoiceRendererAvx2.cpp.o
set -eu
others=$(nm --defined-only -C "$1" | awk '$2 ~ /^[A-Z]$/' \
    | grep -v -e ' T VoiceRenderer::renderRunWide(' -e ' V DW.ref.__gxx_personality_v0$' || true)
if [ -n "$others" ]; then
    echo "the AVX2 voice loop object defines more than its entry point:"
    echo "$others"
    exit 1
fi
echo "the AVX2 voice loop object defines only its entry point"
