// The root of a drive letter this machine does not have ("Q:\" .. "Y:\"), for the paths of a volume
// that is not there; empty when every one of those letters is taken.
#pragma once

#include <windows.h>

#include <string>

inline std::string MissingDriveRoot() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter)
        if (!(drives & (1u << (letter - 'A')))) return std::string(1, letter) + ":\\";
    return {};
}
