// The preview dialog as a user meets it: the stand-in host calls Start with the dialog asked for,
// the ui steps build a stack through the Frames menu, zoom through the View menu, undo and redo
// through the Edit menu, and press Apply or Cancel. What comes back is the host's image, the
// stored parameter block, the window titles the dialog showed and pictures of the dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "BigEndian.h"
#include "ColorConversion.h"
#include "FilterObjects.h"
#include "MaximisedMark.h"
#include "MissingDrive.h"
#include "PhotoshopDialog.h"
#include "PluginMain.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Quorvel.h"
#include "QuorvelHostCore/HostSession.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "SettingsLayout.h"
#include "TempFolder.h"
#include "ThumbnailGenerator.h"
#include "UiShots.h"
#include "UserPreferences.h"
#include "Utf.h"
#include "WindowShot.h"

#include "DialogRuns.h"

using namespace previewdialog;

namespace {

// The runs of these tests open the dialog at its own size, where a person left it, whatever an
// earlier run of the machine kept, unless a test writes preferences of its own.
class KeptDialogBounds : public ::testing::Environment {
public:
    void SetUp() override {
        preferences_.emplace(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    }
    void TearDown() override { preferences_.reset(); }

private:
    std::optional<UserPreferencesFile> preferences_;
};
const auto* const kKeptDialogBounds = ::testing::AddGlobalTestEnvironment(new KeptDialogBounds);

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
                                    {transparency});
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

// A run whose steps fail, or end with the dialog still up, must not leave it waiting for a person:
// the steps cancel it as the system's Escape and close box would, and the run names why.
TEST(PreviewDialog, AScriptThatFailsOrStopsShortCancelsTheDialog) {
    const DialogRun failed = RunDialog("wait 600; press 9999");
    EXPECT_EQ(failed.startAnswer, kCancelled);
    EXPECT_NE(failed.error.find("has no item 9999"), std::string::npos) << failed.error;

    const DialogRun leftUp = RunDialog("wait 600");
    EXPECT_EQ(leftUp.startAnswer, kCancelled);
    EXPECT_NE(leftUp.error.find("was still up"), std::string::npos) << leftUp.error;
}

// What the screen showed of the preview dialog and its palettes at one moment.
struct FirstRunLayout {
    bool maximised = false;
    RECT dialog{};
    std::vector<RECT> buttons;   // Apply, Cancel, the three tools, Open Library
    std::vector<RECT> palettes;  // every other visible window of the process, the library among them
    bool libraryShown = false;
};

BOOL CALLBACK NoteProcessWindow(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

FirstRunLayout ReadLayout(HWND dialog) {
    FirstRunLayout layout;
    layout.maximised = IsZoomed(dialog) != 0;
    GetWindowRect(dialog, &layout.dialog);
    for (int item = 1; item <= 6; ++item) {
        RECT r{};
        if (const HWND button = GetDlgItem(dialog, item); button && GetWindowRect(button, &r)) layout.buttons.push_back(r);
    }
    std::vector<HWND> windows;
    EnumWindows(&NoteProcessWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        RECT r{};
        if (window != dialog && GetWindow(window, GW_OWNER) == dialog && lstrcmpW(className, L"#32770") == 0 &&
            GetWindowRect(window, &r)) {
            layout.palettes.push_back(r);
            wchar_t caption[64] = {};
            InternalGetWindowText(window, caption, 64);
            if (wcscmp(caption, L"Quorvel 4.6 \u2022 Library") == 0) layout.libraryShown = true;
        }
    }
    return layout;
}

// A first run (no preferences file) opens the dialog on the whole screen, with the palettes and the
// library browser, which every run shows at its start, beside its buttons rather than over them.
TEST(PreviewDialog, AFirstRunOpensMaximisedWithThePalettesOffTheButtons) {
    const NoUserPreferencesFile firstRun;
    std::atomic<bool> ended{false};
    std::mutex seenLock;
    std::optional<FirstRunLayout> seen;
    std::thread watcher([&] {
        while (!ended) {
            std::vector<HWND> windows;
            EnumWindows(&NoteProcessWindow, reinterpret_cast<LPARAM>(&windows));
            HWND dialog = nullptr;
            for (HWND window : windows) {
                wchar_t caption[256] = {};
                InternalGetWindowText(window, caption, 256);
                if (wcsncmp(caption, L"Quorvel 4.6 - ", 14) == 0) dialog = window;
            }
            if (dialog) {
                FirstRunLayout layout = ReadLayout(dialog);
                if (layout.palettes.size() >= 4 && layout.libraryShown) {
                    const std::lock_guard<std::mutex> hold(seenLock);
                    seen = std::move(layout);
                }
            }
            Sleep(50);
        }
    });
    const std::string shot = ShotPath("first-run-maximised.png");
    const DialogRun run = RunDialog("await \"Quorvel 4.6 \xE2\x80\xA2 Library\"; out; wait 1500; shot " + shot +
                                        "; wait 500; press 2",
                                    600, 400, {}, nullptr, 'QVts', 0, LibraryAtStart::kLeftUp);
    ended = true;
    watcher.join();
    ASSERT_EQ(run.error, "");
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->maximised);
    EXPECT_GE(seen->dialog.right - seen->dialog.left, GetSystemMetrics(SM_CXSCREEN) - 16);
    ASSERT_EQ(seen->buttons.size(), 6u);
    for (const RECT& palette : seen->palettes)
        for (const RECT& button : seen->buttons) {
            RECT overlap{};
            EXPECT_FALSE(IntersectRect(&overlap, &palette, &button))
                << "palette " << palette.left << "," << palette.top << "-" << palette.right << "," << palette.bottom
                << " covers button " << button.left << "," << button.top;
        }
    // Where the user leaves it is what the next run takes: maximised again.
    const PreferenceSettings stored = StoredUserPreferences();
    EXPECT_EQ(BigEndian::Read16(stored.bytes + PreferenceSettings::kDialogBounds) & 0x6000, 0x4000);
    // The file the run made is named under the program's key, where the user's tools find it.
    std::string appData;
    ASSERT_TRUE(GetSpecialFolderPath(appData, SpecialFolder::kApplicationData));
    wchar_t named[1024] = {};
    DWORD size = sizeof named;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Vantrel Software\\Quorvel 4.6", L"PreferenceFile",
                           RRF_RT_REG_SZ, nullptr, named, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Utf16ToUtf8(named), appData + "Vantrel Software\\Quorvel 4.6.prf");
}

