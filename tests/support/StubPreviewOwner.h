// A preview owner that does nothing: it stands for the preview dialog where a test needs one to
// be there.
#pragma once

#include "File.h"
#include "PreviewOwner.h"

class StubPreviewOwner : public PreviewOwner {
public:
    void ShowTile(PhotoshopFilter&) override {}
    void ShowProgress(PhotoshopFilter&, double, double) override {}
    bool UndoLastEdit() override { return false; }
    void ReleaseSavedState() override {}
    bool SaveUndoState() override { return false; }
    void DisableCompositeView() override {}
    File& SettingsFile() override { return settings_; }
    int16_t AlertOverDialog(int16_t, const char*, const char*) override { return 1; }
    void LeaveAlert(int16_t, const std::string&) override {}
    void EnableCommand(int16_t, bool) override {}

private:
    File settings_;
};
