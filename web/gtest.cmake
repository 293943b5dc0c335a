# GoogleTest for the WebAssembly tests, built from the sources Debian's
# libgtest-dev ships (its libraries are the host's); it names its targets
# GTest::gtest and GTest::gtest_main itself.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