// The dialog's place kept in the preferences is taken wherever it lay, a screen above the main one
// included (a negative top, with or without the maximised mark): it is fitted onto the screen there
// is, at its size, and a maximised one opens maximised. (Such a top was once read with its sign
// bits as the mark's, and the place and the maximised state were dropped.)
TEST(PreviewDialog, AKeptPlaceAboveTheMainScreenIsTakenWithItsMaximisedState) {
    const struct {
        const char* what;
        int16_t top, bottom;
        bool maximised;
    } kCases[] = {
        {"on the main screen", 100, 483, false},
        {"its top above the main screen", -300, 83, false},
        {"wholly above the main screen", -700, -317, false},
        {"maximised, its place above the main screen", -300, 83, true},
    };
    // Left of where the dialog is centred when it takes no kept place; its own size.
    constexpr int16_t kLeft = 40, kWidth = 684;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const UserPreferencesFile preferences(kDefaultLibraryPath, [&](PreferenceSettings& settings) {
            Rect16 bounds{c.top, kLeft, c.bottom, static_cast<int16_t>(kLeft + kWidth)};
            if (c.maximised) MaximisedMark::Mark(bounds);
            uint8_t* at = settings.bytes + PreferenceSettings::kDialogBounds;
            BigEndian::Write16(at, static_cast<uint16_t>(bounds.top));
            BigEndian::Write16(at + 2, static_cast<uint16_t>(bounds.left));
            BigEndian::Write16(at + 4, static_cast<uint16_t>(bounds.bottom));
            BigEndian::Write16(at + 6, static_cast<uint16_t>(bounds.right));
            SettingsTabsClosed(settings);
        });
        const std::string seen = ShotPath("kept-place-seen.txt");
        DeleteFileA(seen.c_str());
        struct Place {
            bool zoomed = false;
            RECT client{};
        };
        std::optional<Place> place;
        // Read once the steps have seen the dialog up and settled.
        std::thread watcher([&] {
            const HWND dialog = AwaitProcessWindow(L"Quorvel 4.6 - ");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (GetFileAttributesA(seen.c_str()) == INVALID_FILE_ATTRIBUTES && std::chrono::steady_clock::now() < end)
                Sleep(10);
            if (!dialog || !IsWindow(dialog)) return;
            Place p;
            p.zoomed = IsZoomed(dialog) != FALSE;
            GetClientRect(dialog, &p.client);
            MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&p.client), 2);
            place = p;
        });
        const DialogRun run = RunDialog("wait 800; caption " + seen + "; wait 500; press 2");
        watcher.join();
        DeleteFileA(seen.c_str());
        EXPECT_EQ(run.error, "");
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->zoomed, c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(place->client.left, kLeft);
            EXPECT_EQ(place->client.right - place->client.left, kWidth);
            EXPECT_EQ(place->client.bottom - place->client.top, 383);
            EXPECT_GE(place->client.top, 0) << "fitted onto the screen there is";
        }
    }
}

