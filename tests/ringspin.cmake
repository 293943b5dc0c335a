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
