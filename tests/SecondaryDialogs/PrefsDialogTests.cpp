// The preferences dialog in the test program itself, over a record of the test's own, driven by the
// ui steps as a user would: it shows what the record holds and stores it back unchanged, holds a
// record from elsewhere to its ranges, keeps each pair of bounds in order as numbers are typed,
// stores the ruler units, the flags and the colours, tells its caller when the preview must be
// drawn again, changes nothing on Cancel, and hands a chosen library folder to its caller.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AlertLog.h"
#include "BigEndian.h"
#include "HostCall.h"
#include "PreferenceEdits.h"
#include "PreferenceSettings.h"
#include "PrefsDialog.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "UiShots.h"
#include "WindowShot.h"

namespace {

constexpr const char* kLibraryFolder = "C:\\Quorvel Library";

// A record every field of which the dialog shows holds something other than its default.
PreferenceSettings ShownRecord() {
    PreferenceSettings settings{};
    SetDefaultPreferences(settings);
    uint8_t* bytes = settings.bytes;
    settings.SetFlag(PreferenceSettings::kNoSelectionWarning, true);
    settings.SetFlag(PreferenceSettings::kWelcomePageOff, true);
    settings.SetFlag(PreferenceSettings::kAutomaticRotationOff, true);
    bytes[PreferenceSettings::kBackgroundProcessingOff] = 1;
    bytes[PreferenceSettings::kStartWithLastStack] = 1;
    bytes[PreferenceSettings::kCentreRulers] = 1;
    bytes[PreferenceSettings::kKeepLibraryOpen] = 1;
    bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kMillimeters;
    PreferenceEdits::WriteColour(settings, PreferenceSettings::kPreviewAreaColour, {10, 20, 30});
    PreferenceEdits::WriteColour(settings, PreferenceSettings::kGuideColour, {200, 100, 50});
    RandomizerOptions& options = *settings.Randomizer();
    const PreferenceEdits::BoundPair pairs[] = {{10, 100}, {50, 90}, {-20, 30}, {5, 60}, {7, 200}, {-45, 135}, {2, 4}};
    for (int i = 0; i < PreferenceEdits::kBoundCount; ++i) PreferenceEdits::WriteBounds(options, PreferenceEdits::kBounds[i], pairs[i]);
    BigEndian::Write16(options.bytes + 26, RandomizerOptions::kInitialised | RandomizerOptions::kMonochromatic |
                                               RandomizerOptions::kRealisticFrames | RandomizerOptions::kFlipVertical);
    return settings;
}

PreferenceEdits::BoundPair Bounds(const PreferenceSettings& settings, int bound) {
    return PreferenceEdits::ReadBounds(*const_cast<PreferenceSettings&>(settings).Randomizer(), PreferenceEdits::kBounds[bound]);
}

struct PrefsRun {
    int16_t result = 0;
    bool redraw = false;
    std::vector<std::string> moves;
    qvhost::UiReport report;
};

class PrefsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { alerts_ = std::make_unique<AlertLog>("1"); }
    void TearDown() override { alerts_.reset(); }

    // The dialog over `settings`, run modally while the steps drive it.
    PrefsRun RunDialog(PreferenceSettings& settings, const std::string& steps, std::string libraryFolder = kLibraryFolder) {
        PrefsRun run;
        const HostCall call{};
        PrefsContext context{call, settings, [libraryFolder] { return libraryFolder; },
                             [&run](const std::string& folder) { run.moves.push_back(folder); }};
        run.report = qvhost::DriveDialogs(UiSteps(steps), {}, [&] {
            PrefsDialog dialog(context, nullptr);
            run.result = dialog.RunModal();
            run.redraw = dialog.RedrawNeeded();
        });
        EXPECT_TRUE(run.report.completed) << run.report.error;
        return run;
    }

    std::unique_ptr<AlertLog> alerts_;
};

// Steps that wait for the dialog, then act in it. What follows typed keys or clicks goes by the
// keyboard too (Return for Apply, Escape for Cancel): input reaches the dialog in the order it was
// sent, where a posted press could overtake it.
std::string InDialog(const std::string& steps) { return "await Preferences; " + steps; }

}  // namespace