// The move tool's outline is drawn by inverting the preview's pixels; its corner handles stand half
// outside the photo, where the preview's tiles do not paint. After an edit that renders the preview
// again tile by tile under it, each corner handle shows whole, and once the pointer leaves, nothing
// of the outline is left round the photo.
TEST(PreviewDialog, TheMoveToolsHandlesStayWholeWhileThePreviewRendersAfterEdits) {
    const std::string before = ShotPath("outline-before.png"), with = ShotPath("outline-after-edits.png"),
                      without = ShotPath("outline-gone.png");
    // No settings tab up: the frame stack laid out by default covers the preview's left edge, in
    // greys of its own.
    const UserPreferencesFile preferences(kDefaultLibraryPath, [](PreferenceSettings& settings) {
        KeepDialogAtItsOwnSize(settings);
        SettingsTabsClosed(settings);
    });
    // Zoomed out, the photo stands inside the preview with room round it for the handles.
    const DialogRun run = RunDialog("wait 800; menu 18402; point 640 300; wait 1500; snap " + before +
                                    "; point 286 197; wait 300; menu 18212; wait 2500; snap " + with +
                                    "; point 640 300; wait 500; snap " + without + "; press 2");
    ASSERT_EQ(run.error, "");
    // Round the photo the preview shows its own colour (the preferences' 78, 78, 78); the photo's
    // pixels are never grey, so a grey of another shade there is the outline.
    constexpr COLORREF kArea = RGB(78, 78, 78), kInvertedArea = RGB(177, 177, 177);
    constexpr int32_t kPreviewRight = 560, kPreviewBottom = 360;  // within the preview item, off the buttons
    const auto isGrey = [](COLORREF c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); };
    const auto outlineLeft = [&](const qvhost::RasterImage& image) {
        int count = 0;
        for (int32_t y = 0; y < std::min(image.height, kPreviewBottom); ++y)
            for (int32_t x = 0; x < std::min(image.width, kPreviewRight); ++x) {
                const COLORREF c = PixelAt(image, x, y);
                count += isGrey(c) && c != kArea ? 1 : 0;
            }
        return count;
    };
    EXPECT_EQ(outlineLeft(ReadShot(before)), 0) << "before the pointer came";
    EXPECT_EQ(outlineLeft(ReadShot(without)), 0) << "after the pointer left";

    // The photo's place: its pixels are the ones that are not grey.
    const qvhost::RasterImage a = ReadShot(with);
    RECT photo{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int32_t y = 0; y < std::min(a.height, kPreviewBottom); ++y)
        for (int32_t x = 0; x < std::min(a.width, kPreviewRight); ++x)
            if (!isGrey(PixelAt(a, x, y)))
                photo = RECT{std::min<LONG>(photo.left, x), std::min<LONG>(photo.top, y), std::max<LONG>(photo.right, x + 1),
                             std::max<LONG>(photo.bottom, y + 1)};
    ASSERT_LT(photo.left, photo.right);
    // The outside column and row of each corner's 9 x 9 handle (the corners stand on the photo's
    // top left pixel and just past its bottom right one), but where the edges cross them.
    int missing = 0, probed = 0;
    for (const POINT corner : {POINT{photo.left, photo.top}, POINT{photo.right, photo.top}, POINT{photo.left, photo.bottom},
                               POINT{photo.right, photo.bottom}}) {
        const int sx = corner.x == photo.left ? -4 : 4, sy = corner.y == photo.top ? -4 : 4;
        for (int d = -3; d <= 3; ++d) {
            if (d == 0) continue;
            for (const POINT p : {POINT{corner.x + sx, corner.y + d}, POINT{corner.x + d, corner.y + sy}}) {
                ++probed;
                missing += PixelAt(a, p.x, p.y) == kInvertedArea ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(missing, 0) << "of " << probed << " pixels round the corners";
}

// The host keeps its busy cursor away while the dialog runs: it is told at the dialog's start and
// again at its end, however the dialog ends.
TEST(PreviewDialog, TheHostIsToldWhileTheDialogRunsAndWhenItEnds) {
    for (const char* ending : {"press 1", "press 2"}) {
        const DialogRun run = RunDialog(std::string("wait 600; ") + ending);
        const std::vector<qvhost::PropertySet>& sets = run.session->Statistics().propertySets;
        ASSERT_EQ(sets.size(), 2u) << ending;
        for (const qvhost::PropertySet& set : sets) {
            EXPECT_EQ(set.signature, uint32_t{'8BIM'}) << ending;
            EXPECT_EQ(set.key, uint32_t{'wtch'}) << ending;
        }
        EXPECT_EQ(sets[0].value, 1) << ending;
        EXPECT_EQ(sets[1].value, 0) << ending;
    }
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

// The frame-stack list as the screen shows it: the tab opens at the screen's top left.
bool SameStackList(const qvhost::RasterImage& a, const qvhost::RasterImage& b) {
    constexpr int32_t kListWidth = 300, kListHeight = 320;
    if (a.width < kListWidth || b.width < kListWidth || a.height < kListHeight || b.height < kListHeight) return false;
    for (int32_t y = 0; y < kListHeight; ++y)
        for (int32_t x = 0; x < kListWidth; ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
    return true;
}

// An instant frame added to the empty stack goes under the photo and moves the photo's row up.
// Undo must take the row back with the block, and the final render must not keep what the
// background render drew of the undone frame: the list shows the photo's row alone again, Apply
// leaves the photo untouched, and redo brings back the very frame that was applied before.
TEST(PreviewDialog, UndoAndRedoOfAnAddedFrameTakeThePhotosRowWithThem) {
    const qvhost::Document photo = Photo(600, 400);
    const std::string freshShot = ShotPath("undo-fresh.png"), undoneShot = ShotPath("undo-undone.png");
    const DialogRun untouched = RunDialog(Steps({"wait 1500", ("shot " + freshShot).c_str(), "menu 18102"}));
    const DialogRun added = RunDialog(Steps({kAddShape, "wait 1500", "menu 18102"}));
    const DialogRun undone =
        RunDialog(Steps({kAddShape, "wait 1500", kUndo, "wait 1500", ("shot " + undoneShot).c_str(), "press 1"}));
    const DialogRun redone = RunDialog(Steps({kAddShape, kUndo, kRedo, "press 1"}));
    ASSERT_EQ(undone.startAnswer, kApplied);
    ASSERT_EQ(redone.startAnswer, kApplied);
    ASSERT_GT(ChangedPixels(added.Output(), photo), 0);
    EXPECT_EQ(ChangedPixels(undone.Output(), photo), 0);
    EXPECT_EQ(WithoutSelection(undone.parameters), WithoutSelection(untouched.parameters));
    EXPECT_TRUE(SameStackList(ReadShot(undoneShot), ReadShot(freshShot)));
    EXPECT_EQ(ChangedPixels(redone.Output(), added.Output()), 0);
    EXPECT_EQ(WithoutSelection(redone.parameters), WithoutSelection(added.parameters));
}

// Whether `with` shows a solid band of at least width x height pixels of the colour where the
// picture `without`, of the same screen, shows other colours (a tip's margin above its text).
bool HasBoxOnlyInFirst(const qvhost::RasterImage& with, const qvhost::RasterImage& without, COLORREF colour,
                       int32_t width, int32_t height) {
    EXPECT_EQ(with.width, without.width);
    EXPECT_EQ(with.height, without.height);
    if (with.width != without.width || with.height != without.height) return false;
    // Runs of such pixels along each row, then runs of long enough row runs down each column.
    std::vector<int32_t> across(static_cast<size_t>(with.width) * with.height, 0), down(with.width, 0);
    for (int32_t y = 0; y < with.height; ++y)
        for (int32_t x = 0; x < with.width; ++x) {
            const size_t at = static_cast<size_t>(y) * with.width + x;
            const bool only = PixelAt(with, x, y) == colour && PixelAt(without, x, y) != colour;
            across[at] = only ? (x > 0 ? across[at - 1] : 0) + 1 : 0;
            down[x] = across[at] >= width ? down[x] + 1 : 0;
            if (down[x] >= height) return true;
        }
    return false;
}

// The tool tip the windows step saw: the title of the plug-in's visible popup ("Static" window),
// empty when none showed.
std::string ToolTipSeen(const std::string& windowsFile) {
    std::string seen;
    for (const std::string& line : ReadCaptions(windowsFile))
        if (line.rfind("Static\t", 0) == 0) {
            EXPECT_TRUE(seen.empty()) << "one tool tip at a time";
            seen = line.substr(7);
        }
    return seen;
}

// Hot help: the mouse resting on a tool button shows the tool's name (its help line up to the
// colon) beside the cursor in the tooltip colours; over Apply, whose help line names nothing, no tip
// shows. Help > Disable Hot Help turns it off and choosing the command again turns it back on. (The
// state is kept in the preferences across runs, so the run starts from whichever state the last
// one left, and leaves it so.)
TEST(PreviewDialog, HotHelpNamesTheToolUnderTheMouseAndTheHelpMenuTurnsItOffAndOn) {
    const char* phases[] = {"first", "over-apply", "toggled", "back"};
    // The mouse rests on Apply first (no tip): the dialog's start, which may restack its windows,
    // is over before the first tip shows.
    std::string steps = "wait 600; hover 1; wait 600";
    for (const char* phase : phases) {
        const std::string name = phase;
        if (name == "toggled" || name == "back") steps += "; menu 18903; hover 1; wait 300";
        steps += std::string("; hover ") + (name == "over-apply" ? "1" : "3") + "; wait 800; shot " +
                 ShotPath(("hot-help-" + name + ".png").c_str()) + "; windows " +
                 ShotPath(("hot-help-" + name + ".txt").c_str());
    }
    for (const char* phase : phases) DeleteFileA(ShotPath((std::string("hot-help-") + phase + ".txt").c_str()).c_str());
    const DialogRun run = RunDialog(steps + "; press 2");
    EXPECT_EQ(run.startAnswer, kCancelled);

    std::map<std::string, std::string> tip;
    std::map<std::string, qvhost::RasterImage> shots;
    for (const char* phase : phases) {
        tip[phase] = ToolTipSeen(ShotPath((std::string("hot-help-") + phase + ".txt").c_str()));
        shots[phase] = ReadShot(ShotPath((std::string("hot-help-") + phase + ".png").c_str()));
    }
    const bool onAtStart = !tip["first"].empty();
    EXPECT_EQ(tip[onAtStart ? "first" : "toggled"], "Zoom Tool (Z)");
    EXPECT_EQ(tip[onAtStart ? "toggled" : "first"], "") << "Disable/Enable Hot Help turns the tips the other way";
    EXPECT_EQ(tip["back"], tip["first"]) << "and the second time back";
    EXPECT_EQ(tip["over-apply"], "") << "Apply's help line names nothing";

    // The tip shows on the screen in the tooltip colour, a band as wide as its text, where the same
    // view without it has none (the menu bar may share the colour; the move tool's handles are
    // narrow).
    const std::string shownIn = onAtStart ? "first" : "toggled", hiddenIn = onAtStart ? "toggled" : "first";
    const COLORREF tipColour = GetSysColor(COLOR_INFOBK);
    EXPECT_TRUE(HasBoxOnlyInFirst(shots[shownIn], shots[hiddenIn], tipColour, 40, 2));
    EXPECT_FALSE(HasBoxOnlyInFirst(shots[hiddenIn], shots[shownIn], tipColour, 40, 2));
    EXPECT_FALSE(HasBoxOnlyInFirst(shots["over-apply"], shots[shownIn], tipColour, 40, 2));
}

// Help > Check for Update runs the toolbox library's update check, whose box (our stand-in's:
// no update information here) is over the dialog until it is closed, by its OK, Escape or its close
// box; the dialog then goes on.
TEST(PreviewDialog, CheckForUpdateShowsTheToolboxsBoxAndTheDialogGoesOn) {
    for (const char* close : {"press 1", "key Escape", "close"}) {
        SCOPED_TRACE(close);
        const std::string captions = ShotPath("update-captions.txt");
        DeleteFileA(captions.c_str());
        const DialogRun run = RunDialog("wait 600; menu 18905; await \"Check for Update\"; caption " + captions +
                                        "; snap " + ShotPath("update-box.png") + "; " + close +
                                        "; await \"Quorvel 4.6 - *\"; menu 18102");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kApplied);
        EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"Check for Update"});
    }
}

// Window > Welcome Dialog... needs the welcome page's library beside the plug-in (none is built
// here): without it the command says so in an alert over the dialog, naming the library and the
// folder it was looked for in, as About and Check for Update name theirs; the dialog goes on once
// it is answered. The page offered at the start of the same run, the welcome page on in the
// preferences, shows nothing: only the command the user chose is told.
TEST(PreviewDialog, WelcomeDialogWithoutItsLibrarySaysWhyAndTheDialogGoesOn) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, [](PreferenceSettings& settings) {
        KeepDialogAtItsOwnSize(settings);
        settings.SetFlag(PreferenceSettings::kWelcomePageOff, false);
    });
    ASSERT_TRUE(preferences.Written());
    const std::string shot = ShotPath("welcome-missing.png");
    AlertTexts alerts;
    ASSERT_TRUE(alerts.Hooked());
    const DialogRun run = RunDialog("wait 600; menu 18512; await \"Quorvel 4.6\"; snap " + shot +
                                    "; press 1; await \"Quorvel 4.6 - *\"; press 2");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
    const std::vector<std::string> told = alerts.Holding("VantrelWelcomeDialog.dll");
    // Once: the offer at the start told nothing.
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(alerts.texts);
    // The folder is the plug-in's, as the system names it.
    std::string folder = endtoend::BinPath("Quorvel.8bf");
    folder.resize(folder.find_last_of('\\'));
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(Utf8ToUtf16(folder).c_str(), MAX_PATH, full, nullptr);
    EXPECT_EQ(told[0], "The welcome page cannot be shown: the library \"VantrelWelcomeDialog.dll\" was not found in "
                       "the folder\n\"" + Utf16ToUtf8(full) + "\".\nIt belongs beside the plug-in. Reinstalling the "
                       "plug-in puts it back.");
    // The alert as the screen showed it: an error's red sign on the dialog's face.
    const qvhost::RasterImage picture = ReadShot(shot);
    int red = 0;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const COLORREF c = PixelAt(picture, x, y);
            if (GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80) ++red;
        }
    EXPECT_GT(red, 100) << "the error sign";
    EXPECT_GT(CountColour(picture, GetSysColor(COLOR_BTNFACE)), picture.width * picture.height / 2) << "the face";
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

