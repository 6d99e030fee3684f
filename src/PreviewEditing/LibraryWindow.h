// The library browser as the dialog's side of the filter sees it. The browser stands above the
// editor (what the user chooses in it comes back as a LibraryRequest, which the editor carries
// out): the preview dialog builds it on first use and hands the editor this door to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QVDatabase;

// What the browser asks of the stack, by the button or gesture that asked it.
enum class LibraryAction : int16_t {
    kReplaceFrame = 27,  // add each chosen frame, the first replacing the selected layer's frame
    kAddFrame = 28,      // add each chosen frame as a layer (also a double click on a frame)
    kApplyFrame = 29,    // clear the stack, add the chosen frames, end the dialog with Apply
    kApplyPreset = 30,   // load the chosen preset, end the dialog with Apply
    kLoadPreset = 31,    // load the chosen preset (also a double click on a preset)
    kFrameCancel = 32,   // hide the browser
    kPresetCancel = 33,
    kAddInstant = 38,    // the export panel's Add Instant
    kAddRandom = 39,     // the export panel's Add Random
};

struct LibraryRequest {
    LibraryAction action = LibraryAction::kFrameCancel;
    // The frames library and the chosen frames' record ids, in the grid's order.
    QVDatabase* frames = nullptr;
    std::vector<int32_t> frameRids;
    // The chosen presets' files, in the grid's order.
    std::vector<std::string> presetPaths;
    // The frames the browser shows (its category or search, as filtered and sorted, less the ones
    // hidden), by record id in the grid's order, which Add Random picks from; none in presets mode.
    std::optional<std::vector<int32_t>> shownFrames;
    // Alt held as the button was let go: the chosen frames (or Add Instant's shape) replace the
    // selected layer's frame, and Add Random swaps its "use all records" option for this call.
    bool altHeld = false;
    // "None if Realistic": a frame of three files (a realistic frame, whose own masks shape the
    // photo) comes without the background colour that would fill its opening; turned off, the
    // opening is filled with the browser's frame background.
    bool noneIfRealistic = true;
};

// What the browser does once the editor has carried its request out.
enum class BrowserAfterRequest : uint8_t { kStaysOpen, kHides };

class LibraryWindow {
public:
    virtual ~LibraryWindow() = default;
    // Shows the browser and brings it to the front, building it at the first call.
    virtual void Show() = 0;
    virtual bool IsShown() const = 0;
    // Whether the keyboard focus is in one of the browser's items: its keys are then its own.
    virtual bool HasFocusedItem() const = 0;
    // The block's output mode or selected layer may have changed: the cells and Replace follow.
    virtual void SyncPreviewMode() = 0;
    // A preset was saved: the presets grid shows the library as it is now.
    virtual void ResetView() = 0;
    // Shows the frames and lets the user pick frame files to import into the library.
    virtual void ImportFrames() = 0;
    // The Edit menu's selection commands while the browser has the focus: true when it took one.
    virtual bool DoEditCommand(int16_t command) = 0;
    // The frames the browser shows (its category or search, as filtered and sorted, less the ones
    // hidden), by record id in the grid's order; none while it is not shown or shows the presets.
    // The preview's own Random asks it; the browser's Add Random hands it in its request.
    virtual std::optional<std::vector<int32_t>> ShownFrames() const = 0;
};
