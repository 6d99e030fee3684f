// Runs the steps of a teardown to the end whatever one of them raises, and raises the first
// failure only once every step has had its turn: a close that stopped at its first failure would
// leave drop targets registered, undo states held and preferences unsaved behind a window that
// is going away.
#pragma once

#include <exception>
#include <utility>

class TeardownSteps {
public:
    TeardownSteps() = default;
    TeardownSteps(const TeardownSteps&) = delete;
    TeardownSteps& operator=(const TeardownSteps&) = delete;

    template <typename Step>
    void Run(Step&& step) noexcept {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }

    // Raises the first failure, if any step failed.
    void RaiseFirstFailure() {
        if (first_) std::rethrow_exception(std::exchange(first_, nullptr));
    }

private:
    std::exception_ptr first_;
};
