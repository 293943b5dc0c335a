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
