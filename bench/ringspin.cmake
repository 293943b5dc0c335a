# The torus engine of ringspin: whole frame and stages at 16 and 32 bits,
# the memory floor, and the plain path over the same frames.
add_executable(ringspin_bench ringspin_bench.cpp)
target_link_libraries(ringspin_bench PRIVATE torus_engine ringspin_driver benchmark::benchmark)
