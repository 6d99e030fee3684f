// The check of a batch job handed in by address: the memory it claims is asked of the system
// (VirtualQuery) before a byte of it is read, and its strings and list are read as the shared
// standard library lays them out, each pointer asked of the system in turn before it is followed.
#include "BatchJobCheck.h"

#include <windows.h>

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BatchSettings.h"
#include "VantrelFileUtils.h"

namespace {

// A string as the shared standard library keeps it: the pointer to its bytes, its length, and
// either its capacity (bytes elsewhere) or the bytes themselves (a short string, kept inside).
struct StringImage {
    uint64_t data;
    uint64_t size;
    union {
        uint64_t capacity;
        char local[16];
    };
};
static_assert(sizeof(StringImage) == sizeof(std::string), "the shared standard library's string changed");
constexpr uint64_t kLocalCapacity = sizeof(StringImage::local) - 1;

// A vector: its first element, the end of its elements, the end of its room.
struct VectorImage {
    uint64_t begin;
    uint64_t end;
    uint64_t capacityEnd;
};
static_assert(sizeof(VectorImage) == sizeof(std::vector<std::unique_ptr<BatchSettings::BatchNaming>>),
              "the shared standard library's vector changed");

enum class Access { Read, ReadWrite };

// Whether [address, address + length) is committed memory of this process with the access given.
bool InMemory(uint64_t address, uint64_t length, Access access) {
    if (length == 0) return true;
    if (address == 0 || address > UINTPTR_MAX - length) return false;
    const uint64_t end = address + length;
    for (uint64_t at = address; at < end;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void*>(static_cast<uintptr_t>(at)), &info, sizeof info) != sizeof info)
            return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
        const DWORD kind = info.Protect & 0xFF;
        const bool writable = kind == PAGE_READWRITE || kind == PAGE_WRITECOPY || kind == PAGE_EXECUTE_READWRITE ||
                              kind == PAGE_EXECUTE_WRITECOPY;
        const bool readable = writable || kind == PAGE_READONLY || kind == PAGE_EXECUTE_READ;
        if (!readable || (access == Access::ReadWrite && !writable)) return false;
        const uint64_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

template <typename T>
T ReadAt(uint64_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return value;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr uint64_t kSettings = BatchJobLayout::kSettings;
constexpr uint64_t FileResize(size_t field) { return kSettings + offsetof(BatchSettings, FileResize) + field; }
constexpr uint64_t JpegResize(size_t field) { return kSettings + offsetof(BatchSettings, JpegResize) + field; }
using Resize = BatchSettings::ResizeOptions;
using Naming = BatchSettings::BatchNaming;

struct Field {
    const char* name;
    uint64_t offset;
};
// Every string of the record, by its offset in the job.
const Field kStrings[] = {
    {"StackPresetName", kSettings + offsetof(BatchSettings, StackPresetName)},
    {"SourceFolder", kSettings + offsetof(BatchSettings, SourceFolder)},
    {"DestinationFolder", kSettings + offsetof(BatchSettings, DestinationFolder)},
    {"FileResize.ProfileName", FileResize(offsetof(Resize, ProfileName))},
    {"JpegResize.ProfileName", JpegResize(offsetof(Resize, ProfileName))},
    {"WatermarkFile", kSettings + offsetof(BatchSettings, WatermarkFile)},
    {"DateText", kSettings + offsetof(BatchSettings, DateText)},
    {"SampleCurrentName", kSettings + offsetof(BatchSettings, SampleCurrentName)},
    {"SampleNameWithExtension", kSettings + offsetof(BatchSettings, SampleNameWithExtension)},
};
// Every flag: a byte other than 0 or 1 is no value a bool can hold.
const Field kFlags[] = {
    {"SourceIncludeSubfolders", kSettings + offsetof(BatchSettings, SourceIncludeSubfolders)},
    {"DestinationMatchSubfolders", kSettings + offsetof(BatchSettings, DestinationMatchSubfolders)},
    {"FileFlattenLeyers", kSettings + offsetof(BatchSettings, FileFlattenLeyers)},
    {"JpegSaveAdditional", kSettings + offsetof(BatchSettings, JpegSaveAdditional)},
    {"WatermarkEnabled", kSettings + offsetof(BatchSettings, WatermarkEnabled)},
    {"WatermarkJpegOnly", kSettings + offsetof(BatchSettings, WatermarkJpegOnly)},
    {"FileResize.ResizeToFit", FileResize(offsetof(Resize, ResizeToFit))},
    {"FileResize.ProfileConvert", FileResize(offsetof(Resize, ProfileConvert))},
    {"FileResize.ProfileEmbed", FileResize(offsetof(Resize, ProfileEmbed))},
    {"JpegResize.ResizeToFit", JpegResize(offsetof(Resize, ResizeToFit))},
    {"JpegResize.ProfileConvert", JpegResize(offsetof(Resize, ProfileConvert))},
    {"JpegResize.ProfileEmbed", JpegResize(offsetof(Resize, ProfileEmbed))},
};
const Field kResolutions[] = {
    {"FileResize.Resolution", FileResize(offsetof(Resize, Resolution))},
    {"JpegResize.Resolution", JpegResize(offsetof(Resize, Resolution))},
};
constexpr uint64_t kNamingText = offsetof(Naming, NamingText);
#pragma GCC diagnostic pop

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, value);
    return text;
}

