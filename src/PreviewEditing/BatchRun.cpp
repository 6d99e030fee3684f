// Batch...: the editor's side of the batch dialog and the hand-off of the stack to the job.
#include <windows.h>

#include "Alerts.h"
#include "BatchDialog.h"
#include "BatchSettings.h"
#include "FloatingPalettes.h"
#include "PSDialog.h"
#include "PreviewEditor.h"
#include "Quorvel.h"

bool PreviewEditor::RunBatchDialog(BatchJob& job) {
    int answer = 1;
    {
        // The palettes stand aside for the modal run, as for Save Preset and the preferences.
        const PalettesPutAway palettesAway(palettes_);
        const FloatingWindowsSuspended suspended;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        answer = DoQuorvelBatch(&job.settings, true);
    }
    // Where the system gives the activation to no window when a modal dialog ends (as Wine does),
    // the preview dialog takes it back, so that the floating windows it hid come back too.
    if (!GetActiveWindow() && dialog_.Window()) SetActiveWindow(dialog_.Window());
    if (answer != 0) return false;

    const Quorvel::BatchJobFields fields{job.settings.StackType, &job.runRequested, &job.parameterCopy,
                                         &job.parameterCopyLength};
    if (filter_.HandOffBatch(fields) != Err::None) {
        char text[512] = {};
        LoadResourceString(BatchDialogIds::kNotHandedOver, text, sizeof text);
        MorvaneDialog::Alert(&dialog_, BatchDialogIds::kNoteAlert, text);
        return false;
    }
    return true;
}
