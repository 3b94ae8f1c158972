#!/bin/sh
# Everything the object file of an instruction set's kernels defines must carry that instruction
# set's namespace in its name: a copy of a shared inline function or template compiled for AVX2
# could otherwise be taken by the linker for the baseline code, and stop the plug-in on processors
# without AVX2.
#   tests/engine/check-kernel-object.sh path/to/DspKernelsAvx2.cpp.o Avx2Kernels
set -eu
others=$(nm --defined-only -C "$1" | awk '$2 ~ /^[A-Z]$/' \
    | grep -v -F -e "$2::" | grep -v -e ' V DW.ref.__gxx_personality_v0$' || true)
if [ -n "$others" ]; then
    echo "$1 defines more than its instruction set's kernels ($2):"
    echo "$others"
    exit 1
fi
echo "$1 defines only its instruction set's kernels ($2)"
