# Per-file compile options of the engine's, the effects' and the kernels' sources, for orvane_core.

# No fused multiply-add contractions in any DSP source: a processor with FMA (every aarch64 one)
# would otherwise round differently, and the engine and effects render the same samples on every
# machine.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    file(GLOB ORVANE_DSP_SOURCES CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/effects/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/kernels/*.cpp)
    set_property(SOURCE ${ORVANE_DSP_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
endif()

# The DSP kernels, one source per instruction set (see engine/DspKernels.h).
set(ORVANE_KERNEL_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/kernels/DspKernelsBaseline.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/kernels/DspKernelsAvx2.cpp)

# The kernels' lane loops select with comparisons (phase wraps, read positions); without trapping
# math the compiler may compute both sides and vectorise them. Values are unchanged: only the
# floating-point exception flags, which nothing here reads, may differ.
set_property(SOURCE ${ORVANE_KERNEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math)

# The AVX2 kernels, chosen at run time, on x86-64 with GCC or clang. Sanitizer builds test the
# baseline kernels only.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ORVANE_PROCESSOR)
if(ORVANE_PROCESSOR MATCHES "^(x86_64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT ORVANE_SANITIZE)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kernels/DspKernelsAvx2.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/engine/DspKernels.cpp
                 APPEND PROPERTY COMPILE_DEFINITIONS ORVANE_AVX2_KERNELS=1)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kernels/DspKernelsAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx2)
    set(ORVANE_AVX2_KERNELS_BUILT ON)
endif()
