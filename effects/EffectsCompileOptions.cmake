# Per-file compile options of the effects, for the orvane_core sources.

# The AVX2 variants of the reverb network and the chorus loop, chosen at run time, on x86-64 with
# GCC or clang, without fused multiply-add contractions so that they round as the plain code does.
# Sanitizer builds test the plain code only.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ORVANE_EFFECTS_PROCESSOR)
if(ORVANE_EFFECTS_PROCESSOR MATCHES "^(x86_64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT ORVANE_SANITIZE)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/effects/FdnReverb.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/effects/FdnReverbAvx2.cpp
                 APPEND PROPERTY COMPILE_DEFINITIONS ORVANE_WIDE_REVERB_NETWORK=1)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/effects/DualChorus.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/effects/DualChorusAvx2.cpp
                 APPEND PROPERTY COMPILE_DEFINITIONS ORVANE_WIDE_CHORUS=1)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/effects/FdnReverbAvx2.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/effects/DualChorusAvx2.cpp
                 APPEND PROPERTY COMPILE_OPTIONS -mavx2 -ffp-contract=off)
    set(ORVANE_WIDE_EFFECTS_BUILT ON)
endif()

# The chorus's sine loops select with comparisons, as the plain file's do (see the top CMakeLists).
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/effects/DualChorusAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math)
