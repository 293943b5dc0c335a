# Run by CPack on the staged tree, before it is packed: lays the installed
# tree out as Debian's games policy wants it. The programs go to
# /usr/games and their data to /usr/share/games/ringtube (where the programs
# look when they sit in a directory called games), the manuals and the
# changelog are compressed, the desktop entries name the programs in
# /usr/games (and menu-run in /usr/libexec/ringtube), and lintian learns why they start the demos through env.
# A plain `cmake --install`, and any other package generator, keep bin/ and
# share/ringtube/.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "no staged tree at ${usr}")
endif()

file(RENAME "${usr}/bin" "${usr}/games")
file(MAKE_DIRECTORY "${usr}/share/games")
file(RENAME "${usr}/share/ringtube" "${usr}/share/games/ringtube")
set(RT_MENU_RUN "/usr/libexec/ringtube/menu-run")
foreach(demo ringspin tubewarp)
  set(RT_DEMO_PROGRAM "/usr/games/${demo}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${demo}.desktop.in"
                 "${usr}/share/applications/${demo}.desktop" @ONLY)
endforeach()

set(packaging "${CMAKE_CURRENT_LIST_DIR}")
set(doc "${usr}/share/doc/ringtube")
file(MAKE_DIRECTORY "${doc}" "${usr}/share/lintian/overrides")
file(COPY_FILE "${packaging}/changelog" "${doc}/changelog")
file(COPY_FILE "${packaging}/lintian-overrides" "${usr}/share/lintian/overrides/ringtube")

# gzip -9n: the best compression and no name or time stamp inside, so that
# the package is the same from one build to the next.
file(GLOB manuals "${usr}/share/man/man*/*")
foreach(file IN LISTS manuals ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
