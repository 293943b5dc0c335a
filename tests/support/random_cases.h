// Test support: random cases numbered and seeded by their number alone, so
// that one of them can be run by itself. A test runs cases 0 to count - 1,
// or, with RT_CASE=N in the environment, case N only; a failing case says
// how to run it alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// The cases to run: all of 0 to count - 1, or the one RT_CASE names (none
// if it names no case of this test).
inline std::vector<int> chosen_cases(int count)
{
    std::vector<int> cases;
    const char* only = std::getenv("RT_CASE");
    if (only != nullptr && *only != '\0') {
        char* end = nullptr;
        const long n = std::strtol(only, &end, 10);
        if (*end == '\0' && n >= 0 && n < count)
            cases.push_back(static_cast<int>(n));
        return cases;
    }
    for (int n = 0; n < count; ++n)
        cases.push_back(n);
    return cases;
}

// Case n's generator: the same numbers whatever ran before it.
inline std::mt19937 case_generator(uint32_t test_seed, int n)
{
    std::seed_seq seed{test_seed, static_cast<uint32_t>(n)};
    return std::mt19937(seed);
}

// "case 17 (alone: RT_CASE=17 ./tubewarp_differential_test --gtest_filter=...)"
inline std::string case_name(int n)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = test == nullptr ? std::string("*")
                                         : std::string(test->test_suite_name()) + "." + test->name();
    return "case " + std::to_string(n) + " (alone: RT_CASE=" + std::to_string(n) + " " +
           ::testing::internal::GetArgvs().front() + " --gtest_filter=" + filter + ")";
}
