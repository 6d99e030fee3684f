// The batch dialog in the test program itself, over a job of the test's own, driven by the ui steps
// as a user would: it opens on the last-used settings, greys what a source of open files leaves
// without meaning, tells the first broken rule on Apply, keeps one to six naming rows, holds typed
// sizes to the record's range, reads a stored list of eight naming elements as six rows, keeps the
// edits of a cancelled dialog as the last-used settings, and says when a stored preset is gone.
//
// What the dialog shows at a moment is read inside the dialog's own thread: a press of the
// description pane (which has no command) takes a snapshot of every item, so that it sees the
// dialog exactly after the steps before it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AlertLog.h"
#include "BatchDialog.h"
#include "BatchFolders.h"
#include "LastUsedBatchSettings.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "TempFolder.h"
#include "UiShots.h"
#include "Utf.h"
#include "WindowShot.h"

namespace {

using namespace BatchDialogIds;

struct ItemState {
    bool enabled = false;
    bool visible = false;
    std::string text;
    int row = -1;  // a popup's chosen row
    RECT rect{};   // in the dialog's client coordinates
    bool focused = false;
    int tabPosition = -1;  // where Tab reaches it from the first stop (-1: Tab passes it over)
};
using Snapshot = std::vector<ItemState>;  // by item number

constexpr const char* kSnapshot = "press 6";

class ProbedBatchDialog final : public BatchDialog {
public:
    ProbedBatchDialog(BatchSettings& settings, std::vector<Snapshot>& snapshots, BatchSettings::LoadNotes loaded)
        : BatchDialog(settings, true, nullptr, loaded), snapshots_(snapshots) {}

    int16_t ItemHit(int16_t item) override {
        if (item != kDescriptionText) return BatchDialog::ItemHit(item);
        Snapshot snapshot(static_cast<size_t>(kLastItem) + 1);
        for (int16_t n = 1; n <= kLastItem; ++n) {
            const HWND window = ItemWindow(n);
            ItemState& state = snapshot[static_cast<size_t>(n)];
            state.enabled = IsWindowEnabled(window) != FALSE;
            state.visible = IsWindowVisible(window) != FALSE;
            wchar_t text[1024] = {};
            GetWindowTextW(window, text, 1024);
            state.text = Utf16ToUtf8(text);
            GetWindowRect(window, &state.rect);
            MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&state.rect), 2);
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (std::wstring(className) == L"ComboBox") state.row = static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
            state.focused = GetFocus() == window;
        }
        // The items Tab goes through, as the system's dialog loop walks them.
        const HWND first = GetNextDlgTabItem(Window(), nullptr, FALSE);
        int position = 0;
        for (HWND stop = first; stop && position <= kLastItem; ++position) {
            const int n = GetDlgCtrlID(stop);
            if (n >= 1 && n <= kLastItem) snapshot[static_cast<size_t>(n)].tabPosition = position;
            stop = GetNextDlgTabItem(Window(), stop, FALSE);
            if (stop == first) break;
        }
        snapshots_.push_back(std::move(snapshot));
        return 0;
    }

private:
    std::vector<Snapshot>& snapshots_;
};

struct BatchRun {
    int answer = -1;
    std::vector<Snapshot> snapshots;
    qvhost::UiReport report;
};

// The tab of a page, clicked in its header: every tab has one width.
// The press of the tabs after the click has no effect of its own: it is taken once the click is,
// so that the next step finds the page shown.
std::string Tab(int page) {
    return "hitin " + std::to_string(kTabs) + " " + std::to_string(page * BatchDialog::kTabWidth + BatchDialog::kTabWidth / 2) +
           " 10; press " + std::to_string(kTabs);
}

// The keys that type text: letters (lower case) and digits.
std::string Typed(const std::string& text) {
    std::string steps;
    for (char c : text) steps += std::string("; key ") + c;
    return steps;
}

// The next row of a popup, chosen by the keyboard: a click opens the list and a second closes it,
// leaving the popup with the focus, and the arrow key chooses the row below.
std::string NextRow(int16_t popup) {
    const std::string item = std::to_string(popup);
    return "hit " + item + "; hit " + item + "; key Down; press " + item;
}

