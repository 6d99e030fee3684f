// Every way a frame reaches the stack, through the editor the preview dialog and the library
// browser call, with every kind of frame file: the frame lies over the photo and the photo shows
// through its opening in Apply's output. A full stack refuses each way once, with one alert; an
// add loads and redraws once, after all its frames.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AlertLog.h"
#include "BigEndian.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "HostCall.h"
#include "HostMemory.h"
#include "HostSession.h"
#include "ImageFiles.h"
#include "LayerState.h"
#include "Libraries.h"
#include "LibraryWindow.h"
#include "LockedParameters.h"
#include "PSDialog.h"
#include "PreferenceSettings.h"
#include "PreviewEditor.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "RenderSession.h"
#include "SamplePresets.h"
#include "SettingsLayout.h"
#include "StubPreviewOwner.h"
#include "TempFolder.h"
#include "Utf.h"

namespace {

using qvhost::Document;

constexpr int32_t kWidth = 300, kHeight = 200;

// The preview dialog as the editor sees it, never shown: it counts the undo steps it is asked
// for and the refreshes of its commands.
class QuietPreview : public PSDialog {
public:
    QuietPreview() : PSDialog(0, DialogKind::Modal) {}
    bool PushUndoState() override {
        ++undoSteps;
        return true;
    }
    void UpdateMenus() override { ++refreshes; }
    int undoSteps = 0;
    int refreshes = 0;
};

// The dialog's side the filter leaves alerts with.
class AlertTaker : public StubPreviewOwner {
public:
    void LeaveAlert(int16_t alertId, const std::string& text) override { left.emplace_back(alertId, text); }
    std::vector<std::pair<int16_t, std::string>> left;
};

// The library browser showing one list of frames, as a category or a search leaves it.
class ShownList : public LibraryWindow {
public:
    explicit ShownList(std::vector<int32_t> rids) : rids_(std::move(rids)) {}
    void Show() override {}
    bool IsShown() const override { return true; }
    bool HasFocusedItem() const override { return false; }
    void SyncPreviewMode() override {}
    void ResetView() override {}
    void ImportFrames() override {}
    bool DoEditCommand(int16_t) override { return false; }
    std::optional<std::vector<int32_t>> ShownFrames() const override { return rids_; }

private:
    std::vector<int32_t> rids_;
};

// A photo of gradients, so that a frame drawn anywhere changes the pixel.
Document Photo() {
    Document photo(kWidth, kHeight, qvhost::ImageMode{qvhost::ColorMode::RGB, 8});
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                photo.SetSample(p, x, y, static_cast<uint16_t>(40 + (x * 3 + y * 2 + p * 50) % 160));
    return photo;
}

bool SamePixel(const Document& a, const Document& b, int32_t x, int32_t y) {
    for (int p = 0; p < 3; ++p)
        if (a.Sample(p, x, y) != b.Sample(p, x, y)) return false;
    return true;
}

// The photo seen through an opening: Deckle's paper is not quite white, so its opening lays a
// faint veil (a coverage of 17 in 255) over the photo; a filled opening is far from it.
bool PhotoShows(const Document& output, const Document& photo, int32_t x, int32_t y) {
    for (int p = 0; p < 3; ++p)
        if (std::abs(int{output.Sample(p, x, y)} - int{photo.Sample(p, x, y)}) > 24) return false;
    return true;
}

std::string TempPath(const std::string& name) {
    const char* temp = std::getenv("TEMP");
    return std::string(temp ? temp : ".") + "\\" + name;
}

enum class Kind { kJpeg, kAfx, kThreeFile };
constexpr const char* kFrameFiles[] = {"Oval Mat.jpg", "Deckle.AFX", "Carved.FRR"};

class FrameUseTest : public testing::Test {
protected:
    void SetUp() override {
        ResetHostMemoryForTesting();
        record_.filterRect = Rect16{0, 0, kHeight, kWidth};
        record_.planes = 3;
        record_.imageMode = 3;  // RGB
        hostCall_ = HostCall{.record = &record_, .number = 7};
        call_.emplace(hostCall_);
        filter_.Stack().SetTargetLayerPos(0);
        filter_.SetDefaultParameters(0);
        SetDefaultPreferences(Preferences());
        filter_.SetDialog(&owner_);
        editor_ = std::make_unique<PreviewEditor>(preview_, filter_);

        // The frames library, holding copies of the sample frames.
        const std::string copies = folder_ / "Frames";
        CreateDirectoryW(Utf8ToUtf16(copies).c_str(), nullptr);
        for (const char* name : {"Carved.FRR", "Carved.FRI", "Carved.FRO", "Deckle.AFX", "Oval Mat.jpg"}) {
            const std::string from = SamplesFolder() + "\\frames\\" + name;
            ASSERT_TRUE(CopyFileW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(copies + "\\" + name).c_str(), FALSE)) << name;
        }
        SetLibraryPathSetting(folder_ / "Quorvel.sdb");
        OpenLibraries(hostCall_.number);
        ASSERT_NE(FramesLibrary(), nullptr);
        FramesDatabaseHelper helper(FramesLibrary(), "Frames", &LibraryFolders::FolderThatMoves);
        ASSERT_EQ(helper.ImportFolder({FileSpec::FromPath(copies)}, false), 3);
        for (int k = 0; k < 3; ++k) {
            paths_[k] = copies + "\\" + kFrameFiles[k];
            rids_[k] = RidOf(kFrameFiles[k]);
        }
    }
    void TearDown() override {
        editor_.reset();
        filter_.SetDialog(nullptr);
        Session().updateRegion.Reset();
        CloseLibraries();
        SetLibraryPathSetting("");
        state_.layerStates.Release();
        DisposeHandle(record_.parameters);
        record_.parameters = nullptr;
        call_.reset();
    }

