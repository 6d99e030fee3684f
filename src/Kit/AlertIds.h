// The ids of the alerts the code raises by number, each named once for every component that raises
// it. An alert is the dialog whose id is its code; the error codes that double as alerts are in
// ErrorCodes.h, and the number alerts of the dialog framework stay with its number checks.
#pragma once

#include "ErrorCodes.h"

namespace AlertIds {
// Frame files and the stack.
inline constexpr ErrorCode kFrameMemory = 16002;       // "Could not load the frame image "^0." The frame needs more memory..."
inline constexpr ErrorCode kFrameFile = 16003;         // "Could not load the frame image "^0." The disk... may be off-line..."
inline constexpr ErrorCode kReloadFrames = 16004;      // the disk-inserted question
inline constexpr ErrorCode kNewFrameMemory = 16005;    // "Could not create or load a new frame because the memory is full."
inline constexpr ErrorCode kStackFull = 16006;         // "Quorvel cannot use more than ^0 frames."
inline constexpr ErrorCode kImageCacheGivenUp = 16008; // "Apply to New Layer" loses its cache: "OK" or "Exit"
inline constexpr ErrorCode kTransparentFrames = 16009;
inline constexpr ErrorCode kReplaceFrame = 16012;      // "^0": a question answered "OK" or "Cancel"
inline constexpr ErrorCode kNotFound = 16013;          // "^0": a frame file or the library's volume is not there
inline constexpr ErrorCode kFrameUnreadable = 16015;   // "Could not load the frame image "^0." ^1 The image is left..."

// Saving a preset: the same "^0" alerts, with the dialog's own texts.
inline constexpr ErrorCode kPresetNote = kNotFound;
inline constexpr ErrorCode kPresetQuestion = kReplaceFrame;  // "OK" goes on, "Cancel" stays

// The preferences file.
inline constexpr ErrorCode kPreferencesCorrupt = 17003;  // "^0": "OK" or "Exit Plug-in"
inline constexpr ErrorCode kPreferencesReadOnly = 19036; // "^0" names the read-only file
inline constexpr ErrorCode kPreferencesIsFolder = 19037; // "^0" names the file's place, a folder

// Files at a library's place that are not opened ("^0" names the file).
inline constexpr ErrorCode kNotALibrary = 19020;
inline constexpr ErrorCode kOldFormatLibrary = 19021;
inline constexpr ErrorCode kDamagedLibrary = 19022;
inline constexpr ErrorCode kPresetsAtFramesPlace = 19023;
inline constexpr ErrorCode kFramesAtPresetsPlace = 19024;
// A library that is open but whose tables cannot take an import ("^0" the library, "^1" frames or
// presets, "^2" what is wrong).
inline constexpr ErrorCode kLibraryRefusesImport = 19045;
// A removal whose rows the library kept ("^0" the library, "^1" how many, "^2" frames or presets).
inline constexpr ErrorCode kLibraryKeptRows = 19046;

// The library's location (PreferencesFile).
inline constexpr ErrorCode kVolumeQuestion = 19025;   // "^0": "Use Default" or "Try Again"
inline constexpr ErrorCode kRelativeLocation = 19026; // "^0" names the location that is no full path
inline constexpr ErrorCode kFolderLocation = 19027;   // "^0" names a folder, not a library file
inline constexpr ErrorCode kDeviceLocation = 19028;   // "^0" names a device, not a library file
inline constexpr ErrorCode kLocationFolderNotMade = 19029;  // "^0": no folder can be made for it
inline constexpr ErrorCode kNoDefaultLibraryPlace = 19030;  // "^0": not even the default place serves

// The filter framework's memory recovery and selection round trip.
inline constexpr ErrorCode kSettingsUndone = 17005;      // "OK" or "Quit"
inline constexpr ErrorCode kSettingsReset = 17006;       // "OK" or "Quit"
inline constexpr ErrorCode kSelectionWarning = 17012;    // "Continue", "Cancel", "Do not warn again!"

// The maker's toolbox library beside the plug-in ("^0" names it, "^1" the folder it was looked for
// in): not there, or without the functions the plug-in calls.
inline constexpr ErrorCode kToolBoxMissing = 17510;
inline constexpr ErrorCode kToolBoxUnusable = 17511;
// The same for the welcome page's library, which Window > Welcome Dialog... shows.
inline constexpr ErrorCode kWelcomeMissing = 17512;
inline constexpr ErrorCode kWelcomeUnusable = 17513;

// The preview dialog and its palettes.
inline constexpr ErrorCode kCompositeViewDisabled = 17013;  // the composite view is given up for memory
inline constexpr ErrorCode kLayerNameTaken = 17014;         // "The name "^0" is already taken..."
}  // namespace AlertIds
