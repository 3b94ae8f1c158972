# Settings shared by every target that compiles or includes JUCE.

# The LV2 URI names the plug-in to LV2 hosts forever: never change it.
set(ORVANE_LV2_URI "urn:quillmere:orvane-fm")

# The project's licence, as LV2 descriptions name it.
set(ORVANE_LICENSE_URI "https://spdx.org/licenses/GPL-3.0-or-later")

set(ORVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Debian ships JUCE without its bundled codecs; only WAV and AIFF are needed here.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

# Links the JUCE modules the plug-in uses and applies the project's JUCE settings.
function(orvane_configure_juce_target target)
    target_compile_definitions(${target} PUBLIC ${ORVANE_JUCE_DEFINITIONS})
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_dsp
            juce::juce_gui_basics
        PUBLIC
            juce::juce_recommended_config_flags)
endfunction()

# Gives a target the include paths and definitions of the plug-in's shared code, so that it
# can be compiled against (and linked with) the JUCE build inside it without a second copy.
function(orvane_use_shared_code_headers target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:OrvaneFM,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:OrvaneFM,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:OrvaneFM,COMPILE_OPTIONS>)
endfunction()

# An executable that uses the processor, the engine or the editor directly.
function(orvane_link_shared_code target)
    orvane_use_shared_code_headers(${target})
    target_link_libraries(${target} PRIVATE OrvaneFM)
endfunction()

# Runs after JUCE's LV2 helper has written the bundle's description and corrects it (see
# TidyLv2Description.cmake): no empty links, menu entries that select what they name, decimal
# bounds, the licence.
function(orvane_tidy_lv2_description lv2_target)
    add_custom_command(TARGET ${lv2_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} "-DTTL_FILE=$<TARGET_FILE_DIR:${lv2_target}>/dsp.ttl"
                "-DLICENSE_URI=${ORVANE_LICENSE_URI}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TidyLv2Description.cmake"
        VERBATIM)
endfunction()

# Links a plug-in module so that its dynamic symbol table holds the listed entry points and
# nothing else. Hidden visibility keeps the project's and JUCE's classes inside; this also keeps
# inside the standard-library template instances, which the standard headers mark as visible.
function(orvane_export_only target)
    if(NOT UNIX OR APPLE)
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
    list(JOIN ARGN "; " names)
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n  global: ${names};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

# Holds a target's own sources to JUCE's recommended warnings. The JUCE module sources that the
# JUCE targets add to it are JUCE's code and compile quietly (in 7.0.5 nearly every one of them
# trips GCC 12's -Wdangling-pointer on ListenerList's iterator).
file(GLOB ORVANE_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)

function(orvane_enable_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    set_source_files_properties(${ORVANE_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -w)
endfunction()
