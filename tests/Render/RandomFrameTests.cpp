// Random frames: frames picked from a frames library and stacked with background settings drawn
// between the randomizer preferences' bounds, from a seeded generator so that runs repeat.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AlertLog.h"
#include "BigEndian.h"
#include "ColorConversion.h"
#include "File.h"
#include "GreyJpeg.h"
#include "HostCall.h"
#include "HostMemory.h"
#include "LayerState.h"
#include "PreferenceSettings.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "RandomFrames.h"
#include "TempFolder.h"

namespace {

// A randomizer setting: lower and upper bounds as stored (either may be the larger).
struct Pair {
    // Either field may hold the larger bound: the draw takes the smaller as its low end, so {5, 3}
    // and {3, 5} cover the same values.
    int16_t first, second;
};
struct Randomizer {
    // The defaults are the values SetRandomizer writes when a test passes {}: three to five frames
    // a run, noise 0 to 250, and the flips, all records and random blend modes on, with realistic
    // frames left off.
    Pair colour{0, 255}, blur{0, 50}, size{-10, 10}, opacity{25, 100}, orientation{-90, 90}, frames{3, 5};
    uint8_t noiseFirst = 0, noiseSecond = 250;
    uint16_t flags = RandomizerOptions::kInitialised | RandomizerOptions::kFlipHorizontal |
                     RandomizerOptions::kFlipVertical | RandomizerOptions::kUseAllRecords |
                     RandomizerOptions::kRandomBlendModes;
};

// The random background settings a layer received.
struct DrawnSettings {
    ColorRecord colour;
    int opacity, noise, angle, flipHorizontal, flipVertical, blendMode;
    // Blur and size come back as floats: a stored blur of 25 reads 2.5, and a stored size of -10
    // reads 0.9, as the exact-bounds test checks.
    float blur, size;
};

// Each test gets a filter over its own stack state, an RGB filter record and a frames library
// opened in a temporary folder; the randomizer preferences are shared, so they are saved and put
// back around each test.
class RandomFrameTest : public testing::Test {
protected:
    void SetUp() override {
        ResetHostMemoryForTesting();
        record_.filterRect = Rect16{0, 0, 100, 150};
        record_.planes = 3;
        record_.imageMode = 3;  // RGB
        // filter_ holds a reference to hostCall_, so the call is filled in place here before its
        // scope starts.
        hostCall_ = HostCall{.record = &record_};
        call_.emplace(hostCall_);
        // Preferences() is global; without this copy and the restore in TearDown, one test's
        // bounds would leak into the next.
        std::memcpy(savedOptions_, Preferences().Randomizer()->bytes, sizeof savedOptions_);
        ASSERT_EQ(library_.OpenAt((folder_ / "Quorvel.sdb").c_str()), 0);
    }
    void TearDown() override {
        // The order undoes SetUp: preferences back, layer states and the parameters handle freed,
        // and the host call's scope ended last, after everything that might still use it.
        std::memcpy(Preferences().Randomizer()->bytes, savedOptions_, sizeof savedOptions_);
        state_.layerStates.Release();
        DisposeHandle(record_.parameters);
        record_.parameters = nullptr;
        call_.reset();
    }