// A file for a step to write: in the folder for pictures when there is one, else the temporary folder.
std::string StepFile(const char* name) {
    std::string folder = ShotFolder();
    if (folder.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = Utf16ToUtf8(temp);
    }
    return folder + "/" + name;
}

std::string InDialog(const std::string& steps) { return "await \"Quorvel Batch\"; " + steps; }

int16_t Item(int16_t base, int16_t offset) { return static_cast<int16_t>(base + offset); }
int16_t NamingItem(int row, int16_t part) { return static_cast<int16_t>(kFirstNamingRow + row * kNamingRowItems + part); }

class BatchDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        alerts_ = std::make_unique<AlertLog>("1");
    }
    void TearDown() override { alerts_.reset(); }

    // The dialog over `settings` as the batch entry runs it (the last-used settings first, and
    // stored again at the end), with the snapshots the steps take.
    BatchRun Run(BatchSettings& settings, const std::string& steps) {
        BatchRun run;
        run.report = qvhost::DriveDialogs(UiSteps(InDialog(steps)), {}, [&] {
            BatchSettings::LoadNotes loaded;
            settings.LoadLastUsed(&loaded);
            ProbedBatchDialog dialog(settings, run.snapshots, loaded);
            run.answer = dialog.RunModal();
            settings.SaveLastUsed();
        });
        EXPECT_TRUE(run.report.completed) << run.report.error;
        return run;
    }

    std::unique_ptr<AlertLog> alerts_;
    LastUsedBatchSettings lastUsed_;
};

}  // namespace

// The last-used settings replace what the job brought, and every page shows them.
TEST_F(BatchDialogTest, OpensOnTheLastUsedSettings) {
    BatchSettings stored;
    stored.SourceFolder = "C:\\Photos\\In";
    stored.DestinationFolder = "C:\\Photos\\Out";
    stored.SourceIncludeSubfolders = true;
    stored.GetBatchNamingAt(0)->NamingText = "Party";
    stored.FileType = BatchSettings::kJpeg;
    stored.FileJpegQuality = 7;
    stored.FileResize.ResizeToFit = true;
    stored.FileResize.SizeUnit = BatchSettings::ResizeOptions::kInches;
    stored.FileResize.Width = 1050;  // 3.5 inches at 300
    stored.FileResize.Resolution = 300;
    stored.WatermarkPostion = BatchSettings::kTopRight;
    ASSERT_TRUE(stored.SaveLastUsed());

    BatchSettings job;
    job.SourceFolder = "C:\\from the job";
    const BatchRun run = Run(job, std::string(kSnapshot) + "; press 2");
    EXPECT_EQ(run.answer, kCancel);
    ASSERT_EQ(run.snapshots.size(), 1u);
    const Snapshot& shown = run.snapshots[0];
    EXPECT_EQ(shown[kSrcPathText].text, "C:\\Photos\\In");
    EXPECT_EQ(shown[kDstPathText].text, "C:\\Photos\\Out");
    EXPECT_EQ(shown[NamingItem(0, kNameEdit)].text, "Party");
    EXPECT_EQ(shown[NamingItem(1, kNameEdit)].text, "0001");
    EXPECT_EQ(shown[kFileTypePopup].row, BatchSettings::kJpeg);
    EXPECT_EQ(shown[Item(kFileQualityView, Quality::kEdit)].text, "7");
    EXPECT_EQ(shown[Item(kFileResizeView, Resize::kWidthEdit)].text, "3.500");
    EXPECT_EQ(shown[Item(kFileResizeView, Resize::kResolutionEdit)].text, "300");
    EXPECT_EQ(shown[kWatermarkPositionPopup].row, BatchSettings::kTopRight);
    EXPECT_EQ(shown[kStackPopup].row, 0);
    EXPECT_TRUE(shown[kStackPopup].visible);      // the first page
    EXPECT_FALSE(shown[kSrcPathText].visible);    // another page's
    EXPECT_EQ(job.SourceFolder, "C:\\Photos\\In");
}

