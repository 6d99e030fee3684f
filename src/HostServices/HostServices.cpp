/*
 * Keeps a table of host suites, each acquired through the call's basic suite on first request and
 * cached until ReleaseAll hands it back, with typed getters that cast the cached function table.
 * It also asks the host's property callback for its 'vers' value, packs it, and keeps the host's
 * signature and versions in file-level state for later queries.
 */
#include "HostServices.h"

namespace HostSuites {
namespace {

// Indexed by Row. The name and version are what AcquireSuite and ReleaseSuite are given, and suite
// stays null until that row is acquired.
Entry gTable[kRowCount] = {
    {nullptr, 2, "df135115-c769-11d0-8079-00c04fd7ec47", 0},
    {nullptr, 2, "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 0},
    {nullptr, 2, "df135117-c769-11d0-8079-00c04fd7ec47", 0},
    {nullptr, 1, "df135116-c769-11d0-8079-00c04fd7ec47", 0},
    {nullptr, 1, "61e608b0-40fd-11d1-8da3-00c04fd5f7ee", 0},
    {nullptr, 1, "Photoshop UIHooks Suite for Plug-ins", 0},
    {nullptr, 2, "Photoshop Handle Suite for Plug-ins", 0},
    {nullptr, 1, "AS ZString Suite", 0},
    {nullptr, 3, "SP Access Suite", 0},
    {nullptr, 4, "Photoshop GetFileList Suite for Plug-ins", 0},
    {nullptr, 1, "Photoshop Buffer Suite for Plug-ins", 0},
    {nullptr, 3, "Photoshop ChannelPorts Suite for Plug-ins", 0},
    {nullptr, 5, "SP Runtime Suite", 0},
    {nullptr, 1, "Photoshop Property Suite for Plug-ins", 0},
    {nullptr, 1, "Photoshop Alias Utility Suite", 0},
    {nullptr, 3, "Photoshop Resource Suite for Plug-ins", 0},
    {nullptr, 1, "Photoshop Progress Suite for Plug-ins", 0},
    {nullptr, 1, "Photoshop ColorSpace Suite for Plug-ins", 0},
    {nullptr, 2, "Photoshop Buffer Suite for Plug-ins", 0},
};

}  // namespace

const void* Acquire(const BasicSuite* basic, Row row) {
    Entry& entry = gTable[row];
    // A cached suite is answered before the basic suite is checked, so a later call with a null
    // basic still gets it.
    if (entry.suite) return entry.suite;
    if (!basic || !basic->AcquireSuite) throw SuiteAccessException{'Parm'};
    entry.lastError = basic->AcquireSuite(entry.name, entry.version, &entry.suite);
    // On refusal the pointer is cleared so the next Acquire asks again, while lastError keeps the
    // host's code for At to show.
    if (entry.lastError != 0) {
        entry.suite = nullptr;
        throw SuiteAccessException{static_cast<uint32_t>(entry.lastError)};
    }
    return entry.suite;
}

const Entry& At(int row) { return gTable[row]; }

void ReleaseAll(const BasicSuite* basic) noexcept {
    for (Entry& entry : gTable) {
        // Rows never acquired are skipped, so releasing twice asks the host nothing the second
        // time.
        if (!entry.suite || !entry.name) continue;
        // Without a ReleaseSuite procedure the pointer is left in place, and Acquire keeps
        // answering it.
        if (basic && basic->ReleaseSuite) {
            basic->ReleaseSuite(entry.name, entry.version);
            entry.suite = nullptr;
        }
    }
}

}  // namespace HostSuites

// Each getter throws like Acquire; the cast assumes the row's suite has that table's layout.
const DescriptorSuite* GetDescriptorSuite(const BasicSuite* basic) {
    return static_cast<const DescriptorSuite*>(HostSuites::Acquire(basic, HostSuites::kDescriptor));
}
const DescriptorListSuite* GetDescriptorListSuite(const BasicSuite* basic) {
    return static_cast<const DescriptorListSuite*>(HostSuites::Acquire(basic, HostSuites::kDescriptorList));
}
const PropertySuite* GetPropertySuite(const BasicSuite* basic) {
    return static_cast<const PropertySuite*>(HostSuites::Acquire(basic, HostSuites::kProperty));
}
const HandleSuite* GetHandleSuite(const BasicSuite* basic) {
    return static_cast<const HandleSuite*>(HostSuites::Acquire(basic, HostSuites::kHandle));
}

// ---- Host identity

namespace {
uint32_t gHostSignature = 0;
int32_t gRecordedVersion = 0;  // from RecordHostInfo at start
int32_t gQueriedVersion = 0;   // from QueryHostVersion on every call
}  // namespace

// The major version comes from the upper 16 bits. For example, 0x000B0200 gives major 11, minor 2
// and fix 0, which packs to 11 x 256 + 2 x 16 + 0 = 2848.
int32_t PackHostVersion(intptr_t property) {
    const auto value = static_cast<uint32_t>(property);
    const uint32_t major = value >> 16, minor = (value >> 8) & 0xFF, fix = value & 0xFF;
    return static_cast<int32_t>(major * 256 + minor * 16 + fix);
}

namespace {
// Asks the host's property callback for its version ('8BIM', 'vers'): -1 without the callback.
// The out values are cleared first (some hosts answer success without writing) and a complex
// value the host hands back anyway is not ours to keep: it is disposed of.
ErrorCode AskHostVersion(const FilterRecord* record, intptr_t& value) {
    value = 0;
    if (!record || !HasProc(record->propertyProcs, &PropertyProcs::getProperty)) return -1;
    Handle complex = nullptr;
    const OSErr16 error = record->propertyProcs->getProperty('8BIM', 'vers', 0, &value, &complex);
    if (complex && HasProc(record->handleProcs, &HandleProcs::disposeHandle)) record->handleProcs->disposeHandle(complex);
    return error;
}
}  // namespace

ErrorCode RecordHostInfo(FilterRecord* record) {
    intptr_t value = 0;
    const ErrorCode error = AskHostVersion(record, value);
    // Both values change only on success, so a failed ask leaves whatever an earlier call
    // recorded.
    if (error == 0) {
        gRecordedVersion = PackHostVersion(value);
        gHostSignature = record->hostSig;
    }
    return error;
}

// False until a RecordHostInfo succeeds, because the signature starts at 0.
bool IsPhotoshopHost() { return gHostSignature == '8BIM' || gHostSignature == 'vtRl'; }

// version must not be null. It is cleared first so a failure answers 0, and the queried global is
// reset on every call.
ErrorCode QueryHostVersion(FilterRecord* record, int32_t* version) {
    *version = 0;
    gQueriedVersion = 0;
    intptr_t value = 0;
    const ErrorCode error = AskHostVersion(record, value);
    if (error == 0) *version = gQueriedVersion = PackHostVersion(value);
    return error;
}

ErrorCode SetHostProperty(const FilterRecord* record, uint32_t key, intptr_t value) {
    // The property is always set with no complex value.
    if (!record || !HasProc(record->propertyProcs, &PropertyProcs::setProperty)) return -1;
    return record->propertyProcs->setProperty('8BIM', key, 0, value, nullptr);
}

uint32_t RecordedHostSignature() { return gHostSignature; }
int32_t RecordedHostVersion() { return gRecordedVersion; }
