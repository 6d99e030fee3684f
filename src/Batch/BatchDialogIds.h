// The items, strings and alerts of the batch dialog. The template numbers its items without a gap
// (the dialog framework reads them in order up to the first missing one); the six naming rows and
// the two resize views repeat one block of items each, from their base.
#pragma once

#include <cstdint>

namespace BatchDialogIds {
inline constexpr int16_t kTemplate = 18700;  // "Quorvel Batch"

inline constexpr int16_t kApply = 1;
inline constexpr int16_t kCancel = 2;
inline constexpr int16_t kLoad = 3;
inline constexpr int16_t kSave = 4;
inline constexpr int16_t kHelp = 5;
inline constexpr int16_t kDescriptionText = 6;

// 1. Frames
inline constexpr int16_t kStackTitle = 7;
inline constexpr int16_t kStackPopup = 8;
// 2. Source
inline constexpr int16_t kSrcTypeTitle = 9;
inline constexpr int16_t kSrcTypePopup = 10;
inline constexpr int16_t kSrcPathTitle = 11;
inline constexpr int16_t kSrcPathText = 12;
inline constexpr int16_t kSrcChooseButton = 13;
inline constexpr int16_t kSrcFoldersCheckbox = 14;
// 3. Destination
inline constexpr int16_t kDstTypeTitle = 15;
inline constexpr int16_t kDstTypePopup = 16;
inline constexpr int16_t kDstPathTitle = 17;
inline constexpr int16_t kDstPathText = 18;
inline constexpr int16_t kDstChooseButton = 19;
inline constexpr int16_t kDstFoldersCheckbox = 20;
// 4. File Naming: six rows of four items from kFirstNamingRow: the type, the text, add, delete.
inline constexpr int16_t kFirstNamingRow = 21;
inline constexpr int16_t kNamingRowItems = 4;
inline constexpr int16_t kNamingRows = 6;
inline constexpr int16_t kNameType = 0, kNameEdit = 1, kAddButton = 2, kDelButton = 3;
inline constexpr int16_t kNamingSampleTitle = 45;
inline constexpr int16_t kNamingSampleText = 46;
// 5. File Type
inline constexpr int16_t kFileGroupbox = 47;
inline constexpr int16_t kFileTypeTitle = 48;
inline constexpr int16_t kFileTypePopup = 49;
inline constexpr int16_t kFileFlattenCheckbox = 50;
inline constexpr int16_t kFileResizeView = 51;  // a resize view's block, kResizeViewItems long
inline constexpr int16_t kFileQualityView = 64; // a quality view's block: title, slider, edit
inline constexpr int16_t kFileLzwCheckbox = 67;
inline constexpr int16_t kJpegGroupbox = 68;
inline constexpr int16_t kJpegAdditionalCheckbox = 69;
inline constexpr int16_t kJpegResizeView = 70;
inline constexpr int16_t kJpegQualityView = 83;
// 6. Watermark
inline constexpr int16_t kWatermarkEnableCheckbox = 86;
inline constexpr int16_t kWatermarkJpegOnlyCheckbox = 87;
inline constexpr int16_t kWatermarkPositionTitle = 88;
inline constexpr int16_t kWatermarkPositionPopup = 89;
inline constexpr int16_t kWatermarkChooseTitle = 90;
inline constexpr int16_t kWatermarkChooseButton = 91;
inline constexpr int16_t kWatermarkPathTitle = 92;
inline constexpr int16_t kWatermarkPathText = 93;
inline constexpr int16_t kDescriptionGroupBox = 94;
inline constexpr int16_t kTabs = 95;
inline constexpr int16_t kLastItem = kTabs;

// The items of a resize view, from its base.
namespace Resize {
inline constexpr int16_t kCheckbox = 0;
inline constexpr int16_t kWidthTitle = 1, kWidthEdit = 2, kWidthType = 3;
inline constexpr int16_t kHeightTitle = 4, kHeightEdit = 5, kHeightType = 6;
inline constexpr int16_t kResolutionTitle = 7, kResolutionEdit = 8, kResolutionType = 9;
inline constexpr int16_t kConvertCheckbox = 10, kProfilePopup = 11, kEmbedCheckbox = 12;
inline constexpr int16_t kItems = 13;
}  // namespace Resize
// The items of a quality view, from its base.
namespace Quality {
inline constexpr int16_t kTitle = 0, kSlider = 1, kEdit = 2;
inline constexpr int16_t kItems = 3;
}  // namespace Quality

// The hint of item n is string kHintBase + n (none for an item without one).
inline constexpr int kHintBase = 37000;

// Strings.
inline constexpr int kValidationCaption = 37100;  // "Incomplete Batch Settings"; + n the message of rule n
inline constexpr int kUserGuide = 37111;           // the online user guide's address
inline constexpr int kPresetGone = 37112;          // "%s": a stored preset no longer in the folder
inline constexpr int kPresetNotRead = 37113;       // "%s": a batch preset that could not be loaded
inline constexpr int kPresetNotWritten = 37114;    // "%s": a batch preset that could not be saved
inline constexpr int kUnexpectedError = 37115;     // the dialog failed; nothing was started
inline constexpr int kNotHandedOver = 37116;       // the stack could not be handed to the job
inline constexpr int kSerialSetAside = 37117;      // a stored serial number was no serial number
inline constexpr int kTabLabels = 37120;           // + 0..5: "1. Frames" ... "6. Watermark"
inline constexpr int kStackRows = 37130;           // + 0..4: "Current Frame Stack" ... the second separator
inline constexpr int kSourceRows = 37135;          // + 0..1: "Folder", "Open Files"
inline constexpr int kDestinationRows = 37137;     // + 0..1: "Folder", "Save & Close"
inline constexpr int kNamingTypeRows = 37140;      // + 0..4
inline constexpr int kFileTypeRows = 37145;        // + 0..3
inline constexpr int kSizeUnitRows = 37150;        // + 0..3
inline constexpr int kResolutionUnitRows = 37155;  // + 0..1
inline constexpr int kPositionRows = 37160;        // + 0..4
// Folders a batch cannot run on, by BatchFolderFault from kSourceMissing on; "%s" the folder.
inline constexpr int kFolderFaults = 37174;        // + 0..6

// Alerts: the rule a validation found broken, in its own caption; notes on the presets' files.
inline constexpr int16_t kIncompleteAlert = 18701;  // "^0", captioned "Incomplete Batch Settings"
inline constexpr int16_t kNoteAlert = 18702;        // "^0", captioned "Quorvel Batch"
}  // namespace BatchDialogIds