// A source of open files leaves the destination, the naming, the file type and watermarking only
// the JPEG without meaning; Apply with watermarking on and no file tells the rule and stays.
TEST_F(BatchDialogTest, OpenFilesGreyTheOutputAndApplyTellsTheMissingWatermark) {
    BatchSettings settings;
    settings.JpegSaveAdditional = true;
    const BatchRun run = Run(settings, Tab(1) + "; " + NextRow(kSrcTypePopup) + "; " + Tab(5) + "; hit " +
                                           std::to_string(kWatermarkEnableCheckbox) + "; " + kSnapshot + "; press 1; " +
                                           kSnapshot + "; press 2");
    EXPECT_EQ(run.answer, kCancel);
    EXPECT_EQ(settings.SourceType, BatchSettings::kSourceOpenFiles);
    EXPECT_TRUE(settings.WatermarkEnabled);
    ASSERT_EQ(run.snapshots.size(), 2u);
    const Snapshot& shown = run.snapshots[0];
    for (int16_t item : {kSrcPathText, kSrcChooseButton, kSrcFoldersCheckbox, kDstTypePopup, kDstPathText, kDstChooseButton,
                         kDstFoldersCheckbox, NamingItem(0, kNameType), NamingItem(0, kNameEdit), NamingItem(1, kAddButton),
                         kNamingSampleText, kFileTypePopup, kFileFlattenCheckbox, Item(kFileResizeView, Resize::kCheckbox),
                         kJpegAdditionalCheckbox, Item(kJpegResizeView, Resize::kCheckbox), kWatermarkJpegOnlyCheckbox})
        EXPECT_FALSE(shown[item].enabled) << item;
    for (int16_t item : {kSrcTypePopup, kWatermarkEnableCheckbox, kWatermarkPositionPopup, kWatermarkChooseButton, kApply})
        EXPECT_TRUE(shown[item].enabled) << item;
    EXPECT_TRUE(shown[kWatermarkEnableCheckbox].visible);
    EXPECT_NE(alerts_->Text().find("Please specify the watermark file."), std::string::npos) << alerts_->Text();
    EXPECT_EQ(alerts_->Text().find("Please specify the source folder."), std::string::npos) << alerts_->Text();
}

// A batch that cannot run on its folders is refused at Apply with the reason, and the dialog stays
// (the job is not marked, nothing of the folders is touched): a source that is not there, a
// device, a file or a folder without images (in its subfolders too, when they are included), a
// destination that is a device or a file. A destination not there yet is the runner's to make.
TEST_F(BatchDialogTest, ApplyRefusesFoldersABatchCannotRunOn) {
    TempFolder folder;
    const auto made = [&](const std::string& name) {
        CreateDirectoryW(Utf8ToUtf16(folder / name).c_str(), nullptr);
        return folder / name;
    };
    const auto file = [&](const std::string& path) {
        std::ofstream(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary) << "x";
        return path;
    };
    const std::string images = made("images"), notes = made("notes"), nested = made("nested"), deep = made("deep");
    file(images + "\\Beach.JPG");
    file(notes + "\\notes.txt");
    made("nested\\inside");
    file(nested + "\\inside\\notes.txt");
    made("deep\\inside");
    file(deep + "\\inside\\Hill.tiff");
    const std::string lone = file(folder / "Lone.jpg");
    const std::string choose = " Please choose a folder";
    struct Case {
        const char* what;
        std::string source;
        bool subfolders;
        std::string destination;
        std::string refusal;  // the message, empty when the batch is accepted
    };
    const Case cases[] = {
        {"a source not there", folder / "gone", false, notes,
         "The source folder \"" + folder / "gone" + "\" is not there. Please choose the folder that holds the images."},
        {"a device as the source", "NUL", false, notes, "The source \"NUL\" is a device, not a folder of images." + choose + "."},
        {"a device of the system underneath", "Z:\\dev\\null", false, notes,
         "The source \"Z:\\dev\\null\" is a device, not a folder of images." + choose + "."},
        {"a file as the source", lone, false, notes, "The source \"" + lone + "\" is a file, not a folder of images." + choose + "."},
        {"a source without images", notes, false, notes,
         "The source folder \"" + notes + "\" holds no images a batch takes (JPEG, PNG, PSD or TIFF files)." + choose +
             " with images."},
        {"subfolders without images either", nested, true, notes,
         "Neither the source folder \"" + nested + "\" nor its subfolders hold images a batch takes (JPEG, PNG, PSD or "
         "TIFF files)." + choose + " with images."},
        {"a device as the destination", images, false, "\\\\.\\COM1",
         "The destination \"\\\\.\\COM1\" is a device, not a folder." + choose + " for the framed images."},
        {"a file as the destination", images, false, lone,
         "The destination \"" + lone + "\" is a file, not a folder." + choose + " for the framed images."},
        {"images in a subfolder", deep, true, notes, ""},
        {"a destination still to make", images, false, folder / "out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts_.reset();
        alerts_ = std::make_unique<AlertLog>("1");
        BatchSettings settings;
        settings.SourceFolder = c.source;
        settings.SourceIncludeSubfolders = c.subfolders;
        settings.DestinationFolder = c.destination;
        settings.GetBatchNamingAt(0)->NamingText = "Framed";
        ASSERT_TRUE(settings.SaveLastUsed());
        const BatchRun run = Run(settings, c.refusal.empty() ? "press 1" : "press 1; await \"Quorvel Batch\"; press 2");
        EXPECT_EQ(run.answer, c.refusal.empty() ? kApply : kCancel);
        EXPECT_EQ(alerts_->Text(), c.refusal.empty() ? "" : "alert 18701 answered 1: " + c.refusal + "\n");
    }
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(Utf8ToUtf16(lone))), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Utf8ToUtf16(folder / "out"))));
}