// ---- The presets library and the last stack

// The preview dialog of this process while it is up: the visible dialog window with a menu bar.
HWND FindPreviewDialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            char className[32] = {};
            GetClassNameA(window, className, sizeof className);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::string(className) != "#32770" ||
                !GetMenu(window))
                return TRUE;
            reinterpret_cast<Search*>(context)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs the dialog, asking `reached` every 100 ms while it is up (for two minutes at most), and
// cancels it once the answer is true or the time is out. `wasReached` tells which ended it.
DialogRun RunDialogUntil(const std::function<bool()>& reached, bool& wasReached, Layering layering = {},
                         PluginEntryProc linkedEntry = nullptr) {
    std::atomic<bool> ended{false};
    wasReached = false;
    std::thread watcher([&] {
        // The library browser that comes up at the start is set aside first, as the scripted runs
        // do: it would stand over the preview the checks look at.
        if (const HWND browser = AwaitProcessWindow(L"Quorvel 4.6 \u2022 Library")) {
            PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            for (int i = 0; i < 300 && !ended && IsWindowVisible(browser); ++i) Sleep(100);
        }
        constexpr int kPolls = 1200;
        for (int i = 0; i < kPolls && !ended; ++i) {
            if (FindPreviewDialog() && reached()) {
                wasReached = true;
                break;
            }
            Sleep(100);
        }
        while (!ended) {
            if (const HWND dialog = FindPreviewDialog())
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            Sleep(200);
        }
    });
    DialogRun run = RunDialog("", 600, 400, std::move(layering), linkedEntry);
    ended = true;
    watcher.join();
    return run;
}

