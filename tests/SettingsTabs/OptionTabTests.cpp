// The Option tab over a real parameter block on a host that takes new layers: the mode the two
// output bytes stand for (bad bytes read as the mode they fall to and stay), what each choice
// stores and whether the preview is composed again, the ways the host or the run cannot carry out
// offered disabled with their bytes left alone (whether or not a layer can be edited), and the tab
// after the editor fits the choices.
#include <gtest/gtest.h>

#include "HostServices.h"
#include "OptionTab.h"
#include "OutputOptions.h"
#include "TabsFixture.h"

namespace {

OSErr16 AnswerVersion(uint32_t /*signature*/, uint32_t /*key*/, int32_t /*index*/, intptr_t* simple, Handle* /*complex*/) {
    if (simple) *simple = 0x000D0000;
    return 0;
}

class OptionTabs : public TabsTest {
protected:
    // The host is one that takes new layers ('8BIM').
    void SetUp() override {
        TabsTest::SetUp();
        record_.propertyProcs = &properties_;
        record_.hostSig = '8BIM';
        ASSERT_EQ(RecordHostInfo(&record_), 0);
        ASSERT_TRUE(IsPhotoshopHost());
    }
    void TearDown() override {
        record_.hostSig = 0;
        RecordHostInfo(&record_);
        TabsTest::TearDown();
    }
    // A document that is a layer with transparency and layer masks both ways lets the run write
    // layered output; then one frame layer, selected, and the tabs.
    void SetUpLayer(bool layeredOutput) {
        const int32_t offered = layeredOutput ? 1 : 0;
        record_.inTransparencyMask = record_.inLayerMasks = record_.outLayerMasks = offered;
        filter_.SetupRun();
        MakeStack(1);
        BuildTabs();
        Select(0);
        tabs_->UpdateAll();
    }
    OptionTab& Options() { return static_cast<OptionTab&>(Tab(kOptionTab)); }
    RecordRef Header() { return View().Block(); }
    std::pair<int, int> Bytes() {
        return {Header().Get(BlockLayout::kOutputOption), Header().Get(BlockLayout::kLayeredOutputMode)};
    }
    void SetBytes(uint8_t option, uint8_t layered) {
        Header().Set(BlockLayout::kOutputOption, option);
        Header().Set(BlockLayout::kLayeredOutputMode, layered);
    }
    bool Enabled(int16_t item) { return IsWindowEnabled(Options().ItemWindow(item)) != FALSE; }