    // `layers` plain layers under the photo, the photo row selected.
    void MakeStack(int layers) {
        // The earlier run's layer states are released before the parameters are reset, so each run
        // starts from an empty stack plus `layers` fresh records.
        state_.layerStates.Release();
        filter_.SetDefaultParameters(0);
        ASSERT_EQ(filter_.ResizeStackStorage(layers, false), 0);
        for (int i = 0; i < layers; ++i) filter_.Stack().InitLayerRecord(i, false);
        filter_.Stack().SetTargetLayerPos(0);
        filter_.Stack().SetSelectedListPos(0);
    }
    // A grey frame file in the library; its RID.
    int32_t AddFrame(const std::string& name, uint8_t grey, bool writeFile = true) {
        // With writeFile false, the row still goes into the library but no file exists at the
        // path; this is how the tests make a missing frame.
        const std::string path = folder_ / name;
        if (writeFile) {
            EXPECT_TRUE(WriteGreyJpeg(path, 8, 6, grey));
        }
        QVDatabaseRecord row(&library_, "Frames");
        int32_t type = 0;
        // StorePath returns the path as the library keeps it and sets `type`; columns 1, 2 and 3
        // take the name, that type and the stored path.
        const std::string stored = library_.StorePath(path.c_str(), type);
        row.SetText(1, name.c_str());
        row.SetInteger(2, type);
        row.SetText(3, stored.c_str());
        row.Save();
        // The RID is read after Save, once the row has been given one.
        return row.Rid();
    }
    void SetRandomizer(const Randomizer& r) {
        uint8_t* bytes = Preferences().Randomizer()->bytes;
        int offset = 0;
        // The six pairs go in this order as two big-endian 16-bit values each, four bytes a pair,
        // filling bytes 0 to 23; the noise bounds follow at 24 and 25, and the flags, big-endian,
        // at 26 and 27.
        for (const Pair& pair : {r.colour, r.blur, r.size, r.opacity, r.orientation, r.frames}) {
            BigEndian::WriteI16(bytes + offset, pair.first);
            BigEndian::WriteI16(bytes + offset + 2, pair.second);
            offset += 4;
        }
        bytes[24] = r.noiseFirst;
        bytes[25] = r.noiseSecond;
        BigEndian::Write16(bytes + 26, r.flags);
    }
    // A null `shown` stands for no library browser; `invertSource` is the Alt key, which swaps the
    // browser's list and the whole library.
    bool AddRandomFrame(RandomDraws& draws, bool invertSource = false, const std::vector<int32_t>* shown = nullptr) {
        Quorvel::RandomFrameContext context{&library_, draws, shown};
        return filter_.AddRandomFrame(invertSource, context);
    }
    std::vector<uint8_t> BlockBytes() {
        // The bytes are copied out, so a test can compare the block before and after a run.
        const ParameterBlockView view = View();
        return std::vector<uint8_t>(view.Bytes(), view.Bytes() + view.Length());
    }
    ParameterBlockView View() {
        // Built afresh on each call from the handle and its current size, so it sees the layers a
        // run has just added.
        return ParameterBlockView(reinterpret_cast<uint8_t*>(*record_.parameters), GetHandleSize(record_.parameters));
    }
    int LayerCount() { return View().LayerCount(); }
    DrawnSettings Drawn(int layer) {
        // The angle and flips are read from the layer record; the colour, opacity, noise, blend
        // mode, blur and size come from its background effect.
        const RecordRef record = View().Layer(layer);
        const RecordRef effect = EffectOf(record, EffectLayout::kBackground);
        return {ColorRecord::Load(effect.At(EffectLayout::kColour)),
                effect.Get(EffectLayout::kOpacity),
                effect.Get(EffectLayout::kNoise),
                record.Get(LayerLayout::kAngle),
                record.Get(LayerLayout::kFlipHorizontal),
                record.Get(LayerLayout::kFlipVertical),
                effect.Get(EffectLayout::kBlendMode),
                effect.Get(EffectLayout::kBlur),
                effect.Get(EffectLayout::kSize)};
    }
    std::string SourceText(int layer) {
        // The source field is read as a NUL-terminated string: the frame file's full path.
        return reinterpret_cast<const char*>(View().Layer(layer).At(LayerLayout::kSource));
    }

