// Every window comes back after a box: whatever the user opens over the preview dialog or the
// library browser (a picker, a dialog of settings, a system dialog, a box of the toolbox library, an
// alert, the browser's own notes and questions), the windows that were up before it are up after
// it, in the same order on the screen, and drawn where they stood, in front of the preview dialog;
// and the library browser, up and selected at the start of a run, takes the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BatchSettings.h"
#include "DialogRuns.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "QVDatabase.h"
#include "TempFolder.h"
#include "Utf.h"

using namespace previewdialog;

namespace {

constexpr const char* kBrowser = "\"Quorvel 4.6 \xE2\x80\xA2 Library\"";
constexpr const char* kAwaitPreview = "await \"Quorvel 4.6 - *\"";
constexpr size_t kLayerCountByte = 21;  // the low byte of the block's big-endian layer count

// One window as a "places" step wrote it: its class and title, and its place on the screen.
struct Place {
    std::string name;  // "class<TAB>title"
    RECT rect{};
};

std::vector<Place> ReadPlaces(const std::string& path) {
    std::vector<Place> places;
    for (const std::string& line : ReadCaptions(path)) {
        const size_t at = line.rfind('\t');
        if (at == std::string::npos) continue;
        Place place{line.substr(0, at), {}};
        std::istringstream numbers(line.substr(at + 1));
        numbers >> place.rect.left >> place.rect.top >> place.rect.right >> place.rect.bottom;
        places.push_back(place);
    }
    return places;
}

std::vector<std::string> Names(const std::vector<Place>& places) {
    std::vector<std::string> names;
    for (const Place& place : places) names.push_back(place.name);
    return names;
}

bool IsPreviewDialog(const Place& place) { return place.name.find("\tQuorvel 4.6 - ") != std::string::npos; }

// The picture's top left: the top left of the windows' places within the screen, as a shot takes
// them.
POINT ShotOrigin(const std::vector<Place>& places) {
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    RECT area{};
    for (const Place& place : places) {
        RECT shown{};
        if (IntersectRect(&shown, &place.rect, &screen)) UnionRect(&area, &area, &shown);
    }
    return POINT{area.left, area.top};
}

// Of the pixels the window covers on the screen, the share that two pictures show alike. A window
// drawn where it stood shows what it showed; one the preview dialog covers shows the preview.
double SameShare(const qvhost::RasterImage& before, POINT beforeOrigin, const qvhost::RasterImage& after,
                 POINT afterOrigin, const RECT& window) {
    int64_t same = 0, all = 0;
    for (LONG y = window.top; y < window.bottom; ++y)
        for (LONG x = window.left; x < window.right; ++x) {
            const LONG bx = x - beforeOrigin.x, by = y - beforeOrigin.y, ax = x - afterOrigin.x, ay = y - afterOrigin.y;
            if (bx < 0 || by < 0 || bx >= before.width || by >= before.height) continue;
            if (ax < 0 || ay < 0 || ax >= after.width || ay >= after.height) continue;
            ++all;
            same += PixelAt(before, bx, by) == PixelAt(after, ax, ay) ? 1 : 0;
        }
    return all ? static_cast<double>(same) / static_cast<double>(all) : 0.0;
}

// The library holds the sample frames: the browser opens on them, and its boxes have frames to
// work on. Tool tips are off, so that no tip comes and goes between two pictures.
class WindowsAfterBoxes : public testing::Test {
protected:
    void SetUp() override {
        const std::string copies = folder / "Frames";
        ASSERT_TRUE(CopySampleFrames(copies));
        {
            QVDatabase database;
            ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
            FramesDatabaseHelper helper(&database, "Frames", &LibraryFolders::FolderThatMoves);
            ASSERT_EQ(helper.ImportFolder({FileSpec::FromPath(copies)}, false), 3);
        }
        WritePreferences(true);
    }

    // atOwnSize false: no place kept for the dialog, as in a first run, which opens it maximised.
    void WritePreferences(bool atOwnSize) {
        preferences.reset();
        preferences = std::make_unique<UserPreferencesFile>(libraryPath, [atOwnSize](PreferenceSettings& settings) {
            if (atOwnSize) KeepDialogAtItsOwnSize(settings);
            settings.SetFlag(PreferenceSettings::kHotHelpOff, true);
        });
    }

    // A run whose browser comes up over the preview dialog at the first tick, with the steps.
    DialogRun Run(const std::string& steps, BatchJob* job = nullptr) {
        qvhost::HostOptions options;
        options.pluginPath = endtoend::BinPath("Quorvel.8bf");
        options.document = Photo(600, 400);
        options.dialog = true;
        options.signature = 'QVts';
        if (job) options.batchJobAddress = reinterpret_cast<uintptr_t>(job);
        options.uiSteps = UiSteps(steps);
        options.uiDialogWaitMilliseconds = 60000;
        return RunSession(std::move(options));
    }