// The broken rule's message comes in a box of its own caption, with the error sign, over the dialog,
// which stays up after it.
TEST_F(BatchDialogTest, ApplyTellsTheBrokenRuleUnderTheIncompleteSettingsCaption) {
    alerts_.reset();
    alerts_ = std::make_unique<AlertLog>("0");  // the steps answer the message themselves
    const std::string captions = StepFile("batch-incomplete-captions.txt"), shot = StepFile("batch-incomplete.png");
    DeleteFileW(Utf8ToUtf16(captions).c_str());
    BatchSettings settings;  // no source folder
    const BatchRun run = Run(settings, "press 1; await \"Incomplete Batch Settings\"; caption " + captions + "; shot " +
                                           shot + "; press 1; await \"Quorvel Batch\"; caption " + captions + "; press 2");
    EXPECT_EQ(run.answer, kCancel);
    std::ifstream file(captions);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    file.close();
    DeleteFileW(Utf8ToUtf16(captions).c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{"Incomplete Batch Settings", "Quorvel Batch"}));
}

// A greyed check box shows its label once, in the grey of disabled texts: no light copy of it drawn
// beside (the system's embossed look, which on the dark face reads as the label drawn twice).
TEST_F(BatchDialogTest, AGreyedCheckBoxShowsItsLabelOnce) {
    BatchSettings settings;
    settings.SourceType = BatchSettings::kSourceOpenFiles;  // greys the File Type page
    const std::string shot = StepFile("batch-filetype-greyed.png");
    const BatchRun run = Run(settings, Tab(4) + "; hover 1; " + kSnapshot + "; snap " + shot + "; press 2");
    ASSERT_EQ(run.snapshots.size(), 1u);
    qvhost::RasterImage image;
    std::string error;
    ASSERT_TRUE(qvhost::ReadImageFile(shot, image, error)) << shot << ": " << error;
    constexpr int kBox = 14;  // the box and its edge, left of the label
    for (int16_t item : {kFileFlattenCheckbox, Item(kFileResizeView, Resize::kCheckbox), kJpegAdditionalCheckbox}) {
        const ItemState& box = run.snapshots[0][item];
        ASSERT_TRUE(box.visible && !box.enabled) << item;
        int light = 0, grey = 0;
        for (LONG y = std::max<LONG>(box.rect.top, 0); y < std::min<LONG>(box.rect.bottom, image.height); ++y)
            for (LONG x = std::max<LONG>(box.rect.left + kBox, 0); x < std::min<LONG>(box.rect.right, image.width); ++x) {
                const COLORREF c = PixelAt(image, x, y);
                light += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) > 0xBA ? 1 : 0;
                grey += c == RGB(0x80, 0x80, 0x80) ? 1 : 0;
            }
        EXPECT_EQ(light, 0) << item;
        EXPECT_GT(grey, 20) << item;
    }
}

