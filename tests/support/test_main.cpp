// The test programs' main: every test starts from the program-start state (support/fresh_state.h),
// whatever order the tests run in.
#include <gtest/gtest.h>

#include "support/fresh_state.h"

namespace {
class fresh_state_listener : public ::testing::EmptyTestEventListener {
    // Runs before the fixture is made, so a fixture's SetUp builds on the fresh state.
    void OnTestStart(const ::testing::TestInfo&) override { reset_program_state(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    remember_program_start_state();
    ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_state_listener);
    return RUN_ALL_TESTS();
}
