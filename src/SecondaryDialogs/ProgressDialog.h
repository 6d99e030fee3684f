// The progress window of the long library operations (deleting records, importing frames,
// textures and presets, checking the presets database): a bar, a count, the stage and a Stop
// button. It is the operation's DatabaseProgress: each report shows the count and lets pending
// messages run, so the window draws and Stop can be pressed while the operation goes on. Whoever
// runs the operation holds a BusyScope over its own windows for as long, so that the messages let
// through start nothing else there; the dialogs' timers, which run their idle work, wait for the
// operation's end.
#pragma once

#include <cstdint>

#include "PSDialog.h"
#include "QVDatabase.h"

namespace ProgressIds {
inline constexpr int16_t kTemplate = 17001;  // "Progress"
inline constexpr int16_t kBar = 1;
inline constexpr int16_t kStop = 2;
inline constexpr int16_t kStage = 3;
inline constexpr int16_t kCount = 4;         // "%d of %d"
inline constexpr int16_t kSecondStage = 5;

// Strings.
inline constexpr int kCountFormat = 16641;   // "%d of %d": the count, then the total
inline constexpr int kDeletingRecords = 16642;
inline constexpr int kImportingFrames = 16643;
inline constexpr int kImportingTextures = 16644;
inline constexpr int kImportingPresets = 16645;
inline constexpr int kCheckingPresets = 16646;
}  // namespace ProgressIds

// What both progress windows of template kTemplate do with their items: the texts start empty and
// the bar takes the interface's colours; a report sets the bar's range to 0..total, its position
// to current (within the range), and the count text to "current of total".
void InitProgressItems(MorvaneDialog& dialog);
void ShowProgressCount(MorvaneDialog& dialog, int32_t current, int32_t total);

class ProgressDialog final : public PSDialog, public DatabaseProgress {
public:
    // Makes the window, hidden until the first report; it belongs to `parent`'s window, or to the
    // host's without one. Raises Err::ResourceMissing when the window cannot be made. Deleting the
    // object closes the window.
    explicit ProgressDialog(MorvaneDialog* parent = nullptr);
    ~ProgressDialog() override;

    // The stage (item 3) from one of the stage strings, or as text; the second stage (item 5).
    void SetStage(int stringId);
    void SetStageText(const char* text);
    void SetSecondStageText(const char* text);

    // The first report shows the window and lets messages run until it has been drawn once (for a
    // bounded while); every report sets the bar and the count to `current` of the total, lets the
    // pending messages run once, and answers whether Stop has been pressed.
    bool SetProgress(int32_t current) override;
    bool StopPressed() const { return stopPressed_; }

    void InitDialog() override;
    // Stop (and Escape, and the close box, which press it) asks the operation to stop; nothing
    // ends the window but its owner.
    int16_t ItemHit(int16_t item) override;
    int16_t Close() override;
    // A progress window renders no preview: its messages run inside the operation.
    void Idle() override {}
    void Update(HRGN region) override;

private:
    void ShowAndWaitUntilDrawn();

    bool stopPressed_ = false;
    bool shown_ = false;
    bool drawn_ = false;
};
