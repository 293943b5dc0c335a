// Test support: a fixture whose tests run once per engine path, each on the
// path it is given (and the path before restored after it); a path this CPU
// lacks is reported as skipped.
#pragma once

#include "cpu_path.h"

#include <gtest/gtest.h>

#include <string>

class on_every_path : public ::testing::TestWithParam<cpu_path> {
protected:
    void SetUp() override
    {
        if (!cpu_path_available(GetParam()))
            GTEST_SKIP() << "this CPU lacks the instructions of the " << cpu_path_name(GetParam()) << " path";
        before_ = current_cpu_path();
        ASSERT_TRUE(set_cpu_path(GetParam()));
    }
    void TearDown() override { set_cpu_path(before_); }

private:
    cpu_path before_ = cpu_path::scalar;
};

// The tests' names end in the path's.
inline std::string path_name(const ::testing::TestParamInfo<cpu_path>& info)
{
    return cpu_path_name(info.param);
}
