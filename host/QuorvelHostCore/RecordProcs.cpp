// The filter record's plain procedures: abort, progress, buffers, handles, host properties and
// document resources.
#include <algorithm>

#include "HostContext.h"

namespace qvhost {
namespace {

constexpr int16_t kBadParameter = -50;

// Every procedure assumes ActiveContext() already points at the running host context before the
// plug-in calls in.
HostContext& Context() { return *ActiveContext(); }

// What a procedure allocates for the host's own sake (its log lines, its lists) is not the
// plug-in's to count: a plug-in linked into the host's program shares its heap.
UncountedScope HostSide() { return UncountedScope(Context().options.allocationFaults); }

// ---- Abort and progress

Boolean8 TestAbort() {
    // Anything this procedure allocates is kept out of the plug-in's allocation-fault counting for
    // the scope's lifetime.
    const UncountedScope hostSide = HostSide();
    HostContext& c = Context();
    // A negative abortAfter never aborts. With abortAfter 5, the answer turns true once five
    // progress calls were made; with 0, it is true from the first call.
    const bool abort = c.options.abortAfter >= 0 && c.statistics.progressCalls >= c.options.abortAfter;
    if (abort && !c.statistics.aborted)
        c.log.Format("  abortProc answers true after %lld progress calls", static_cast<long long>(c.statistics.progressCalls));
    // Once set, aborted stays true, so the log line above is written only on the first true
    // answer.
    c.statistics.aborted = c.statistics.aborted || abort;
    return abort ? 1 : 0;
}

void UpdateProgress(int32_t done, int32_t total) {
    const UncountedScope hostSide = HostSide();
    HostContext& c = Context();
    HostStatistics& s = c.statistics;
    // The count rises before the test, so calls 1 to 3 are always logged.
    ++s.progressCalls;
    // The first calls and every completion are logged; the rest only counted.
    if (s.progressCalls <= 3 || (done == total && s.lastProgressDone != done))
        c.log.Format("  progress %d/%d (call %lld)", done, total, static_cast<long long>(s.progressCalls));
    // Kept so that a second 100/100 after a logged 100/100 is not logged again.
    s.lastProgressDone = done;
    s.lastProgressTotal = total;
}

// ---- Buffers

OSErr16 AllocateBuffer(int32_t size, BufferID* id) {
    const UncountedScope hostSide = HostSide();
    // A null id is refused before the pool is touched.
    if (!id) return kBadParameter;
    HostContext& c = Context();
    const int16_t error = c.buffers.Allocate(size, id);
    // The peak is refreshed after refused requests too.
    c.statistics.peakBufferBytes = c.buffers.PeakHeld();
    if (error) c.log.Format("  buffer of %d bytes refused (%lld free)", size, static_cast<long long>(c.buffers.Space()));
    return error;
}
char* LockBuffer(BufferID id, Boolean8) { return Context().buffers.Lock(id); }
void UnlockBuffer(BufferID id) { Context().buffers.Unlock(id); }
void FreeBuffer(BufferID id) { Context().buffers.Free(id); }
int32_t BufferSpace() {
    // The 64-bit free space is clamped: 3 GiB free reads as INT32_MAX, a negative value as 0.
    return static_cast<int32_t>(std::clamp<int64_t>(Context().buffers.Space(), 0, INT32_MAX));
}

// ---- Handles

Handle NewHandle(int32_t size) {
    const UncountedScope hostSide = HostSide();
    return Context().handles.New(size);
}
void DisposeHandle(Handle h) { Context().handles.Dispose(h); }
// A negative size from the handle pool is reported as 0.
int32_t GetHandleSize(Handle h) { return static_cast<int32_t>(std::max<int64_t>(Context().handles.Size(h), 0)); }
OSErr16 SetHandleSize(Handle h, int32_t size) {
    const UncountedScope hostSide = HostSide();
    return Context().handles.SetSize(h, size);
}
char* LockHandle(Handle h, Boolean8) { return Context().handles.Lock(h); }
void UnlockHandle(Handle h) { Context().handles.Unlock(h); }
// Asking to recover space does nothing here.
void RecoverSpace(int32_t) {}

// ---- Properties

OSErr16 GetProperty(uint32_t signature, uint32_t key, int32_t, intptr_t* simple, Handle* complex) {
    const UncountedScope hostSide = HostSide();
    HostContext& c = Context();
    // Only the '8BIM' signature is answered; any other gets kBadParameter whatever the key.
    if (signature != '8BIM') return kBadParameter;
    switch (key) {
    case 'vers':
        if (!simple) return kBadParameter;
        *simple = static_cast<intptr_t>(c.options.hostVersion);
        return 0;
    case 'titl': {
        if (!complex) return kBadParameter;
        const std::string& path = c.options.inputPath;
        // The title is the text after the last slash or backslash. With none, npos + 1 wraps to 0
        // and the whole path is the title: "C:\img\a.png" gives "a.png", "a.png" gives "a.png".
        const std::string title = path.empty() ? "Untitled" : path.substr(path.find_last_of("\\/") + 1);
        *complex = c.handles.NewWithData({reinterpret_cast<const uint8_t*>(title.data()), title.size()});
        // When no handle could be made, the answer is -108 and *complex is null.
        return *complex ? 0 : -108;
    }
    default:
        return kBadParameter;
    }
}

// Every set is recorded; the host takes only the watch cursor's ('wtch': 1 while the plug-in's
// dialog runs, the host keeps its busy cursor away).
OSErr16 SetProperty(uint32_t signature, uint32_t key, int32_t, intptr_t simple, Handle) {
    const UncountedScope hostSide = HostSide();
    HostContext& c = Context();
    // The set is recorded before the key is checked, so refused sets are in the statistics too.
    c.statistics.propertySets.push_back({signature, key, simple});
    // The key is printed as its four bytes, highest first.
    c.log.Format("  setProperty '%c%c%c%c' := %lld", static_cast<char>(key >> 24), static_cast<char>(key >> 16),
                 static_cast<char>(key >> 8), static_cast<char>(key), static_cast<long long>(simple));
    return signature == '8BIM' && key == 'wtch' ? 0 : kBadParameter;
}

// ---- Resources of the document

int16_t CountResources(uint32_t type) {
    // A type never added counts 0 resources.
    const auto found = Context().resources.find(type);
    return found == Context().resources.end() ? 0 : static_cast<int16_t>(found->second.size());
}

// Resource indices are 1-based: index 1 is element 0. Index 0, a negative index or one past the
// end gives null.
std::vector<uint8_t>* ResourceAt(uint32_t type, int16_t index) {
    const auto found = Context().resources.find(type);
    if (found == Context().resources.end() || index < 1 || index > static_cast<int>(found->second.size()))
        return nullptr;
    return &found->second[static_cast<size_t>(index - 1)];
}

// The caller owns the handle it gets.
Handle GetResource(uint32_t type, int16_t index) {
    const UncountedScope hostSide = HostSide();
    const std::vector<uint8_t>* data = ResourceAt(type, index);
    // The caller's handle holds its own copy of the resource's bytes.
    return data ? Context().handles.NewWithData(*data) : nullptr;
}

void RemoveResource(uint32_t type, int16_t index) {
    const UncountedScope hostSide = HostSide();
    // Checked before operator[] below, which would otherwise create an empty list for an unknown
    // type.
    if (!ResourceAt(type, index)) return;
    auto& list = Context().resources[type];
    // Resources after the removed one move down one index.
    list.erase(list.begin() + (index - 1));
}

OSErr16 AddResource(uint32_t type, Handle data) {
    const UncountedScope hostSide = HostSide();
    HostContext& c = Context();
    // Only handles from this host's pool are accepted. The new resource is its own vector, so
    // later changes to the handle do not reach it.
    if (!c.handles.Owns(data)) return kBadParameter;
    c.resources[type].push_back(c.handles.Bytes(data));
    return 0;
}

}  // namespace

void InstallMemoryProcs(HostContext& c) {
    // In each table, the second number equals the count of procedures that follow (5 here, 8 for
    // handles).
    c.bufferProcs = {2, 5, AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};
    // DisposeHandle fills both the dispose slot and the last slot.
    c.handleProcs = {1, 8, NewHandle, DisposeHandle, GetHandleSize, SetHandleSize, LockHandle, UnlockHandle,
                     RecoverSpace, DisposeHandle};
    // Options can leave the record with no buffer or handle procedures: the pointer is then null.
    c.record.bufferProcs = c.options.noBufferProcs ? nullptr : &c.bufferProcs;
    c.record.handleProcs = c.options.noHandleProcs ? nullptr : &c.handleProcs;
    // The budget is clamped into 0..INT32_MAX for the 32-bit field.
    c.record.maxSpace = static_cast<int32_t>(std::clamp<int64_t>(c.options.budget, 0, INT32_MAX));
}

void InstallRecordProcs(HostContext& c) {
    c.record.abortProc = TestAbort;
    c.record.progressProc = UpdateProgress;
    c.propertyProcs = {1, 2, GetProperty, SetProperty};
    // The record points at tables inside c, so c must outlive every call through them.
    c.record.propertyProcs = &c.propertyProcs;
    c.resourceProcs = {1, 4, CountResources, GetResource, RemoveResource, AddResource};
    c.record.resourceProcs = &c.resourceProcs;
}

}  // namespace qvhost