std::wstring Wide(const std::string& path) { return Utf8ToUtf16(path); }

// A preset file put into the presets folder while no dialog runs is in the presets library once a
// dialog has idled: the library follows the folder.
TEST(PreviewDialog, APresetAddedToThePresetsFolderJoinsThePresetsLibraryWhileTheDialogIdles) {
    std::string folder;
    ASSERT_EQ(Quorvel::PresetsFolder(folder), 0);
    const std::string name = "Joined " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + ".qvo";
    const std::string category = FileSpec::JoinPath(folder, "Dialog Tests");
    CreateDirectoryW(Wide(category).c_str(), nullptr);
    const std::string preset = FileSpec::JoinPath(category, name);
    ASSERT_TRUE(CopyFileW(Wide(endtoend::SourcePath("samples/ellipse-shadow.qvo")).c_str(), Wide(preset).c_str(), FALSE));

    const auto inLibrary = [&] {
        QVPresetsDatabase library;
        if (library.OpenDefault() != 0) return false;
        QVDatabaseRecordSet rows(&library, "Presets");
        rows.SelectEquals("name", ("'" + name + "'").c_str(), "name", nullptr, true);
        return rows.Count() == 1;
    };
    EXPECT_FALSE(inLibrary());
    bool joined = false;
    const DialogRun run = RunDialogUntil(inLibrary, joined);
    EXPECT_EQ(run.startAnswer, kCancelled);
    EXPECT_TRUE(joined) << name << " never reached the presets library";
    // Its row goes with the next dialog's rebuild.
    DeleteFileW(Wide(preset).c_str());
    RemoveDirectoryW(Wide(category).c_str());  // when no other run's preset is left in it
}

