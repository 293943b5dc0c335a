# Tests of our data tools: the raw formats, the default data and the converter.

rt_unit_test(tools_rawformats_test tools_rawformats_test.cpp)
target_link_libraries(tools_rawformats_test PRIVATE rawformats)

rt_unit_test(tools_default_data_test tools_default_data_test.cpp)
target_link_libraries(tools_default_data_test PRIVATE default_data test_support)

rt_unit_test(tools_resample_test tools_resample_test.cpp)
target_link_libraries(tools_resample_test PRIVATE resample)

rt_unit_test(tools_picture_io_test tools_picture_io_test.cpp)
target_link_libraries(tools_picture_io_test PRIVATE picture_io)
