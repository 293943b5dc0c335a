# The torus engine of ringspin: transform and mesh, triangle filler, frame
# renderer, and frame checksums at both depths.
rt_unit_test(ringspin_mesh_test ringspin_mesh_test.cpp)
target_link_libraries(ringspin_mesh_test PRIVATE torus_engine)

rt_unit_test(ringspin_trifill_test ringspin_trifill_test.cpp)
target_link_libraries(ringspin_trifill_test PRIVATE torus_engine test_support)

rt_unit_test(ringspin_refresh_test ringspin_refresh_test.cpp)
target_link_libraries(ringspin_refresh_test PRIVATE torus_engine test_support)

rt_unit_test(ringspin_frames_test ringspin_frames_test.cpp)
target_link_libraries(ringspin_frames_test PRIVATE torus_engine test_support)

rt_unit_test(ringspin_zsort_test ringspin_zsort_test.cpp)
target_link_libraries(ringspin_zsort_test PRIVATE torus_engine test_support)

# Every engine path against the plain one over ranges of frames up to 77622;
# the sanitizer build checks the first 2000 frames and a few late ones.
rt_unit_test(ringspin_differential_test ringspin_differential_test.cpp)
target_link_libraries(ringspin_differential_test PRIVATE torus_engine test_support)
if(RT_SANITIZE)
  target_compile_definitions(ringspin_differential_test PRIVATE RINGSPIN_DIFFERENTIAL_SHORT=1)
endif()

# One frame of the rings as a PNG: torus_frame FRAME OUT.png.
add_executable(torus_frame support/torus_frame.cpp)
target_link_libraries(torus_frame PRIVATE torus_engine test_support)