// Everything the record holds comes into the controls and goes back from them: Apply without a
// change leaves every byte as it was, and nothing the preview shows changed.
TEST_F(PrefsDialogTest, ApplyWithoutAChangeStoresTheRecordAsItWas) {
    const PreferenceSettings before = ShownRecord();
    PreferenceSettings settings = before;
    const PrefsRun run = RunDialog(settings, InDialog("press 1"));
    EXPECT_EQ(run.result, PrefsIds::kApply);
    EXPECT_FALSE(run.redraw);
    EXPECT_EQ(std::memcmp(settings.bytes, before.bytes, sizeof before.bytes), 0);
    EXPECT_EQ(alerts_->Text(), "");
}

// A record from elsewhere may hold any number: the dialog opens on it, shows each bound held to
// its range with the pair in order, and stores that.
TEST_F(PrefsDialogTest, ARecordOutOfRangeIsShownAndStoredHeldToTheRanges) {
    PreferenceSettings settings = ShownRecord();
    uint8_t* randomizer = settings.Randomizer()->bytes;
    BigEndian::WriteI16(randomizer + 0, 300);    // colour 300..-5
    BigEndian::WriteI16(randomizer + 2, -5);
    BigEndian::WriteI16(randomizer + 4, 5000);   // blur 500.0
    BigEndian::WriteI16(randomizer + 20, 40);    // 40 frames
    settings.bytes[PreferenceSettings::kRulerUnits] = 9;
    PreferenceEdits::WriteColour(settings, PreferenceSettings::kGuideColour, {0, 0, 0});
    BigEndian::Write16(settings.bytes + PreferenceSettings::kGuideColour, 4000);
    const PrefsRun run = RunDialog(settings, InDialog("press 1"));
    EXPECT_EQ(run.result, PrefsIds::kApply);
    EXPECT_EQ(Bounds(settings, 0), (PreferenceEdits::BoundPair{255, 255}));
    EXPECT_EQ(Bounds(settings, 1), (PreferenceEdits::BoundPair{999, 999}));
    EXPECT_EQ(Bounds(settings, 6), (PreferenceEdits::BoundPair{6, 6}));
    EXPECT_EQ(BigEndian::ReadI16(randomizer + 0), 255);
    EXPECT_EQ(BigEndian::ReadI16(randomizer + 4), 999);
    EXPECT_EQ(settings.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kInches);
    EXPECT_EQ(BigEndian::Read16(settings.bytes + PreferenceSettings::kGuideColour), 255);
    EXPECT_EQ(alerts_->Text(), "");
}

// A number typed in a lower bound above its upper raises the upper once it is entered; one typed
// in an upper bound below its lower lowers the lower. Numbers on their way ("2" of "200") push
// nothing.
TEST_F(PrefsDialogTest, TypedBoundsPushTheOtherBoundOfTheirPair) {
    PreferenceSettings settings = ShownRecord();   // colour 10..100, blur 5.0..9.0, frames 2..4
    const PrefsRun run = RunDialog(settings, InDialog("hit 25; key Ctrl+A; key 2; key 0; key 0; key Tab; "
                                                 "hit 35; key Ctrl+A; key 2; key Tab; "
                                                 "hit 73; key Ctrl+A; key 3; key Tab; key Return"));
    EXPECT_EQ(run.result, PrefsIds::kApply);
    EXPECT_EQ(Bounds(settings, 0), (PreferenceEdits::BoundPair{200, 200}));
    EXPECT_EQ(Bounds(settings, 1), (PreferenceEdits::BoundPair{20, 20}));
    EXPECT_EQ(Bounds(settings, 6), (PreferenceEdits::BoundPair{3, 4}));
    EXPECT_EQ(alerts_->Text(), "");
}

