// The registry copy of the host's data word, for the host kind that loses the word between calls.
#pragma once

#include <cstdint>

#include "Win32Owners.h"

// The value "FilterData" of the program's key under the current user: a standard user of the host
// may write there, where the local machine's key is refused to him. The 8-byte word is stored as a
// REG_QWORD. The value is ours only while the process that wrote it runs: beside it the writer's
// identity is kept ("FilterDataOwner"), and a value another process left, or one of another type
// or size, is treated as absent.
class FilterDataRegistry {
public:
    // Opens the key, creating it when missing; 20001 is raised when its name cannot be loaded. A
    // key that cannot be opened leaves the object without one: reads and writes do nothing.
    FilterDataRegistry();

    // Replaces *data by the stored word when it is this process's; leaves it otherwise.
    void Read(intptr_t* data) const;
    // Stores *data with this process's identity; a failing write is ignored.
    void Write(const intptr_t* data) const;

    // The process id and its start time: unique among the processes the stored value may outlive.
    static uint64_t ProcessIdentity();

private:
    OwnedRegistryKey key_;
};