    FilterRecord record_{};
    HostCall hostCall_;
    // Optional so that the scope can begin in SetUp, after hostCall_ has been filled, and end in
    // TearDown.
    std::optional<HostCallScope> call_;
    StackState state_;
    // Declared after hostCall_ and state_, which it is built from by reference.
    Quorvel filter_{hostCall_, state_};
    TempFolder folder_;
    QVDatabase library_;
    uint8_t savedOptions_[RandomizerOptions::kSize] = {};
};

// Each draw is the generator's next value brought into its bounds, through several refills of
// the generator's state (one each 624 values): a caller whose working values did not survive a
// refill drew numbers far outside its bounds, 32 frames where 3 to 5 were asked for.
TEST(RandomDrawsTest, EachDrawIsTheGeneratorsNextValueWithinItsBoundsAcrossRefills) {
    struct Case {
        int32_t first, second;
    };
    const Case cases[] = {{3, 5}, {5, 3}, {-90, 90}, {0, 255}, {-32768, 32767}, {INT32_MIN, INT32_MAX}, {7, 7}};
    for (const uint32_t seed : {1u, 7u, 4294967295u}) {
        RandomDraws draws(seed);
        std::mt19937 reference(seed);
        int64_t made = 0;
        // Each pass takes one or two generator values, so 3 * 624 + 5 passes cross at least three
        // refills of the 624-value state.
        for (int i = 0; i < 3 * 624 + 5; ++i) {
            const Case c = cases[i % std::size(cases)];
            SCOPED_TRACE("seed " + std::to_string(seed) + ", draw " + std::to_string(i) + ", bounds " +
                         std::to_string(c.first) + " " + std::to_string(c.second));
            // The reference orders the bounds itself, so the swapped case {5, 3} must give the
            // same values as {3, 5}.
            const int64_t lo = std::min(c.first, c.second), hi = std::max(c.first, c.second);
            int64_t expected = lo;
            // Equal bounds such as {7, 7} take no generator value and do not count as a draw; the
            // reference skips them too, to stay in step with the generator.
            if (lo != hi) {
                // For bounds {5, 3}, lo is 3 and hi is 5, so the value is 3 plus the next value
                // mod 3. For the full int32 range, hi - lo + 1 is 2^32, so the raw 32-bit value is
                // added to INT32_MIN; int64 holds every result.
                expected = lo + static_cast<int64_t>(reference() % static_cast<uint64_t>(hi - lo + 1));
                ++made;
            }
            ASSERT_EQ(draws.Between(c.first, c.second), expected);
            // An index below a count of 6 frames, between the bounded draws.
            ASSERT_EQ(draws.Below(6), static_cast<int32_t>(reference() % 6));
            // Below always takes a value, whatever the bounds, so it always counts.
            made += 1;
        }
        EXPECT_EQ(draws.DrawsMade(), made);
    }
}

TEST_F(RandomFrameTest, TheSameSeedRepeatsTheStackByteForByteAndAnotherSeedDoesNot) {
    AddFrame("grey.jpg", 128);
    AddFrame("dark.jpg", 40);
    AddFrame("light.jpg", 220);
    SetRandomizer({});
    const AlertLog alerts;
    auto run = [&](uint32_t seed) {
        // Each run starts from a fresh one-layer stack, so any difference in the bytes comes from
        // the seed alone.
        MakeStack(1);
        RandomDraws draws(seed);
        EXPECT_TRUE(AddRandomFrame(draws));
        EXPECT_GT(draws.DrawsMade(), 0);
        return BlockBytes();
    };
    const std::vector<uint8_t> first = run(7);
    // One layer plus at least three frames from the default bounds.
    EXPECT_GE(LayerCount(), 4);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
    EXPECT_EQ(alerts.Text(), "");
}

// Each bound below is checked against the ordered values whether the pairs and the noise bytes are
// stored ordered or swapped.
TEST_F(RandomFrameTest, DrawsStayWithinTheirBoundsWhicheverWayRoundTheyAreStored) {
    AddFrame("grey.jpg", 128);
    AddFrame("dark.jpg", 40);
    Randomizer ordered;
    ordered.colour = {10, 200};
    ordered.blur = {5, 30};
    ordered.size = {-20, 15};
    ordered.opacity = {30, 90};
    ordered.orientation = {-45, 60};
    ordered.frames = {3, 5};
    ordered.noiseFirst = 20;
    ordered.noiseSecond = 80;
    // No flip flags, so neither flip is drawn; random blend modes are on, so the mode is drawn.
    ordered.flags = RandomizerOptions::kInitialised | RandomizerOptions::kRandomBlendModes;
    Randomizer swapped = ordered;
    for (Pair* pair : {&swapped.colour, &swapped.blur, &swapped.size, &swapped.opacity, &swapped.orientation, &swapped.frames})
        std::swap(pair->first, pair->second);
    std::swap(swapped.noiseFirst, swapped.noiseSecond);

    const AlertLog alerts;
    for (const bool swap : {false, true}) {
        SetRandomizer(swap ? swapped : ordered);
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (swap ? ", bounds swapped" : ""));
            MakeStack(0);
            RandomDraws draws(seed);
            ASSERT_TRUE(AddRandomFrame(draws));
            ASSERT_GE(LayerCount(), 3);
            ASSERT_LE(LayerCount(), 5);
            for (int i = 0; i < LayerCount(); ++i) {
                const DrawnSettings s = Drawn(i);
                EXPECT_EQ(s.colour.space, 0);
                for (const int16_t component : s.colour.components) {
                    EXPECT_GE(component, 10);
                    EXPECT_LE(component, 200);
                }
                EXPECT_GE(s.opacity, 30);
                EXPECT_LE(s.opacity, 90);
                EXPECT_GE(s.noise, 20);
                EXPECT_LE(s.noise, 80);
                EXPECT_GE(s.angle, -45);  // no flips asked for: the angle as drawn
                EXPECT_LE(s.angle, 60);
                EXPECT_EQ(s.flipHorizontal + s.flipVertical, 0);
                // A blur stored as 5 to 30 reads 0.5 to 3.0, a tenth of the stored value; the
                // small slack allows for float rounding.
                EXPECT_GE(s.blur, 0.5f - 1e-6f);
                EXPECT_LE(s.blur, 3.0f + 1e-6f);
                // A size stored as -20 to 15 reads 0.8 to 1.15, that is 1 plus the stored value in
                // hundredths.
                EXPECT_GE(s.size, 0.8f - 1e-6f);
                EXPECT_LE(s.size, 1.15f + 1e-6f);
                // Modes 2 and 8 are no modes of the menu.
                EXPECT_GE(s.blendMode, 1);
                EXPECT_LE(s.blendMode, 12);
                EXPECT_NE(s.blendMode, 2);
                EXPECT_NE(s.blendMode, 8);
            }
        }
    }
    EXPECT_EQ(alerts.Text(), "");
}

