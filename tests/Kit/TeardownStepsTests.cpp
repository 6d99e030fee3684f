#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ErrorCodes.h"
#include "TeardownSteps.h"

// Every step runs though earlier ones fail, and the failure raised at the end is the first.
TEST(TeardownSteps, EveryStepRunsAndTheFirstFailureIsRaisedAtTheEnd) {
    TeardownSteps steps;
    std::string ran;
    steps.Run([&] {
        ran += 'a';
        throw std::bad_alloc();
    });
    steps.Run([&] {
        ran += 'b';
        throw ErrorCodeException{-43};
    });
    steps.Run([&] { ran += 'c'; });
    EXPECT_EQ(ran, "abc");
    EXPECT_THROW(steps.RaiseFirstFailure(), std::bad_alloc);
    // Raised once: a second call has nothing left to raise.
    EXPECT_NO_THROW(steps.RaiseFirstFailure());
}

TEST(TeardownSteps, StepsThatAllSucceedRaiseNothing) {
    TeardownSteps steps;
    int ran = 0;
    for (int i = 0; i < 3; ++i) steps.Run([&] { ++ran; });
    EXPECT_EQ(ran, 3);
    EXPECT_NO_THROW(steps.RaiseFirstFailure());
}