// A randomizer never set (flag word 0) shows the defaults the random frames would take. Applied
// with every box clear, its bounds stay the user's: the initialised flag keeps the flag word from
// reading as never set, which would have the next random frame put the defaults back.
TEST_F(PrefsDialogTest, ANeverSetRandomizerShowsTheDefaultsAndKeepsTheUsersBoundsWithEveryBoxClear) {
    PreferenceSettings settings{};
    SetDefaultPreferences(settings);
    ASSERT_EQ(PreferenceEdits::RandomizerFlags(*settings.Randomizer()), 0);
    const PrefsRun run = RunDialog(settings, InDialog("hit 80; hit 81; hit 83; hit 84; "
                                                      "hit 25; key Ctrl+A; key 4; key 0; key Tab; key Return"));
    EXPECT_EQ(run.result, PrefsIds::kApply);
    EXPECT_EQ(PreferenceEdits::RandomizerFlags(*settings.Randomizer()), RandomizerOptions::kInitialised);
    RandomizerOptions defaults{};
    SetDefaultRandomizerOptions(defaults);
    EXPECT_EQ(Bounds(settings, 0), (PreferenceEdits::BoundPair{40, 255}));
    for (int i = 1; i < PreferenceEdits::kBoundCount; ++i)
        EXPECT_EQ(Bounds(settings, i), PreferenceEdits::ReadBounds(defaults, PreferenceEdits::kBounds[i])) << i;
}

// A number out of range meets the framework's range check, and Apply does not store it.
TEST_F(PrefsDialogTest, ANumberOutOfRangeIsRefusedWithTheRangeAlert) {
    PreferenceSettings settings = ShownRecord();
    const PrefsRun run = RunDialog(settings, InDialog("hit 28; key Ctrl+A; key 3; key 0; key 0; key Escape"));
    EXPECT_EQ(run.result, PrefsIds::kCancel);
    EXPECT_NE(alerts_->Text().find("255"), std::string::npos) << alerts_->Text();
    EXPECT_EQ(Bounds(settings, 0), (PreferenceEdits::BoundPair{10, 100}));
}

// Reset puts the randomizer's defaults into the controls only: Cancel after it leaves the record,
// Apply after it stores them, with the initialised flag kept.
TEST_F(PrefsDialogTest, ResetReachesTheRecordOnlyThroughApply) {
    const PreferenceSettings before = ShownRecord();
    PreferenceSettings cancelled = before;
    EXPECT_EQ(RunDialog(cancelled, InDialog("press 21; press 2")).result, PrefsIds::kCancel);
    EXPECT_EQ(std::memcmp(cancelled.bytes, before.bytes, sizeof before.bytes), 0);

    PreferenceSettings applied = before;
    EXPECT_EQ(RunDialog(applied, InDialog("press 21; press 1")).result, PrefsIds::kApply);
    RandomizerOptions defaults{};
    SetDefaultRandomizerOptions(defaults);
    for (int i = 0; i < PreferenceEdits::kBoundCount; ++i)
        EXPECT_EQ(Bounds(applied, i), PreferenceEdits::ReadBounds(defaults, PreferenceEdits::kBounds[i])) << i;
    EXPECT_EQ(PreferenceEdits::RandomizerFlags(*applied.Randomizer()), 0x003D);
    // The preferences beside the randomizer are as they were.
    EXPECT_EQ(applied.bytes[PreferenceSettings::kFlags], before.bytes[PreferenceSettings::kFlags]);
    EXPECT_EQ(applied.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kMillimeters);
}

// The check boxes: turning automatic rotation on and off flips bit 0x40 of the flags byte and no
// other; the others reach their bytes and flags.
TEST_F(PrefsDialogTest, TheCheckBoxesSetTheirBitsAndLeaveTheOthers) {
    PreferenceSettings settings = ShownRecord();   // 0x01 | 0x04 | 0x40: rotation off
    RunDialog(settings, InDialog("hit 3; hit 4; hit 5; hit 79; hit 80; key Return"));
    EXPECT_EQ(settings.bytes[PreferenceSettings::kFlags], 0x05);
    EXPECT_EQ(settings.bytes[PreferenceSettings::kBackgroundProcessingOff], 0);
    EXPECT_EQ(settings.bytes[PreferenceSettings::kStartWithLastStack], 0);
    EXPECT_EQ(PreferenceEdits::RandomizerFlags(*settings.Randomizer()),
              RandomizerOptions::kInitialised | RandomizerOptions::kRealisticFrames | RandomizerOptions::kFlipVertical |
                  RandomizerOptions::kFlipHorizontal);
    RunDialog(settings, InDialog("hit 3; key Return"));
    EXPECT_EQ(settings.bytes[PreferenceSettings::kFlags], 0x45);
}