TEST_F(RandomFrameTest, EqualBoundsGiveTheirValueWithoutADraw) {
    // With every pair equal, one frame in the library and random blend modes off, nothing remains
    // to draw, so DrawsMade stays 0.
    AddFrame("grey.jpg", 128);  // one frame: picking it needs no draw either
    Randomizer exact;
    exact.colour = {128, 128};
    exact.blur = {25, 25};
    exact.size = {-10, -10};
    exact.opacity = {60, 60};
    exact.orientation = {30, 30};
    // Two frames, both the one library frame, each with the exact settings.
    exact.frames = {2, 2};
    exact.noiseFirst = exact.noiseSecond = 7;
    exact.flags = RandomizerOptions::kInitialised;
    SetRandomizer(exact);
    MakeStack(0);
    const AlertLog alerts;
    RandomDraws draws(3);
    ASSERT_TRUE(AddRandomFrame(draws));
    EXPECT_EQ(draws.DrawsMade(), 0);
    ASSERT_EQ(LayerCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const DrawnSettings s = Drawn(i);
        EXPECT_EQ(SourceText(i), folder_ / "grey.jpg");
        // The single colour bound 128 fills all four components.
        EXPECT_EQ((std::vector<int16_t>(s.colour.components, s.colour.components + 4)),
                  (std::vector<int16_t>{128, 128, 128, 128}));
        EXPECT_EQ(s.colour.opacity, 255);
        EXPECT_EQ(s.opacity, 60);
        EXPECT_EQ(s.noise, 7);
        EXPECT_EQ(s.angle, 30);
        EXPECT_FLOAT_EQ(s.blur, 2.5f);
        EXPECT_FLOAT_EQ(s.size, 0.9f);
        EXPECT_EQ(s.blendMode, EffectLayout::kNormal);  // the new layer's default stays
    }
    EXPECT_EQ(alerts.Text(), "");
}