// The dialog keeps the stack it ends with as the last-used preset, with a picture of the framed
// photo for the presets library.
TEST(PreviewDialog, TheLastUsedPresetIsWrittenWithAPictureOfTheFramedPhoto) {
    std::string path;
    ASSERT_EQ(Quorvel::LastUsedPresetPath(path), 0);
    DeleteFileW(Wide(path).c_str());
    const DialogRun run = RunDialog(Steps({kAddShape}) + "; wait 1500; press 1");
    ASSERT_EQ(run.startAnswer, kApplied);

    const PropertyListFile preset(path);
    ASSERT_TRUE(preset.HasDictionary()) << path;
    std::vector<uint8_t> picture;
    ASSERT_TRUE(preset.GetData("Thumbnail", picture));
    PictureHeader::Layout layout;
    ASSERT_TRUE(PictureHeader::Describe(picture.data(), picture.size(), layout));
    EXPECT_EQ(layout.channels, 3);
    // The 600 x 400 photo fitted into 128 x 128.
    EXPECT_EQ(layout.width, 128);
    EXPECT_NEAR(layout.height, 85, 1);
    // The shape's white background covers the corner; the centre shows the photo.
    const uint8_t* pixels = picture.data() + PictureHeader::kLength;
    const auto pixel = [&](int32_t x, int32_t y) { return pixels + (int64_t{y} * layout.width + x) * 3; };
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pixel(1, 1)[c], 255) << "plane " << c;
    EXPECT_LT(pixel(layout.width / 2, layout.height / 2)[0], 255);
}

// ---- The composite view: the photo's layer between the document's other layers

constexpr COLORREF kLayerBelowColour = RGB(200, 30, 30);
constexpr int16_t kCompositeView = 18406;

// The photo as a layer whose left half is clear, over an opaque layer of one colour.
Layering ClearLeftHalfOverOneColour(int32_t width, int32_t height, int depth = 8) {
    qvhost::PixelSource transparency;
    transparency.planes.assign(1, std::vector<uint16_t>(size_t(width) * height, depth == 16 ? 32768 : 255));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width / 2; ++x) transparency.planes[0][size_t(y) * width + x] = 0;
    qvhost::LayerSpec below;
    below.name = "Below";
    below.colour.fill = {GetRValue(kLayerBelowColour), GetGValue(kLayerBelowColour), GetBValue(kLayerBelowColour)};
    return {transparency, {below}, depth};
}

// The command is there only where the host offers the layers beside the photo.
TEST(PreviewDialog, ViewCompositeLayerIsOfferedOnlyWhenTheHostOffersLayersBesideTheTarget) {
    qvhost::PixelSource opaque;
    opaque.fill = {255};
    const struct {
        const char* document;
        Layering layering;
        bool enabled;
    } cases[] = {
        {"a flat image", {}, false},
        {"a layer alone", {opaque, {}}, false},
        {"a layer over another", ClearLeftHalfOverOneColour(600, 400), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        std::optional<bool> enabled;
        bool read = false;
        const DialogRun run = RunDialogUntil(
            [&] {
                HMENU menu = GetMenu(FindPreviewDialog());
                if (!menu) return false;
                enabled = (GetMenuState(menu, kCompositeView, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
                return true;
            },
            read, c.layering);
        EXPECT_EQ(run.startAnswer, kCancelled);
        ASSERT_TRUE(read);
        EXPECT_EQ(enabled, c.enabled);
    }
}

// Photographs the process's windows into path until the picture shows what `enough` waits for
// (for a minute at most): the preview renders in the dialog's idle time, as fast as the machine
// lets it. Whether it came.
bool ShotShowing(const std::string& path, const std::function<bool(const qvhost::RasterImage&)>& enough) {
    constexpr int kTries = 300;
    for (int i = 0; i < kTries; ++i) {
        std::string error;
        if (qvhost::ShootProcessWindows(path, error) && enough(ReadShot(path))) return true;
        Sleep(200);
    }
    return false;
}

// Shown, the composite puts the layer below where the photo's layer is clear; hidden again, the
// host's checkerboard comes back.
TEST(PreviewDialog, TheCompositeViewShowsTheLayerBelowThroughTheClearPartAndHidesItAgain) {
    const std::string shown = ShotPath("preview-composite.png"), hidden = ShotPath("preview-composite-hidden.png");
    const COLORREF checker = RGB(0xCC, 0xCC, 0xCC);
    bool layerShown = false, layerHidden = false, ran = false;
    const auto command = [](int16_t id) { PostMessageW(FindPreviewDialog(), WM_COMMAND, MAKEWPARAM(id, 0), 0); };
    const DialogRun run = RunDialogUntil(
        [&] {
            command(18404);  // Actual Pixels: the clear half fills a good part of the view
            command(kCompositeView);
            layerShown = ShotShowing(shown, [](const qvhost::RasterImage& shot) {
                return CountColour(shot, kLayerBelowColour) > 40000;
            });
            command(kCompositeView);
            // (The frame-stack tab's photo row keeps a small checkerboard of its own.)
            layerHidden = ShotShowing(hidden, [&](const qvhost::RasterImage& shot) {
                return CountColour(shot, kLayerBelowColour) == 0 && CountColour(shot, checker) > 10000;
            });
            return true;
        },
        ran, ClearLeftHalfOverOneColour(600, 400));
    EXPECT_EQ(run.startAnswer, kCancelled);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(layerShown) << "the layer below never showed: " << shown;
    EXPECT_TRUE(layerHidden) << "the layer below stayed: " << hidden;
}

// The eyedropper, asked on the dialog's own thread of the plug-in's code linked into this program:
// what it reads at a document point with the composite view hidden and shown.
void LinkedPlugin(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    PluginMain(selector, record, data, result, kQuorvelClass);
}

struct Picks {
    Point16 documentPoint{};
    bool hiddenFound = false, shownFound = false;
    ColorRecord hidden, shown;
};
Picks gPicks;
WNDPROC gDialogProcedure = nullptr;
constexpr UINT kPickMessage = WM_APP + 0x5E;

LRESULT CALLBACK PickingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kPickMessage) return CallWindowProcW(gDialogProcedure, window, message, wParam, lParam);
    auto* dialog = dynamic_cast<PhotoshopDialog*>(reinterpret_cast<MorvaneDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA)));
    if (!dialog) return 0;
    const auto showComposite = [&](bool on) {
        if ((Preferences().bytes[PreferenceSettings::kViewCompositeLayer] != 0) != on) dialog->DoEditCommand(kCompositeView);
    };
    const int32_t out = dialog->Zoom().out;
    const Point16 unit{static_cast<int16_t>(gPicks.documentPoint.v / out), static_cast<int16_t>(gPicks.documentPoint.h / out)};
    showComposite(false);
    gPicks.hiddenFound = dialog->GetImageColor(unit, gPicks.hidden);
    showComposite(true);
    gPicks.shownFound = dialog->GetImageColor(unit, gPicks.shown);
    showComposite(false);
    return 1;
}

