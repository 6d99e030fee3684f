/*
 * Holds the session's shared data block and its single source cache file. The file's path is
 * stored in the block, so Open can reopen the file by path after Create has made it. The
 * SourceCache functions all act on one file handle. Reads and writes go only through an open file,
 * within its 31-bit range. CloseAndDelete removes the file, clears the path and records whether
 * deletion failed. FetchBand sets up a full-rate host request for one band of input or mask.
 */
#include "SessionState.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "File.h"
#include "HostCall.h"
#include "HostPixels.h"
#include "Utf.h"

namespace {

FilterData gBlock{};

// The cache file; offsets beyond the file's 31-bit reach are refused, never wrapped.
File gCacheFile;
// Set only by CloseAndDelete and reported by LastFileError.
ErrorCode gLastFileError = 0;

bool WithinFile(int64_t offset, int64_t bytes) {
    // An offset of INT32_MAX-10 with 20 bytes is refused rather than wrapped.
    return offset >= 0 && bytes >= 0 && offset + bytes <= INT32_MAX;
}

}  // namespace

FilterData& SessionBlock() { return gBlock; }

ErrorCode FetchBand(HostCall& call, const Rect16& band, const BandRequest& request) {
    FilterRecord& record = *call.record;
    constexpr Fixed16 kFullSize = 0x10000;
    // All three rectangles are cleared so that the host is asked only for the band.
    record.inRect = record.maskRect = record.outRect = Rect16{};
    if (request.mask) {
        record.maskRect = band;
    } else {
        record.inRect = band;
        record.inLoPlane = request.lowPlane;
        record.inHiPlane = request.highPlane;
    }
    record.inputRate = record.maskRate = kFullSize;
    return AdvanceState(call);
}

bool DataWordHoldsBlock(const intptr_t* data) {
    // A null pointer, a zero word and an all-ones word all mean that no block is held.
    return data && *data != 0 && *data != ~intptr_t{0};
}

namespace SourceCache {

void Create() {
    gCacheFile.Close();
    gCacheFile.SetSpec(FileSpec());
    gCacheFile.CreateTemp();
    const std::string path = gCacheFile.Spec().Text();
    std::memset(gBlock.path, 0, sizeof gBlock.path);
    // The path is truncated so that at least one zero byte always ends it.
    std::memcpy(gBlock.path, path.data(), std::min(path.size(), sizeof gBlock.path - 1));
}

bool Open() {
    // An empty path means no cache file has been created.
    if (!gBlock.path[0]) return false;
    gCacheFile.Close();
    gCacheFile.SetSpec(FileSpec::FromPath(gBlock.path));
    return gCacheFile.Open("r") == 0;
}

bool IsOpen() { return gCacheFile.IsOpen(); }

bool Write(int64_t offset, const void* data, int64_t bytes) {
    return IsOpen() && WithinFile(offset, bytes) &&
           gCacheFile.Write(data, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes)) == 0;
}

bool Read(int64_t offset, void* data, int64_t bytes) {
    // A read counts as successful only when every requested byte is returned.
    return IsOpen() && WithinFile(offset, bytes) &&
           gCacheFile.Read(data, static_cast<uint32_t>(offset), static_cast<int32_t>(bytes)) == bytes;
}

void Close() { gCacheFile.Close(); }

void CloseAndDelete() {
    gCacheFile.Close();
    gLastFileError = 0;
    // The path is cleared even when deletion fails; the failure remains visible only through
    // LastFileError.
    if (gBlock.path[0] && !DeleteFileW(Utf8ToUtf16(gBlock.path).c_str())) gLastFileError = Err::FileNotDeletable;
    std::memset(gBlock.path, 0, sizeof gBlock.path);
}

ErrorCode LastFileError() { return gLastFileError; }

}  // namespace SourceCache