    TempFolder folder;
    std::string libraryPath = folder / "Quorvel.sdb";
    std::unique_ptr<UserPreferencesFile> preferences;
};

// The steps of the table name the files they drop by these words.
constexpr const char* kDroppedFrame = "{dropped frame}";
constexpr const char* kNoFrame = "{no frame}";

struct BoxCase {
    const char* name;
    // Steps before the windows are noted (from the browser come up and selected), and the box:
    // opened, answered, and the window the user works in awaited again.
    std::string setUp, box;
    bool batchJob = false;
    // The caption of a window of another program the box opened (the shell's folder window),
    // closed after the run: it would stand over the windows of the runs after it.
    const char* otherProgramWindow = nullptr;
};

// Closes that window as its close box would, and waits (bounded) until it has gone.
bool CloseOtherProgramWindow(const std::wstring& caption) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (HWND window = qvhost::OtherProgramWindow(caption); window; window = qvhost::OtherProgramWindow(caption)) {
        if (std::chrono::steady_clock::now() > end) return false;
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        for (int i = 0; i < 100 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(20);
    }
    return true;
}

// The Background tab comes forward as the user goes to its colour well: the windows are noted
// after that, as the picker finds them.
const std::string kShape = std::string("out; ") + kAddShape + "; " + kAwaitPreview + "; in Background; click 30 8; out; ";
const std::string kPicker = "in Background; hit 20; out; await \"\"; ";
const std::string kBackInBrowser = std::string("await ") + kBrowser;

const BoxCase kBoxes[] = {
    {"ColourPickerOK", kShape, kPicker + "press 9; out; " + kAwaitPreview},
    {"ColourPickerCancel", kShape, kPicker + "press 10; out; " + kAwaitPreview},
    {"ColourPickerEscape", kShape, kPicker + "key Escape; out; " + kAwaitPreview},
    {"Preferences", "", "menu 16003; await Preferences; press 2; " + kBackInBrowser},
    {"NewPreset", "", "menu 18107; await \"New Preset\"; press 2; " + kBackInBrowser},
    {"ImportFrame", "", "menu 18105; await Open; press 2; " + kBackInBrowser},
    {"About", "", "menu 16001; await About; press 1; " + kBackInBrowser},
    {"CheckForUpdate", "", "menu 18905; await \"Check for Update\"; press 1; " + kBackInBrowser},
    // The shell's folder window comes up in front; the user comes back with a click on the
    // preview dialog, beside the browser.
    {"OpenPresetFolder", "", "menu 18108; awaitother Presets; settle; out; click 450 20; " + std::string(kAwaitPreview), false,
     "Presets"},
    {"Batch", "", "menu 18103; await \"Quorvel Batch\"; press 2; " + kBackInBrowser, true},
    // The browser goes first: the file is dropped on the middle of the preview.
    {"AlertOverTheDialog", "press 32; out; " + std::string(kAwaitPreview) + "; ",
     "drop \"" + std::string(kNoFrame) + "\"; await \"Quorvel 4.6\"; press 1; " + kAwaitPreview},
    {"BrowserRemoveQuestion", "", "hitin 9 29 8; await \"Quorvel 4.6\"; press 1; " + kBackInBrowser},
    {"BrowserCopyNotice", "", "drop \"" + std::string(kDroppedFrame) + "\"; await \"Quorvel 4.6\"; press 1; " + kBackInBrowser},
};

std::string Replaced(std::string text, const std::string& word, const std::string& by) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
    return text;
}

class WindowsAfterABox : public WindowsAfterBoxes, public testing::WithParamInterface<BoxCase> {};

}  // namespace

