// The rulers and guides as a user meets them in the preview dialog: Show Rulers, the units popup
// on a right click, the zero point dragged out of the rulers' corner, labels that follow the zoom,
// guides dragged out of the rulers, moved, dragged away, hidden and cleared, kept with the stack
// the dialog leaves, and the move tool's cursor over a guide.
//
// The steps run as a user's input through the stand-in host; what the rulers show is read from
// pictures of the dialog's client area (a label is a line across the whole ruler, in black), and
// the menu and the cursor are watched from a thread of the test while the steps run.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialogRuns.h"
#include "PreferencesFile.h"
#include "PreviewZoom.h"
#include "VantrelFileUtils.h"
#include "WindowServices.h"

using namespace previewdialog;

namespace {

constexpr int kThickness = 15;
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kRulerFace = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGuideColour = RGB(0, 255, 255);
constexpr int16_t kShowRulers = 18408, kShowGuides = 18409, kClearGuides = 18410;

HWND FindPreviewDialog() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            char className[32] = {};
            GetClassNameA(window, className, sizeof className);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::string(className) != "#32770" ||
                !GetMenu(window))
                return TRUE;
            *reinterpret_cast<HWND*>(context) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A run whose steps drive the dialog while `watch` looks at it from a thread of its own, called
// every 20 ms from the moment the dialog shows until the run ends.
DialogRun RunWatched(const std::string& steps, const std::function<void(HWND dialog)>& watch, int32_t width = 600,
                     int32_t height = 400) {
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        while (!ended) {
            if (const HWND dialog = FindPreviewDialog()) watch(dialog);
            Sleep(20);
        }
    });
    DialogRun run = RunDialog(steps, width, height);
    ended = true;
    watcher.join();
    return run;
}

// The distinct values a watched reading took, in the order they came.
template <typename T>
struct Timeline {
    std::vector<T> values;
    void Note(const T& value) {
        if (values.empty() || !(values.back() == value)) values.push_back(value);
    }
};