    int32_t RidOf(const char* name) {
        QVDatabaseRecordSet all(FramesLibrary(), "Frames");
        all.SelectAll("Filename", nullptr, true, true);
        for (int32_t i = 0; i < all.Count(); ++i) {
            QVDatabaseRecord record(FramesLibrary(), "Frames");
            all.RecordAt(i, record);
            record.Load({"Filename"});
            if (const FieldValue* field = record.Field(0); field && field->Text() && std::string(field->Text()) == name)
                return record.Rid();
        }
        ADD_FAILURE() << name << " is not in the library";
        return 0;
    }
    // What the browser then does: hide, or stay open.
    BrowserAfterRequest Browser(LibraryAction action, std::vector<int32_t> rids, bool noneIfRealistic = true) {
        LibraryRequest request;
        request.action = action;
        request.frames = FramesLibrary();
        request.frameRids = std::move(rids);
        request.noneIfRealistic = noneIfRealistic;
        return editor_->ApplyLibrarySelection(request);
    }
    // Random frames pick one frame, with no turn, flip, size or blend mode of their own, from
    // the one frame the browser shows.
    void RandomFrom(int32_t rid) {
        uint8_t* bytes = Preferences().Randomizer()->bytes;
        const int16_t bounds[6][2] = {{0, 255}, {0, 0}, {0, 0}, {100, 100}, {0, 0}, {1, 1}};
        for (int i = 0; i < 6; ++i) {
            BigEndian::WriteI16(bytes + 4 * i, bounds[i][0]);
            BigEndian::WriteI16(bytes + 4 * i + 2, bounds[i][1]);
        }
        bytes[24] = bytes[25] = 0;
        BigEndian::Write16(bytes + 26, RandomizerOptions::kInitialised | RandomizerOptions::kRealisticFrames);
        editor_->SetLibraryWindow(std::make_unique<ShownList>(std::vector<int32_t>{rid}));
        (void)Browser(LibraryAction::kAddRandom, {});
    }

