// The preferences as a user meets them: opened from the preview dialog's Edit menu and from the
// library browser's, showing what the preferences file holds, and what Apply stores reaching the
// file for the next run.
#include <gtest/gtest.h>

#include <string>

#include "DialogRuns.h"
#include "PreferenceEdits.h"
#include "PreferencesFile.h"
#include "VantrelFileUtils.h"

using namespace previewdialog;

namespace {

constexpr const char* kPreferences = "menu 16003";
constexpr const char* kAwaitPreferences = "await Preferences";
constexpr const char* kAwaitPreview = "await \"Quorvel 4.6 - *\"";
constexpr COLORREF kFace = RGB(0x3F, 0x3F, 0x3F);

// Preferences with the flags byte's other bits set (the selection warning and the welcome page
// off) and automatic rotation on, and colour bounds of 10..100.
void KnownPreferences(PreferenceSettings& settings) {
    KeepDialogAtItsOwnSize(settings);
    settings.SetFlag(PreferenceSettings::kNoSelectionWarning, true);
    settings.SetFlag(PreferenceSettings::kWelcomePageOff, true);
    RandomizerOptions& options = *settings.Randomizer();
    SetDefaultRandomizerOptions(options);
    PreferenceEdits::WriteBounds(options, PreferenceEdits::kBounds[0], {10, 100});
}

}  // namespace

// Picas and automatic rotation off, applied in one run, are in the file after it; the next run's
// dialog shows rotation off (a click turns it on again) and keeps the units and the other bits.
// Typing 200 in the lower colour bound raised the upper one.
TEST(PreferencesDialog, WhatApplyStoresReachesTheFileAndTheNextRunShowsIt) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const std::string shot = ShotPath("preferences-from-preview.png"), during = ShotPath("preferences-during.txt"),
                      after = ShotPath("preferences-after.txt");
    DeleteFileA(during.c_str());
    DeleteFileA(after.c_str());
    const DialogRun first = RunDialog(std::string(kPreferences) + "; " + kAwaitPreferences + "; snap " + shot +
                                      "; windows " + during + "; hit 3; hit 25; key Ctrl+A; key 2; key 0; key 0; key Tab; hit 14; pick Picas; "
                                      "key Return; " +
                                      kAwaitPreview + "; windows " + after + "; press 2");
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.startAnswer, kCancelled);
    // The palettes stood aside while the preferences were up, and came back after.
    const std::vector<std::string> shownDuring = ReadCaptions(during), shownAfter = ReadCaptions(after);
    EXPECT_TRUE(Contains(shownDuring, "Preferences")) << ::testing::PrintToString(shownDuring);
    EXPECT_FALSE(Contains(shownDuring, "Frame Stack")) << ::testing::PrintToString(shownDuring);
    EXPECT_TRUE(Contains(shownAfter, "Frame Stack")) << ::testing::PrintToString(shownAfter);
    PreferenceSettings stored = StoredUserPreferences();
    EXPECT_EQ(stored.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kPicas);
    EXPECT_EQ(stored.bytes[PreferenceSettings::kFlags], 0x45);
    EXPECT_EQ(PreferenceEdits::ReadBounds(*stored.Randomizer(), PreferenceEdits::kBounds[0]),
              (PreferenceEdits::BoundPair{200, 200}));
    // The dialog was drawn in the interface's face.
    EXPECT_GT(CountColour(ReadShot(shot), kFace), 20000);

    const DialogRun second =
        RunDialog(std::string(kPreferences) + "; " + kAwaitPreferences + "; hit 3; key Return; " + kAwaitPreview + "; press 2");
    ASSERT_EQ(second.error, "");
    stored = StoredUserPreferences();
    EXPECT_EQ(stored.bytes[PreferenceSettings::kFlags], 0x05);
    EXPECT_EQ(stored.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kPicas);
}

// Cancel after Reset leaves the randomizer as it was, in the record and in the file.
TEST(PreferencesDialog, ResetThenCancelLeavesTheRandomizerAsItWas) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const DialogRun run = RunDialog(std::string(kPreferences) + "; " + kAwaitPreferences +
                                    "; press 21; press 2; " + kAwaitPreview + "; press 2");
    ASSERT_EQ(run.error, "");
    PreferenceSettings stored = StoredUserPreferences();
    EXPECT_EQ(PreferenceEdits::ReadBounds(*stored.Randomizer(), PreferenceEdits::kBounds[0]),
              (PreferenceEdits::BoundPair{10, 100}));
}

