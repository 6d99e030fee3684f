// Failing one allocation on purpose, as a machine that runs out of memory does: the host's handles
// and buffers, and the plug-in's own allocations in a counting build of it, count against one plan
// while it is armed, and the allocation whose number the plan names fails.
//
// The plan is shared by two modules (the host and the plug-in's counting build, which finds it
// through its export), so it is plain data of one layout on both sides, changed only atomically.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvhost {

struct AllocationFaults {
    // The allocation that fails, counted from 1 while armed; 0 fails none (the plan only counts).
    std::atomic<int64_t> failAt{0};
    // Allocations counted since the plan was last reset.
    std::atomic<int64_t> count{0};
    // How many allocations the plan failed.
    std::atomic<int64_t> failures{0};
    // Counting runs while the plug-in is being called; the host's own set-up is not counted.
    std::atomic<bool> armed{false};
    // Inside the host's procedures the host's own allocations are not counted (a plug-in linked
    // into the host's program shares its heap): only the memory the plug-in asks the host for is.
    std::atomic<int32_t> paused{0};

    // Counts one allocation of the plug-in's own; false when it is the one that fails.
    bool Allow() { return paused.load() > 0 || Request(); }
    // Counts one handle or buffer the plug-in asks the host for, inside the host's procedures.
    bool Request() {
        if (!armed.load()) return true;
        const int64_t number = count.fetch_add(1) + 1;
        if (number != failAt.load()) return true;
        failures.fetch_add(1);
        return false;
    }

    void Reset(int64_t failAtNumber) {
        armed = false;
        paused = 0;
        count = 0;
        failures = 0;
        failAt = failAtNumber;
    }
};

// The host's own work inside one of its procedures, left out of the count.
class UncountedScope {
public:
    explicit UncountedScope(AllocationFaults* faults) : faults_(faults) {
        if (faults_) faults_->paused.fetch_add(1);
    }
    UncountedScope(const UncountedScope&) = delete;
    UncountedScope& operator=(const UncountedScope&) = delete;
    ~UncountedScope() {
        if (faults_) faults_->paused.fetch_sub(1);
    }

private:
    AllocationFaults* faults_;
};

// The export of a counting build of a plug-in: hands it the plan its own allocations count against
// (null: they count against nothing). A product build has no such export.
using CountAllocationsProc = void (*)(AllocationFaults*);
inline constexpr char kCountAllocationsExport[] = "QuorvelCountAllocations";

}  // namespace qvhost