// The preview item (the preview with its rulers) in the dialog's client area, the same in every run
// of these tests: each opens the dialog at its own size.
struct ItemBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};
const ItemBox& PreviewItem() {
    static const ItemBox box = [] {
        const UserPreferencesFile preferences(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
        std::atomic<bool> read{false};
        ItemBox found;
        RunWatched("wait 2000; press 2", [&](HWND dialog) {
            RECT r{};
            const HWND item = GetDlgItem(dialog, 8);
            if (read || !item || !GetWindowRect(item, &r)) return;
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            found = {r.left, r.top, r.right, r.bottom};
            read = true;
        });
        EXPECT_TRUE(read);
        EXPECT_GT(found.right - found.left, 300);
        EXPECT_GT(found.bottom - found.top, 200);
        return found;
    }();
    return box;
}

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Preferences with the dialog at its own size, no settings tab up and the rulers shown in `units`.
std::function<void(PreferenceSettings&)> RulersIn(uint8_t units, bool startWithLastStack = false, bool centred = false) {
    return [=](PreferenceSettings& settings) {
        settings.bytes[PreferenceSettings::kCentreRulers] = centred ? 1 : 0;
        KeepDialogAtItsOwnSize(settings);
        settings.bytes[PreferenceSettings::kRulersShown] = 1;
        settings.bytes[PreferenceSettings::kRulerUnits] = units;
        settings.bytes[PreferenceSettings::kStartWithLastStack] = startWithLastStack ? 1 : 0;
        settings.SetFlag(PreferenceSettings::kWelcomePageOff, true);
        // The frame stack laid out by default would stand over the left ruler's top.
        SettingsTabsClosed(settings);
    };
}


// The labels of the top ruler: the columns where the ruler is ink from its top to its edge.
std::vector<int> LabelColumns(const qvhost::RasterImage& shot, const ItemBox& item) {
    std::vector<int> columns;
    for (int x = item.left + kThickness; x < item.right && x < shot.width; ++x) {
        bool whole = true;
        for (int y = item.top; y < item.top + kThickness && whole; ++y) whole = PixelAt(shot, x, y) == kInk;
        if (whole) columns.push_back(x);
    }
    return columns;
}
// The labels of the left ruler: the rows where it is ink from its left to its edge.
std::vector<int> LabelRows(const qvhost::RasterImage& shot, const ItemBox& item) {
    std::vector<int> rows;
    for (int y = item.top + kThickness; y < item.bottom && y < shot.height; ++y) {
        bool whole = true;
        for (int x = item.left; x < item.left + kThickness && whole; ++x) whole = PixelAt(shot, x, y) == kInk;
        if (whole) rows.push_back(y);
    }
    return rows;
}
std::vector<int> Gaps(const std::vector<int>& positions) {
    std::vector<int> gaps;
    for (size_t i = 1; i < positions.size(); ++i) gaps.push_back(positions[i] - positions[i - 1]);
    return gaps;
}
// How much of the ruler strips is the rulers' white.
int RulerFace(const qvhost::RasterImage& shot, const ItemBox& item) {
    int count = 0;
    for (int x = item.left + kThickness; x < item.right; ++x) count += PixelAt(shot, x, item.top + 3) == kRulerFace;
    for (int y = item.top + kThickness; y < item.bottom; ++y) count += PixelAt(shot, item.left + 3, y) == kRulerFace;
    return count;
}
int GuidePixelsInRow(const qvhost::RasterImage& shot, int y) {
    int count = 0;
    for (int x = 0; x < shot.width; ++x) count += PixelAt(shot, x, y) == kGuideColour;
    return count;
}
int GuidePixelsInColumn(const qvhost::RasterImage& shot, int x) {
    int count = 0;
    for (int y = 0; y < shot.height; ++y) count += PixelAt(shot, x, y) == kGuideColour;
    return count;
}

bool MenuEnabled(HWND dialog, int16_t command) {
    const UINT state = GetMenuState(GetMenu(dialog), command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

}  // namespace

// Ctrl+R shows both rulers, the preview moved in beside them and the menu offering to hide them;
// the next run of the dialog opens with them.
TEST(Rulers, ShowRulersPutsThemBesideThePreviewAndTheNextRunKeepsThem) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    const std::string off = ShotPath("rulers-off.png"), on = ShotPath("rulers-on.png"), again = ShotPath("rulers-again.png");
    Timeline<std::string> texts;
    const auto readText = [&](HWND dialog) { texts.Note(GetMenuItemText(GetMenu(dialog), kShowRulers)); };
    const DialogRun first =
        RunWatched("wait 1500; snap " + off + "; key Ctrl+R; snap " + on + "; press 2", readText);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(texts.values, (std::vector<std::string>{"Show Rulers", "Hide Rulers"}));
    EXPECT_EQ(RulerFace(ReadShot(off), item), 0);
    const qvhost::RasterImage shown = ReadShot(on);
    const int strips = (item.right - item.left - kThickness) + (item.bottom - item.top - kThickness);
    EXPECT_GT(RulerFace(shown, item), strips / 2);
    EXPECT_FALSE(LabelColumns(shown, item).empty());
    EXPECT_FALSE(LabelRows(shown, item).empty());
    EXPECT_EQ(StoredUserPreferences().bytes[PreferenceSettings::kRulersShown], 1);

    Timeline<std::string> reopened;
    const DialogRun second = RunWatched("wait 2000; snap " + again + "; press 2", [&](HWND dialog) {
        reopened.Note(GetMenuItemText(GetMenu(dialog), kShowRulers));
    });
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(reopened.values, (std::vector<std::string>{"Hide Rulers"}));
    EXPECT_GT(RulerFace(ReadShot(again), item), strips / 2);
}

// The rulers mark where the mouse is over the preview; a dialog the user has left (here for the
// preferences over it) shows no marks, where the mouse last crossed it or anywhere else. The
// picture of the dialog behind the preferences is taken by the test once they are up, and it
// then closes them as the user would.
TEST(Rulers, TheMouseMarksGoWhenTheDialogIsLeft) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels));
    const std::string unmarked = ShotPath("rulers-unmarked.png"), marked = ShotPath("rulers-marked.png"),
                      left = ShotPath("rulers-left.png"), seen = ShotPath("rulers-left-seen.txt");
    DeleteFileA(seen.c_str());
    DeleteFileA(left.c_str());
    // Near the preview's top left, clear of the preferences that open in the middle of the screen.
    const int x = item.left + kThickness + 43, y = item.top + kThickness + 61;
    std::atomic<bool> ended{false};
    std::string shotError;
    std::thread behind([&] {
        while (!ended && GetFileAttributesA(seen.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(10);
        const HWND dialog = FindPreviewDialog(), prefs = AwaitProcessWindow(L"Preferences");
        if (ended || !dialog || !prefs) return;
        if (!qvhost::ShootClientArea(dialog, left, shotError)) return;
        PostMessageW(prefs, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(prefs, IDCANCEL)));
    });
    const DialogRun run = RunDialog("wait 1000; menu 18404; wait 1500; point " + At(item.right + 40, item.top + 40) +
                                    "; wait 500; snap " + unmarked + "; point " + At(x, y) + "; wait 500; snap " + marked +
                                    "; menu 16003; await Preferences; wait 300; caption " + seen +
                                    "; await \"Quorvel 4.6 - *\"; press 2");
    ended = true;
    behind.join();
    DeleteFileA(seen.c_str());
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(shotError, "");
    const qvhost::RasterImage before = ReadShot(unmarked), with = ReadShot(marked), after = ReadShot(left);
    // The top ruler's column and the left ruler's row through the mouse.
    const auto column = [&](const qvhost::RasterImage& shot) {
        std::vector<COLORREF> pixels;
        for (int row = item.top; row < item.top + kThickness; ++row) pixels.push_back(PixelAt(shot, x, row));
        return pixels;
    };
    const auto row = [&](const qvhost::RasterImage& shot) {
        std::vector<COLORREF> pixels;
        for (int col = item.left; col < item.left + kThickness; ++col) pixels.push_back(PixelAt(shot, col, y));
        return pixels;
    };
    EXPECT_NE(column(with), column(before));
    EXPECT_NE(row(with), row(before));
    EXPECT_EQ(column(after), column(before));
    EXPECT_EQ(row(after), row(before));
}

