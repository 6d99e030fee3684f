// The preview dialog as a user meets it: the stand-in host calls Start with the dialog asked for,
// the ui steps build a stack through the Frames menu, zoom through the View menu, undo and redo
// through the Edit menu, and press Apply or Cancel. What comes back is the host's image, the
// stored parameter block, the window titles the dialog showed and pictures of the dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "BigEndian.h"
#include "PreferenceSettings.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QuorvelHostCore/HostSession.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "TempFolder.h"
#include "UiShots.h"
#include "UserPreferences.h"
#include "Utf.h"
#include "WindowShot.h"

namespace {

constexpr int16_t kApplied = 0;
constexpr int16_t kCancelled = 32512;
constexpr COLORREF kPreviewArea = RGB(0x2F, 0x2F, 0x2F);

// The menu commands the steps use.
constexpr const char* kAddShape = "menu 18301";
constexpr const char* kUndo = "menu 18201";
constexpr const char* kRedo = "menu 18202";

// A photo with a gradient in each plane, so that any change of a pixel shows.
qvhost::Document Photo(int32_t width, int32_t height) {
    qvhost::Document document(width, height, qvhost::ImageMode{});
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                document.SetSample(p, x, y, static_cast<uint16_t>(40 + (x * 3 + y * 2 + p * 50) % 160));
    return document;
}

struct DialogRun {
    int16_t startAnswer = INT16_MIN;
    std::string error;  // why the run failed: a ui step that could not run, a dialog left up
    std::vector<std::string> alerts;
    std::vector<uint8_t> parameters;
    std::unique_ptr<qvhost::HostSession> session;

    const qvhost::Document& Output() const { return session->GetDocument(); }
};

DialogRun RunDialog(const std::string& steps, int32_t width = 600, int32_t height = 400,
                    std::optional<qvhost::PixelSource> transparency = std::nullopt) {
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(width, height);
    options.transparency = std::move(transparency);
    options.dialog = true;
    // A host without layers of its own: Apply puts the frames onto the photo. (A layered host takes
    // them as a new layer by default, which the round-trip tests follow.)
    options.signature = 'QVts';
    // Without steps the dialog's alerts are answered with their first button and logged.
    if (!steps.empty()) options.uiSteps = UiSteps(steps);
    DialogRun run;
    run.session = std::make_unique<qvhost::HostSession>(std::move(options));
    const qvhost::HostRunResult result = run.session->Run();
    EXPECT_TRUE(result.loaded) << result.error;
    if (const qvhost::CallRecord* start = result.Find(kSelectorStart)) run.startAnswer = start->result;
    run.error = result.error;
    run.alerts = result.alerts;
    run.parameters = run.session->Parameters();
    return run;
}

// The steps joined, each followed by a pause that lets the preview catch up.
std::string Steps(std::initializer_list<const char*> steps, int pauseMs = 150) {
    std::string text = "wait 600";
    for (const char* step : steps) text += std::string("; ") + step + "; wait " + std::to_string(pauseMs);
    return text;
}

int ChangedPixels(const qvhost::Document& a, const qvhost::Document& b) {
    int changed = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int p = 0; p < 3; ++p)
                if (a.Sample(p, x, y) != b.Sample(p, x, y)) {
                    ++changed;
                    break;
                }
    return changed;
}

std::string ShotPath(const char* name) {
    const std::string folder = ShotFolder();
    if (!folder.empty()) return folder + "/" + name;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

qvhost::RasterImage ReadShot(const std::string& path) {
    qvhost::RasterImage image;
    std::string error;
    EXPECT_TRUE(qvhost::ReadImageFile(path, image, error)) << path << ": " << error;
    return image;
}

int CountColour(const qvhost::RasterImage& image, COLORREF colour) {
    int count = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (PixelAt(image, x, y) == colour) ++count;
    return count;
}

// The captions the steps' "caption FILE" wrote, one a line; the file is removed.
std::vector<std::string> ReadCaptions(const std::string& path) {
    std::vector<std::string> captions;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) captions.push_back(line);
    file.close();
    DeleteFileA(path.c_str());
    return captions;
}