// Either way the run adds nothing: the block's bytes are unchanged, no draw is made, and exactly
// one alert is logged.
TEST_F(RandomFrameTest, AFrameThatCannotBeInsertedGetsNoDrawsAndTheRunOneAlert) {
    Randomizer options;
    // Four picks of one missing file give the count of 4 in the alert.
    options.frames = {4, 4};
    SetRandomizer(options);
    struct Case {
        const char* name;
        int layers;
        bool fileExists;
        const char* alert;
    };
    const Case cases[] = {
        {"full stack", BlockLayout::kMaxLayers, true, "alert 16006 answered 1: Quorvel cannot use more than 32 frames.\n"},
        {"missing file", 1, false,
         "alert 16013 answered 1: Could not locate 4 frame images, the first \"gone.jpg\". The disk, CD, or server "
         "may be off-line, or the files have been moved.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied so that each case holds only its own frame.
        library_.ExecDML("delete from Frames;");
        AddFrame(c.fileExists ? "grey.jpg" : "gone.jpg", 128, c.fileExists);
        MakeStack(c.layers);
        const std::vector<uint8_t> before = BlockBytes();
        const AlertLog alerts;
        RandomDraws draws(5);
        EXPECT_FALSE(AddRandomFrame(draws));
        EXPECT_EQ(alerts.Text(), c.alert);
        EXPECT_EQ(BlockBytes(), before);
        // Settings are drawn only for a frame that is inserted, so a refused frame takes none.
        EXPECT_EQ(draws.DrawsMade(), 0);
    }
}

// A frame whose file is missing is passed over: the other frames drawn still go onto the stack,
// and one alert at the end names the first missing file and how many were missing.
TEST_F(RandomFrameTest, AMissingFrameFileIsPassedOverAndToldOnceForTheRun) {
    AddFrame("gone.jpg", 128, false);
    AddFrame("grey.jpg", 128);
    Randomizer options;
    // Six picks from two frames, one of them missing: each seed splits the six between layers
    // added and files missed.
    options.frames = {6, 6};
    SetRandomizer(options);
    bool sawBoth = false;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MakeStack(1);
        const AlertLog alerts;
        RandomDraws draws(seed);
        const bool added = AddRandomFrame(draws);
        // MakeStack(1) left one layer, so the new layers are the count less one; the picks not on
        // the stack are the misses.
        const int layers = LayerCount() - 1;
        const int missing = 6 - layers;
        // The run reports success only if at least one frame went on.
        EXPECT_EQ(added, layers > 0);
        for (int i = 0; i < layers; ++i) EXPECT_EQ(SourceText(i), folder_ / "grey.jpg");
        std::string expected;
        // One miss names its file; several give the count and the first file's name, worded in the
        // plural.
        if (missing == 1) {
            expected = "alert 16013 answered 1: Could not locate frame image \"gone.jpg\". The disk, CD, or server may "
                       "be off-line, or the file has been moved.\n";
        } else if (missing > 1) {
            expected = "alert 16013 answered 1: Could not locate " + std::to_string(missing) +
                       " frame images, the first \"gone.jpg\". The disk, CD, or server may be off-line, or the files "
                       "have been moved.\n";
        }
        EXPECT_EQ(alerts.Text(), expected);
        sawBoth = sawBoth || (layers > 0 && missing > 0);
    }
    // The seeds draw both frames in one run, so a missing one is seen followed by a found one.
    EXPECT_TRUE(sawBoth);
}

// Three ways with nothing to pick: an empty library, no library at all, and a library whose only
// frame has an inner mask while realistic frames are off.
TEST_F(RandomFrameTest, NoFrameToPickAddsNothingQuietly) {
    SetRandomizer({});
    MakeStack(1);
    const std::vector<uint8_t> before = BlockBytes();
    const AlertLog alerts;
    RandomDraws draws(9);
    EXPECT_FALSE(AddRandomFrame(draws));
    Quorvel::RandomFrameContext noLibrary{nullptr, draws};
    EXPECT_FALSE(filter_.AddRandomFrame(false, noLibrary));

    // A three-part frame (one with an inner mask of its own) is picked only with the option for
    // realistic frames.
    const int32_t rid = AddFrame("grey.jpg", 128);
    library_.ExecDML(("insert into InMaskPreviews (RID) values (" + std::to_string(rid) + ");").c_str());
    EXPECT_FALSE(AddRandomFrame(draws));
    // Alt does not help: the masked frame stays out from either source.
    EXPECT_FALSE(AddRandomFrame(draws, true));
    EXPECT_EQ(BlockBytes(), before);
    EXPECT_EQ(draws.DrawsMade(), 0);
    EXPECT_EQ(alerts.Text(), "");

    Randomizer realistic;
    // With the option on, the masked frame can be picked; at the default three to five frames this
    // gives at least three layers on top of the one already there.
    realistic.flags |= RandomizerOptions::kRealisticFrames;
    SetRandomizer(realistic);
    EXPECT_TRUE(AddRandomFrame(draws));
    EXPECT_GE(LayerCount(), 1 + 3);
    EXPECT_EQ(alerts.Text(), "");
}