// A right click in a ruler opens the units: Centimeters relabels the rulers at once and is what the
// preferences keep. Inches at 72 pixels an inch label every 72 pixels at 100%; two centimetres are
// 56.7 pixels.
TEST(Rulers, TheUnitsPopupRelabelsTheRulersAndTheChoiceIsThePreferences) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kInches));
    const std::string inches = ShotPath("rulers-inches.png"), centimetres = ShotPath("rulers-centimetres.png");
    const DialogRun run = RunDialog("menu 18404; snap " + inches + "; rclick " +
                                    At(item.left + 200, item.top + 7) +
                                    "; pick Centimeters; snap " +
                                    centimetres + "; press 2");
    ASSERT_EQ(run.error, "");
    const std::vector<int> before = Gaps(LabelColumns(ReadShot(inches), item));
    const std::vector<int> after = Gaps(LabelColumns(ReadShot(centimetres), item));
    ASSERT_GE(before.size(), 3u);
    ASSERT_GE(after.size(), 3u);
    for (int gap : before) EXPECT_EQ(gap, 72);
    for (int gap : after) EXPECT_TRUE(gap == 56 || gap == 57) << gap;
    for (int gap : Gaps(LabelRows(ReadShot(centimetres), item))) EXPECT_TRUE(gap == 56 || gap == 57) << gap;
    EXPECT_EQ(StoredUserPreferences().bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kCentimeters);
}