bool Contains(const std::vector<std::string>& titles, const std::string& tail) {
    for (const std::string& title : titles)
        if (title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
}

TEST(PreviewDialog, ApplyFramesTheImageWithTheStackTheDialogShowedAtEveryZoom) {
    const std::string fit = ShotPath("preview-fit.png"), actual = ShotPath("preview-100.png"),
                      zoomed = ShotPath("preview-zoomed.png"), captions = ShotPath("preview-captions.txt");
    DeleteFileA(captions.c_str());
    const DialogRun run = RunDialog(Steps({kAddShape, kAddShape, "menu 18307", kAddShape}) + "; wait 1500; shot " + fit +
                                        "; menu 18404; wait 1500; shot " + actual + "; caption " + captions +
                                        "; menu 18401; menu 18401; wait 1500; shot " + zoomed + "; caption " + captions +
                                        "; press 1",
                                    1200, 800);
    const std::vector<std::string> titles = ReadCaptions(captions);
    EXPECT_EQ(run.startAnswer, kApplied);
    EXPECT_TRUE(run.alerts.empty()) << run.alerts.front();
    // The shapes cover the photo's corners with their background; the centre shows the photo.
    const qvhost::Document photo = Photo(1200, 800);
    EXPECT_NE(run.Output().Sample(0, 2, 2), photo.Sample(0, 2, 2));
    EXPECT_EQ(run.Output().Sample(1, 600, 400), photo.Sample(1, 600, 400));
    EXPECT_GT(ChangedPixels(run.Output(), photo), 1200 * 800 / 10);

    // Fit shows the whole image with the dialog's dark face round it; at 100% and above the image
    // fills the view.
    EXPECT_TRUE(Contains(titles, "(100%)"));
    EXPECT_TRUE(Contains(titles, "(300%)"));
    const qvhost::RasterImage fitShot = ReadShot(fit), actualShot = ReadShot(actual);
    EXPECT_GT(CountColour(fitShot, kPreviewArea), 2000);
    EXPECT_LT(CountColour(actualShot, kPreviewArea), CountColour(fitShot, kPreviewArea) / 4);
    EXPECT_GT(CountColour(fitShot, RGB(255, 255, 255)), 1000);  // the shapes' white background
}

// A layer shows through its transparency: the view hands displayPixels the layer's transparency
// as a mask, and the host draws its checkerboard where the layer is clear.
TEST(PreviewDialog, ATransparentPartOfTheLayerShowsAsTheHostsCheckerboard) {
    constexpr int32_t kWidth = 600, kHeight = 400;
    qvhost::PixelSource transparency;
    transparency.planes.assign(1, std::vector<uint16_t>(size_t{kWidth} * kHeight, 255));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth / 2; ++x) transparency.planes[0][size_t(y) * kWidth + x] = 0;
    const std::string shot = ShotPath("preview-transparency.png");
    const DialogRun run = RunDialog("wait 600; menu 18404; wait 1500; shot " + shot + "; press 2", kWidth, kHeight,
                                    transparency);
    EXPECT_EQ(run.startAnswer, kCancelled);
    // At 100% the clear half fills a good part of the view with the host's two greys; the opaque
    // half shows the photo, which has neither.
    const qvhost::RasterImage image = ReadShot(shot);
    EXPECT_GT(CountColour(image, RGB(0xCC, 0xCC, 0xCC)), 10000);
    EXPECT_GT(CountColour(image, RGB(0xFF, 0xFF, 0xFF)), 10000);
}

TEST(PreviewDialog, CancelLeavesTheImageAsItWasAndAnswersCancel) {
    const DialogRun run = RunDialog(Steps({kAddShape, kAddShape}) + "; wait 800; press 2");
    EXPECT_EQ(run.startAnswer, kCancelled);
    EXPECT_EQ(ChangedPixels(run.Output(), Photo(600, 400)), 0);
}

