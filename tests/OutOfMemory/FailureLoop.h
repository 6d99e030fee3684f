// The out-of-memory loop: a scenario run again and again in this process, the Nth allocation
// failing in the Nth run, for N = 1, 2, ... until a run makes fewer allocations than N and so
// completes without a failure. Each run answers what it found wrong (nothing, for a sound run); a
// run that does not end within a generous bound ends the process, naming its N, so a hang fails
// the test instead of holding it.
//
// Every N runs when QUORVEL_OOM_EVERY_N is set (./quorvel oom); otherwise a spread selection that
// keeps a test program within its time: the first N in turn (50 by default), then about 100 more
// spread evenly over the rest, and the runs past the last allocation.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuorvelHostCore/AllocationFaults.h"

namespace oom {

// What one run found wrong; empty when the run was sound.
using Findings = std::vector<std::string>;
// One run of a scenario against the plan, which the loop has reset to fail its Nth allocation.
using Scenario = std::function<Findings(qvhost::AllocationFaults& plan)>;

struct LoopReport {
    int64_t allocations = 0;   // counted in the run without a failure
    int64_t runs = 0;          // runs in which an allocation failed
    int64_t lastFailAt = 0;    // the N of the run that completed
    bool everyN = false;
    bool single = false;       // one N alone (QUORVEL_OOM_N)
    std::vector<std::string> findings;  // "N 17: ..." for each run that went wrong
};

inline bool EveryNRequested() {
    const char* every = std::getenv("QUORVEL_OOM_EVERY_N");
    return every && *every && std::string(every) != "0";
}

// Ends the process when one run takes longer than the bound, naming the run: nothing the loop
// runs waits for a person, so a run this long is stuck.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound) : bound_(bound), thread_([this] { Watch(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Begin(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        ++generation_;
        running_ = true;
        changed_.notify_all();
    }
    void End() {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        changed_.notify_all();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!running_) {
                changed_.wait(lock);
                continue;
            }
            const uint64_t generation = generation_;
            if (changed_.wait_for(lock, bound_, [&] { return stop_ || !running_ || generation_ != generation; }))
                continue;
            std::fprintf(stderr, "out-of-memory loop: %s did not end within %lld s: it hangs\n", what_.c_str(),
                         static_cast<long long>(bound_.count()));
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }

    std::chrono::seconds bound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    uint64_t generation_ = 0;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The spread selection: the first N in turn, then about `spread` more spread evenly over the rest,
// then every N past the counted total until a run completes.
struct Selection {
    int64_t first = 50;
    int64_t spread = 100;
};

// Whether the selection runs N, for a scenario that makes `allocations` in a whole run.
inline bool Selected(int64_t n, int64_t allocations, const Selection& selection) {
    if (n <= selection.first || n > allocations) return true;
    const int64_t step = std::max<int64_t>(1, (allocations - selection.first) / std::max<int64_t>(selection.spread, 1));
    return (n - selection.first) % step == 0;
}

// Runs the scenario once without a failure (it must be sound and count its allocations), then once
// for each selected N until a run completes.
inline LoopReport RunFailureLoop(const char* name, const Scenario& scenario, const Selection& selection = {},
                                 std::chrono::seconds bound = std::chrono::seconds(240)) {
    LoopReport report;
    report.everyN = EveryNRequested();
    qvhost::AllocationFaults plan;
    Watchdog watchdog(bound);
    // QUORVEL_OOM_VERBOSE names each run before it starts, so a crash can be put down to its N.
    const bool verbose = std::getenv("QUORVEL_OOM_VERBOSE") != nullptr;
    const auto runOnce = [&](int64_t failAt) {
        if (verbose) std::fprintf(stderr, "%s: allocation %lld fails\n", name, static_cast<long long>(failAt));
        plan.Reset(failAt);
        watchdog.Begin(std::string(name) + ", allocation " + std::to_string(failAt) + " failing");
        Findings findings = scenario(plan);
        watchdog.End();
        for (std::string& finding : findings) {
            report.findings.push_back("N " + std::to_string(failAt) + ": " + std::move(finding));
            if (verbose) std::fprintf(stderr, "%s\n", report.findings.back().c_str());
        }
        return plan.failures.load() > 0;
    };
    // The first run may set up what later runs find (a library file, the preferences): the count
    // is taken from a second.
    runOnce(0);
    runOnce(0);
    report.allocations = plan.count.load();
    // QUORVEL_OOM_N runs those N alone ("12", "11,12"), to look into a finding, or ranges of them
    // ("1-1000,1001-2100"), so that the whole loop can be shared among builds; a range ends early
    // at a run that completes.
    if (const char* variable = std::getenv("QUORVEL_OOM_N"); variable && *variable) {
        report.single = true;
        // A copy: the runs change the environment, which may move the variable's text.
        const std::string only = variable;
        for (const char* at = only.c_str(); *at;) {
            char* end = nullptr;
            const int64_t first = std::strtoll(at, &end, 10);
            if (end == at) break;
            int64_t last = first;
            if (*end == '-') {
                const char* upper = end + 1;
                last = std::strtoll(upper, &end, 10);
                if (end == upper) break;
            }
            for (int64_t n = first; n <= last; ++n) {
                report.lastFailAt = n;
                if (!runOnce(n)) {
                    std::printf("%s: the run with N %lld completed\n", name, static_cast<long long>(n));
                    break;
                }
                ++report.runs;
            }
            at = *end == ',' ? end + 1 : end;
        }
        std::printf("%s: %lld runs with a failure among the N asked for; %zu finding(s)\n", name,
                    static_cast<long long>(report.runs), report.findings.size());
        std::fflush(stdout);
        return report;
    }
    if (!report.findings.empty() || report.allocations == 0) {
        if (report.allocations == 0) report.findings.push_back("the run counted no allocation");
        return report;
    }
    // Far past the counted total a run that still fails is counting differently each time: stop
    // there rather than run on.
    const int64_t limit = report.allocations * 2 + 1000;
    bool completed = false;
    for (int64_t n = 1; n <= limit && !completed; ++n) {
        if (!report.everyN && !Selected(n, report.allocations, selection)) continue;
        report.lastFailAt = n;
        completed = !runOnce(n);
        if (!completed) ++report.runs;
        if (report.everyN && n % 100 == 0) {
            std::printf("%s: %lld of about %lld allocations failed in turn\n", name, static_cast<long long>(n),
                        static_cast<long long>(report.allocations));
            std::fflush(stdout);
        }
    }
    if (!completed) report.findings.push_back("no run completed up to N " + std::to_string(limit));
    std::printf("%s: %lld allocations in a whole run; %lld runs with a failure (%s), the run with N %lld completed; "
                "%zu finding(s)\n",
                name, static_cast<long long>(report.allocations), static_cast<long long>(report.runs),
                report.everyN ? "every N" : "a spread selection", static_cast<long long>(report.lastFailAt),
                report.findings.size());
    std::fflush(stdout);
    return report;
}

}  // namespace oom
