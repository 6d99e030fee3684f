// Whether an address handed in from outside (the scripting descriptor's 'FbsT', a runner's call)
// holds a batch job this process can work on. The address is only a number someone wrote: a
// recorded or hand-made descriptor carries any eight bytes, and reading through them would end the
// host. A job is taken only when the whole record lies in committed memory of this process that
// can be read and written, and its fields are what a runner's record holds: the run flag 0 or 1,
// the settings' strings and naming list with pointers and sizes that fit the record (within
// BatchSettings::kMaxStoredStringBytes, their bytes in memory as large as they claim), flags 0 or
// 1, finite resolutions, and a parameter copy that is none or readable over its length.
#pragma once

#include <cstdint>
#include <string>

struct BatchJob;

// The job at address, or null with the reason in whyNot (a sentence without a line end).
BatchJob* BatchJobAt(uint64_t address, std::string& whyNot);

// The same, writing the reason of a refusal to the debug log; null for the address 0 (no job),
// which needs no reason.
BatchJob* BatchJobAtOrLog(uint64_t address, const char* from);

// The longest parameter copy a job can hold: a block's size field has 16 bits, and the copy holds
// the run-time link before it.
inline constexpr uint64_t kMaxParameterCopyBytes = 0xFFFF + 8;