TEST(PreviewDialog, KeysAndCommandsEndTheDialogAsTheirButtonsDo) {
    EXPECT_EQ(RunDialog("wait 600; key Escape").startAnswer, kCancelled);
    EXPECT_EQ(RunDialog("wait 600; menu 18101").startAnswer, kCancelled);
    EXPECT_EQ(RunDialog("wait 600; menu 18102").startAnswer, kApplied);
    EXPECT_EQ(RunDialog("wait 600; key Return").startAnswer, kApplied);
}

// The stored block without its selected layer: an undo moves the selection with the layers that
// come back or go (so that it stays on a layer of the stack), everything else returns byte for byte.
constexpr size_t kSelectedLayerByte = 24;
std::vector<uint8_t> WithoutSelection(std::vector<uint8_t> block) {
    if (block.size() >= kSelectedLayerByte + 2) block[kSelectedLayerByte] = block[kSelectedLayerByte + 1] = 0;
    return block;
}

// Undo takes the block back byte for byte, and redo brings the edit back, for the stack edits of
// the Frames and Edit menus: a turn, a flip, an invert, a delete, linking and a reset.
TEST(PreviewDialog, UndoAndRedoOfEveryStackEditRestoreTheBlockByteForByte) {
    const DialogRun before = RunDialog(Steps({kAddShape, kAddShape, "menu 18102"}));
    ASSERT_EQ(before.startAnswer, kApplied);
    for (const char* edit : {"menu 18307", "menu 18309", "menu 18304", "menu 18305", "menu 18312", "menu 18212"}) {
        SCOPED_TRACE(edit);
        const DialogRun edited = RunDialog(Steps({kAddShape, kAddShape, edit, "menu 18102"}));
        const DialogRun undone = RunDialog(Steps({kAddShape, kAddShape, edit, kUndo, "menu 18102"}));
        const DialogRun redone = RunDialog(Steps({kAddShape, kAddShape, edit, kUndo, kRedo, "menu 18102"}));
        EXPECT_NE(edited.parameters, before.parameters);
        EXPECT_EQ(WithoutSelection(undone.parameters), WithoutSelection(before.parameters));
        EXPECT_EQ(WithoutSelection(redone.parameters), WithoutSelection(edited.parameters));
    }
}

TEST(PreviewDialog, ZoomCommandsStepThroughTheTableAndHoldAtItsEnds) {
    const std::string captions = ShotPath("zoom-captions.txt");
    DeleteFileA(captions.c_str());
    const std::string caption = "; wait 60; caption " + captions;
    std::string steps = "wait 600; menu 18404" + caption;
    for (int i = 0; i < 9; ++i) steps += "; menu 18401" + caption;
    steps += "; menu 18404; menu 18402" + caption + "; menu 18402" + caption + "; press 2";
    const DialogRun run = RunDialog(steps);
    EXPECT_EQ(run.startAnswer, kCancelled);
    const std::vector<std::string> titles = ReadCaptions(captions);
    ASSERT_EQ(titles.size(), 12u);
    const char* expected[] = {"(100%)", "(200%)", "(300%)", "(400%)", "(500%)", "(600%)", "(800%)",
                              "(1200%)", "(1600%)", "(1600%)", "(50%)", "(33.3%)"};
    for (size_t i = 0; i < titles.size(); ++i) EXPECT_TRUE(Contains({titles[i]}, expected[i])) << titles[i];
}