// In pixels the labels stand 100 pixels apart at 100% and 150 at 300%. A drag from the corner box
// sets the zero point where the mouse comes up: both rulers then have a label there; a double
// click in the corner puts the zero point back.
TEST(Rulers, LabelsFollowTheZoomAndTheZeroPointMovesAndComesBack) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels));
    const std::string atActual = ShotPath("rulers-100.png"), at300 = ShotPath("rulers-300.png"),
                      moved = ShotPath("rulers-zero.png"), reset = ShotPath("rulers-zero-reset.png");
    const int zeroX = item.left + 137, zeroY = item.top + 91;
    const std::string corner = At(item.left + 6, item.top + 6);
    const DialogRun run = RunDialog("menu 18404; snap " + atActual +
                                    "; menu 18401; menu 18401; snap " + at300 +
                                    "; menu 18404; drag " + corner + " " + At(zeroX, zeroY) +
                                    "; snap " + moved + "; double " + corner + "; snap " + reset +
                                    "; press 2");
    ASSERT_EQ(run.error, "");
    const std::vector<int> actualColumns = LabelColumns(ReadShot(atActual), item);
    ASSERT_GE(actualColumns.size(), 3u);
    for (int gap : Gaps(actualColumns)) EXPECT_EQ(gap, 100);
    const std::vector<int> columns300 = LabelColumns(ReadShot(at300), item);
    ASSERT_GE(columns300.size(), 2u);
    for (int gap : Gaps(columns300)) EXPECT_EQ(gap, 150);

    const qvhost::RasterImage zero = ReadShot(moved);
    const std::vector<int> zeroColumns = LabelColumns(zero, item), zeroRows = LabelRows(zero, item);
    EXPECT_NE(std::find(zeroColumns.begin(), zeroColumns.end(), zeroX), zeroColumns.end())
        << testing::PrintToString(zeroColumns);
    EXPECT_NE(std::find(zeroRows.begin(), zeroRows.end(), zeroY), zeroRows.end()) << testing::PrintToString(zeroRows);
    EXPECT_NE(zeroColumns, actualColumns);
    EXPECT_EQ(LabelColumns(ReadShot(reset), item), actualColumns);
}

// A drag from the top ruler leaves a horizontal guide where the mouse came up and enables Clear
// Guides; Hide Guides takes it off the preview and Show Guides brings it back; the move tool drags
// it elsewhere, and out of the preview, which removes it and greys Clear Guides again. A guide
// dragged out of the left ruler while the guides are hidden shows them, and Clear Guides clears it.
TEST(Guides, DraggedOutOfTheRulersMovedHiddenDraggedAwayAndCleared) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels));
    const std::string made = ShotPath("guides-made.png"), hidden = ShotPath("guides-hidden.png"),
                      shown = ShotPath("guides-shown.png"), moved = ShotPath("guides-moved.png"),
                      gone = ShotPath("guides-gone.png"), vertical = ShotPath("guides-vertical.png"),
                      cleared = ShotPath("guides-cleared.png");
    const int x = item.left + 180, y1 = item.top + 120, y2 = item.top + 200, gx = item.left + 250;
    const std::string ruler = At(x, item.top + 7);
    Timeline<bool> clearEnabled;
    Timeline<std::string> showText;
    const DialogRun run = RunWatched(
        "menu 18404; hit 5; drag " + ruler + " " + At(x, y1) + "; snap " + made +
            "; menu 18409; snap " + hidden + "; menu 18409; snap " + shown + "; drag " + At(x, y1) +
            " " + At(x, y2) + "; snap " + moved + "; drag " + At(x, y2) + " " + At(x, item.top + 5) +
            "; snap " + gone + "; menu 18409; drag " + At(item.left + 7, item.top + 150) + " " +
            At(gx, item.top + 150) + "; snap " + vertical + "; menu 18410; snap " + cleared +
            "; press 2",
        [&](HWND dialog) {
            clearEnabled.Note(MenuEnabled(dialog, kClearGuides));
            showText.Note(GetMenuItemText(GetMenu(dialog), kShowGuides));
        });
    ASSERT_EQ(run.error, "");
    const int width = item.right - item.left - kThickness;
    EXPECT_GT(GuidePixelsInRow(ReadShot(made), y1), width * 3 / 4);
    EXPECT_EQ(GuidePixelsInRow(ReadShot(hidden), y1), 0);
    EXPECT_GT(GuidePixelsInRow(ReadShot(shown), y1), width * 3 / 4);
    const qvhost::RasterImage afterMove = ReadShot(moved);
    EXPECT_EQ(GuidePixelsInRow(afterMove, y1), 0);
    EXPECT_GT(GuidePixelsInRow(afterMove, y2), width * 3 / 4);
    EXPECT_EQ(CountColour(ReadShot(gone), kGuideColour), 0);
    EXPECT_GT(GuidePixelsInColumn(ReadShot(vertical), gx), (item.bottom - item.top - kThickness) * 3 / 4);
    EXPECT_EQ(CountColour(ReadShot(cleared), kGuideColour), 0);
    // Greyed at the start, enabled with the guide, greyed when it was dragged away, enabled with
    // the next and greyed by Clear Guides.
    EXPECT_EQ(clearEnabled.values, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(showText.values, (std::vector<std::string>{"Hide Guides", "Show Guides", "Hide Guides", "Show Guides",
                                                         "Hide Guides"}));
}

