// What the framework, the renderer and the stack edits ask of the preview dialog: drawing the
// preview buffers, showing progress, taking back a change that needs more memory than there is,
// the dialog's undo steps, alerts and menu commands. The dialog hands its owner side, as this, to
// every filter object it drives when it opens and takes it back when it closes
// (PhotoshopFilter::SetDialog, SetOwner): code below the dialog reaches it through the object it
// runs, and finds no dialog once it has closed.
#pragma once

#include <cstdint>
#include <string>

class File;
class PhotoshopFilter;

class PreviewOwner {
public:
    virtual ~PreviewOwner() = default;
    // Shows the tile the instance just wrote into its preview buffers.
    virtual void ShowTile(PhotoshopFilter& instance) = 0;
    // Shows the progress of one instance.
    virtual void ShowProgress(PhotoshopFilter& instance, double done, double total) = 0;
    // Pops the last undo state into the parameter block; false when there is nothing to undo.
    virtual bool UndoLastEdit() = 0;
    virtual void ReleaseSavedState() = 0;
    // Makes the parameter block as it is now an undo step; false when it was not kept.
    virtual bool SaveUndoState() = 0;
    // Turns the composite-layer view off when its memory runs out.
    virtual void DisableCompositeView() = 0;
    // The dialog's settings file, which holds the dialog's own 1028 bytes before the settings.
    virtual File& SettingsFile() = 0;
    // Runs an alert over the dialog's window, text filling its "^0" and text1 its "^1": the item
    // that answered it.
    // Everything the dialog does waits meanwhile: its keys and commands, its preview and the
    // floating windows beside it, so that an alert raised in the middle of an edit is answered
    // before anything else can touch the stack. Raised while the dialog is still being built (the
    // stack it opens on loading its frames), the alert waits for the dialog to show, as one left
    // with LeaveAlert does, and answers its first item.
    virtual int16_t AlertOverDialog(int16_t alertId, const char* text = nullptr, const char* text1 = nullptr) = 0;
    // Leaves an alert (its "^0" text) for the dialog to show at its next idle tick, or first at
    // its next event (an item hit, an undo or a redo), once the gesture that left it has
    // returned, for code that runs where a modal box must not open: in the middle
    // of a drop, a box would hold the program the files came from until the user answered it. A
    // later alert takes the place of one still waiting.
    virtual void LeaveAlert(int16_t alertId, const std::string& text) = 0;
    // Enables or greys one of the dialog's menu commands.
    virtual void EnableCommand(int16_t command, bool enabled) = 0;
};
