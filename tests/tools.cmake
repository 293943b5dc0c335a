# Tests of our data tools: the raw formats, the default data and the converter.

rt_unit_test(tools_rawformats_test tools_rawformats_test.cpp)
target_link_libraries(tools_rawformats_test PRIVATE rawformats test_process)

rt_unit_test(tools_default_data_test tools_default_data_test.cpp)
target_link_libraries(tools_default_data_test PRIVATE default_data picture_io test_process test_support)

rt_unit_test(tools_resample_test tools_resample_test.cpp)
target_link_libraries(tools_resample_test PRIVATE resample)

rt_unit_test(tools_picture_io_test tools_picture_io_test.cpp)
target_link_libraries(tools_picture_io_test PRIVATE picture_io test_process PkgConfig::SDL)

# The converter run as a program, on real files.
add_executable(tools_convert_test tools_convert_test.cpp)
target_link_libraries(tools_convert_test PRIVATE GTest::gtest_main picture_io default_data test_process PkgConfig::SDL)
target_compile_definitions(tools_convert_test PRIVATE
  RT_CONVERT="$<TARGET_FILE:ringtube-convert>"
  RT_BIN_DIR="$<TARGET_FILE_DIR:ringtube-convert>"
  RT_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
add_dependencies(tools_convert_test ringtube-convert data_files)
gtest_discover_tests(tools_convert_test PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)

# What ringtube-bench reads from runs and the machine.
rt_unit_test(tools_bench_facts_test tools_bench_facts_test.cpp)
target_link_libraries(tools_bench_facts_test PRIVATE bench_tool test_process)

# The benchmark run as a program, on the real demos and on stand-ins; its
# JSON held against the schema by Debian's python3-jsonschema.
add_executable(tools_bench_test tools_bench_test.cpp)
target_link_libraries(tools_bench_test PRIVATE GTest::gtest_main bench_tool test_process)
target_compile_definitions(tools_bench_test PRIVATE
  RT_BENCH="$<TARGET_FILE:ringtube-bench>"
  RT_BIN_DIR="$<TARGET_FILE_DIR:ringtube-bench>"
  SDLSPY_LIB="$<TARGET_FILE:sdlspy>"
  RT_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs"
  RT_VALIDATOR="${CMAKE_CURRENT_SOURCE_DIR}/support/validate_json.py")
add_dependencies(tools_bench_test ringtube-bench ringspin tubewarp data_files sdlspy)
gtest_discover_tests(tools_bench_test PROPERTIES LABELS e2e TIMEOUT 900 DISCOVERY_TIMEOUT 60)

# The recorder run as a user runs it, its output read back by Python's zlib.
add_test(NAME tools_record_frames
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_test.sh frames $<TARGET_FILE_DIR:ringtube-record> $<TARGET_FILE:sdlspy>)
add_test(NAME tools_record_clips
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_test.sh clips $<TARGET_FILE_DIR:ringtube-record>)
add_test(NAME tools_record_faults
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_test.sh faults $<TARGET_FILE_DIR:ringtube-record>)
add_test(NAME tools_record_readme
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_test.sh readme $<TARGET_FILE_DIR:ringtube-record> ${PROJECT_SOURCE_DIR})
set_tests_properties(tools_record_frames tools_record_clips tools_record_faults tools_record_readme PROPERTIES
  LABELS e2e TIMEOUT 600)
