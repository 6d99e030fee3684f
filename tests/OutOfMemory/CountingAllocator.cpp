// The counting allocator of the plug-in's test build (QuorvelCounted.8bf) and of the test program
// that drives the libraries in-process: every global operator new and delete of the module, and
// every allocation SQLite makes, go through here, and while a plan is handed over each one counts
// against it; the one the plan names fails as an exhausted heap fails (std::bad_alloc, or null for
// the non-throwing forms and for SQLite).
//
// Nothing is counted until the host hands a plan over (QuorvelCountAllocations), so the module's
// static initialisation never sees a failure. The product's Quorvel.8bf links none of this.
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sqlite3.h>

#include "QuorvelHostCore/AllocationFaults.h"

namespace {

std::atomic<qvhost::AllocationFaults*> gPlan{nullptr};

// With QUORVEL_OOM_TRACE set, the allocation that fails prints its callers (module and offset,
// for addr2line), so that a finding of the loop leads to its place.
void TraceFailure() {
    static const bool wanted = std::getenv("QUORVEL_OOM_TRACE") != nullptr;
    if (!wanted) return;
    void* frames[60] = {};
    const USHORT count = RtlCaptureStackBackTrace(2, 60, frames, nullptr);
    std::fprintf(stderr, "allocation failed on purpose; callers:\n");
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = {};
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &module);
        if (module) GetModuleFileNameW(module, name, MAX_PATH);
        std::fprintf(stderr, "  %ls +0x%llx\n", name,
                     static_cast<unsigned long long>(static_cast<char*>(frames[i]) - reinterpret_cast<char*>(module)));
    }
}

bool Allowed() {
    qvhost::AllocationFaults* plan = gPlan.load();
    if (!plan || plan->Allow()) return true;
    TraceFailure();
    return false;
}

void* Take(std::size_t size) { return Allowed() ? std::malloc(size ? size : 1) : nullptr; }

void* TakeAligned(std::size_t size, std::align_val_t alignment) {
    return Allowed() ? _aligned_malloc(size ? size : 1, static_cast<std::size_t>(alignment)) : nullptr;
}

void* TakeOrThrow(std::size_t size) {
    void* block = Take(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* TakeAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    void* block = TakeAligned(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

// SQLite's allocations: each block carries its size in front, which SQLite asks for, aligned to 16
// bytes as the library expects of its heap.
constexpr std::size_t kSizeHeader = 16;

void* SqliteMalloc(int size) {
    if (size <= 0) return nullptr;
    auto* block = static_cast<char*>(Take(static_cast<std::size_t>(size) + kSizeHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + kSizeHeader;
}

void SqliteFree(void* data) {
    if (data) std::free(static_cast<char*>(data) - kSizeHeader);
}

int SqliteSize(void* data) {
    int size = 0;
    if (data) std::memcpy(&size, static_cast<char*>(data) - kSizeHeader, sizeof size);
    return size;
}

void* SqliteRealloc(void* data, int size) {
    if (!data) return SqliteMalloc(size);
    if (size <= 0) {
        SqliteFree(data);
        return nullptr;
    }
    void* grown = SqliteMalloc(size);
    if (!grown) return nullptr;  // SQLite keeps the old block, as after a failed realloc
    std::memcpy(grown, data, static_cast<std::size_t>(std::min(size, SqliteSize(data))));
    SqliteFree(data);
    return grown;
}

int SqliteRoundup(int size) { return (size + 7) & ~7; }
int SqliteInit(void*) { return SQLITE_OK; }
void SqliteShutdown(void*) {}

// Installed while the module initialises, before anything opens a database.
const int gSqliteHooked = [] {
    static const sqlite3_mem_methods methods{SqliteMalloc, SqliteFree,  SqliteRealloc,  SqliteSize,
                                             SqliteRoundup, SqliteInit, SqliteShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}();

}  // namespace

extern "C" __declspec(dllexport) void QuorvelCountAllocations(qvhost::AllocationFaults* plan) { gPlan = plan; }

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return TakeAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return TakeAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return TakeAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return TakeAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