// The stack the dialog leaves ("Last Used") keeps its guides, and a dialog that starts with that
// stack shows them; cleared, they are gone from the next one too.
TEST(Guides, TheStackLeftByTheDialogKeepsItsGuidesForTheNextRun) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels, true));
    const std::string kept = ShotPath("guides-kept.png"), none = ShotPath("guides-none.png");
    const int x = item.left + 210;
    ASSERT_EQ(RunDialog("menu 18404; menu 18410; drag " + At(item.left + 7, item.top + 100) + " " +
                        At(x, item.top + 100) + "; press 2")
                  .error,
              "");
    Timeline<bool> clearEnabled;
    const DialogRun second = RunWatched("menu 18404; snap " + kept + "; menu 18410; press 2",
                                        [&](HWND dialog) { clearEnabled.Note(MenuEnabled(dialog, kClearGuides)); });
    ASSERT_EQ(second.error, "");
    EXPECT_GT(GuidePixelsInColumn(ReadShot(kept), x), (item.bottom - item.top - kThickness) * 3 / 4);
    ASSERT_FALSE(clearEnabled.values.empty());
    EXPECT_TRUE(clearEnabled.values.front()) << "the guides came with the stack";
    const DialogRun third = RunDialog("menu 18404; snap " + none + "; press 2");
    ASSERT_EQ(third.error, "");
    EXPECT_EQ(CountColour(ReadShot(none), kGuideColour), 0);
}

// Centred rulers count from the image's centre, but a guide stays on its document pixel: laid with
// the rulers counting from the corner and kept with the stack, it stands on the same column when
// the next run centres them.
TEST(Guides, CentredRulersMoveTheLabelsButNotTheGuides) {
    const ItemBox& item = PreviewItem();
    const std::string corner = ShotPath("guides-corner.png"), centred = ShotPath("guides-centred.png");
    // The centre, 325 pixels in, falls between two labels counted from the corner.
    constexpr int32_t kWidth = 650, kHeight = 400;
    const int x = item.left + 230;
    {
        const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels, true, false));
        ASSERT_EQ(RunDialog("menu 18404; menu 18410; drag " + At(item.left + 7, item.top + 100) + " " +
                            At(x, item.top + 100) + "; snap " + corner + "; press 2",
                            kWidth, kHeight)
                      .error,
                  "");
    }
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels, true, true));
    ASSERT_EQ(RunDialog("menu 18404; snap " + centred + "; menu 18410; press 2", kWidth,
                        kHeight)
                  .error,
              "");
    const qvhost::RasterImage before = ReadShot(corner), after = ReadShot(centred);
    const int height = item.bottom - item.top - kThickness;
    EXPECT_GT(GuidePixelsInColumn(before, x), height * 3 / 4);
    EXPECT_GT(GuidePixelsInColumn(after, x), height * 3 / 4);
    const std::vector<int> cornerLabels = LabelColumns(before, item), centredLabels = LabelColumns(after, item);
    ASSERT_FALSE(cornerLabels.empty());
    ASSERT_FALSE(centredLabels.empty());
    EXPECT_EQ(std::abs(cornerLabels.front() - centredLabels.front()) % 100, 25)
        << testing::PrintToString(cornerLabels) << " " << testing::PrintToString(centredLabels);
}