    ParameterBlockView View() {
        return ParameterBlockView(reinterpret_cast<uint8_t*>(*record_.parameters), GetHandleSize(record_.parameters));
    }
    std::vector<uint8_t> BlockBytes() {
        const ParameterBlockView view = View();
        return std::vector<uint8_t>(view.Bytes(), view.Bytes() + view.Length());
    }
    // Apply: the stack as it stands rendered onto the photo by the plug-in in the stand-in host.
    Document Applied(const std::string& name) {
        SamplePreset preset{name, BlockBytes(), filter_.Stack().TargetLayerPos()};
        const std::string path = TempPath("frame-use " + name + ".qvo");
        EXPECT_TRUE(WriteSamplePreset(preset, path));
        qvhost::HostOptions options;
        options.pluginPath = std::string(std::getenv("QUORVEL_BIN")) + "/Quorvel.8bf";
        options.document = Photo();
        options.mode = options.document->Mode();
        options.settingsIn = path;
        qvhost::HostSession session(options);
        const qvhost::HostRunResult result = session.Run();
        DeleteFileW(Utf8ToUtf16(path).c_str());
        const qvhost::CallRecord* start = result.Find(3);
        EXPECT_TRUE(start && start->result == 0) << result.error;
        EXPECT_EQ(result.alerts, std::vector<std::string>{});
        return session.GetDocument();
    }

    FilterRecord record_{};
    HostCall hostCall_;
    std::optional<HostCallScope> call_;
    StackState state_;
    Quorvel filter_{hostCall_, state_};
    QuietPreview preview_;
    AlertTaker owner_;
    std::unique_ptr<PreviewEditor> editor_;
    TempFolder folder_{"Quorvel Frame Uses"};
    std::string paths_[3];
    int32_t rids_[3] = {};
};

// Each way, with each kind of frame, leaves one frame layer over the photo: the photo's centre
// comes through the frame's opening untouched, and the frame is drawn round it.
TEST_F(FrameUseTest, EveryWayPutsEveryKindOfFrameOverThePhotoWithItsOpeningClear) {
    struct Way {
        const char* name;
        std::function<void(int kind)> use;
    };
    const Way ways[] = {
        // A double click on a cell asks the browser's Add Frame.
        {"Add Frame", [this](int k) { Browser(LibraryAction::kAddFrame, {rids_[k]}); }},
        {"Replace Frame", [this](int k) {
             // In the place of a shape layer's frame: a frame drawn in a colour, which a realistic
             // frame must not keep.
             ASSERT_TRUE(editor_->AddInstantFrame());
             Browser(LibraryAction::kReplaceFrame, {rids_[k]});
         }},
        {"Apply Frame", [this](int k) {
             ASSERT_TRUE(editor_->AddInstantFrame());
             Browser(LibraryAction::kApplyFrame, {rids_[k]});
         }},
        {"a file dropped on the preview",
         [this](int k) { EXPECT_EQ(editor_->AddDroppedFrames(std::vector<std::string>{paths_[k]}), 0); }},
        {"Add Random", [this](int k) { RandomFrom(rids_[k]); }},
    };
    const Document photo = Photo();
    for (const Way& way : ways) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(way.name) + ", " + kFrameFiles[k]);
            filter_.SetDefaultParameters(0);
            filter_.Stack().SetTargetLayerPos(0);
            way.use(k);
            ASSERT_EQ(View().LayerCount(), 1);
            EXPECT_EQ(filter_.Stack().TargetLayerPos(), 1) << "the frame lies over the photo";
            const Document output = Applied(std::string(way.name) + " " + std::to_string(k));
            EXPECT_TRUE(PhotoShows(output, photo, kWidth / 2, kHeight / 2)) << "the opening shows the photo";
            EXPECT_FALSE(SamePixel(output, photo, 3, kHeight / 2)) << "the frame is drawn";
            EXPECT_FALSE(SamePixel(output, photo, kWidth / 2, 3)) << "the frame is drawn";
        }
    }
}

// "None if Realistic" turned off in the browser is the user's wish to fill a realistic frame's
// opening with the frame background; a single image is drawn in it either way.
TEST_F(FrameUseTest, ARealisticFramesOpeningIsFilledOnlyWhenTheUserAsks) {
    const Document photo = Photo();
    Browser(LibraryAction::kAddFrame, {rids_[2]}, false);
    EXPECT_FALSE(PhotoShows(Applied("filled"), photo, kWidth / 2, kHeight / 2));
    Browser(LibraryAction::kReplaceFrame, {rids_[2]}, true);
    EXPECT_TRUE(PhotoShows(Applied("open"), photo, kWidth / 2, kHeight / 2));
}

