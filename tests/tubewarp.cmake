# The tube demo: camera path, ray casting, texturing, texture loader, frame
# regression, and the program itself on bad data files.

rt_unit_test(tubewarp_camera_test tubewarp_camera_test.cpp)
target_link_libraries(tubewarp_camera_test PRIVATE tube_engine)

rt_unit_test(tubewarp_precalc_test tubewarp_precalc_test.cpp)
target_link_libraries(tubewarp_precalc_test PRIVATE tube_engine)

rt_unit_test(tubewarp_refresh_test tubewarp_refresh_test.cpp)
target_link_libraries(tubewarp_refresh_test PRIVATE tube_engine)

rt_unit_test(tubewarp_texture_test tubewarp_texture_test.cpp)
target_link_libraries(tubewarp_texture_test PRIVATE tube_engine test_process)

rt_unit_test(tubewarp_frames_test tubewarp_frames_test.cpp)
target_link_libraries(tubewarp_frames_test PRIVATE tube_engine test_support)
if(TARGET data_files)
  target_compile_definitions(tubewarp_frames_test PRIVATE
    TUBE_TEXTURE_DATA="${CMAKE_BINARY_DIR}/bin/texture.data")
  add_dependencies(tubewarp_frames_test data_files)
endif()

# The program itself, on SDL's dummy driver.
add_executable(tubewarp_e2e_test tubewarp_e2e_test.cpp)
target_compile_definitions(tubewarp_e2e_test PRIVATE TUBEWARP_BIN="$<TARGET_FILE:tubewarp>")
target_link_libraries(tubewarp_e2e_test PRIVATE test_process GTest::gtest_main)
add_dependencies(tubewarp_e2e_test tubewarp)
gtest_discover_tests(tubewarp_e2e_test PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)

# The straightforward engine, kept as the yardstick of the fast one.
add_library(tube_reference STATIC reference/tube_reference.cpp)
target_include_directories(tube_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/reference)
target_link_libraries(tube_reference PUBLIC m)

# The fast engine against it, on every instruction set the CPU has.
rt_unit_test(tubewarp_differential_test tubewarp_differential_test.cpp)
target_link_libraries(tubewarp_differential_test PRIVATE tube_engine tube_reference)
if(TARGET data_files)
  target_compile_definitions(tubewarp_differential_test PRIVATE
    TUBE_TEXTURE_DATA="${CMAKE_BINARY_DIR}/bin/texture.data")
  add_dependencies(tubewarp_differential_test data_files)
endif()
if(RT_SANITIZE)
  # Sanitized code runs many times slower: a shorter stretch of each range.
  target_compile_definitions(tubewarp_differential_test PRIVATE TUBE_DIFFERENTIAL_SHORT=1)
endif()

# One frame of the flight as a PNG: tube_frame FRAME TEXTURE OUT.png.
add_executable(tube_frame support/tube_frame.cpp)
target_link_libraries(tube_frame PRIVATE tube_engine test_support)
