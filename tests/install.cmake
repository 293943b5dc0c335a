# Finding the data files, and the installed tree: manuals, a run of each
# installed program from elsewhere, a moved tree, the Debian package.

rt_unit_test(datafile_test datafile_test.cpp)
target_link_libraries(datafile_test PRIVATE datafile)

# The manuals, the installed tree (run from elsewhere, moved, a user's file,
# data found nowhere) and the Debian package, as a user meets them.
add_test(NAME install_manuals
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh manuals ${PROJECT_SOURCE_DIR})
add_test(NAME install_tree
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh tree ${CMAKE_BINARY_DIR} $<TARGET_FILE:sdlspy>)
add_test(NAME install_package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh package ${CMAKE_BINARY_DIR})
set_tests_properties(install_manuals install_tree install_package PROPERTIES LABELS e2e TIMEOUT 300)

# scripts/install-deps with stand-ins for apt-get and its kin: what a newcomer
# reads while packages are installed, and when they cannot be.
add_test(NAME install_deps
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_deps_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(install_deps PROPERTIES LABELS e2e TIMEOUT 120)
