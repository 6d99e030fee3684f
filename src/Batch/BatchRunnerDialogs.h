// The three windows the outside batch runner opens while it processes the files of a batch; this
// plug-in never opens them itself. The progress window is modeless and lives as long as its
// object; the other two are modal and run by RunModal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BatchFolders.h"
#include "BatchRunnerDialogIds.h"
#include "PSDialog.h"

// A text of the string table with its places filled: "{n}" and "{n:D}" (n one digit) take values[n]; a place
// without a value, or any other brace, stays as it stands, so that a translated string cannot ask
// for what is not there.
std::string FillPlaces(std::string_view format, const std::vector<std::string>& values);

// "Quorvel Progress": the document being processed, how many of the batch's files are done, a bar
// that moves by hundredths of a file, and Cancel. Made hidden; the first sub-progress shows it.
class BatchProgressDialogWin : public PSDialog {
public:
    // Raises Err::ResourceMissing when the window cannot be made. Deleting the object closes it.
    explicit BatchProgressDialogWin(MorvaneDialog* owner = nullptr);
    ~BatchProgressDialogWin() override;

    // "Processing {name}."
    void SetDocumentName(const std::string& name);
    // "{done} of {total} completed.", the bar's range total x 100 and its position done x 100: the
    // sub-progress starts again at 0 for the next file.
    void SetProgress(int32_t done, int32_t total);
    // The current file's progress in hundredths (held to 0..100, so that a file never shows more
    // than its own share of the bar); shows and raises the window and lets its pending messages
    // run, so that Cancel can be pressed. False once Cancel was pressed.
    bool SetSubProgress(int32_t subProgress);
    bool CancelPressed() const { return cancelled_; }

    void InitDialog() override;
    // Cancel (and Escape, and the close box) asks the runner to stop; only the runner ends the window.
    int16_t ItemHit(int16_t item) override;
    int16_t Close() override;
    // The runner drives the window through its reports: there is nothing to do between them.
    void Idle() override {}

private:
    void ShowBar();

    int64_t done_ = 0;
    int64_t total_ = 0;
    int32_t subProgress_ = 0;
    bool cancelled_ = false;
};

// "Batch Naming Conflict": the file the runner would write already exists; the user chooses.
class BatchNamingConflictDialogWin : public PSDialog {
public:
    enum Result : int32_t { kNone = 0, kAbort = 1, kRename = 2, kRenameAll = 3, kOverwrite = 4, kOverwriteAll = 5 };

    explicit BatchNamingConflictDialogWin(std::string path, MorvaneDialog* owner = nullptr);

    // The button pressed: 1 Abort, 2 Rename, 3 Rename All, 4 Overwrite, 5 Overwrite All; 0 before
    // any. Escape and the close box are Abort.
    int32_t GetResult() const { return result_; }

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;

private:
    std::string path_;
    int32_t result_ = kNone;
};

// "Batch Summary": the run's counters, OK, and Show Log... which opens the run's log.
class BatchSummaryDialogWin : public PSDialog {
public:
    // The log is copied: the runner's counters are read when the window opens.
    explicit BatchSummaryDialogWin(BatchLog log, MorvaneDialog* owner = nullptr);

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;

private:
    BatchLog log_;
};
