# frame_time_ringspin and frame_time_tubewarp: a frame of each engine, timed
# the same way on the desktop and in WebAssembly (scripts/bench-web).
foreach(demo ringspin tubewarp)
  add_executable(frame_time_${demo} ${PROJECT_SOURCE_DIR}/bench/frame_time.cpp)
endforeach()
target_compile_definitions(frame_time_ringspin PRIVATE RT_DEMO_RINGSPIN=1)
target_link_libraries(frame_time_ringspin PRIVATE torus_engine ringspin_driver)
target_link_libraries(frame_time_tubewarp PRIVATE tube_engine)