// Why the string at address is not one the dialog can read and write in place, or "" when it is.
// The dialog assigns to it: a string whose bytes lie elsewhere is written within its capacity, so
// the whole capacity must be there.
std::string StringFault(uint64_t address) {
    const auto image = ReadAt<StringImage>(address);
    const uint64_t local = address + offsetof(StringImage, local);
    if (image.data == local) {
        if (image.size > kLocalCapacity) return "its length " + std::to_string(image.size) + " does not fit inside";
        if (image.local[image.size] != '\0') return "it does not end where its length says";
        return {};
    }
    if (image.data == 0) return "its bytes are at address 0";
    if (image.size > BatchSettings::kMaxStoredStringBytes || image.capacity > BatchSettings::kMaxStoredStringBytes)
        return "its length " + std::to_string(image.size) + " or room " + std::to_string(image.capacity) +
               " is over the record's limit of " + std::to_string(BatchSettings::kMaxStoredStringBytes) + " bytes";
    if (image.size > image.capacity) return "its length is over its room";
    if (!InMemory(image.data, image.capacity + 1, Access::ReadWrite))
        return "its bytes at " + Hex(image.data) + " are not in readable and writable memory";
    if (ReadAt<char>(image.data + image.size) != '\0') return "it does not end where its length says";
    return {};
}

// Why the naming list is not one the dialog can walk and edit, or "" when it is.
std::string NamingFault(uint64_t job) {
    const auto list = ReadAt<VectorImage>(job + kSettings + BatchSettings::NamingListOffset());
    if (list.begin == 0 && list.end == 0 && list.capacityEnd == 0) return {};
    constexpr uint64_t kSlot = sizeof(void*);
    if (list.begin == 0 || list.end < list.begin || list.capacityEnd < list.end || list.begin % kSlot ||
        list.end % kSlot || list.capacityEnd % kSlot)
        return "the naming list's pointers do not make a list";
    if (list.capacityEnd - list.begin > BatchSettings::kMaxStoredStringBytes)
        return "the naming list's room is over the record's limit of " +
               std::to_string(BatchSettings::kMaxStoredStringBytes) + " bytes";
    if (!InMemory(list.begin, list.capacityEnd - list.begin, Access::ReadWrite))
        return "the naming list at " + Hex(list.begin) + " is not in readable and writable memory";
    const uint64_t settings = job + kSettings;
    for (uint64_t slot = list.begin, index = 0; slot < list.end; slot += kSlot, ++index) {
        const std::string which = "naming element " + std::to_string(index);
        const auto element = ReadAt<uint64_t>(slot);
        if (!InMemory(element, sizeof(Naming), Access::ReadWrite))
            return which + " at " + Hex(element) + " is not in readable and writable memory";
        // Each element takes its sample names from the record that holds it.
        const auto* naming = reinterpret_cast<const Naming*>(static_cast<uintptr_t>(element));
        if (reinterpret_cast<uintptr_t>(naming->Owner()) != settings) return which + " belongs to another record";
        if (std::string fault = StringFault(element + kNamingText); !fault.empty()) return which + "'s text: " + fault;
    }
    return {};
}

std::string JobFault(uint64_t job) {
    if (!InMemory(job, sizeof(BatchJob), Access::ReadWrite))
        return "its " + std::to_string(sizeof(BatchJob)) + " bytes are not all in readable and writable memory of this process";
    const auto run = ReadAt<uint8_t>(job + BatchJobLayout::kRunRequested);
    if (run > 1) return "its run-requested byte is " + std::to_string(run) + ", not 0 or 1";
    for (const Field& flag : kFlags) {
        if (const auto value = ReadAt<uint8_t>(job + flag.offset); value > 1)
            return std::string("its flag ") + flag.name + " is " + std::to_string(value) + ", not 0 or 1";
    }
    for (const Field& resolution : kResolutions) {
        if (!std::isfinite(ReadAt<double>(job + resolution.offset)))
            return std::string("its ") + resolution.name + " is not a number";
    }
    for (const Field& string : kStrings) {
        if (std::string fault = StringFault(job + string.offset); !fault.empty())
            return std::string("its ") + string.name + " is no string: " + fault;
    }
    if (std::string fault = NamingFault(job); !fault.empty()) return fault;
    const auto copy = ReadAt<uint64_t>(job + BatchJobLayout::kParameterCopy);
    const auto copyLength = ReadAt<uint64_t>(job + BatchJobLayout::kParameterCopyLength);
    if (copy != 0) {
        if (copyLength > kMaxParameterCopyBytes)
            return "its parameter copy's length " + std::to_string(copyLength) + " is over the " +
                   std::to_string(kMaxParameterCopyBytes) + " bytes a block can have";
        if (!InMemory(copy, copyLength, Access::Read))
            return "its parameter copy at " + Hex(copy) + " is not in readable memory over its length";
    }
    return {};
}

}  // namespace

BatchJob* BatchJobAt(uint64_t address, std::string& whyNot) {
    whyNot.clear();
    if (address == 0) {
        whyNot = "there is no batch job (address 0)";
        return nullptr;
    }
    if (address % alignof(BatchJob) != 0) {
        whyNot = "the batch job at " + Hex(address) + " is refused: the address is not aligned as a job is";
        return nullptr;
    }
    if (std::string fault = JobFault(address); !fault.empty()) {
        whyNot = "the batch job at " + Hex(address) + " is refused: " + fault;
        return nullptr;
    }
    return reinterpret_cast<BatchJob*>(static_cast<uintptr_t>(address));
}

BatchJob* BatchJobAtOrLog(uint64_t address, const char* from) {
    if (address == 0) return nullptr;
    std::string whyNot;
    BatchJob* job = BatchJobAt(address, whyNot);
    if (!job) WriteLogLine("%s> %s; Batch... stays off\n", from, whyNot.c_str());
    return job;
}
