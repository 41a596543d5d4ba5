# Installation and the .deb package.
#
# `cmake --install` lays out the program folder under <prefix>/lib/kivroom: the programs, the
# key and phrase libraries, Picture/, Skin/, Gift.dat and the default INI files, just as a
# build's bin folder holds them. <prefix>/bin gets `kivroom` and `calibro`, which run the
# programs from a per-user copy of that folder (they write their settings beside themselves),
# and links to the command-line programs. Desktop entries and icons go to <prefix>/share.

include(GNUInstallDirs)

set(KIV_INSTALL_PROGRAM_DIR lib/kivroom CACHE STRING
    "Program folder, relative to the installation prefix")
set(KIV_DESKTOP_SOURCE ${PROJECT_SOURCE_DIR}/resources/desktop)

# The programs and the libraries they load by file name.
foreach(program kivRoom Calibro kivserver kivbot kivkeytool)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${KIV_INSTALL_PROGRAM_DIR})
    endif()
endforeach()
foreach(library kivoo_C kivLanguageRes)
    if(TARGET ${library})
        install(TARGETS ${library} LIBRARY DESTINATION ${KIV_INSTALL_PROGRAM_DIR})
    endif()
endforeach()

# Default resources come from the sources, not from a build folder a test run or the client may
# have written to; only what the build generates is taken from there.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${KIV_INSTALL_PROGRAM_DIR}
    PATTERN desktop EXCLUDE
    PATTERN gifts.tsv EXCLUDE)
if(TARGET pictures)
    install(DIRECTORY ${KIV_PROGRAM_FOLDER}/Picture DESTINATION ${KIV_INSTALL_PROGRAM_DIR})
endif()
if(TARGET gift_dat)
    install(FILES ${KIV_PROGRAM_FOLDER}/Gift.dat DESTINATION ${KIV_INSTALL_PROGRAM_DIR})
endif()
if(TARGET demo_songs)
    install(DIRECTORY ${KIV_PROGRAM_FOLDER}/DemoSongs DESTINATION ${KIV_INSTALL_PROGRAM_DIR})
endif()

# The desktop programs: a launcher in bin, a desktop entry and an icon each.
file(RELATIVE_PATH KIV_PROGRAM_FROM_BIN
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${KIV_INSTALL_PROGRAM_DIR})
foreach(program kivRoom Calibro)
    if(NOT TARGET ${program})
        continue()
    endif()
    string(TOLOWER ${program} command)
    set(KIV_LAUNCHED ${program})
    configure_file(${KIV_DESKTOP_SOURCE}/launcher.in ${PROJECT_BINARY_DIR}/launchers/${command} @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${KIV_DESKTOP_SOURCE}/${command}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${KIV_DESKTOP_SOURCE}/${command}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()

# The command-line programs only read their folder, so a link in bin is enough.
foreach(program kivserver kivbot kivkeytool)
    if(TARGET ${program})
        install(CODE "
            set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(MAKE_DIRECTORY \"\${bin}\")
            file(CREATE_LINK \"${KIV_PROGRAM_FROM_BIN}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
            message(STATUS \"Linking: \${bin}/${program}\")")
    endif()
endforeach()

# cpack: one .deb named kivroom. Its library dependencies are read off the programs by
# dpkg-shlibdeps; what the programs load at run time without linking is listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivroom)
set(CPACK_PACKAGE_VENDOR "kivRoom developers")
set(CPACK_PACKAGE_CONTACT "kivRoom developers <kivroom@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for multi-user video chat rooms")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "kivRoom logs in to a hall of chat rooms, opens up to five rooms in tabs and chats in them "
    "publicly and in whispers, with emoticons, dice and fun phrases. The package also holds "
    "kivserver, a reference service with demo data, and kivbot, a headless client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-noto-color-emoji")
include(CPack)