// The library browser's Edit menu opens the preferences over the browser, which is still there
// when they close.
TEST(PreferencesDialog, TheLibraryBrowserOpensThePreferencesOverItself) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const std::string shot = ShotPath("preferences-over-library.png"), windows = ShotPath("preferences-windows.txt");
    DeleteFileA(windows.c_str());
    // The menu's command is the browser's while an item of the browser has the focus.
    const DialogRun run = RunDialog("menu 18510; in \"Quorvel 4.6 • Library\"; hit 3; menu 16003; out; " +
                                    std::string(kAwaitPreferences) + "; shot " + shot + "; windows " + windows +
                                    "; hit 85; key Return; " +
                                    kAwaitPreview + "; press 2");
    ASSERT_EQ(run.error, "");
    const std::vector<std::string> lines = ReadCaptions(windows);
    EXPECT_TRUE(Contains(lines, "Preferences")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "Quorvel 4.6 • Library")) << ::testing::PrintToString(lines);
    EXPECT_EQ(StoredUserPreferences().bytes[PreferenceSettings::kKeepLibraryOpen], 1);
}

// The Guide Color well opens the colour picker over the preferences; the cancel command (a host's
// "press 2", the system's IDCANCEL) takes it down as Escape does, and the colour stays.
TEST(PreferencesDialog, TheColourPickerTakesTheCancelCommand) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const DialogRun run = RunDialog(std::string(kPreferences) + "; " + kAwaitPreferences +
                                    "; hit 12; await \"\"; press 2; " + kAwaitPreferences + "; key Return; " +
                                    kAwaitPreview + "; press 2");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
    const PreferenceSettings stored = StoredUserPreferences();
    EXPECT_EQ(PreferenceEdits::ReadColour(stored, PreferenceSettings::kGuideColour), (PreferenceEdits::Rgb{0, 255, 255}));
}

// Steps that end with the picker up over the preferences over the preview dialog: the run's guard
// cancels all three, the picker first, and the run returns, naming what was left up.
TEST(PreferencesDialog, TheGuardEndsAPickerLeftUpOverThePreferences) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const DialogRun run =
        RunDialog(std::string(kPreferences) + "; " + kAwaitPreferences + "; hit 12; await \"\"");
    EXPECT_NE(run.error.find("was still up"), std::string::npos) << run.error;
    EXPECT_EQ(run.startAnswer, kCancelled);
}

// The preview shows round the photo the colour the preferences give its area, and a new one at
// once after Apply: red typed into the colour well of Preview Area.
TEST(PreferencesDialog, ThePreviewAreaTakesThePreferencesColourOnApply) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const std::string before = ShotPath("preview-area-before.png"), after = ShotPath("preview-area-after.png");
    const DialogRun run = RunDialog(std::string("point 640 300; snap ") + before + "; " + kPreferences +
                                    "; " + kAwaitPreferences + "; hit 7; await \"\"; hitin 1 5 5; key Ctrl+A; "
                                    "key 2; key 0; key 0; key Tab; hit 9; " + kAwaitPreferences + "; key Return; " +
                                    kAwaitPreview + "; point 640 300; snap " + after + "; press 2");
    ASSERT_EQ(run.error, "");
    // Above the photo, which the preview shows whole and in its middle.
    EXPECT_EQ(PixelAt(ReadShot(before), 20, 10), RGB(78, 78, 78));
    EXPECT_EQ(PixelAt(ReadShot(after), 20, 10), RGB(200, 78, 78));
    EXPECT_EQ(PreferenceEdits::ReadColour(StoredUserPreferences(), PreferenceSettings::kPreviewAreaColour),
              (PreferenceEdits::Rgb{200, 78, 78}));
}

// The ruler units open their menu over the preferences at once after the dialog came to the front:
// while the menu is up, the randomizer's rows stay drawn (their number wells) and so does the menu
// (its white face), at once and a second later.
TEST(PreferencesDialog, TheUnitsMenuOpensOverAWhollyDrawnDialogAndStaysOnTop) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KnownPreferences);
    const std::string opened = ShotPath("preferences-units-open.png"), later = ShotPath("preferences-units-later.png");
    const DialogRun run = RunDialog(std::string("wait 800; ") + kPreferences + "; await Preferences; hit 14; awaitpopup; snap " +
                                    opened + "; wait 1000; snap " + later + "; key Escape; " + kAwaitPreferences +
                                    "; press 2; " + kAwaitPreview + "; press 2");
    ASSERT_EQ(run.error, "");
    constexpr COLORREF kWell = RGB(0x2F, 0x2F, 0x2F), kMenuFace = RGB(255, 255, 255);
    for (const std::string& shot : {opened, later}) {
        const qvhost::RasterImage image = ReadShot(shot);
        EXPECT_GT(CountColour(image, kWell), 5000) << shot;      // fourteen number wells
        EXPECT_GT(CountColour(image, kMenuFace), 4000) << shot;  // the menu of six units
    }
}