    PropertyProcs properties_{1, 1, &AnswerVersion, nullptr};
};

TEST_F(OptionTabs, AFreshBlockShowsEachFrameToNewLayerAndBadBytesShowTheModeTheyFallToAndStay) {
    SetUpLayer(true);
    EXPECT_EQ(Bytes(), (std::pair<int, int>{2, 0}));
    EXPECT_EQ(Options().ShownChoice(), OutputMode::kEachFrameToNewLayer);

    const struct {
        uint8_t option, layered;
        OutputMode shown;
    } cases[] = {
        {1, 0, OutputMode::kNewLayer},       {0, 0, OutputMode::kCurrentLayer},  {0, 4, OutputMode::kLayerMask},
        {0, 5, OutputMode::kClippingMask},   {7, 0, OutputMode::kCurrentLayer},  {0, 9, OutputMode::kCurrentLayer},
        {1, 9, OutputMode::kNewLayer},       {2, 4, OutputMode::kLayerMask},     {255, 255, OutputMode::kCurrentLayer},
    };
    for (const auto& c : cases) {
        SetBytes(c.option, c.layered);
        tabs_->UpdateAll();
        EXPECT_EQ(Options().ShownChoice(), c.shown) << int{c.option} << "/" << int{c.layered};
        EXPECT_EQ(Bytes(), (std::pair<int, int>{c.option, c.layered})) << "left as stored";
    }
}

TEST_F(OptionTabs, LayerMaskStoresZeroAndFourAndRecomposesSwitchingNewLayerModesDoesNot) {
    SetUpLayer(true);
    const struct {
        OutputMode chosen;
        int option, layered;
        bool recomposed;
    } steps[] = {
        {OutputMode::kNewLayer, 1, 0, false},           // from the fresh block's each frame
        {OutputMode::kEachFrameToNewLayer, 2, 0, false},
        {OutputMode::kLayerMask, 0, 4, true},
        {OutputMode::kCurrentLayer, 0, 0, true},        // clears the layered byte
        {OutputMode::kClippingMask, 0, 5, true},
        {OutputMode::kNewLayer, 1, 0, true},
    };
    for (const auto& step : steps) {
        ForgetRecompose();
        const int undoBefore = preview_->undoSteps;
        Options().SetChoice(step.chosen);
        EXPECT_EQ(Bytes(), (std::pair<int, int>{step.option, step.layered})) << int(step.chosen);
        EXPECT_EQ(Recomposed(), step.recomposed) << int(step.chosen);
        EXPECT_EQ(Options().ShownChoice(), step.chosen);
        EXPECT_EQ(preview_->undoSteps, undoBefore) << "the click's item hit makes the one step";
    }
}

TEST_F(OptionTabs, WaysTheRunCannotCarryOutAreDisabledAndTheTabShowsTheChoicesTheEditorFitted) {
    SetUpLayer(false);
    for (int16_t item = OptionTab::kFirstChoice; item <= OptionTab::kLastChoice; ++item)
        EXPECT_EQ(Enabled(item), item <= 3) << "no layered output: no masks; item " << item;
    // A mask the block asks for that this run cannot write shows, disabled, and stays as stored.
    SetBytes(0, 4);
    tabs_->UpdateAll();
    EXPECT_EQ(Options().ShownChoice(), OutputMode::kLayerMask);
    EXPECT_EQ(Bytes(), (std::pair<int, int>{0, 4}));
    // The editor's fitting of the choices to the run comes first; the tab then shows what it left.
    editor_->Open(std::move(tabs_));
    EXPECT_EQ(Bytes(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(Options().ShownChoice(), OutputMode::kCurrentLayer);
    // The choice is the stack's: without an editable layer the same ways are offered.
    Select(-1);
    editor_->UpdateCommandStates();
    for (int16_t item = OptionTab::kFirstChoice; item <= OptionTab::kLastChoice; ++item)
        EXPECT_EQ(Enabled(item), item <= 3) << "no editable layer; item " << item;
}

TEST_F(OptionTabs, EveryChoiceIsOfferedOnALayeredRunAndTheHostKindDecidesEachFrame) {
    SetUpLayer(true);
    for (int16_t item = OptionTab::kFirstChoice; item <= OptionTab::kLastChoice; ++item) EXPECT_TRUE(Enabled(item)) << item;

    const struct {
        OutputHost host;
        OutputMode mode;
        bool offered;
    } cases[] = {
        {{true, true, kHostKindOther}, OutputMode::kEachFrameToNewLayer, true},
        {{true, true, kHostKindElements}, OutputMode::kEachFrameToNewLayer, false},
        {{true, true, kHostKindElements}, OutputMode::kNewLayer, true},
        {{true, false, kHostKindOther}, OutputMode::kClippingMask, false},
        {{true, true, kHostKindPhotoPnt}, OutputMode::kLayerMask, true},
        {{false, true, kHostKindOther}, OutputMode::kNewLayer, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputModeOffered(c.mode, c.host), c.offered) << int(c.mode) << " kind " << c.host.kind;
        // A mode a host cannot carry out is one the fitting takes away.
        uint8_t block[BlockLayout::kLayers] = {};
        const RecordRef header(block);
        StoreOutputMode(header, c.mode);
        FitOutputChoicesToHost(header, c.host);
        EXPECT_EQ(OutputModeOf(header) == c.mode, c.offered) << int(c.mode) << " kind " << c.host.kind;
    }
}

}  // namespace
