// QuorvelHost.exe: runs a filter plug-in over an image file the way a host does, printing every
// call and its result.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "BatchRunner/BatchRunner.h"
#include "QuorvelHostCore/HostCommandLine.h"
#include "QuorvelHostCore/TextConversion.h"

int main() {
    int count = 0;
    // CommandLineToArgvW splits the UTF-16 command line into arguments. Entry 0 is the program
    // itself, so the loop starts at 1 and narrows each remaining argument to UTF-8, then the array
    // is released.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(qvhost::Narrow(wide[i]));
    LocalFree(wide);

    qvhost::HostOptions options;
    qvhost::BatchRunnerOptions runner;
    bool help = false;
    std::string error;
    // Both usage texts are joined once, because the same text is printed for a parse error and for
    // the help request.
    const std::string usage = qvhost::UsageText() + qvhost::BatchRunnerUsage();
    // TakeBatchJobOption looks at the argument list before ParseCommandLine does. If either one
    // fails, the reason and the usage go to stderr and the exit code is 2.
    if (!qvhost::TakeBatchJobOption(arguments, runner, error) ||
        !qvhost::ParseCommandLine(arguments, options, help, error)) {
        std::fprintf(stderr, "QuorvelHost: %s\n\n%s", error.c_str(), usage.c_str());
        return 2;
    }
    if (help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    options.echo = true;
    // Echo is turned on for both paths, so each call gets printed. A batch-runner run and a single
    // session each return their own exit code.
    if (runner.enabled) return qvhost::RunAsBatchRunner(std::move(options), runner, stdout).exitCode;
    qvhost::HostSession session(std::move(options));
    return session.Run().exitCode;
}