// Up to six naming rows: the sixth greys every add button, a single row its delete button; each
// row shows its own element.
TEST_F(BatchDialogTest, NamingRowsStayBetweenOneAndSix) {
    BatchSettings settings;
    const std::string add = "press " + std::to_string(NamingItem(0, kAddButton));
    const std::string remove = "press " + std::to_string(NamingItem(0, kDelButton));
    std::string steps = Tab(3) + "; " + kSnapshot;
    for (int i = 0; i < 5; ++i) steps += "; " + add;  // the fifth finds six rows and adds none
    steps += std::string("; ") + kSnapshot;
    for (int i = 0; i < 6; ++i) steps += "; " + remove;  // the last finds one row and keeps it
    steps += std::string("; ") + kSnapshot + "; press 2";
    const BatchRun run = Run(settings, steps);
    ASSERT_EQ(run.snapshots.size(), 3u);

    const Snapshot& two = run.snapshots[0];
    EXPECT_TRUE(two[NamingItem(1, kDelButton)].visible);
    EXPECT_FALSE(two[NamingItem(2, kNameType)].visible);
    EXPECT_TRUE(two[NamingItem(0, kAddButton)].enabled);
    EXPECT_TRUE(two[NamingItem(0, kDelButton)].enabled);
    EXPECT_FALSE(two[NamingItem(1, kNameEdit)].text.empty());

    const Snapshot& six = run.snapshots[1];
    for (int row = 0; row < kNamingRows; ++row) {
        EXPECT_TRUE(six[NamingItem(row, kNameType)].visible) << row;
        EXPECT_FALSE(six[NamingItem(row, kAddButton)].enabled) << row;
        EXPECT_TRUE(six[NamingItem(row, kDelButton)].enabled) << row;
    }
    EXPECT_EQ(six[NamingItem(5, kNameEdit)].text, "0001");  // the serial number moved down

    const Snapshot& one = run.snapshots[2];
    EXPECT_TRUE(one[NamingItem(0, kNameType)].visible);
    EXPECT_FALSE(one[NamingItem(1, kNameType)].visible);
    EXPECT_FALSE(one[NamingItem(0, kDelButton)].enabled);
    EXPECT_TRUE(one[NamingItem(0, kAddButton)].enabled);
    ASSERT_EQ(settings.CountBatchNamings(), 1u);
    EXPECT_EQ(settings.GetBatchNamingAt(0)->NamingType, BatchSettings::BatchNaming::kSerialNumber);
}

// A width past the record's range is stored as 30000 pixels, and leaving the edit shows it; a
// serial number takes digits only.
TEST_F(BatchDialogTest, TypedNumbersAreHeldToTheirRanges) {
    BatchSettings settings;
    settings.FileResize.ResizeToFit = true;
    settings.FileResize.SizeUnit = BatchSettings::ResizeOptions::kPixels;
    settings.FileResize.Width = 72;
    ASSERT_TRUE(settings.SaveLastUsed());
    const std::string width = std::to_string(Item(kFileResizeView, Resize::kWidthEdit));
    const std::string serial = std::to_string(NamingItem(1, kNameEdit));
    const BatchRun run = Run(settings, Tab(4) + "; " + kSnapshot + "; hit " + width + "; key Ctrl+A" + Typed("40000") +
                                           "; " + kSnapshot + "; key Tab; " + kSnapshot + "; " + Tab(3) + "; hit " + serial +
                                           "; key Ctrl+A" + Typed("12a34567890") + "; key Tab; " + kSnapshot + "; press 2");
    ASSERT_EQ(run.snapshots.size(), 4u);
    EXPECT_EQ(run.snapshots[0][Item(kFileResizeView, Resize::kWidthEdit)].text, "72");
    EXPECT_EQ(run.snapshots[1][Item(kFileResizeView, Resize::kWidthEdit)].text, "40000");  // as typed, while typed
    EXPECT_EQ(run.snapshots[2][Item(kFileResizeView, Resize::kWidthEdit)].text, "30000");
    EXPECT_EQ(settings.FileResize.Width, 30000);
    EXPECT_EQ(run.snapshots[3][NamingItem(1, kNameEdit)].text, "12345678");
    EXPECT_EQ(settings.GetBatchNamingAt(1)->NamingText, "12345678");
}