TEST_P(WindowsAfterABox, EveryWindowUpBeforeItIsUpAfterItInItsOrderAndInFront) {
    const BoxCase& c = GetParam();
    TempFolder outside;
    const std::string dropped = outside / "Dropped Frame.jpg", noFrame = outside / "Not a frame.jpg";
    ASSERT_TRUE(CopyFileW(Utf8ToUtf16(endtoend::SourcePath("samples\\frames\\Oval Mat.jpg")).c_str(),
                          Utf8ToUtf16(dropped).c_str(), FALSE));
    ASSERT_TRUE(WriteTextFile(noFrame, "no picture here"));
    const std::string tag = std::string("box-") + c.name;
    const std::string shotBefore = ShotPath((tag + "-before.png").c_str()), shotAfter = ShotPath((tag + "-after.png").c_str());
    const std::string placesBefore = ShotPath((tag + "-before.txt").c_str()), placesAfter = ShotPath((tag + "-after.txt").c_str());
    DeleteFileA(placesBefore.c_str());
    DeleteFileA(placesAfter.c_str());
    const std::string box = Replaced(Replaced(c.box, kDroppedFrame, dropped), kNoFrame, noFrame);
    BatchJob job;
    // Wine restacks the windows of a program a moment after its activation changes (a box closing,
    // the browser coming up), and the program then puts its palettes back: each state is noted
    // once the windows stand still. What is compared is where the windows stand once the system
    // and the program are done with them.
    const std::string settled = "settle; ";
    const DialogRun run = Run(std::string("await ") + kBrowser + "; " + c.setUp + settled + "shot " + shotBefore +
                                  "; places " + placesBefore + "; " + box + "; " + settled + "shot " + shotAfter +
                                  "; places " + placesAfter + "; out; " +
                                  kAwaitPreview + "; press 2",
                              c.batchJob ? &job : nullptr);
    if (c.otherProgramWindow) {
        EXPECT_TRUE(CloseOtherProgramWindow(Utf8ToUtf16(c.otherProgramWindow)));
    }
    ASSERT_EQ(run.error, "");
    const std::vector<Place> before = ReadPlaces(placesBefore), after = ReadPlaces(placesAfter);
    // The browser and the palettes stood beside the preview dialog.
    ASSERT_GE(before.size(), 3u) << ::testing::PrintToString(Names(before));
    // The same windows, and where two of them overlap, the same one in front: the order the user
    // sees. (Of two palettes apart, Wine may list either first; nothing on the screen shows it.)
    std::vector<std::string> namesBefore = Names(before), namesAfter = Names(after);
    std::sort(namesBefore.begin(), namesBefore.end());
    std::sort(namesAfter.begin(), namesAfter.end());
    EXPECT_EQ(namesAfter, namesBefore) << ::testing::PrintToString(Names(after));
    auto rank = [](const std::vector<Place>& places, const std::string& name) {
        return std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.name == name; }) - places.begin();
    };
    for (size_t i = 0; i < before.size(); ++i)
        for (size_t j = i + 1; j < before.size(); ++j) {
            RECT common{};
            if (!IntersectRect(&common, &before[i].rect, &before[j].rect)) continue;
            EXPECT_LT(rank(after, before[i].name), rank(after, before[j].name))
                << before[i].name << " stood in front of " << before[j].name << ": "
                << ::testing::PrintToString(Names(after));
        }
    const qvhost::RasterImage pictureBefore = ReadShot(shotBefore), pictureAfter = ReadShot(shotAfter);
    const POINT originBefore = ShotOrigin(before), originAfter = ShotOrigin(after);
    for (const Place& place : after) {
        if (IsPreviewDialog(place)) continue;
        const auto stood = std::find_if(before.begin(), before.end(), [&](const Place& p) { return p.name == place.name; });
        ASSERT_NE(stood, before.end()) << place.name;
        EXPECT_TRUE(EqualRect(&stood->rect, &place.rect)) << place.name;
        // Drawn where it stood: most of its pixels as before (the browser's grid may show a frame
        // more or less), not the preview's over it.
        EXPECT_GT(SameShare(pictureBefore, originBefore, pictureAfter, originAfter, place.rect), 0.6) << place.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, WindowsAfterABox, testing::ValuesIn(kBoxes),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// With frames in the library the browser comes up at the first tick as the active window, the
// first frame selected, and stays the active window for as long as the user leaves it there: Return
// adds the frame to the stack (the preview dialog's Return would apply an empty stack and end the
// run), pressed at once, after a look, or once the preview has rendered. In a first run the dialog
// opens maximised, and the system's showing of it as its queue first runs empty (at the end of the
// first render) restores it, and the dialog maximises it again: neither takes the activation.
namespace {

struct FirstTickCase {
    const char* name;
    bool atOwnSize;
    std::string look;   // what the user does before Return; {shot} a picture once the screen stood still
};

const FirstTickCase kFirstTickCases[] = {
    {"AtOnce", true, ""},
    {"AfterTwoSeconds", true, "wait 2000; "},
    {"AfterFiveSeconds", true, "wait 5000; "},
    {"AfterTheFirstRender", true, "shot {shot}; "},
    {"FirstRunAtOnce", false, ""},
    {"FirstRunAfterTwoSeconds", false, "wait 2000; "},
    {"FirstRunAfterFiveSeconds", false, "wait 5000; "},
    {"FirstRunAfterTheFirstRender", false, "shot {shot}; "},
};

// A failure names the case, not its bytes.
void PrintTo(const FirstTickCase& c, std::ostream* out) { *out << c.name; }

class FirstTick : public WindowsAfterBoxes, public testing::WithParamInterface<FirstTickCase> {};

}  // namespace

TEST_P(FirstTick, TheBrowserTakesTheKeysAndKeepsThem) {
    const FirstTickCase& c = GetParam();
    if (!c.atOwnSize) WritePreferences(false);
    const std::string look = Replaced(c.look, "{shot}", ShotPath((std::string("first-tick-") + c.name + ".png").c_str()));
    // The browser is awaited again after the look: it is still the active window.
    const DialogRun run = Run(std::string("await ") + kBrowser + "; " + look + "await " + kBrowser + "; key Return; out; " +
                              kAwaitPreview + "; wait 500; press 1");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 1) << "Return added the selected frame";
    const std::string block(run.parameters.begin(), run.parameters.end());
    EXPECT_NE(block.find("Carved"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Looks, FirstTick, testing::ValuesIn(kFirstTickCases),
                         [](const testing::TestParamInfo<FirstTickCase>& info) { return std::string(info.param.name); });
