#include "LibraryDoor.h"

#include "FrameLibraryDialog.h"
#include "PreviewEditor.h"
#include "WindowsSetAside.h"

namespace {

// The browser's view outlives the browser: a browser opened again, in this dialog or the next
// one the host opens while the plug-in stays loaded, shows what the last one showed. It is the
// one thing the browser keeps for the life of the process.
LibraryMemory& ProcessLibraryMemory() {
    static LibraryMemory memory;
    return memory;
}

class LibraryDoor final : public LibraryWindow {
public:
    LibraryDoor(HostCall& call, PreviewEditor& editor, QVDatabase* frames, QVDatabase* presets,
                PresetsDatabaseBuilder* presetsBuilder)
        : context_{call, editor, frames, presets, presetsBuilder, ProcessLibraryMemory()} {}

    ~LibraryDoor() override {
        // The window goes with the preview dialog's: its view and placement are saved on the way.
        try {
            if (dialog_ && dialog_->Window()) dialog_->EndDialog(0);
        } catch (...) {
            // A failed save loses the browser's placement, never the close of the preview dialog.
        }
    }

    void Show() override {
        if (!dialog_) {
            dialog_ = std::make_unique<FrameLibraryDialog>(context_);
            dialog_->CreateModeless();
        }
        dialog_->Show(kShowInFront);
        // Shown, it is where the user works: it takes the activation, and with it the keys (Escape
        // hides it, Return adds the chosen frames).
        GiveActivation(*dialog_);
        // The Edit menu's selection commands are the browser's while it is shown.
        context_.editor.Dialog().UpdateMenus();
    }

    bool IsShown() const override { return dialog_ && dialog_->IsVisible(); }

    bool HasFocusedItem() const override {
        return dialog_ && dialog_->Window() && MorvaneDialog::FindFocusedDialog() == dialog_.get() &&
               dialog_->GetFocusedItem() > 0;
    }

    void SyncPreviewMode() override {
        if (dialog_ && dialog_->Window()) dialog_->FollowOutputMode();
    }

    void ResetView() override {
        if (dialog_ && dialog_->Window()) dialog_->ReloadPresetsGrid();
    }

    void ImportFrames() override {
        Show();
        if (dialog_ && dialog_->Window()) dialog_->PickFramesToImport();
    }

    bool DoEditCommand(int16_t command) override {
        if (!dialog_ || !dialog_->Window() || !dialog_->IsVisible()) return false;
        // The selection commands are the grid's wherever the focus is (the menu bar takes it); the
        // search field's edit commands only while the field has it.
        if (!HasFocusedItem() && !FrameLibraryDialog::IsSelectionCommand(command)) return false;
        return dialog_->DoEditCommand(command) == 0;
    }

    std::optional<std::vector<int32_t>> ShownFrames() const override {
        if (!IsShown() || !dialog_->Window()) return std::nullopt;
        return dialog_->ShownFrames();
    }

private:
    FrameLibraryDialog::Context context_;
    std::unique_ptr<FrameLibraryDialog> dialog_;
};

}  // namespace

std::unique_ptr<LibraryWindow> MakeLibraryWindow(HostCall& call, PreviewEditor& editor, QVDatabase* frames,
                                                 QVDatabase* presets, PresetsDatabaseBuilder* presetsBuilder) {
    return std::make_unique<LibraryDoor>(call, editor, frames, presets, presetsBuilder);
}
