# The torus engine of ringspin: transform and mesh, triangle filler, frame
# renderer, and frame checksums at both depths.
rt_unit_test(ringspin_mesh_test ringspin_mesh_test.cpp)
target_link_libraries(ringspin_mesh_test PRIVATE torus_engine)

rt_unit_test(ringspin_trifill_test ringspin_trifill_test.cpp)
target_link_libraries(ringspin_trifill_test PRIVATE torus_engine)

rt_unit_test(ringspin_refresh_test ringspin_refresh_test.cpp)
target_link_libraries(ringspin_refresh_test PRIVATE torus_engine)

rt_unit_test(ringspin_frames_test ringspin_frames_test.cpp)
target_link_libraries(ringspin_frames_test PRIVATE torus_engine test_support)

# The straightforward engine that the fast one is held against, with its
# own arrays and filler (the benchmarks link it as well).
if(NOT TARGET torus_reference)
  add_library(torus_reference STATIC reference/torus_reference.cpp)
  target_include_directories(torus_reference PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/reference)
  target_link_libraries(torus_reference PUBLIC torus_engine)
endif()
