// Batch...: the editor's side of the batch dialog and the hand-off of the stack to the job.
#include <windows.h>

#include "Alerts.h"
#include "BatchDialog.h"
#include "BatchSettings.h"
#include "WindowsSetAside.h"
#include "PSDialog.h"
#include "PreviewEditor.h"
#include "Quorvel.h"

bool PreviewEditor::RunBatchDialog(BatchJob& job) {
    int answer = 1;
    {
        // The dialog stands where the floating windows stood: they stand aside meanwhile.
        const WindowsSetAside aside(&dialog_, WindowsSetAside::Aside::kHidden);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        // Over the preview dialog, which it holds: the front dialog is none while the floating
        // windows are suspended, and a batch dialog of no owner would leave the preview dialog
        // taking a cancel that ends it, and this editor with it, under the batch dialog.
        answer = DoQuorvelBatch(&job.settings, true, &dialog_);
    }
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
