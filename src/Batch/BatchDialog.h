// The batch dialog: six pages (frames, source, destination, file naming, file type, watermark) over
// the BatchSettings of the outside runner's job. Every control writes its field the moment it
// changes, so nothing is copied back on Apply, and edits stay in the record whatever the dialog's
// end. Apply ends it only when the settings pass validation; otherwise the first broken rule is
// told and the dialog stays. The description pane shows the hint of the item under the pointer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BatchDialogIds.h"
#include "BatchFolders.h"
#include "BatchSettings.h"
#include "PSDialog.h"

// Runs the batch dialog, modal over `owner` (none: the host's window), over the job's settings: the
// last-used settings are loaded into them first (a readable last-used file replaces what the job
// brought), and they are written back as the last-used settings however the dialog ends. 0 when the
// user confirmed the batch, 1 otherwise. Nothing thrown leaves it: a failure is told once and
// answers as a cancel. The stack type it leaves is one the runner knows (0, 1, 3 or 4).
int DoQuorvelBatch(BatchSettings* settings, bool currentSettingsAvailable, MorvaneDialog* owner);

class BatchDialog : public PSDialog {
public:
    // currentSettings: the current frame stack can be applied (the preview dialog's Batch...);
    // without it the popup offers no current stack and no randomizer.
    // loaded: what the load of the settings could not take, told when the dialog opens.
    BatchDialog(BatchSettings& settings, bool currentSettings, MorvaneDialog* owner,
                BatchSettings::LoadNotes loaded = {});

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;
    void Idle() override;

    // Rows of the frame-stack popup: its fixed rows, then the presets of the presets folder by
    // their paths relative to it.
    const std::vector<std::string>& StackRows() const { return stackRows_; }
    // The page shown, 0..5.
    int Page() const { return page_; }
    // Every tab is this wide, in pixels, so that a tab is found at the same place whatever its text.
    static constexpr int kTabWidth = 98;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) override;

private:
    struct ResizeView {
        int16_t base;
        BatchSettings::ResizeOptions* options;
    };
    struct QualityView {
        int16_t base;
        int32_t* quality;
    };

    // Everything the controls show, from the record (also after a preset is loaded).
    void InitializeControls();
    void LoadStackChoice();
    void LoadNamingRows();
    void LoadResizeView(const ResizeView& view);
    void LoadQualityView(const QualityView& view);
    // Enables and shows every item as the record and the page stand.
    void UpdateEnabling();
    void ShowPage(int page);
    void SetLayoutTabOrder();

    void StackChosen();
    int StackRowOfChoice() const;
    void NamingRowHit(int16_t row, int16_t part);
    void UpdateSample();
    bool ResizeViewHit(const ResizeView& view, int16_t offset);
    void WriteResizeEdit(const ResizeView& view, int16_t offset);
    bool QualityViewHit(const QualityView& view, int16_t offset);
    void EditLeft(int16_t item);

    int16_t Apply();
    // The first folder the batch cannot run on, and why; kNone when both serve.
    std::pair<BatchFolderFault, std::string> FolderFault() const;
    void LoadPreset();
    void SavePreset();
    void ChooseFolderFor(std::string& field, int16_t label);
    void ChooseWatermark();
    void OpenUserGuide();
    void ShowNote(int stringId, const std::string& text);

    int PopupRow(int16_t item) const;
    void SetPopupRow(int16_t item, int row);
    void FillPopup(int16_t item, int firstString, int count);
    bool Checked(int16_t item);
    void SetChecked(int16_t item, bool checked);
    std::string Text(int16_t item) const;
    // Takes out of an edit what its rule does not allow; true when something was taken out.
    bool FitEdit(int16_t item, bool digitsOnly, bool allowPoint, size_t maxCharacters);
    void Describe(const std::string& text);
    void TellWhatLoadingSetAside(const BatchSettings::LoadNotes& loaded);

    BatchSettings& settings_;
    bool currentSettings_;
    // What the opening load of the settings set aside, until it is told.
    BatchSettings::LoadNotes loaded_;
    std::vector<std::string> stackRows_;
    std::vector<std::string> profiles_;
    ResizeView resizeViews_[2];
    QualityView qualityViews_[2];
    int page_ = 0;
    int16_t hovered_ = -2;  // the item under the pointer; -2 before the first look
    std::string described_;
};