// What the preview shows decides the redraw: Picas does, Keep Library Open alone does not.
TEST_F(PrefsDialogTest, TheRulerUnitsAreStoredAndAskForARedrawWhereKeepLibraryOpenDoesNot) {
    PreferenceSettings settings = ShownRecord();
    const PrefsRun units = RunDialog(settings, InDialog("hit 14; pick Picas; key Return"));
    EXPECT_EQ(settings.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kPicas);
    EXPECT_TRUE(units.redraw);

    const PrefsRun keep = RunDialog(settings, InDialog("hit 85; key Return"));
    EXPECT_EQ(settings.bytes[PreferenceSettings::kKeepLibraryOpen], 0);
    EXPECT_FALSE(keep.redraw);
}

// A change of the guides' green alone, made in the colour well, is a change the preview shows. The
// well opens with its red selected: Tab takes the green, Return ends the well, then the dialog.
TEST_F(PrefsDialogTest, AGreenOnlyChangeOfTheGuideColourAsksForARedraw) {
    PreferenceSettings settings = ShownRecord();   // guides 200, 100, 50
    const PrefsRun run = RunDialog(settings, InDialog("hit 12; key Tab; key 1; key 2; key 8; key Return; key Return"));
    EXPECT_EQ(run.result, PrefsIds::kApply);
    EXPECT_EQ(PreferenceEdits::ReadColour(settings, PreferenceSettings::kGuideColour), (PreferenceEdits::Rgb{200, 128, 50}));
    EXPECT_TRUE(run.redraw);
    EXPECT_EQ(PreferenceEdits::ReadColour(settings, PreferenceSettings::kPreviewAreaColour), (PreferenceEdits::Rgb{10, 20, 30}));
}

// The folder browser: cancelled, or left on the folder the library is in, it hands nothing over;
// a folder elsewhere goes to the caller, and the dialog shows the library's folder as it then
// stands. Nothing of the record changes either way.
TEST_F(PrefsDialogTest, MoveHandsOverOnlyAFolderOtherThanTheLibrarysOwn) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string here = temp;
    while (!here.empty() && here.back() == '\\') here.pop_back();
    wchar_t desktopPath[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktopPath)));
    const std::string desktop = Utf16ToUtf8(desktopPath);
    const std::string browse = "hit 17; await \"Browse for Folder\"; press ";
    const std::string back = "; await Preferences; press 2";
    struct Case {
        const char* what;
        std::string libraryFolder;
        const char* button;
        bool moved;
    };
    const Case cases[] = {
        {"cancelled", here, "2", false},
        // The Desktop, where the folder browser stands when it opens, whether or not the system
        // honours the selection asked for (Wine's does not always).
        {"the library's own folder", desktop, "1", false},
        {"a folder where no library is", here + "\\Quorvel Nowhere", "1", true},
    };
    for (const Case& c : cases) {
        PreferenceSettings settings = ShownRecord();
        const PreferenceSettings before = settings;
        const PrefsRun run = RunDialog(settings, InDialog(browse + c.button + back), c.libraryFolder);
        EXPECT_EQ(run.result, PrefsIds::kCancel) << c.what;
        EXPECT_EQ(run.moves.size(), c.moved ? 1u : 0u) << c.what;
        if (!run.moves.empty()) {
            EXPECT_FALSE(run.moves.front().empty()) << c.what;
            EXPECT_NE(run.moves.front(), c.libraryFolder) << c.what;
        }
        EXPECT_EQ(std::memcmp(settings.bytes, before.bytes, sizeof before.bytes), 0) << c.what;
    }
}

namespace {

// The items of the preferences in the order Tab reaches them, walked as the system's dialog loop
// walks them, once the dialog is up; and the places of two of its items, in its client
// coordinates.
struct PrefsLayout {
    std::vector<int> tabOrder;
    RECT items[2]{};
};

std::optional<PrefsLayout> ReadLayoutWhenUp(int16_t first, int16_t second) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    HWND dialog = nullptr;
    while (!dialog && std::chrono::steady_clock::now() < end) {
        dialog = FindWindowW(L"#32770", L"Preferences");
        if (!dialog || !IsWindowVisible(dialog)) {
            dialog = nullptr;
            Sleep(10);
        }
    }
    if (!dialog) return std::nullopt;
    PrefsLayout layout;
    const HWND start = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND stop = start; stop && layout.tabOrder.size() < 200;) {
        layout.tabOrder.push_back(GetDlgCtrlID(stop));
        stop = GetNextDlgTabItem(dialog, stop, FALSE);
        if (stop == start) break;
    }
    int16_t which[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        GetWindowRect(GetDlgItem(dialog, which[i]), &layout.items[i]);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&layout.items[i]), 2);
    }
    return layout;
}