// A stored list of eight naming elements opens as six rows.
TEST_F(BatchDialogTest, EightStoredNamingElementsOpenAsSixRows) {
    std::string list;
    for (int i = 0; i < 8; ++i)
        list += "<dict><key>NamingType</key><integer>2</integer><key>NamingText</key><string>part" + std::to_string(i) +
                "</string></dict>";
    {
        std::ofstream file(std::filesystem::path(Utf8ToUtf16(lastUsed_.Path())), std::ios::binary);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>FileNaming</key><array>" << list
             << "</array></dict></plist>";
    }
    BatchSettings settings;
    const BatchRun run = Run(settings, Tab(3) + "; " + kSnapshot + "; press 2");
    ASSERT_EQ(run.snapshots.size(), 1u);
    for (int row = 0; row < kNamingRows; ++row) {
        EXPECT_TRUE(run.snapshots[0][NamingItem(row, kNameEdit)].visible) << row;
        EXPECT_EQ(run.snapshots[0][NamingItem(row, kNameEdit)].text, "part" + std::to_string(row));
        EXPECT_FALSE(run.snapshots[0][NamingItem(row, kAddButton)].enabled) << row;
    }
    EXPECT_EQ(settings.CountBatchNamings(), 6u);
}

// A stored serial number that is none (not digits, or too many) opens as an empty field, and a note
// over the dialog says why; good ones open as they were, with nothing said.
TEST_F(BatchDialogTest, AStoredSerialNumberThatIsNoneOpensEmptyAndTold) {
    const struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> shown;
        bool told;
    } cases[] = {
        {{"12a", std::string(20, '9'), "0042"}, {"", "", "0042"}, true},
        {{"00000001", "0042"}, {"00000001", "0042"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.front());
        alerts_.reset();  // one log at a time: the old one's end would close the new one
        alerts_ = std::make_unique<AlertLog>("1");
        std::string list;
        for (const std::string& text : c.stored)
            list += "<dict><key>NamingType</key><integer>3</integer><key>NamingText</key><string>" + text + "</string></dict>";
        {
            std::ofstream file(std::filesystem::path(Utf8ToUtf16(lastUsed_.Path())), std::ios::binary);
            file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>FileNaming</key><array>"
                 << list << "</array></dict></plist>";
        }
        BatchSettings settings;
        const BatchRun run = Run(settings, Tab(3) + "; " + kSnapshot + "; press 2");
        ASSERT_EQ(run.snapshots.size(), 1u);
        for (size_t row = 0; row < c.shown.size(); ++row)
            EXPECT_EQ(run.snapshots[0][NamingItem(static_cast<int>(row), kNameEdit)].text, c.shown[row]) << row;
        // Told once, however long the dialog stays up.
        const std::string told = alerts_->Text();
        const size_t at = told.find("a serial number is 1 to 8 digits");
        EXPECT_EQ(at != std::string::npos, c.told) << told;
        if (c.told) {
            EXPECT_EQ(told.find("a serial number is 1 to 8 digits", at + 1), std::string::npos) << told;
        }
    }
}