// At 1:4 the move tool takes a guide within 7 document pixels: the cursor over the preview turns to
// the guide's 6 pixels from a vertical guide, and stays the tool's 9 pixels from a horizontal one
// and 10 from the vertical one. The guides are laid at 100%, where a screen pixel is a document
// pixel, on a photo small enough to stand centred in the view at both zooms.
TEST(Guides, AtOneToFourTheMoveToolTakesAGuideWithinSevenDocumentPixels) {
    const ItemBox& item = PreviewItem();
    const UserPreferencesFile preferences(kDefaultLibraryPath, RulersIn(PreferenceSettings::kPixels));
    constexpr int32_t kWidth = 200, kHeight = 160;
    const PreviewRect area{item.top + kThickness, item.left + kThickness, item.bottom, item.right};
    const auto centredOrigin = [&](int32_t size, int64_t view, ZoomRatio zoom) {
        return AxisOriginLimits(0, static_cast<int32_t>(CeilDivide(size, zoom.out)), ViewUnits(view, zoom)).min;
    };
    const ZoomRatio actual{1, 1}, quarter{4, 1};
    // At 100% document x lies at screen left + x - origin.
    const int32_t oh1 = centredOrigin(kWidth, area.Width(), actual), ov1 = centredOrigin(kHeight, area.Height(), actual);
    const int32_t oh4 = centredOrigin(kWidth, area.Width(), quarter), ov4 = centredOrigin(kHeight, area.Height(), quarter);
    const int32_t guideX = 102, guideY = 63;  // 2 and 3 past a whole preview unit at 1:4
    const auto screenX1 = [&](int32_t doc) { return area.left + doc - oh1; };
    const auto screenY1 = [&](int32_t doc) { return area.top + doc - ov1; };
    // At 1:4 the mouse at screen x stands on document (x - left + origin) x 4.
    const auto screenX4 = [&](int32_t doc) { return area.left + doc / 4 - oh4; };
    const auto screenY4 = [&](int32_t doc) { return area.top + doc / 4 - ov4; };

    // The cursor as the watcher sees it: a guide's, or another.
    enum class Shown { kVerticalGuide, kHorizontalGuide, kOther };
    Timeline<Shown> cursors;
    const auto watch = [&](HWND) {
        // The plug-in held while its cursors are asked for: the run may be letting it go.
        HMODULE plugin = nullptr;
        if (!GetModuleHandleExW(0, L"Quorvel.8bf", &plugin)) return;
        CURSORINFO info{sizeof info};
        if (GetCursorInfo(&info))
            cursors.Note(info.hCursor == LoadCursorW(plugin, MAKEINTRESOURCEW(17005))   ? Shown::kVerticalGuide
                         : info.hCursor == LoadCursorW(plugin, MAKEINTRESOURCEW(17004)) ? Shown::kHorizontalGuide
                                                                                         : Shown::kOther);
        FreeLibrary(plugin);
    };
    const std::string steps =
        "menu 18404; drag " + At(item.left + 7, item.top + 40) + " " + At(screenX1(guideX), item.top + 40) +
        "; drag " + At(item.left + 40, item.top + 7) + " " + At(item.left + 40, screenY1(guideY)) +
        "; menu 18402; menu 18402; menu 18402; hit 5; point " +
        At(screenX4(guideX - 6), screenY4(guideY + 37)) + "; wait 2500; point " + At(screenX4(guideX - 10), screenY4(guideY + 37)) +
        "; wait 2500; point " + At(screenX4(guideX + 46), screenY4(guideY + 9)) + "; wait 2500; point " +
        At(screenX4(guideX + 46), screenY4(guideY - 7)) + "; wait 2500; press 2";
    const DialogRun run = RunWatched(steps, watch, kWidth, kHeight);
    ASSERT_EQ(run.error, "");
    // The drags of the guides showed their cursors too: from the last time the vertical guide's
    // showed (6 pixels from it) the cursor was another (10 from it, then 9 from the horizontal
    // guide), then the horizontal guide's (7 from it).
    const auto lastVertical = std::find(cursors.values.rbegin(), cursors.values.rend(), Shown::kVerticalGuide);
    ASSERT_NE(lastVertical, cursors.values.rend()) << "6 pixels from the vertical guide";
    const std::vector<Shown> after(std::prev(lastVertical.base()), cursors.values.end());
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[1], Shown::kOther) << "10 from the vertical guide and 9 from the horizontal one";
    EXPECT_EQ(after[2], Shown::kHorizontalGuide) << "7 from the horizontal guide";
}
