// Marks a test of threads at work together (concurrent calls, stops during a call, servers that
// start, stop and restart, locks waited out): the test command runs these once more under
// ThreadSanitizer. A test declared with THREADS_TEST or THREADS_TEST_F is an ordinary GoogleTest
// test that the build also gives the ctest label "threads" (tests/CMakeLists.txt reads the marks
// from the sources), so that `ctest -L threads` picks exactly the marked ones.
#pragma once

#include <gtest/gtest.h>

#define THREADS_TEST(suite, name) TEST(suite, name)
#define THREADS_TEST_F(fixture, name) TEST_F(fixture, name)