Picks PickAt(Point16 documentPoint, int depth) {
    gPicks = Picks{};
    gPicks.documentPoint = documentPoint;
    bool picked = false;
    const DialogRun run = RunDialogUntil(
        [] {
            const HWND dialog = FindPreviewDialog();
            gDialogProcedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PickingProcedure)));
            const LRESULT answered = SendMessageW(dialog, kPickMessage, 0, 0);
            SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gDialogProcedure));
            return answered == 1;
        },
        picked, ClearLeftHalfOverOneColour(600, 400, depth), &LinkedPlugin);
    EXPECT_EQ(run.startAnswer, kCancelled);
    EXPECT_TRUE(picked);
    return gPicks;
}

// With the composite shown the eyedropper takes the colour the user sees, the merged image's:
// the layer below where the photo's layer is clear, the photo where it covers it. The ports'
// 16-bit samples come to the same 8-bit colour as the host's tiles.
TEST(PreviewDialog, TheEyedropperReadsTheMergedImageWhileTheCompositeIsShown) {
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const Picks clear = PickAt({216, 96}, depth);
        EXPECT_FALSE(clear.hiddenFound) << "the photo's layer is clear there";
        ASSERT_TRUE(clear.shownFound);
        EXPECT_EQ(clear.shown.space, 0);  // RGB
        EXPECT_EQ(clear.shown.components[0], GetRValue(kLayerBelowColour));
        EXPECT_EQ(clear.shown.components[1], GetGValue(kLayerBelowColour));
        EXPECT_EQ(clear.shown.components[2], GetBValue(kLayerBelowColour));
        EXPECT_EQ(clear.shown.opacity, 255);

        const Picks covered = PickAt({216, 456}, depth);
        ASSERT_TRUE(covered.hiddenFound);
        ASSERT_TRUE(covered.shownFound);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(covered.shown.components[c], covered.hidden.components[c]) << "plane " << c;
        // The photo's own red there, 40 + (3x + 2y) mod 160 (the point lies at a unit's corner at
        // every reduction up to 1:4).
        EXPECT_EQ(covered.shown.components[0], 40 + (456 * 3 + 216 * 2) % 160);
    }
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

// The text of the "LibraryPath" entry of a preferences file's text.
std::string StoredLibraryPath(const std::string& preferences) {
    const size_t key = preferences.find("<key>LibraryPath</key>");
    const size_t start = preferences.find("<string>", key);
    const size_t end = preferences.find("</string>", start);
    if (key == std::string::npos || start == std::string::npos || end == std::string::npos) return "(none)";
    return preferences.substr(start + 8, end - start - 8);
}

// A frames library location that cannot serve (a drive or a server that is not there, a relative
// path) is told by an alert before the dialog, and its answer leads on to the dialog over the
// library at its default place; the preferences keep the location as the user left it. (The
// alerts' texts are the preferences file's tests'.)
TEST(PreviewDialog, ALibraryLocationThatCannotServeGivesWayToTheDefaultPlace) {
    const std::string root = MissingDriveRoot();
    ASSERT_FALSE(root.empty());
    for (const std::string& location :
         {root + "Cadres\\Quorvel.sdb", std::string("\\\\nosuchserver\\share\\Cadres\\Quorvel.sdb"),
          std::string("relative\\Quorvel.sdb")}) {
        SCOPED_TRACE(location);
        const UserPreferencesFile preferences(location, &KeepDialogAtItsOwnSize);
        ASSERT_TRUE(preferences.Written());
        ASSERT_EQ(StoredLibraryPath(preferences.Text()), location);
        // The alert, by its caption alone, answered with its first button; then the dialog's Apply.
        // The alert comes before the library browser can: the browser is left to come after it.
        const DialogRun run = RunDialog("await \"Quorvel 4.6\"; press 1; await \"Quorvel 4.6 - *\"; press 1", 600, 400, {},
                                        nullptr, 'QVts', 0, LibraryAtStart::kLeftUp);
        EXPECT_EQ(run.startAnswer, kApplied);
        EXPECT_TRUE(run.error.empty()) << run.error;
        EXPECT_EQ(StoredLibraryPath(preferences.Text()), location);
    }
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
    // Apply may come before the library browser does.
    const DialogRun run = RunDialog("await \"Quorvel 4.6 - *\"", 600, 400, {}, nullptr, 'QVts', 0, LibraryAtStart::kLeftUp);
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

// An alert of a drop waits until the drop has returned: two frames dropped on a stack with one
// free row, the first takes the row and the second is refused, and "more than 32 frames" shows
// by itself at the dialog's next tick, after the command posted behind the drop (a zoom).
TEST(PreviewDialog, TheAlertOfADropWaitsUntilTheDropHasReturned) {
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
    // The alert comes before the library browser can: the browser is left to come after it.
    const DialogRun run = RunDialog("await \"Quorvel 4.6\"; press 1; await \"Quorvel 4.6 - Untitled (100%)\"; press 2", 600,
                                    400, {}, nullptr, 'QVts', 0, LibraryAtStart::kLeftUp);
    dropper.join();
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run.startAnswer, kCancelled);
    constexpr size_t kLayerCountByte = 21;
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 32);
}