// Where the frames come from: the list the library browser shows (a category, a search) unless
// "use all records" asks for the whole library, Alt held (the source inverted) swapping the two;
// without the browser, the whole library. Frames with an inner mask of their own come only with
// the option for realistic frames, from either source; ids the library no longer holds are
// dropped. The seed draws every candidate within six picks, so the frames a run used are exactly
// the source's.
TEST_F(RandomFrameTest, TheFramesComeFromTheBrowsersListOrTheWholeLibraryAsTheOptionsAndAltSay) {
    const int32_t plain = AddFrame("plain.jpg", 128);
    AddFrame("other.jpg", 40);
    const int32_t masked = AddFrame("masked.jpg", 220);
    library_.ExecDML(("insert into InMaskPreviews (RID) values (" + std::to_string(masked) + ");").c_str());
    // An id 100 past the last row added, so the library holds no such frame; listing it in the
    // category checks that it is dropped.
    const int32_t gone = masked + 100;
    const std::vector<int32_t> category{masked, plain, gone}, onlyMasked{masked}, empty;

    constexpr uint16_t kAll = RandomizerOptions::kUseAllRecords, kRealistic = RandomizerOptions::kRealisticFrames;
    struct Case {
        const char* name;
        uint16_t flags;
        bool alt;
        const std::vector<int32_t>* shown;
        std::set<std::string> frames;  // none: nothing is added
    };
    // "use all records" and Alt each switch the source, so together they give back the category;
    // with no browser, the whole library is the source either way.
    const Case cases[] = {
        {"the category", 0, false, &category, {"plain.jpg"}},
        {"the category with realistic frames", kRealistic, false, &category, {"masked.jpg", "plain.jpg"}},
        {"use all records", kAll, false, &category, {"plain.jpg", "other.jpg"}},
        {"use all records with realistic frames", kAll | kRealistic, false, &category,
         {"plain.jpg", "other.jpg", "masked.jpg"}},
        {"Alt: the whole library", 0, true, &category, {"plain.jpg", "other.jpg"}},
        {"Alt with use all records: the category", kAll, true, &category, {"plain.jpg"}},
        {"no browser", 0, false, nullptr, {"plain.jpg", "other.jpg"}},
        {"no browser, Alt", kAll, true, nullptr, {"plain.jpg", "other.jpg"}},
        {"an empty search", 0, false, &empty, {}},
        {"an empty search, use all records", kAll, false, &empty, {"plain.jpg", "other.jpg"}},
        {"masked frames only", 0, false, &onlyMasked, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Randomizer options;
        options.frames = {6, 6};
        options.flags = RandomizerOptions::kInitialised | c.flags;
        SetRandomizer(options);
        MakeStack(0);
        const AlertLog alerts;
        RandomDraws draws(5);
        // A run adds something exactly when the source has a usable frame.
        EXPECT_EQ(AddRandomFrame(draws, c.alt, c.shown), !c.frames.empty());
        std::set<std::string> used;
        // Only the file name is kept: the text after the path's last backslash.
        for (int i = 0; i < LayerCount(); ++i) used.insert(SourceText(i).substr(SourceText(i).rfind('\\') + 1));
        EXPECT_EQ(used, c.frames);
        // With frames 6 to 6, a run that adds anything adds all six layers.
        EXPECT_EQ(LayerCount(), c.frames.empty() ? 0 : 6);
        EXPECT_EQ(alerts.Text(), "");
    }
}

TEST_F(RandomFrameTest, OptionsNeverSetTakeThePreferenceDefaults) {
    AddFrame("grey.jpg", 128);
    // All zero bytes: the initialised flag is off, so the run fills in the defaults before
    // drawing.
    std::memset(Preferences().Randomizer()->bytes, 0, RandomizerOptions::kSize);
    MakeStack(0);
    const AlertLog alerts;
    RandomDraws draws(11);
    ASSERT_TRUE(AddRandomFrame(draws));
    RandomizerOptions expected;
    // The defaults plus the initialised flag; byte 27 is the low byte of the big-endian flags that
    // start at byte 26.
    SetDefaultRandomizerOptions(expected);
    expected.bytes[27] |= RandomizerOptions::kInitialised;
    EXPECT_EQ(std::memcmp(Preferences().Randomizer()->bytes, expected.bytes, RandomizerOptions::kSize), 0);
    // Three to five frames, at 25 to 100 percent opacity, shrunk by up to a tenth.
    EXPECT_GE(LayerCount(), 3);
    EXPECT_LE(LayerCount(), 5);
    for (int i = 0; i < LayerCount(); ++i) {
        EXPECT_GE(Drawn(i).opacity, 25);
        // Size stored between -10 and 0 reads 0.9 to 1.0.
        EXPECT_GE(Drawn(i).size, 0.9f - 1e-6f);
        EXPECT_LE(Drawn(i).size, 1.0f + 1e-6f);
    }
    EXPECT_EQ(alerts.Text(), "");
}

}  // namespace