// Where a picture the steps take is written: the folder QUORVEL_SHOTS names, else the temporary one.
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

// How many pixels of the label part of an item (right of its box) differ between two pictures.
int LabelPixelsThatDiffer(const qvhost::RasterImage& a, const qvhost::RasterImage& b, const RECT& item) {
    int differ = 0;
    for (int32_t y = std::max<LONG>(item.top - 1, 0); y < std::min<LONG>(item.bottom + 1, a.height); ++y)
        for (int32_t x = item.left + 16; x < std::min<LONG>(item.right, a.width); ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) ++differ;
    return differ;
}

}  // namespace

// Tab reads the dialog as it is laid out, from the first check box (where the focus starts) down
// the left, the colours and rulers on the right, Move, the randomizer's rows to its check boxes,
// and Apply and Cancel last. The focused check box shows the focus round its label and Space turns
// it; a swatch reached by Tab opens its colour well on Space.
TEST_F(PrefsDialogTest, TabFollowsTheLayoutAndSpaceTurnsTheFocusedCheckBox) {
    std::vector<int> expected{PrefsIds::kAutomaticRotation, PrefsIds::kBackgroundProcessing, PrefsIds::kStartWithLastStack,
                              PrefsIds::kKeepLibraryOpen,   PrefsIds::kPreviewAreaColour,    PrefsIds::kGuideColour,
                              PrefsIds::kRulerUnits,        PrefsIds::kCentreRulers,         PrefsIds::kMoveLibrary,
                              PrefsIds::kResetRandomizer};
    for (const PreferenceEdits::RandomizerBound& bound : PreferenceEdits::kBounds) {
        expected.push_back(bound.lowerEdit);
        expected.push_back(bound.upperEdit);
    }
    for (const PreferenceEdits::FlagBox& box : PreferenceEdits::kFlagBoxes) expected.push_back(box.item);
    expected.push_back(PrefsIds::kApply);
    expected.push_back(PrefsIds::kCancel);

    PreferenceSettings settings = ShownRecord();   // rotation and background processing off
    const std::string focusOnFirst = ShotPath("prefs-focus-first.png"), focusOnSecond = ShotPath("prefs-focus-second.png");
    std::optional<PrefsLayout> layout;
    std::thread reader([&] { layout = ReadLayoutWhenUp(PrefsIds::kAutomaticRotation, PrefsIds::kBackgroundProcessing); });
    const PrefsRun run = RunDialog(settings, InDialog("snap " + focusOnFirst + "; key Space; key Tab; snap " + focusOnSecond +
                                                      "; key Space; key Return"));
    reader.join();
    EXPECT_EQ(run.result, PrefsIds::kApply);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->tabOrder, expected);
    // Space turned the two boxes on, one after the other.
    EXPECT_FALSE(settings.HasFlag(PreferenceSettings::kAutomaticRotationOff));
    EXPECT_EQ(settings.bytes[PreferenceSettings::kBackgroundProcessingOff], 0);
    // The focus left the first label for the second: each label looks different in the two
    // pictures (its frame of dots), however its box changed.
    const qvhost::RasterImage first = ReadShot(focusOnFirst), second = ReadShot(focusOnSecond);
    ASSERT_EQ(first.width, second.width);
    EXPECT_GT(LabelPixelsThatDiffer(first, second, layout->items[0]), 20);
    EXPECT_GT(LabelPixelsThatDiffer(first, second, layout->items[1]), 20);

    // Five stops on, the guides' swatch: Space opens its well, whose red Tab leaves for the green.
    PreferenceSettings guides = ShownRecord();   // guides 200, 100, 50
    const PrefsRun well = RunDialog(guides, InDialog("key Tab; key Tab; key Tab; key Tab; key Tab; key Space; key Tab; "
                                                     "key 1; key 2; key 8; key Return; key Return"));
    EXPECT_EQ(well.result, PrefsIds::kApply);
    EXPECT_EQ(PreferenceEdits::ReadColour(guides, PreferenceSettings::kGuideColour), (PreferenceEdits::Rgb{200, 128, 50}));
}