// The editor's answer tells the browser whether it hides once the choice is carried out: Cancel
// always, every other button unless the preferences keep the browser open.
TEST_F(FrameUseTest, TheBrowserHidesAfterAChoiceUnlessKeptOpenAndAlwaysAfterCancel) {
    struct Case {
        LibraryAction action;
        bool keepOpen;
        BrowserAfterRequest after;
    };
    const Case cases[] = {
        {LibraryAction::kAddFrame, false, BrowserAfterRequest::kHides},
        {LibraryAction::kAddFrame, true, BrowserAfterRequest::kStaysOpen},
        {LibraryAction::kLoadPreset, true, BrowserAfterRequest::kStaysOpen},
        {LibraryAction::kAddInstant, false, BrowserAfterRequest::kHides},
        {LibraryAction::kFrameCancel, true, BrowserAfterRequest::kHides},
        {LibraryAction::kPresetCancel, true, BrowserAfterRequest::kHides},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + (c.keepOpen ? " kept open" : ""));
        Preferences().bytes[PreferenceSettings::kKeepLibraryOpen] = c.keepOpen ? 1 : 0;
        const std::vector<int32_t> rids =
            c.action == LibraryAction::kAddFrame ? std::vector<int32_t>{rids_[0]} : std::vector<int32_t>{};
        EXPECT_EQ(Browser(c.action, rids), c.after);
    }
}

// At 32 layers every way that adds a layer is refused before it changes anything, with one alert
// left for the dialog, however many frames it brought; nothing becomes an undo step.
TEST_F(FrameUseTest, AFullStackRefusesEveryWayOnceWithOneAlert) {
    struct Way {
        const char* name;
        std::function<void()> use;
    };
    const Way ways[] = {
        {"Add Frame with two frames chosen",
         [this] { Browser(LibraryAction::kAddFrame, {rids_[0], rids_[1]}); }},
        {"two files dropped on the preview",
         [this] { editor_->AddDroppedFrames(std::vector<std::string>{paths_[0], paths_[1]}); }},
        {"Add Instant", [this] { EXPECT_FALSE(editor_->AddInstantFrame()); }},
        {"the browser's Add Instant",
         [this] { Browser(LibraryAction::kAddInstant, {}); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        filter_.SetDefaultParameters(0);
        ASSERT_EQ(filter_.ResizeStackStorage(BlockLayout::kMaxLayers, false), 0);
        for (int i = 0; i < BlockLayout::kMaxLayers; ++i) filter_.Stack().InitLayerRecord(i, false);
        filter_.Stack().SetTargetLayerPos(0);
        const std::vector<uint8_t> before = BlockBytes();
        owner_.left.clear();
        preview_.undoSteps = 0;
        const AlertLog alerts;
        way.use();
        EXPECT_EQ(BlockBytes(), before);
        EXPECT_EQ(owner_.left, (std::vector<std::pair<int16_t, std::string>>{{16006, "32"}}));
        EXPECT_EQ(alerts.Text(), "") << "no box opens while the gesture is taken";
        EXPECT_EQ(preview_.undoSteps, 0);
    }
}

// The use of a frame edits the block only; the editor's one refresh after all the chosen frames
// loads them and redraws the preview.
TEST_F(FrameUseTest, AnAddLoadsAndRedrawsOnceAfterAllItsFrames) {
    Session().updateRegion = OwnedRgn(CreateRectRgn(0, 0, 0, 0));
    const auto redrawn = [] {
        RECT box{};
        return GetRgnBox(Session().updateRegion.Get(), &box) != NULLREGION;
    };
    EXPECT_EQ(filter_.SetLayerFrame(FileSpec::FromPath(paths_[0]), 0, {}), Quorvel::FrameUseResult::kUsed);
    EXPECT_FALSE(filter_.LayerStates().At(0)->loadTried);
    EXPECT_FALSE(redrawn());

    Browser(LibraryAction::kAddFrame, {rids_[1], rids_[2]});
    ASSERT_EQ(View().LayerCount(), 3);
    EXPECT_EQ(preview_.refreshes, 1);
    EXPECT_EQ(preview_.undoSteps, 1);
    EXPECT_TRUE(redrawn());
    for (int i = 0; i < 3; ++i) {
        const LayerState& state = *filter_.LayerStates().At(i);
        EXPECT_TRUE(state.loadTried && !state.imageMissing) << i;
    }
}

}  // namespace
