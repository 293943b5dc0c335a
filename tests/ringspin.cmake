# The torus engine of ringspin: transform and mesh, triangle filler, frame
# renderer, and frame checksums at both depths.
rt_unit_test(ringspin_trifill_test ringspin_trifill_test.cpp)
target_link_libraries(ringspin_trifill_test PRIVATE torus_engine)
