# Where `cmake --install` puts everything, and the Debian package made from that by
# `cmake --build build --target package` (CPack). The rules only run at install time: the
# normal build is unchanged. Every rule is in the component "orvane-fm", the only one the
# package takes, so install rules that other code may bring in stay out of it.
#
# Layout below the prefix (/usr in the package):
#   lib/vst3/Orvane FM.vst3, lib/lv2/Orvane FM.lv2       the plug-in bundles
#   bin/orvane-fm, bin/orvane-render                        the Standalone app, the renderer
#   share/applications, share/icons/hicolor/scalable/apps   desktop entry and icon
#   share/doc/orvane-fm                                     README, copyright, changelog
set(ORVANE_PACKAGE_NAME orvane-fm)
set(ORVANE_PACKAGE_COMPONENT orvane-fm)
set(ORVANE_PACKAGE_FILES "${PROJECT_SOURCE_DIR}/packaging")
set(ORVANE_DOC_DIR "share/doc/${ORVANE_PACKAGE_NAME}")

# Hosts find plug-ins in lib/vst3 and lib/lv2 of the prefix; the bundles keep their built
# layout. Modules are loaded, not run: no execute bit.
set(ORVANE_MODULE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS OrvaneFM_VST3
    LIBRARY DESTINATION "lib/vst3/Orvane FM.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux"
    PERMISSIONS ${ORVANE_MODULE_PERMISSIONS}
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})
install(TARGETS OrvaneFM_LV2
    LIBRARY DESTINATION "lib/lv2/Orvane FM.lv2"
    PERMISSIONS ${ORVANE_MODULE_PERMISSIONS}
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})
# The LV2 descriptions (and any preset descriptions below the bundle) written after the link.
install(DIRECTORY "$<TARGET_FILE_DIR:OrvaneFM_LV2>/"
    DESTINATION "lib/lv2/Orvane FM.lv2"
    COMPONENT ${ORVANE_PACKAGE_COMPONENT}
    FILES_MATCHING PATTERN "*.ttl")

install(TARGETS orvane-render
    RUNTIME DESTINATION bin
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})
# The Standalone app's built name has a space; in bin it gets a command's name.
install(PROGRAMS "$<TARGET_FILE:OrvaneFM_Standalone>"
    DESTINATION bin
    RENAME ${ORVANE_PACKAGE_NAME}
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})

install(FILES "${ORVANE_PACKAGE_FILES}/orvane-fm.desktop"
    DESTINATION share/applications
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})
install(FILES "${ORVANE_PACKAGE_FILES}/orvane-fm.svg"
    DESTINATION share/icons/hicolor/scalable/apps
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})

# Debian keeps the licence in the copyright file (which points to the GPL's text on every Debian
# system); the changelog and the manual pages go in compressed with gzip -9n.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${ORVANE_PACKAGE_FILES}/copyright"
    DESTINATION ${ORVANE_DOC_DIR}
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})
# The maintainer, in the package's control file and its changelog.
set(CPACK_PACKAGE_CONTACT "Quillmere")
configure_file("${ORVANE_PACKAGE_FILES}/changelog.in" "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
set(ORVANE_GZIPPED_FILES
    "${CMAKE_BINARY_DIR}/packaging/changelog=${ORVANE_DOC_DIR}/changelog.gz"
    "${ORVANE_PACKAGE_FILES}/orvane-fm.1=share/man/man1/orvane-fm.1.gz"
    "${ORVANE_PACKAGE_FILES}/orvane-render.1=share/man/man1/orvane-render.1.gz")
# The binaries, stripped as Debian strips them when the install strips (CPack's does): CMake's
# own strip leaves the .comment section and cannot reach the renamed Standalone.
set(ORVANE_INSTALLED_BINARIES
    "bin/${ORVANE_PACKAGE_NAME}" "bin/orvane-render"
    "lib/vst3/Orvane FM.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/Orvane FM.so"
    "lib/lv2/Orvane FM.lv2/$<TARGET_FILE_NAME:OrvaneFM_LV2>")
find_program(ORVANE_GZIP gzip REQUIRED)
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(gzipped \"${ORVANE_GZIPPED_FILES}\")
    set(binaries \"${ORVANE_INSTALLED_BINARIES}\")
    foreach(pair IN LISTS gzipped)
        string(REPLACE \"=\" \";\" pair \"\${pair}\")
        list(GET pair 0 from)
        list(GET pair 1 to)
        get_filename_component(folder \"\${root}/\${to}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${folder}\")
        execute_process(COMMAND \"${ORVANE_GZIP}\" -9nc \"\${from}\"
                        OUTPUT_FILE \"\${root}/\${to}\" COMMAND_ERROR_IS_FATAL ANY)
        file(CHMOD \"\${root}/\${to}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                    --remove-section=.comment --remove-section=.note
                                    \"\${root}/\${binary}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()"
    COMPONENT ${ORVANE_PACKAGE_COMPONENT})

# ---------------------------------------------------------------------------------------------
# The Debian package: orvane-fm_<version>_<arch>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Four-operator FM synthesizer")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${ORVANE_PACKAGE_COMPONENT};/")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_PACKAGE_NAME ${ORVANE_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The control file's description: the summary, then this text.
set(CPACK_PACKAGE_DESCRIPTION "Orvane FM is a four-operator FM synthesizer with eight algorithms, an
arpeggiator, chorus, delay and reverb, and a bank of factory presets.

This package holds the VST3 and LV2 plug-ins, the Standalone application
(orvane-fm) and the offline renderer orvane-render.")
# The libraries the binaries link come from dpkg-shlibdeps. JUCE opens the X11 libraries at run
# time (dlopen), so they are named here; the editor draws its text in the system's fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, fontconfig-config, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra")

include(CPack)
