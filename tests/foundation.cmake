# Display layer, frame counter and the torus driver's helpers.

# The report links the frame counter's source with a fake SDL clock instead of SDL.
rt_unit_test(foundation_fps_test foundation_fps_test.cpp ${PROJECT_SOURCE_DIR}/utils/fps.cpp)
target_include_directories(foundation_fps_test PRIVATE
  $<TARGET_PROPERTY:PkgConfig::SDL,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(foundation_fps_test PRIVATE display_globals)
target_compile_definitions(foundation_fps_test PRIVATE RT_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")

rt_unit_test(foundation_pacing_test foundation_pacing_test.cpp)
target_link_libraries(foundation_pacing_test PRIVATE frame_pacing)
target_compile_definitions(foundation_pacing_test PRIVATE RT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

rt_unit_test(foundation_watch_test foundation_watch_test.cpp)
target_link_libraries(foundation_watch_test PRIVATE run_settings zoom)

# RINGTUBE_FRAMES, the lines after the report, and the CRC-32 against zlib's.
find_package(ZLIB REQUIRED)
rt_unit_test(foundation_fixed_run_test foundation_fixed_run_test.cpp)
target_link_libraries(foundation_fixed_run_test PRIVATE frame_limit report_extras ZLIB::ZLIB)

rt_unit_test(foundation_driver_test foundation_driver_test.cpp)
target_link_libraries(foundation_driver_test PRIVATE ringspin_driver cpu_path test_support)

# The SDL 1.2 runtimes this system has: the compatibility layer's directory,
# and why a runtime is missing (Debian 13 has no classic library), which the
# tests that need it give as their reason to skip.
foreach(runtime classic compat)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/sdl-runtimes ${runtime}
    OUTPUT_VARIABLE RT_SDL_${runtime} ERROR_VARIABLE RT_SDL_${runtime}_MISSING
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(RT_SDL_${runtime}_MISSING)
    message(STATUS "SDL runtime ${runtime}: ${RT_SDL_${runtime}_MISSING}; its tests are skipped")
  endif()
endforeach()

# Test processes and the SDL spy preloaded into the real programs.
add_library(test_process STATIC support/process.cpp)
target_include_directories(test_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(test_process PRIVATE
  RT_COMPAT_DIR="${RT_SDL_compat}"
  RT_CLASSIC_MISSING="${RT_SDL_classic_MISSING}"
  RT_COMPAT_MISSING="${RT_SDL_compat_MISSING}")
add_library(sdlspy SHARED support/sdlspy.cpp)
add_executable(e2e_xserver_test e2e_xserver_test.cpp)
target_link_libraries(e2e_xserver_test PRIVATE test_process GTest::gtest_main)
gtest_discover_tests(e2e_xserver_test PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)
target_link_libraries(sdlspy PRIVATE PkgConfig::SDL ${CMAKE_DL_LIBS})

# End-to-end tests on the real programs.
add_library(e2e_support STATIC e2e_support.cpp)
target_link_libraries(e2e_support PUBLIC test_process GTest::gtest)
target_compile_definitions(e2e_support PUBLIC
  RINGSPIN_BIN="$<TARGET_FILE:ringspin>"
  TUBEWARP_BIN="$<TARGET_FILE:tubewarp>"
  SDLSPY_LIB="$<TARGET_FILE:sdlspy>")

function(rt_e2e_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE e2e_support GTest::gtest_main)
  add_dependencies(${name} ringspin tubewarp sdlspy)
  gtest_discover_tests(${name} PROPERTIES LABELS e2e TIMEOUT 120 DISCOVERY_TIMEOUT 60)
endfunction()

rt_e2e_test(e2e_ringspin_test e2e_ringspin_test.cpp)
target_link_libraries(e2e_ringspin_test PRIVATE torus_engine)
rt_e2e_test(e2e_tubewarp_test e2e_tubewarp_test.cpp)
target_link_libraries(e2e_tubewarp_test PRIVATE tube_engine)
rt_e2e_test(e2e_faults_test e2e_faults_test.cpp)
rt_e2e_test(e2e_watch_test e2e_watch_test.cpp)
target_link_libraries(e2e_watch_test PRIVATE test_support)
# Fixed-length runs and their checksum, held against zlib's CRC-32.
rt_e2e_test(e2e_fixed_runs_test e2e_fixed_runs_test.cpp)
target_link_libraries(e2e_fixed_runs_test PRIVATE ZLIB::ZLIB)

# Every command the README shows, run as a user would from a fresh copy.
add_test(NAME readme_commands COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(readme_commands PROPERTIES LABELS e2e TIMEOUT 3600)

# Virtual X servers and run-demos started at the same moment.
add_test(NAME virtual_x_together
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/virtual_x_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE_DIR:ringspin>)
set_tests_properties(virtual_x_together PROPERTIES LABELS e2e TIMEOUT 120)

# The report's FPS of two builds in turn, from a clone.
add_test(NAME compare_fps COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/compare_fps_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(compare_fps PROPERTIES LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77)

# The engines' choice of vector code.
rt_unit_test(cpu_path_test cpu_path_test.cpp)
target_link_libraries(cpu_path_test PRIVATE cpu_path)
