// The entry of every test program. The components find their resources in the module they are
// linked into: here the program's own, which holds the plug-in's resources when it links them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The exit code of a program that crashed, as abort() gives it.
constexpr UINT kCrashedExitCode = 3;

// The module of an address and the address's offset in it, as addr2line takes them.
void PrintPlace(const char* label, const void* address) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<const char*>(address), &module);
    if (module) GetModuleFileNameA(module, name, MAX_PATH);
    std::fprintf(stderr, "%s%p (%s +0x%llx)\n", label, address, name,
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module)));
}

// The callers of the faulting frame, unwound from the fault's own registers: a fault deep in a
// shared routine says little without them.
void PrintCallers(CONTEXT context) {
    // Only frames within this thread's stack are read: the handler must not fault in its turn.
    // The system header reads the block through a segment register, which GCC takes for an
    // access to a zero-length array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    const NT_TIB* thread = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
#pragma GCC diagnostic pop
    const auto low = reinterpret_cast<DWORD64>(thread->StackLimit), high = reinterpret_cast<DWORD64>(thread->StackBase);
    for (int depth = 0; depth < 24 && context.Rsp >= low && context.Rsp + 8 <= high; ++depth) {
        DWORD64 base = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &frame, nullptr);
        } else {
            // A leaf: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
        if (!context.Rip) return;
        PrintPlace("  called from ", reinterpret_cast<const void*>(context.Rip));
    }
}

// Under Wine an unhandled exception starts the crash debugger, which prints a backtrace and ends
// the process with exit code 0: ctest would count a crashed program as passed. The program ends
// itself with a failure instead, naming the module and offset of the fault and of its callers for
// addr2line.
LONG WINAPI EndCrashedProgram(EXCEPTION_POINTERS* info) noexcept {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\nthe program crashed in %s.%s: exception 0x%08lX\n", test ? test->test_suite_name() : "?",
                 test ? test->name() : "?", record.ExceptionCode);
    PrintPlace("  at ", record.ExceptionAddress);
    if (info->ContextRecord) PrintCallers(*info->ContextRecord);
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kCrashedExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(EndCrashedProgram);
    // No test may wait for a person: every alert is answered with its first button and logged,
    // unless a test asks for another answer.
    if (!std::getenv("QUORVEL_ALERT_ANSWER")) _putenv_s("QUORVEL_ALERT_ANSWER", "1");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
