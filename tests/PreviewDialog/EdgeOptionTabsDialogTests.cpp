// The Edge and Option tabs as a user works them beside the preview dialog: a type chosen in an
// empty edge row's menu roughens the applied frame until it is undone; on a host that takes new
// layers the Options page shows, its choices are stored, and Apply writes the frame the preview
// showed whichever way it hands it over; on other hosts there is no Options page to show, and a
// run there takes neither the page nor the choice from the next run in a host that has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "DialogRuns.h"
#include "QuorvelEdges.h"
#include "SettingsLayout.h"

using namespace previewdialog;

namespace {

// A generated frame with the Edge tab shown: the start of the edge runs.
const std::string kEdgeShown = "menu 18301; menu 18507; in Edge";

// The stored block of a run with its one layer.
struct StoredBlock {
    std::vector<uint8_t> bytes;
    ParameterBlockView View() { return ParameterBlockView(bytes.data(), static_cast<int64_t>(bytes.size())); }
    RecordRef Layer() { return View().Layer(0); }
    RecordRef Header() { return View().Block(); }
};

StoredBlock BlockOf(const DialogRun& run) {
    EXPECT_EQ(run.startAnswer, kApplied) << run.error;
    EXPECT_TRUE(run.alerts.empty());
    StoredBlock block{run.parameters};
    EXPECT_EQ(block.View().LayerCount(), 1);
    return block;
}

TEST(EdgeTabDialog, WaveChosenInAnEmptyRowsMenuTurnsItOnMakesItCurrentAndRoughensTheFrameUntilUndone) {
    // Row 2's menu opens under the click with no entry marked.
    const std::string chooseWave = kEdgeShown + "; hit 18; pick Wave; out";
    const DialogRun plain = RunFromDefaults(kEdgeShown + "; out; press 1");
    const DialogRun waved = RunFromDefaults(chooseWave + "; press 1");
    const DialogRun undone = RunFromDefaults(chooseWave + "; " + kUndo + "; press 1");

    StoredBlock wavedBlock = BlockOf(waved);
    const RecordRef slot = EdgeOf(wavedBlock.Layer(), 2);
    EXPECT_EQ(slot.Get(EdgeLayout::kOn), 1);
    EXPECT_EQ(slot.Get(EdgeLayout::kType), kEdgeWave);
    EXPECT_EQ(wavedBlock.Layer().Get(LayerLayout::kEdgeIndex), 2) << "the row is current";
    for (int other : {0, 1, 3}) EXPECT_EQ(EdgeOf(wavedBlock.Layer(), other).Get(EdgeLayout::kType), 0) << other;

    StoredBlock undoneBlock = BlockOf(undone);
    EXPECT_EQ(EdgeOf(undoneBlock.Layer(), 2).Get(EdgeLayout::kType), 0);
    EXPECT_EQ(EdgeOf(undoneBlock.Layer(), 2).Get(EdgeLayout::kOn), 0);
    BlockOf(plain);

    EXPECT_GT(ChangedPixels(plain.Output(), waved.Output()), 100) << "the wave roughens the frame's edge";
    EXPECT_EQ(ChangedPixels(plain.Output(), undone.Output()), 0);
}

// A generated frame with a yellow border and the Options page shown, on a host that takes new
// layers.
const std::string kOptionsShown =
    "menu 18301; menu 18503; in Border; hit 25; out; menu 18509; "
    "in Options";

TEST(OptionTabDialog, EachWayIsStoredAsChosenAndApplyWritesTheFrameThePreviewShowed) {
    const struct {
        const char* what;
        std::string steps;
        int option, layered;
    } runs[] = {
        {"a fresh run: Apply Each Frame to New Layer", "", 2, 0},
        {"Apply to New Layer", "; hit 1", 1, 0},
        {"Apply to Current Layer", "; hit 3", 0, 0},
        // The stand-in host takes no layer masks: the mask is offered disabled and not taken.
        {"Apply as Layer Mask, not offered", "; hit 4", 2, 0},
    };
    for (const auto& r : runs) {
        const std::string shot = ShotPath("options-tab.png");
        const DialogRun run =
            RunFromDefaults(kOptionsShown + r.steps + "; shot " + shot + "; out; press 1", '8BIM');
        StoredBlock block = BlockOf(run);
        EXPECT_EQ(block.Header().Get(BlockLayout::kOutputOption), r.option) << r.what;
        EXPECT_EQ(block.Header().Get(BlockLayout::kLayeredOutputMode), r.layered) << r.what;
        // The preview showed the border over the photo, and so does the document after Apply,
        // whether the frame went onto the photo or onto new layers above it.
        const int applied = CountSamples(run.Output(), 255, 255, 0);
        const int shown = CountColour(ReadShot(shot), RGB(255, 255, 0));
        EXPECT_GT(applied, 1000) << r.what;
        EXPECT_GT(shown, 300) << r.what;
    }
}

TEST(OptionTabDialog, AHostWithoutNewLayersHasNoOptionsPageToShow) {
    const std::string windows = ShotPath("option-windows.txt");
    DeleteFileA(windows.c_str());
    const DialogRun run = RunFromDefaults("menu 18507; menu 18509; windows \"" + windows + "\"; press 1");
    EXPECT_EQ(run.startAnswer, kApplied) << run.error;
    std::vector<std::string> titles = ReadCaptions(windows);
    EXPECT_TRUE(Contains(titles, "\tEdge")) << "the Edge page the menu showed";
    EXPECT_FALSE(Contains(titles, "\tOptions"));
}

// The output mode the run wrote for the host ('Rslt').
int32_t OutputModeWritten(const DialogRun& run) {
    const auto& written = run.session->ResultDescriptor();
    const qvhost::DescriptorValue* mode = written ? written->Find('Rslt') : nullptr;
    return mode ? std::get<int32_t>(mode->value) : INT32_MIN;
}

// A run in a host without layers shows no Options page and merges the frames into the photo. The
// next run in a host that takes new layers finds the page in the Frame Stack palette again (a click
// on its tab there shows it), and Apply hands the result over the way the user chose before: from
// the preference record, or, when the runs start with the last used stack, from that stack.
TEST(OptionTabDialog, TheChoiceAndTheOptionsPageOutliveARunInAHostWithoutLayers) {
    for (const bool startWithLastStack : {false, true}) {
        SCOPED_TRACE(startWithLastStack ? "starting with the last used stack" : "starting with the default stack");
        const UserPreferencesFile defaults(kDefaultLibraryPath, [&](PreferenceSettings& settings) {
            KeepDialogAtItsOwnSize(settings);
            settings.bytes[PreferenceSettings::kStartWithLastStack] = startWithLastStack ? 1 : 0;
        });
        const std::string shape = std::string(kAddShape) + "; ";
        const DialogRun chosen =
            RunDialog(shape + "menu 18509; in Options; hit 1; out; press 1", 600, 400, {}, nullptr, '8BIM');
        ASSERT_EQ(chosen.startAnswer, kApplied) << chosen.error;
        ASSERT_EQ(OutputModeWritten(chosen), 1) << "Apply to New Layer";

        const DialogRun layerless = RunDialog(shape + "press 1", 600, 400, {}, nullptr, 'QVts');
        ASSERT_EQ(layerless.startAnswer, kApplied) << layerless.error;
        EXPECT_EQ(OutputModeWritten(layerless), 3) << "merged into the photo";

        // The Options tab stands beside the Frame Stack tab in the palette's bar.
        const std::string shot =
            ShotPath(startWithLastStack ? "options-after-a-host-without-layers-last-used.png" : "options-after-a-host-without-layers.png");
        const DialogRun again = RunDialog("in \"Frame Stack\"; click 105 8; out; in Options; shot " + shot + "; out; press 1",
                                          600, 400, {}, nullptr, '8BIM');
        ASSERT_EQ(again.startAnswer, kApplied) << again.error;
        EXPECT_EQ(OutputModeWritten(again), 1);
        EXPECT_EQ(StoredBlock{again.parameters}.Header().Get(BlockLayout::kOutputOption), BlockLayout::kOutputToNewLayer);
        const TabPlacements placements = ReadTabPlacements(StoredUserPreferences());
        const auto stack = std::find_if(placements.begin(), placements.end(),
                                        [](const TabPlacement& p) { return p.type == 0 && p.top != 0; });
        ASSERT_NE(stack, placements.end());
        EXPECT_EQ(stack->nextTemplate, 16780) << "the Options page follows the Frame Stack page";
    }
}

}  // namespace
