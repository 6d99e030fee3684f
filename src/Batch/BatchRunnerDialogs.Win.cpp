// The batch runner's progress, naming-conflict and summary windows.
#include "BatchRunnerDialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "Alerts.h"
#include "ControlDrawing.h"
#include "PendingMessages.h"

namespace {

using namespace BatchRunnerIds;

std::string LoadText(int id) {
    char text[1024] = {};
    if (!LoadResourceString(id, text, sizeof text)) return {};
    return text;
}

// The counters come from the runner: a negative one is shown as 0, as no file can be done less
// than none.
std::string Count(int64_t value) { return std::to_string(std::max<int64_t>(value, 0)); }

}  // namespace

std::string FillPlaces(std::string_view format, const std::vector<std::string>& values) {
    std::string text;
    size_t at = 0;
    while (at < format.size()) {
        if (format[at] == '{') {
            const size_t close = format.find('}', at);
            if (close != std::string_view::npos) {
                std::string_view place = format.substr(at + 1, close - at - 1);
                if (place.size() > 2 && place.substr(place.size() - 2) == ":D") place.remove_suffix(2);
                if (place.size() == 1 && place[0] >= '0' && place[0] <= '9' &&
                    static_cast<size_t>(place[0] - '0') < values.size()) {
                    text += values[static_cast<size_t>(place[0] - '0')];
                    at = close + 1;
                    continue;
                }
            }
        }
        text += format[at++];
    }
    return text;
}

// ---- Progress

BatchProgressDialogWin::BatchProgressDialogWin(MorvaneDialog* owner) : PSDialog(Progress::kTemplate, DialogKind::Modal) {
    SetOwner(owner);
    // Shown by the first sub-progress: a runner that stops before it shows nothing.
    Hide();
    CreateModeless();
}

BatchProgressDialogWin::~BatchProgressDialogWin() {
    try {
        EndDialog(0);
    } catch (...) {
        // The base's destructor lets the window go in any case.
    }
}

void BatchProgressDialogWin::InitDialog() {
    PSDialog::InitDialog();
    SetItemText(Progress::kDocumentText, "", false);
    SetItemText(Progress::kCountText, "", false);
    // The bar in the interface's look: a well of the darker surface, filled in the text colour.
    if (const HWND bar = ItemWindow(Progress::kBar)) {
        SendMessageW(bar, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(ControlLook::kSurface));
        SendMessageW(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(ControlLook::kText));
    }
    ShowBar();
}

void BatchProgressDialogWin::SetDocumentName(const std::string& name) {
    SetItemText(Progress::kDocumentText, FillPlaces(LoadText(kProcessingFormat), {name}).c_str(), false);
}

void BatchProgressDialogWin::SetProgress(int32_t done, int32_t total) {
    done_ = std::max<int64_t>(done, 0);
    total_ = std::max<int64_t>(total, 0);
    subProgress_ = 0;
    SetItemText(Progress::kCountText, FillPlaces(LoadText(kCompletedFormat), {Count(done), Count(total)}).c_str(), false);
    ShowBar();
}

bool BatchProgressDialogWin::SetSubProgress(int32_t subProgress) {
    subProgress_ = std::clamp(subProgress, 0, 100);
    ShowBar();
    const HWND window = Window();
    if (!window) return !cancelled_;
    Show(kShowInFront);
    UpdateWindow(window);
    RunPendingMessages(window);
    return !cancelled_;
}

void BatchProgressDialogWin::ShowBar() {
    const HWND bar = ItemWindow(Progress::kBar);
    if (!bar) return;
    // In 64 bits, then held to the bar's 32: a batch of more than 21 million files still fills it.
    const int64_t top = std::min<int64_t>(total_ * 100, INT_MAX);
    const int64_t position = std::clamp<int64_t>(done_ * 100 + subProgress_, 0, top);
    SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(top));
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int16_t BatchProgressDialogWin::ItemHit(int16_t item) {
    if (item == Progress::kCancel) cancelled_ = true;
    return 0;
}

int16_t BatchProgressDialogWin::Close() {
    cancelled_ = true;
    return 0;
}

// ---- Naming conflict

namespace {

struct ConflictButton {
    int16_t item;
    int32_t result;
};
constexpr ConflictButton kConflictButtons[] = {
    {Conflict::kAbort, BatchNamingConflictDialogWin::kAbort},
    {Conflict::kRename, BatchNamingConflictDialogWin::kRename},
    {Conflict::kRenameAll, BatchNamingConflictDialogWin::kRenameAll},
    {Conflict::kOverwrite, BatchNamingConflictDialogWin::kOverwrite},
    {Conflict::kOverwriteAll, BatchNamingConflictDialogWin::kOverwriteAll},
};

}  // namespace

BatchNamingConflictDialogWin::BatchNamingConflictDialogWin(std::string path, MorvaneDialog* owner)
    : PSDialog(Conflict::kTemplate, DialogKind::Modal), path_(std::move(path)) {
    SetOwner(owner);
}

void BatchNamingConflictDialogWin::InitDialog() {
    PSDialog::InitDialog();
    SetItemText(Conflict::kMessageText, FillPlaces(LoadText(kConflictFormat), {path_}).c_str(), false);
}

int16_t BatchNamingConflictDialogWin::ItemHit(int16_t item) {
    for (const ConflictButton& button : kConflictButtons) {
        if (button.item != item) continue;
        result_ = button.result;
        return item;
    }
    return 0;
}

// ---- Summary

BatchSummaryDialogWin::BatchSummaryDialogWin(BatchLog log, MorvaneDialog* owner)
    : PSDialog(Summary::kTemplate, DialogKind::Modal), log_(std::move(log)) {
    SetOwner(owner);
}

void BatchSummaryDialogWin::InitDialog() {
    PSDialog::InitDialog();
    const std::string counts =
        FillPlaces(LoadText(kSummaryFormat), {Count(log_.GetTotal()), Count(log_.GetCount()), Count(log_.GetSuccess())});
    SetItemText(Summary::kCountsText, counts.c_str(), false);
}

int16_t BatchSummaryDialogWin::ItemHit(int16_t item) {
    if (item == Summary::kShowLog) {
        // The log opens beside the summary, which stays for the user to close.
        log_.ShowLog();
        return 0;
    }
    return PSDialog::ItemHit(item);
}
