// The library move against a straightforward copy of the same files: a library of 2,000 frame
// files in nested folders (48 KB each) and its library file, moved by MoveLibrary in its window, and
// copied file by file with the system's CopyFileW (then deleted with DeleteFileW, which is what a
// move by copying does). The move's copy stage is timed apart, from its first frame copy to the
// library's switch. While the move runs, the largest gap between two progress reports (the bar's
// position set) and between two paints of the window is measured: the window must stay live.
// Best of three for each.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "LibraryFolders.h"
#include "Libraries.h"
#include "MoveProgressDialog.h"
#include "OpenLibrariesSwitch.h"
#include "QVDatabase.h"
#include "TempFolder.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

// 2000 files of 48 KB make 96,000 KB in all. They are spread over 10 folders by i % 10, so each
// folder holds 200.
constexpr int kFiles = 2000;
constexpr int kFolders = 10;
constexpr size_t kFileBytes = 48 * 1024;
constexpr int kRuns = 3;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// What the hooks see of the move's window.
struct WindowTimes {
    HWND dialog = nullptr;
    Clock::time_point lastReport{}, lastPaint{}, copiesBegun{}, switched{};
    std::vector<std::pair<std::wstring, Clock::time_point>> stages;
    double largestReportGap = 0, largestPaintGap = 0;
};
// This is global because a hook procedure has no context argument. It is non-null only while the
// hooks are installed, and the hooks ignore every message while it is null.
WindowTimes* times = nullptr;

// The move's window is told apart by its child controls with IDs 1, 4 and 5.
bool IsMoveWindow(HWND window) { return window && GetDlgItem(window, 1) && GetDlgItem(window, 4) && GetDlgItem(window, 5); }

// WH_CALLWNDPROC sees messages sent to this thread's windows. PBM_SETPOS to a child of the move
// window counts as a progress report, and WM_SETTEXT on its control 3 counts as a new stage
// caption.
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && times) {
        const HWND parent = GetParent(sent->hwnd);
        if (sent->message == PBM_SETPOS && IsMoveWindow(parent)) {
            const Clock::time_point now = Clock::now();
            if (times->lastReport != Clock::time_point{})
                times->largestReportGap = std::max(times->largestReportGap, Seconds(times->lastReport, now));
            times->lastReport = now;
        } else if (sent->message == WM_SETTEXT && sent->lParam && GetDlgCtrlID(sent->hwnd) == 3 && IsMoveWindow(parent)) {
            const std::wstring stage = reinterpret_cast<const wchar_t*>(sent->lParam);
            times->stages.emplace_back(stage, Clock::now());
            // These two captions bound the copy stage: it starts with the frame copies and ends
            // when deletion of the old library file begins, which is taken as the switch.
            if (stage == L"Moving Library Frame Files") times->copiesBegun = Clock::now();
            if (stage == L"Deleting Library Database File") times->switched = Clock::now();
        }
    }
    // Passing every call on keeps any other hook on the chain working.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// WH_GETMESSAGE sees posted messages as they are taken from the queue. Only PM_REMOVE counts, so a
