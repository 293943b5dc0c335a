# The torus engine of ringspin: whole frame and stages at 16 and 32 bits,
# the memory floor, and the reference engine over the same frames.
if(NOT TARGET torus_reference)
  add_library(torus_reference STATIC ${PROJECT_SOURCE_DIR}/tests/reference/torus_reference.cpp)
  target_include_directories(torus_reference PUBLIC ${PROJECT_SOURCE_DIR}/tests/reference)
  target_link_libraries(torus_reference PUBLIC torus_engine)
  target_compile_options(torus_reference PRIVATE -fno-tree-slp-vectorize)
endif()
add_executable(ringspin_bench ringspin_bench.cpp)
target_link_libraries(ringspin_bench PRIVATE torus_engine ringspin_driver torus_reference benchmark::benchmark)