// A frames library none of whose frames can be used: their files are gone, or hold no image
// (`damaged`). The user's preferences place the library there for the fixture's life, and have the
// randomizer draw one frame, so that Add Random raises one alert: the missing frame's, or the
// damaged frame's.
class BrokenFramesLibrary {
public:
    explicit BrokenFramesLibrary(bool damaged) {
        {
            QVDatabase library;
            if (library.OpenAt(Database().c_str()) != 0) return;
            if (damaged) {
                AddFrame(library, "Damaged.jpg", "not a JPEG stream at all");
                AddFrame(library, "Damaged.frm", "\x01\x02\x03");
                AddFrame(library, "Truncated.jpg", "\xFF\xD8\xFF\xE0");
            } else {
                AddFrame(library, "Gone.jpg", nullptr);
                AddFrame(library, "Parti.frm", nullptr);
            }
        }
        preferences_.emplace(Database(), [](PreferenceSettings& settings) {
            uint8_t* randomizer = settings.Randomizer()->bytes;
            constexpr int kFrames = 20, kFlags = 26;
            BigEndian::WriteI16(randomizer + kFrames, 1);
            BigEndian::WriteI16(randomizer + kFrames + 2, 1);
            BigEndian::Write16(randomizer + kFlags, RandomizerOptions::kInitialised | RandomizerOptions::kUseAllRecords);
        });
        ready_ = preferences_->Written();
    }
    bool Ready() const { return ready_; }

private:
    std::string Database() const { return folder_ / "Quorvel.sdb"; }
    // A row of the library; its file holds `content`, or is not there without any.
    void AddFrame(QVDatabase& library, const char* name, const char* content) {
        const std::string path = folder_ / name;
        if (content) WriteTextFile(path, content);
        QVDatabaseRecord row(&library, "Frames");
        int32_t type = 0;
        const std::string stored = library.StorePath(path.c_str(), type);
        row.SetText(1, name);
        row.SetInteger(2, type);
        row.SetText(3, stored.c_str());
        row.Save();
    }

    TempFolder folder_{"Cadres abîmés"};
    std::optional<UserPreferencesFile> preferences_;
    bool ready_ = false;
};

// A frames library on a drive that is not there: the user is asked to connect it, and the call
// ends as a cancel before the dialog shows, leaving the preferences that name the library as they
// were.
TEST(PreviewDialog, ALibraryOnAMissingVolumeEndsTheCallBeforeTheDialogShows) {
    const DWORD drives = GetLogicalDrives();
    char letter = 0;
    for (char candidate = 'Q'; candidate <= 'Y' && !letter; ++candidate)
        if (!(drives & (1u << (candidate - 'A')))) letter = candidate;
    ASSERT_NE(letter, 0);
    const std::string root = std::string(1, letter) + ":\\";
    const UserPreferencesFile preferences(root + "Cadres\\Quorvel.sdb");
    ASSERT_TRUE(preferences.Written());
    const std::string stored = preferences.Text();

    // Driven: the alert is the one dialog; once it is closed nothing is left up.
    const DialogRun driven = RunDialog("press 1");
    EXPECT_EQ(driven.startAnswer, kCancelled);
    // Asserted: a dialog that did show would keep the undriven run below waiting for a person.
    ASSERT_TRUE(driven.error.empty()) << driven.error;

    const DialogRun told = RunDialog("");
    EXPECT_EQ(told.startAnswer, kCancelled);
    ASSERT_EQ(told.alerts.size(), 1u);
    EXPECT_EQ(told.alerts[0], "alert 16013 answered 1: The database volume (" + root +
                                  ") is missing. Please connect it and try again.");
    EXPECT_EQ(preferences.Text(), stored);
}

// Add Random over a library whose frames fail raises the frame alert over the dialog, which waits
// for it; however the alert is closed, the dialog goes on taking its commands and ends with its
// Cancel. (An Escape that reached the dialog under the alert ended it in the middle of the edit,
// and the call never returned.)
TEST(PreviewDialog, AnAlertOfAddRandomClosedAnyWayLeavesTheDialogWorking) {
    constexpr const char* kCloses[] = {"key Escape", "key Return", "press 1", "press 2", "close"};
    for (const bool damaged : {false, true}) {
        const BrokenFramesLibrary library(damaged);
        ASSERT_TRUE(library.Ready());
        for (const char* close : kCloses) {
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE(std::string(damaged ? "damaged" : "missing") + " frames, " + close + ", run " +
                             std::to_string(run + 1));
                const DialogRun dialog = RunDialog(std::string("wait 600; menu 18302; await \"Quorvel 4.6\"; ") + close +
                                                   "; await \"Quorvel 4.6 - *\"; press 2");
                EXPECT_EQ(dialog.startAnswer, kCancelled);
                EXPECT_TRUE(dialog.error.empty()) << dialog.error;
            }
        }
    }
}