// peek that leaves WM_PAINT queued is not counted as a paint.
LRESULT CALLBACK WatchPosted(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    // Paints of the window itself or of any of its direct children count.
    if (code == HC_ACTION && wParam == PM_REMOVE && times && message->message == WM_PAINT &&
        (IsMoveWindow(message->hwnd) || IsMoveWindow(GetParent(message->hwnd)))) {
        const Clock::time_point now = Clock::now();
        if (times->lastPaint != Clock::time_point{})
            times->largestPaintGap = std::max(times->largestPaintGap, Seconds(times->lastPaint, now));
        times->lastPaint = now;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string FramePath(const std::string& library, int i) {
    // Frame i goes to folder i % 10, so frame 23 is library\Frames\Set 3\Frame 23.jpg.
    return library + "\\Frames\\Set " + std::to_string(i % kFolders) + "\\Frame " + std::to_string(i) + ".jpg";
}

bool MakeLibrary(const std::string& library) {
    CreateDirectoryW(Utf8ToUtf16(library).c_str(), nullptr);
    CreateDirectoryW(Utf8ToUtf16(library + "\\Frames").c_str(), nullptr);
    for (int f = 0; f < kFolders; ++f)
        CreateDirectoryW(Utf8ToUtf16(library + "\\Frames\\Set " + std::to_string(f)).c_str(), nullptr);
    {
        // The database is opened at Quorvel.sdb within its own braces, so it is destroyed before
        // the frames are written. A nonzero answer fails the build.
        QVDatabase database;
        if (database.OpenAt((library + "\\Quorvel.sdb").c_str()) != 0) return false;
    }
    std::string bytes(kFileBytes, '\0');
    // One 48 KB buffer of varying bytes is written, unchanged, as every frame file.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    for (int i = 0; i < kFiles; ++i)
        if (!WriteTextFile(FramePath(library, i), bytes)) return false;
    return true;
}

// Copies every file of from to the same place under to with CopyFileW, folders made as needed.
double PlainCopy(const std::string& from, const std::string& to, bool deleteAfter) {
    std::vector<std::string> files, folders;
    // The timing includes walking the tree.
    const Clock::time_point start = Clock::now();
    LibraryFolders::CollectFiles(from, files, folders);
    for (const std::string& folder : folders)
        CreateDirectoryW(Utf8ToUtf16(LibraryFolders::DestinationOf(folder, from, to)).c_str(), nullptr);
    for (const std::string& file : files)
        if (!CopyFileW(Utf8ToUtf16(file).c_str(), Utf8ToUtf16(LibraryFolders::DestinationOf(file, from, to)).c_str(), FALSE))
            std::printf("  plain copy failed: %s\n", file.c_str());
    // Folders are removed in reverse of their collected order, because RemoveDirectoryW removes
    // only empty folders, so inner ones must be gone before their parents.
    if (deleteAfter) {
        for (const std::string& file : files) DeleteFileW(Utf8ToUtf16(file).c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(Utf8ToUtf16(*it).c_str());
    }
    return Seconds(start, Clock::now());
}

}  // namespace

int main() {
    const TempFolder root("Quorvel Move Bench");
    std::string at = root / "Library A", other = root / "Library B";
    if (!MakeLibrary(at)) {
        std::printf("could not make the library\n");
        return 1;
    }
    // This is incremented before each OpenLibraries, so every run opens under a call number not
    // used before, the same one given to OpenLibrariesSwitch.
    uint32_t call = 0x4D420000;
    double bestPlainCopy = 1e30, bestPlainMove = 1e30, bestMove = 1e30, bestMoveCopies = 1e30;
    double largestReportGap = 0, largestPaintGap = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The straightforward copy, and the copy then delete that a move by copying is.
        const std::string plain = root / "Plain";
        // Each run copies into Plain and removes it, then copies and deletes into Plain, then
        // copies and deletes back. This leaves the library at `at` again for the move.
        bestPlainCopy = std::min(bestPlainCopy, PlainCopy(at, plain, false));
        TempFolder::RemoveTree(Utf8ToUtf16(plain));
        bestPlainMove = std::min(bestPlainMove, PlainCopy(at, plain, true));
        PlainCopy(plain, at, true);  // back where it was

        // The move, in its window.
        SetLibraryPathSetting(at + "\\Quorvel.sdb");
        // The library setting points at the current copy; closing and reopening makes the move
        // start from it.
        CloseLibraries();
        OpenLibraries(++call);
        CreateDirectoryW(Utf8ToUtf16(other).c_str(), nullptr);
        WindowTimes watched;
        times = &watched;
        // Both hooks watch only this thread, so they see only windows of this thread.
        const HHOOK sentHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchSent, nullptr, GetCurrentThreadId());
        const HHOOK postedHook = SetWindowsHookExW(WH_GETMESSAGE, WatchPosted, nullptr, GetCurrentThreadId());
        OpenLibrariesSwitch libraries(call);
        // Only the MoveLibrary call is timed; the hooks are installed before start.
        const Clock::time_point start = Clock::now();
        const MoveOutcome outcome = MoveLibrary(nullptr, libraries, other);
        const double moved = Seconds(start, Clock::now());
        UnhookWindowsHookEx(sentHook);
        UnhookWindowsHookEx(postedHook);
        // times is cleared as soon as the hooks are gone, before watched goes out of scope.
        times = nullptr;
        CloseLibraries();
        // A move that does not report Moved ends the bench at once with 1.
        if (outcome != MoveOutcome::Moved) {
            std::printf("the move did not happen (%d)\n", static_cast<int>(outcome));
            return 1;
        }
        bestMove = std::min(bestMove, moved);
        std::printf("  run %d: %.3f s; from the start:", run + 1, moved);
        for (const auto& [stage, when] : watched.stages) std::printf(" %ls at %.3f;", stage.c_str(), Seconds(start, when));
        std::printf("\n");
        // The copy stage runs from the frame copies' caption to the deletion caption.
        bestMoveCopies = std::min(bestMoveCopies, Seconds(watched.copiesBegun, watched.switched));
        largestReportGap = std::max(largestReportGap, watched.largestReportGap);
        largestPaintGap = std::max(largestPaintGap, watched.largestPaintGap);
        // The next run moves the library back: A to B, B to A, then A to B, so three runs leave it
        // in Library B.
        std::swap(at, other);
    }
    // Clears the library path setting that the runs changed.
    SetLibraryPathSetting("");
    std::printf("library move of %d frame files of %zu KB in %d folders, best of %d\n", kFiles, kFileBytes / 1024, kFolders, kRuns);
    std::printf("  plain CopyFileW of the files:          %.3f s\n", bestPlainCopy);
    // Each move figure is printed over its plain counterpart: the copies over CopyFileW alone, and
    // the whole move over copy then delete.
    std::printf("  the move's frame copies:               %.3f s (%.2f x the plain copy)\n", bestMoveCopies,
                bestMoveCopies / bestPlainCopy);
    std::printf("  plain CopyFileW, then DeleteFileW:     %.3f s\n", bestPlainMove);
    std::printf("  the whole move (window, checks, copies, switch, deletion): %.3f s (%.2f x)\n", bestMove,
                bestMove / bestPlainMove);
    std::printf("  largest gap between progress reports:  %.0f ms\n", largestReportGap * 1000);
    std::printf("  largest gap between paints of the window: %.0f ms\n", largestPaintGap * 1000);
    return 0;
}