// A stored preset that left the presets folder gives way to the current stack, and the pane says
// so; one still there stays chosen.
TEST_F(BatchDialogTest, AStoredPresetThatIsGoneIsReplacedAndTold) {
    std::string presets;
    GetStackPresetFolderPath(presets);
    const std::string category = AppendPathStep(presets, "Batch Test");
    CreateDirectoryW(Utf8ToUtf16(category).c_str(), nullptr);
    const std::string kept = AppendPathStep(category, "Kept.qvo");
    { std::ofstream(std::filesystem::path(Utf8ToUtf16(kept)), std::ios::binary) << "preset"; }

    BatchSettings gone;
    gone.StackType = BatchSettings::kStackPreset;
    gone.StackPresetName = "Batch Test\\Gone.qvo";
    ASSERT_TRUE(gone.SaveLastUsed());
    const BatchRun first = Run(gone, std::string(kSnapshot) + "; press 2");
    ASSERT_EQ(first.snapshots.size(), 1u);
    EXPECT_EQ(gone.StackType, BatchSettings::kStackCurrent);
    EXPECT_TRUE(gone.StackPresetName.empty());
    EXPECT_EQ(first.snapshots[0][kStackPopup].row, 0);
    EXPECT_NE(first.snapshots[0][kDescriptionText].text.find("Batch Test\\Gone.qvo"), std::string::npos)
        << first.snapshots[0][kDescriptionText].text;

    BatchSettings there;
    there.StackType = 9;  // a row number left by an older dialog: a preset
    there.StackPresetName = "Batch Test\\Kept.qvo";
    ASSERT_TRUE(there.SaveLastUsed());
    const BatchRun second = Run(there, std::string(kSnapshot) + "; press 2");
    ASSERT_EQ(second.snapshots.size(), 1u);
    EXPECT_EQ(there.StackType, BatchSettings::kStackPreset);
    EXPECT_EQ(there.StackPresetName, "Batch Test\\Kept.qvo");
    const int row = second.snapshots[0][kStackPopup].row;
    EXPECT_GE(row, 5);
    EXPECT_TRUE(second.snapshots[0][kDescriptionText].text.empty());

    DeleteFileW(Utf8ToUtf16(kept).c_str());
    RemoveDirectoryW(Utf8ToUtf16(category).c_str());
}

// The entry the preview dialog calls: Cancel answers 1 and still keeps the edits as the last-used
// settings; Apply with settings that can run answers 0.
TEST_F(BatchDialogTest, TheEntryKeepsCancelledEditsAndAnswersTheUsersChoice) {
    BatchSettings settings;
    qvhost::UiReport report = qvhost::DriveDialogs(
        UiSteps(InDialog(Tab(5) + "; hit " + std::to_string(kWatermarkEnableCheckbox) + "; press 2")), {},
        [&] { EXPECT_EQ(DoQuorvelBatch(&settings, true, nullptr), 1); });
    EXPECT_TRUE(report.completed) << report.error;
    BatchSettings lastUsed;
    ASSERT_TRUE(lastUsed.LoadLastUsed());
    EXPECT_TRUE(lastUsed.WatermarkEnabled);

    BatchSettings runnable;
    runnable.SourceType = BatchSettings::kSourceOpenFiles;
    runnable.StackType = 7;
    ASSERT_TRUE(runnable.SaveLastUsed());
    BatchSettings job;
    report = qvhost::DriveDialogs(UiSteps(InDialog("press 1")), {}, [&] { EXPECT_EQ(DoQuorvelBatch(&job, true, nullptr), 0); });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(job.SourceType, BatchSettings::kSourceOpenFiles);
    EXPECT_EQ(job.StackType, BatchSettings::kStackCurrent);
    EXPECT_EQ(alerts_->Text(), "");
}

