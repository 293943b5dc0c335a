# Display layer, frame counter and the torus driver's helpers.

# The report links the frame counter's source with a fake SDL clock instead of SDL.
rt_unit_test(foundation_fps_test foundation_fps_test.cpp ${PROJECT_SOURCE_DIR}/utils/fps.cpp)
target_include_directories(foundation_fps_test PRIVATE
  $<TARGET_PROPERTY:PkgConfig::SDL,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(foundation_fps_test PRIVATE xglobals)

rt_unit_test(foundation_driver_test foundation_driver_test.cpp)
target_link_libraries(foundation_driver_test PRIVATE ringspin_driver)

# Test processes and the SDL spy preloaded into the real programs.
add_library(test_process STATIC support/process.cpp)
target_include_directories(test_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
add_library(sdlspy SHARED support/sdlspy.cpp)
target_link_libraries(sdlspy PRIVATE PkgConfig::SDL ${CMAKE_DL_LIBS})