// The visible window of this process whose caption starts with `prefix`, waited for as long as a
// dialog of a run may take to come up; null when none came.
HWND AwaitProcessWindow(const std::wstring& prefix) {
    struct Search {
        std::wstring prefix;
        HWND found = nullptr;
    } search{prefix};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!search.found && std::chrono::steady_clock::now() < end) {
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(context);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t caption[256] = {};
                InternalGetWindowText(window, caption, 256);
                if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                    std::wstring(caption).rfind(s.prefix, 0) == 0) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(10);
    }
    return search.found;
}

// A shell file list, as the shell hands it over; the receiver frees it.
HGLOBAL FileList(const std::string& path, int copies = 1) {
    std::wstring name;
    for (int i = 0; i < copies; ++i) name += Utf8ToUtf16(path) + L'\0';
    name.pop_back();
    const size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (!block) return nullptr;
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<uint8_t*>(files) + sizeof(DROPFILES), name.c_str(), name.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

// A drop target that takes nothing: what a second registration on the same window would be.
class RefusingTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IDropTarget) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
};

// A frame file dropped on the preview joins the stack, which Apply keeps. The dialog takes drops by both roads of the shell: its drag and drop finds the dialog's window
// registered as a drop target, and its older file drop goes the same way onto the stack.
TEST(PreviewDialog, AFrameFileDroppedOnThePreviewJoinsTheStackByEitherRoadOfTheShell) {
    HRESULT secondRegistration = S_OK;
    std::atomic<bool> dropped{false};
    std::thread dropper([&] {
        const HWND preview = AwaitProcessWindow(L"Quorvel 4.6 - ");
        if (!preview) return;
        if (SUCCEEDED(OleInitialize(nullptr))) {
            RefusingTarget probe;
            secondRegistration = RegisterDragDrop(preview, &probe);
            if (SUCCEEDED(secondRegistration)) RevokeDragDrop(preview);
            OleUninitialize();
        }
        // The drop, then Apply: the dialog takes its messages in the order they came.
        if (HGLOBAL files = FileList(endtoend::SourcePath("samples/frames/Oval Mat.jpg"))) {
            dropped = PostMessageW(preview, WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0) != 0;
            if (!dropped) GlobalFree(files);
        }
        PostMessageW(preview, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(preview, 1)));
    });
    const DialogRun run = RunDialog("await \"Quorvel 4.6 - *\"");
    dropper.join();
    EXPECT_EQ(secondRegistration, DRAGDROP_E_ALREADYREGISTERED);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(run.startAnswer, kApplied);
    const std::string block(run.parameters.begin(), run.parameters.end());
    EXPECT_NE(block.find("Oval Mat.jpg"), std::string::npos);
    constexpr size_t kLayerCountByte = 21;  // the low byte of the big-endian layer count
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 1);
}

// An alert of a drop waits for the dialog's next event: two frames dropped on a stack with one
// free row, the first takes the row and the second is refused, and "more than 32 frames" shows
// only when the user next hits an item. Meanwhile the dialog goes on taking its commands (a zoom)
// with no box in front of it.
TEST(PreviewDialog, TheAlertOfADropWaitsForTheDialogsNextEvent) {
    std::atomic<bool> dropped{false};
    std::thread dropper([&] {
        const HWND preview = AwaitProcessWindow(L"Quorvel 4.6 - ");
        if (!preview) return;
        // The dialog takes its posted messages in order: 31 layers, the drop, then a zoom.
        for (int i = 0; i < 31; ++i) PostMessageW(preview, WM_COMMAND, MAKEWPARAM(18301, 0), 0);
        if (HGLOBAL files = FileList(endtoend::SourcePath("samples/frames/Oval Mat.jpg"), 2)) {
            dropped = PostMessageW(preview, WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0) != 0;
            if (!dropped) GlobalFree(files);
        }
        PostMessageW(preview, WM_COMMAND, MAKEWPARAM(18404, 0), 0);
    });
    const DialogRun run = RunDialog("await \"Quorvel 4.6 - Untitled (100%)\"; press 3; await \"Quorvel 4.6\"; press 1; "
                                    "await \"Quorvel 4.6 - *\"; press 2");
    dropper.join();
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run.startAnswer, kCancelled);
    constexpr size_t kLayerCountByte = 21;
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 32);
}

}  // namespace
