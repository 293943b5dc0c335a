# frame_time: a frame of either engine, timed the same way on the desktop and
# in WebAssembly (scripts/bench-web).
add_executable(frame_time ${PROJECT_SOURCE_DIR}/bench/frame_time.cpp)
target_link_libraries(frame_time PRIVATE torus_engine ringspin_driver tube_engine)
