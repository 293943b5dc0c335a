# The tube demo: camera path, ray casting, texturing, texture loader and
# frame regression (the program itself is in the end-to-end tests).

rt_unit_test(tubewarp_camera_test tubewarp_camera_test.cpp)
target_link_libraries(tubewarp_camera_test PRIVATE tube_engine)

rt_unit_test(tubewarp_precalc_test tubewarp_precalc_test.cpp)
target_link_libraries(tubewarp_precalc_test PRIVATE tube_engine)

rt_unit_test(tubewarp_refresh_test tubewarp_refresh_test.cpp)
target_link_libraries(tubewarp_refresh_test PRIVATE tube_engine)

if(NOT EMSCRIPTEN)
  # The loader in a child process, which the WebAssembly build has not.
  rt_unit_test(tubewarp_texture_test tubewarp_texture_test.cpp)
  target_link_libraries(tubewarp_texture_test PRIVATE tube_engine test_process)
endif()

rt_unit_test(tubewarp_frames_test tubewarp_frames_test.cpp)
target_link_libraries(tubewarp_frames_test PRIVATE tube_engine test_support)
if(TARGET data_files)
  target_compile_definitions(tubewarp_frames_test PRIVATE
    TUBE_TEXTURE_DATA="${CMAKE_BINARY_DIR}/bin/texture.data")
  add_dependencies(tubewarp_frames_test data_files)
endif()

# Every path against the plain path, on every instruction set the CPU has.
rt_unit_test(tubewarp_differential_test tubewarp_differential_test.cpp)
target_link_libraries(tubewarp_differential_test PRIVATE tube_engine test_support)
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
if(NOT EMSCRIPTEN)
  add_executable(tube_frame support/tube_frame.cpp)
  target_link_libraries(tube_frame PRIVATE tube_engine test_support)
endif()