// A recorded step played with its dialog (a descriptor whose 'FrMP' holds the step's settings)
// opens on those settings, whatever the preferences say the stack starts from, and Apply writes
// them back; a call without settings of its own starts as the preferences say: the default stack,
// or the last one used.
TEST(PreviewDialog, AStepPlayedWithItsDialogOpensOnItsSettings) {
    const std::string preset = endtoend::SourcePath("samples/blend-stack.qvo");
    const auto run = [&](bool withSettings, bool startWithLastUsed) {
        const UserPreferencesFile preferences(kDefaultLibraryPath, [&](PreferenceSettings& settings) {
            KeepDialogAtItsOwnSize(settings);
            settings.bytes[PreferenceSettings::kStartWithLastStack] = startWithLastUsed ? 1 : 0;
        });
        qvhost::HostOptions options;
        options.pluginPath = endtoend::BinPath("Quorvel.8bf");
        options.document = Photo(600, 400);
        options.dialog = true;
        options.signature = 'QVts';
        if (withSettings) options.settingsIn = preset;
        options.uiSteps = UiSteps(std::string(kSetLibraryAside) + "wait 300; press 1");
        return RunSession(std::move(options));
    };
    // The layer count of a stored block, and of the block the run wrote back for the host.
    const auto layers = [](std::vector<uint8_t> block) {
        const ParameterBlockView view(block.data(), static_cast<int64_t>(block.size()));
        return block.size() >= BlockLayout::kLayers ? static_cast<int>(view.LayerCount()) : -1;
    };
    const auto layersWritten = [&](const DialogRun& r) {
        const auto& written = r.session->ResultDescriptor();
        const qvhost::DescriptorValue* settings = written ? written->Find('FrMP') : nullptr;
        if (!settings) return -1;
        std::vector<uint8_t> block(4, 0);  // 'FrMP' starts at the handle's byte 4
        const auto& blob = std::get<qvhost::DescriptorBlob>(settings->value);
        block.insert(block.end(), blob.begin(), blob.end());
        return layers(block);
    };

    qvhost::HostOptions scripted;
    scripted.pluginPath = endtoend::BinPath("Quorvel.8bf");
    scripted.document = Photo(600, 400);
    scripted.settingsIn = preset;
    const DialogRun withoutDialog = RunSession(std::move(scripted));
    ASSERT_EQ(withoutDialog.startAnswer, kApplied) << withoutDialog.error;
    const int presetLayers = layers(withoutDialog.parameters);
    ASSERT_GE(presetLayers, 2);

    const struct {
        const char* what;
        bool withSettings, startWithLastUsed;
        int layers;
    } cases[] = {
        {"no settings: the default stack", false, false, 0},
        {"the step's settings", true, false, presetLayers},
        {"no settings, the last used stack preferred: the step's just applied", false, true, presetLayers},
        {"no settings: the default stack again", false, false, 0},
        {"the step's settings over the last used stack preferred", true, true, presetLayers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DialogRun r = run(c.withSettings, c.startWithLastUsed);
        ASSERT_EQ(r.startAnswer, kApplied) << r.error;
        EXPECT_EQ(layers(r.parameters), c.layers);
        EXPECT_EQ(layersWritten(r), c.layers);
    }
    // Opened on the step's settings, the dialog applies what the step applies without it.
    const DialogRun played = run(true, false);
    EXPECT_EQ(ChangedPixels(played.Output(), withoutDialog.Output()), 0);
}

// A frame of the stack the dialog opens on that cannot be loaded is told over the dialog once it
// shows, not over a window still out of sight that the box would stand for alone; then the dialog
// goes on as usual.
TEST(PreviewDialog, AFrameThatCannotLoadAsTheDialogOpensIsToldOverTheShownDialog) {
    const TempFolder noFrames("Quorvel No Frames");
    const std::string windows = ShotPath("frame-alert-windows.txt");
    DeleteFileA(windows.c_str());
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(600, 400);
    options.dialog = true;
    options.signature = 'QVts';
    options.settingsIn = endtoend::SourcePath("samples/frame-file.qvo");
    options.frameFolder = noFrames.Path();
    options.uiSteps = UiSteps("await \"Quorvel 4.6\"; windows \"" + windows + "\"; press 1; " + kSetLibraryAside + "press 2");
    const DialogRun run = RunSession(std::move(options));
    EXPECT_EQ(run.startAnswer, kCancelled) << run.error;
    const std::vector<std::string> titles = ReadCaptions(windows);
    EXPECT_TRUE(Contains(titles, "\tQuorvel 4.6")) << "the alert";
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const std::string& t) { return t.find("\tQuorvel 4.6 - ") != std::string::npos; }))
        << "the preview dialog stands under the alert";
}

}  // namespace