// The six pages as the user sees them, photographed for a person to look at; each shows its own
// items on the dialog's dark face.
TEST_F(BatchDialogTest, SixPagesPhotographed) {
    const std::string folder = ShotFolder();
    if (folder.empty()) GTEST_SKIP() << "no folder for pictures (QUORVEL_SHOTS)";
    BatchSettings settings;
    settings.SourceFolder = "C:\\Users\\Me\\Pictures\\Wedding";
    settings.DestinationFolder = "C:\\Users\\Me\\Pictures\\Framed";
    settings.GetBatchNamingAt(0)->NamingText = "Wedding_";
    settings.FileType = BatchSettings::kJpeg;
    settings.FileResize.ResizeToFit = true;
    settings.JpegSaveAdditional = true;
    settings.WatermarkEnabled = true;
    settings.WatermarkFile = "C:\\Users\\Me\\Pictures\\mark.png";
    ASSERT_TRUE(settings.SaveLastUsed());
    std::string steps;
    const char* names[] = {"frames", "source", "destination", "naming", "filetype", "watermark"};
    for (int page = 0; page < 6; ++page)
        steps += Tab(page) + "; hover 1; snap " + folder + "/batch-" + std::to_string(page + 1) + "-" + names[page] +
                 ".png; ";
    const BatchRun run = Run(settings, steps + "press 2");
    for (int page = 0; page < 6; ++page) {
        const std::string path = folder + "/batch-" + std::to_string(page + 1) + "-" + names[page] + ".png";
        qvhost::RasterImage image;
        std::string error;
        ASSERT_TRUE(qvhost::ReadImageFile(path, image, error)) << path << ": " << error;
        // The dialog's face is the interface's dark grey in the corner below the tabs' frame.
        EXPECT_EQ(PixelAt(image, 4, image.height - 4), RGB(0x3F, 0x3F, 0x3F)) << path;
    }
}

// A separator of the Frames popup is no choice: going onto it brings back the row of the choice
// before.
TEST_F(BatchDialogTest, ASeparatorRowKeepsTheChoiceBefore) {
    BatchSettings settings;
    const BatchRun run = Run(settings, NextRow(kStackPopup) + "; " + kSnapshot + "; " + NextRow(kStackPopup) + "; " +
                                           kSnapshot + "; press 2");
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_EQ(run.snapshots[0][kStackPopup].row, 1);
    EXPECT_EQ(run.snapshots[1][kStackPopup].row, 1);
    EXPECT_EQ(settings.StackType, BatchSettings::kStackNone);
}

// The items in the order Tab reaches them.
std::vector<int> TabOrder(const Snapshot& snapshot) {
    std::vector<std::pair<int, int>> stops;
    for (size_t n = 1; n < snapshot.size(); ++n)
        if (snapshot[n].tabPosition >= 0) {
            stops.emplace_back(snapshot[n].tabPosition, static_cast<int>(n));
        }
    std::sort(stops.begin(), stops.end());
    std::vector<int> order;
    for (const auto& stop : stops) order.push_back(stop.second);
    return order;
}

// Tab reads the dialog as it is laid out: the tabs (where the focus starts), the shown page's items
// from top to bottom and left to right, then Load..., Save..., ?, Apply and Cancel along the foot.
// Return applies wherever the focus stands.
TEST_F(BatchDialogTest, TabFollowsTheLayoutFromTheTabsToTheButtons) {
    BatchSettings settings;
    settings.SourceFolder = "C:\\Photos\\In";
    settings.DestinationFolder = "C:\\Photos\\Out";
    ASSERT_TRUE(settings.SaveLastUsed());
    const BatchRun run = Run(settings, std::string(kSnapshot) + "; key Tab; " + kSnapshot + "; " + Tab(1) + "; " + kSnapshot +
                                           "; press 2");
    ASSERT_EQ(run.snapshots.size(), 3u);
    EXPECT_TRUE(run.snapshots[0][kTabs].focused);
    const std::vector<int> buttons{kLoad, kSave, kHelp, kApply, kCancel};
    std::vector<int> frames{kTabs, kStackPopup};
    frames.insert(frames.end(), buttons.begin(), buttons.end());
    EXPECT_EQ(TabOrder(run.snapshots[0]), frames);
    EXPECT_TRUE(run.snapshots[1][kStackPopup].focused) << "the key goes where the order says";
    std::vector<int> source{kTabs, kSrcTypePopup, kSrcChooseButton, kSrcFoldersCheckbox};
    source.insert(source.end(), buttons.begin(), buttons.end());
    EXPECT_EQ(TabOrder(run.snapshots[2]), source);
}
