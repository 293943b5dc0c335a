# Finding the data files, and the installed tree: manuals, a run of each
# installed program from elsewhere, a moved tree, the Debian package.

rt_unit_test(datafile_test datafile_test.cpp)
target_link_libraries(datafile_test PRIVATE datafile)
