#include "ProgressDialog.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Alerts.h"
#include "ControlDrawing.h"
#include "PendingMessages.h"

namespace {

// The first report waits this long at most for the window to be drawn: a window that is hidden or
// minimised (or whose owner is) never paints, and the operation must not wait for it.
constexpr ULONGLONG kDrawWaitMilliseconds = 500;
constexpr DWORD kDrawWaitSlice = 20;

// "%d of %d" with the count and the total. The format is the module's string, but it is put
// together here rather than handed to printf, so a translated string cannot ask for arguments
// that are not there.
std::string CountText(const char* format, int32_t current, int32_t total) {
    std::string text;
    const int32_t values[2] = {current, total};
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd' && used < 2) {
            text += std::to_string(values[used++]);
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

}  // namespace

void InitProgressItems(MorvaneDialog& dialog) {
    using namespace ProgressIds;
    dialog.SetItemText(kStage, "", false);
    dialog.SetItemText(kCount, "", false);
    dialog.SetItemText(kSecondStage, "", false);
    // The bar in the interface's look: a well of the darker surface, filled in the text colour.
    if (const HWND bar = dialog.ItemWindow(kBar)) {
        SendMessageA(bar, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(ControlLook::kSurface));
        SendMessageA(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(ControlLook::kText));
    }
}

void ShowProgressCount(MorvaneDialog& dialog, int32_t current, int32_t total) {
    using namespace ProgressIds;
    // The 32-bit range: a copy reports kilobytes, which pass the 16 bits of the item's own range.
    if (const HWND bar = dialog.ItemWindow(kBar)) {
        const int32_t top = std::max(total, 0);
        SendMessageA(bar, PBM_SETRANGE32, 0, top);
        SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(current, 0, top)), 0);
    }
    char format[64] = {};
    if (!LoadResourceString(kCountFormat, format, sizeof format)) std::strcpy(format, "%d of %d");
    dialog.SetItemText(kCount, CountText(format, current, total).c_str(), false);
}

ProgressDialog::ProgressDialog(MorvaneDialog* parent) : PSDialog(ProgressIds::kTemplate, DialogKind::Modal) {
    SetOwner(parent);
    // Shown by the first report: an operation that ends before it reports shows nothing.
    Hide();
    CreateModeless();
}

ProgressDialog::~ProgressDialog() {
    try {
        EndDialog(0);
    } catch (...) {
        // The base's destructor lets the window go in any case.
    }
}

void ProgressDialog::InitDialog() {
    PSDialog::InitDialog();
    InitProgressItems(*this);
}

void ProgressDialog::SetStage(int stringId) {
    char text[256] = {};
    if (LoadResourceString(stringId, text, sizeof text)) SetStageText(text);
}

void ProgressDialog::SetStageText(const char* text) { SetItemText(ProgressIds::kStage, text ? text : "", false); }

void ProgressDialog::SetSecondStageText(const char* text) {
    SetItemText(ProgressIds::kSecondStage, text ? text : "", false);
}

int16_t ProgressDialog::ItemHit(int16_t item) {
    if (item == ProgressIds::kStop) stopPressed_ = true;
    return 0;
}

int16_t ProgressDialog::Close() {
    stopPressed_ = true;
    return 0;
}

void ProgressDialog::Update(HRGN region) {
    PSDialog::Update(region);
    if (region) drawn_ = true;
}

void ProgressDialog::ShowAndWaitUntilDrawn() {
    const HWND window = Window();
    Show(kShowInFront);
    UpdateWindow(window);
    const ULONGLONG end = GetTickCount64() + kDrawWaitMilliseconds;
    while (!drawn_ && Window() && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kDrawWaitSlice, QS_ALLINPUT);
        RunPendingMessages(window);
    }
}

bool ProgressDialog::SetProgress(int32_t current) {
    const HWND window = Window();
    if (!window) return stopPressed_;
    if (!shown_) {
        shown_ = true;
        ShowAndWaitUntilDrawn();
    }
    ShowProgressCount(*this, current, GetTotal());
    RunPendingMessages(window);
    return stopPressed_;
}
