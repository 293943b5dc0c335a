# Tests of our data tools: the raw formats, the default data and the converter.

rt_unit_test(tools_rawformats_test tools_rawformats_test.cpp)
target_link_libraries(tools_rawformats_test PRIVATE rawformats)

rt_unit_test(tools_default_data_test tools_default_data_test.cpp)
target_link_libraries(tools_default_data_test PRIVATE default_data test_support)
