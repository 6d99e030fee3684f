// The values a host's scripting descriptor hands over, as bytes another program wrote: the
// settings blob under 'FrMP' shaped into the handle image of a parameter block, and a 64-bit
// address under 'FbsT'. Plain code over bytes; ScriptParams.cpp reads them through the host's
// suites and hands them here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ErrorCodes.h"
#include "HostSuites.h"

// Whether a 'FrMP' blob of this length can be a block: at least the header behind the prefix's
// last bytes, and a size S that fits its 16 bits. Asked before the blob is read.
bool SettingsBlobLengthUsable(int64_t length);

// The handle image of a 'FrMP' blob: the blob holds the block from the scripting copy's start
// (ParameterHeader::kScriptCopyStart) or, when its first word there is not zero, from the
// handle's start; the image gets a zeroed prefix and its size field S set from its length.
// 17004 for a blob that cannot be a block; the block itself is validated by the filter.
ErrorCode ParameterImageOfBlob(std::span<const uint8_t> blob, std::vector<uint8_t>& image);

// A 64-bit value such as the batch job's address. The host's descriptor suite has no 64-bit
// integers, so it travels as eight bytes of raw data; a value of any other type or length is no
// address and reads as 0.
int64_t AddressOfRawValue(DescriptorType type, std::span<const uint8_t> bytes);
