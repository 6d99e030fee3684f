// The items and strings of the three windows the outside batch runner opens while it works: its
// progress, the question of a file name already taken, and the summary at the end. Each template
// numbers its items without a gap.
#pragma once

#include <cstdint>

namespace BatchRunnerIds {
// "Quorvel Progress": item 2 is the cancel item, so that Escape and the close box press Cancel.
namespace Progress {
inline constexpr int16_t kTemplate = 18703;
inline constexpr int16_t kBar = 1;
inline constexpr int16_t kCancel = 2;
inline constexpr int16_t kDocumentText = 3;
inline constexpr int16_t kCountText = 4;
}  // namespace Progress

// "Batch Naming Conflict": Rename is the default item, the one that loses no file; Abort is the
// cancel item, so that Escape and the close box stop the batch rather than overwrite.
namespace Conflict {
inline constexpr int16_t kTemplate = 18704;
inline constexpr int16_t kRename = 1;
inline constexpr int16_t kAbort = 2;
inline constexpr int16_t kRenameAll = 3;
inline constexpr int16_t kOverwrite = 4;
inline constexpr int16_t kOverwriteAll = 5;
inline constexpr int16_t kMessageText = 6;
}  // namespace Conflict

// "Batch Summary": OK is the default; item 2, the cancel item that Escape and the close box press,
// is the text, so that they end the summary and never open the log.
namespace Summary {
inline constexpr int16_t kTemplate = 18705;
inline constexpr int16_t kOk = 1;
inline constexpr int16_t kCountsText = 2;
inline constexpr int16_t kShowLog = 3;
}  // namespace Summary

// Strings: the texts with their places, {n} or {n:D}, filled in order.
inline constexpr int kProcessingFormat = 37170;  // "Processing {0}."
inline constexpr int kCompletedFormat = 37171;   // "{0:D} of {1:D} completed."
inline constexpr int kConflictFormat = 37172;    // "File {0} already exists."
inline constexpr int kSummaryFormat = 37173;     // "Total {0:D} files.\r\n{1:D} processed, {2:D} successful."
}  // namespace BatchRunnerIds
