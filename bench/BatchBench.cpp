// The batch dialog as a user feels it opening, over a presets folder of 2,000 frame-stack presets
// in nested folders: from the dialog's construction to its first messages handled (the presets
// listed into the Frames popup, the colour profiles read, every page's controls loaded from the
// settings). Target: within one second. Milliseconds, the median of several runs.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BatchDialog.h"
#include "BatchFolders.h"
#include "Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPresets = 2000;
constexpr int kRuns = 5;
constexpr const char* kBenchFolder = "Batch Bench";

// Ends itself as soon as it has handled its first messages: what the user waits for is over.
class OpeningBatchDialog final : public BatchDialog {
public:
    using BatchDialog::BatchDialog;
    void InitDialog() override {
        BatchDialog::InitDialog();
        PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(BatchDialogIds::kCancel, BN_CLICKED),
                     reinterpret_cast<LPARAM>(ItemWindow(BatchDialogIds::kCancel)));
    }
};

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    std::string presets;
    GetStackPresetFolderPath(presets);
    const std::wstring root = Utf8ToUtf16(AppendPathStep(presets, kBenchFolder));
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    // 20 categories of 5 folders of 20 presets.
    int made = 0;
    for (int category = 0; category < 20; ++category) {
        const std::wstring first = root + L"\\Category " + std::to_wstring(category);
        CreateDirectoryW(first.c_str(), nullptr);
        for (int sub = 0; sub < 5; ++sub) {
            const std::wstring second = first + L"\\Set " + std::to_wstring(sub);
            CreateDirectoryW(second.c_str(), nullptr);
            for (int n = 0; n < 20; ++n, ++made) {
                const HANDLE file = CreateFileW((second + L"\\Preset " + std::to_wstring(n) + L".qvo").c_str(), GENERIC_WRITE, 0,
                                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            }
        }
    }

    std::vector<double> times;
    size_t rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        BatchSettings settings;
        settings.StackType = BatchSettings::kStackPreset;
        settings.StackPresetName = "Batch Bench\\Category 19\\Set 4\\Preset 19.qvo";  // the last row: a whole search
        const auto start = Clock::now();
        OpeningBatchDialog dialog(settings, true, nullptr);
        dialog.RunModal();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows = dialog.StackRows().size();
        if (settings.StackType != BatchSettings::kStackPreset) std::printf("the last preset was not found\n");
    }
    RemoveTree(root);
    std::sort(times.begin(), times.end());
    std::printf("batch dialog opened over %d presets (%zu rows): %.1f ms (median of %d; target 1000 ms)\n", made, rows,
                times[times.size() / 2], kRuns);
    return times[times.size() / 2] <= 1000.0 ? 0 : 1;
}
