# The tube engine's speed against its plain path and the memory
# floor; and present_only, the frame rate of showing frames and nothing else.
add_executable(tubewarp_bench tubewarp_bench.cpp)
target_link_libraries(tubewarp_bench PRIVATE tube_engine benchmark::benchmark)

add_executable(present_only present_only.cpp)
target_link_libraries(present_only PRIVATE display_layer PkgConfig::SDL)

# wake_trip: what waking another process and being woken back costs, on one
# CPU and across two (a present that waits for the X server pays it).
add_executable(wake_trip wake_trip.cpp)

# frame_split, preloaded into a demo or present_only, times each frame's
# present, event poll and the work between inside the real run.
add_library(frame_split SHARED frame_split.cpp)
target_link_libraries(frame_split PRIVATE PkgConfig::SDL ${CMAKE_DL_LIBS})
