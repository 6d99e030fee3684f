// The library browser as a user meets it: opened from the preview dialog over a library holding
// the sample frames, searched, switched to the presets, its frames added to the stack, records
// hidden and removed, frames dropped on it, and its choices kept for the next opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Categories.h"
#include "DialogRuns.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "MorvaneDialog.h"
#include "PictureBlobs.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Quorvel.h"
#include "TempFolder.h"
#include "Utf.h"

using namespace previewdialog;

namespace {

constexpr const char* kViewLibrary = "menu 18510";
// After a note or a question is answered, the operation it asked for begins at once and holds the
// preview dialog disabled until it ends (its progress window in front): a moment for it to begin,
// then an await of the preview dialog, which waits until the operation has let it go.
constexpr const char* kAfterTheOperation = "wait 2000; await \"Quorvel 4.6 - *\"; ";
constexpr const char* kBrowser = "\"Quorvel 4.6 • Library\"";
constexpr const char* kPresetsBrowser = "\"Quorvel 4.6 • Presets\"";
// The browser's items the steps reach.
constexpr int kSearchField = 3;
constexpr int kResetSearch = 4;
constexpr int kExportPanel = 9;
constexpr int kBackgroundMenu = 13;
constexpr int kSortMenu = 25;
constexpr int kAddFrameButton = 28;
constexpr int kApplyFrame = 29;
constexpr int kFrameCancel = 32;
// The export panel's second sign, Remove: past the first sign's 18 pixels and a rule.
constexpr const char* kRemoveSign = "hitin 9 29 8";
// The export panel's Add Random, after the two signs and Add Instant.
constexpr const char* kAddRandomSign = "hitin 9 130 10";
// Where the Presets tab lies in the browser's client area.
constexpr const char* kPresetsTab = "click 88 12";
constexpr COLORREF kSelectedCell = RGB(0x3F, 0x3F, 0x3F);
constexpr COLORREF kCellOutline = RGB(0x8E, 0x8E, 0x8E);
constexpr size_t kLayerCountByte = 21;  // the low byte of the block's big-endian layer count

std::string Item(const char* verb, int item) { return std::string(verb) + " " + std::to_string(item); }

// Pixels of the photo's gradients: its three planes differ (the interface is grey, frames mostly so).
int PhotoPixels(const qvhost::RasterImage& image) {
    int count = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const COLORREF c = PixelAt(image, x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (std::max({r, g, b}) - std::min({r, g, b}) >= 40) ++count;
        }
    return count;
}

// The box of a large area of one colour within a part of the picture (left, top, right, bottom):
// the rows and columns that hold at least `least` of its pixels, so that small specks of the
// colour elsewhere (an icon's edge) do not count. Right and bottom lie past the box.
RECT AreaOf(const qvhost::RasterImage& image, COLORREF colour, RECT within, int least) {
    within.left = std::max<LONG>(within.left, 0);
    within.top = std::max<LONG>(within.top, 0);
    within.right = std::min<LONG>(within.right, image.width);
    within.bottom = std::min<LONG>(within.bottom, image.height);
    std::vector<int> rows(static_cast<size_t>(image.height)), columns(static_cast<size_t>(image.width));
    for (LONG y = within.top; y < within.bottom; ++y)
        for (LONG x = within.left; x < within.right; ++x)
            if (PixelAt(image, x, y) == colour) {
                ++rows[static_cast<size_t>(y)];
                ++columns[static_cast<size_t>(x)];
            }
    RECT box{image.width, image.height, 0, 0};
    for (LONG y = within.top; y < within.bottom; ++y)
        if (rows[static_cast<size_t>(y)] >= least) box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    for (LONG x = within.left; x < within.right; ++x)
        if (columns[static_cast<size_t>(x)] >= least) box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
    return box;
}

// The pixels of the cells' outlines in the grid (the black above the option panel).
int CellOutlines(const qvhost::RasterImage& image) {
    const RECT grid = AreaOf(image, RGB(0, 0, 0), RECT{0, 0, image.width, image.height * 3 / 4}, 200);
    int count = 0;
    for (LONG y = grid.top; y < grid.bottom; ++y)
        for (LONG x = grid.left; x < grid.right; ++x) count += PixelAt(image, x, y) == kCellOutline ? 1 : 0;
    return count;
}

// A thumbnail of 96 x 64 RGB pixels of bright stripes, as the preset files keep one under
// "Thumbnail": the picture header, then the pixels.
std::vector<uint8_t> StripedThumbnail() {
    constexpr int16_t kWidth = 96, kHeight = 64;
    return MakePictureBlob({3, 3, 3, kWidth * 3, kHeight, kWidth}, [](int32_t y, int32_t x, int32_t c) {
        const bool stripe = (x + y) / 8 % 2 == 0;
        constexpr uint8_t kStripe[3] = {230, 60, 30}, kGap[3] = {30, 60, 230};
        return stripe ? kStripe[c] : kGap[c];
    });
}

// Realistic holds Carved, Artistic holds Deckle and Oval (Mat), Grunge holds nothing.
constexpr const char* kCategoryFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
    "<dict><key>name</key><string>Realistic</string><key>categories</key><array>"
    "<dict><key>name</key><string>Carved</string></dict></array></dict>"
    "<dict><key>name</key><string>Artistic</string><key>categories</key><array>"
    "<dict><key>name</key><string>Deckle</string></dict><dict><key>name</key><string>Oval</string></dict></array></dict>"
    "<dict><key>name</key><string>Grunge</string></dict>"
    "</array></plist>\n";
// Where the tree's rows lie: each is this tall, the first two pixels below the tree's top.
constexpr int kTreeRow = 18;
std::string TreeRow(int row) { return "hitin 5 40 " + std::to_string(2 + row * kTreeRow + kTreeRow / 2); }

// A frames library in a folder of its own, holding the sample frames (Carved, Deckle, Oval Mat
// in name order), which the preferences name for the length of the test.
class LibraryBrowserDialog : public testing::Test {
protected:
    void SetUp() override {
        // The category file the browser's tree follows: two categories with the sample frames and
        // one without, which the tree leaves out.
        categoriesPath = Categories::DefaultPath();
        ASSERT_FALSE(categoriesPath.empty());
        if (GetFileAttributesW(Utf8ToUtf16(categoriesPath).c_str()) != INVALID_FILE_ATTRIBUTES)
            keptCategories = ReadTextFile(categoriesPath);
        FileSpec::CreateParentFolder(categoriesPath);
        ASSERT_TRUE(WriteTextFile(categoriesPath, kCategoryFile));
        // The library's own copies of the sample frames: removing a record takes its files along.
        const std::string copies = folder / "Frames";
        ASSERT_TRUE(CopySampleFrames(copies));
        {
            QVDatabase database;
            ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
            FramesDatabaseHelper helper(&database, "Frames", &LibraryFolders::FolderThatMoves);
            helper.InitCategories(categoriesPath);
            frames = helper.ImportFolder({FileSpec::FromPath(copies)}, false);
        }
        ASSERT_EQ(frames, 3);
        preferences = std::make_unique<UserPreferencesFile>(libraryPath, &KeepDialogAtItsOwnSize);
    }

    void TearDown() override {
        if (keptCategories) WriteTextFile(categoriesPath, *keptCategories);
        else DeleteFileW(Utf8ToUtf16(categoriesPath).c_str());
    }

    // The names of the library's frames, in name order, read as a new browser would.
    std::vector<std::string> FrameNames() {
        QVDatabase database;
        std::vector<std::string> names;
        if (database.OpenAt(libraryPath.c_str()) != 0) return names;
        QVDatabaseRecordSet all(&database, "Frames");
        all.SelectAll("Filename", nullptr, true, true);
        for (int32_t i = 0; i < all.Count(); ++i) {
            QVFrameDatabaseRecord record(&database);
            all.RecordAt(i, record);
            record.Load({"Filename"});
            if (const FieldValue* name = record.Field(0); name && name->Text()) names.emplace_back(name->Text());
        }
        return names;
    }

    // Where the first cell (selected when the browser opens) lies in the browser's client area:
    // found once, by a run that photographs the browser, for every test that clicks on it.
    static RECT FirstCell() {
        static RECT cell{};
        if (cell.right > cell.left) return cell;
        const std::string grid = ShotPath("library-first-cell.png");
        const DialogRun look = RunDialog(InBrowser("snap " + grid + "; out; press 2"));
        EXPECT_EQ(look.error, "");
        // The grid is the black above the option panel; in it only the selected cell is of the
        // window's grey.
        const qvhost::RasterImage image = ReadShot(grid);
        const RECT blackGrid = AreaOf(image, RGB(0, 0, 0), RECT{0, 0, image.width, image.height * 3 / 4}, 200);
        cell = AreaOf(image, kSelectedCell, blackGrid, 60);
        return cell;
    }

    // The browser opened over the preview dialog, then the steps inside it.
    static std::string InBrowser(const std::string& steps) {
        return std::string("wait 800; ") + kViewLibrary + "; wait 2500; in " + kBrowser + "; " + steps;
    }

    // Drops a copy of a sample frame, "Dropped Frame.jpg", on the browser and answers its note:
    // the browser's words on the import that hold `told`.
    static std::vector<std::string> DropAFrameAndHear(const std::string& told);

    std::string categoriesPath;
    std::optional<std::string> keptCategories;
    TempFolder folder;
    std::string libraryPath = folder / "Quorvel.sdb";
    int32_t frames = 0;
    std::unique_ptr<UserPreferencesFile> preferences;
};

// View Frame Library shows every frame over the user's photo; a search and Return show only the
// frames it names under "Search Results", and the reset button brings every frame back.
TEST_F(LibraryBrowserDialog, ShowsTheFramesOverThePhotoAndSearchesThem) {
    const std::string all = ShotPath("library-frames.png"), found = ShotPath("library-search.png"),
                      reset = ShotPath("library-reset.png"), captions = ShotPath("library-captions.txt");
    const DialogRun run = RunDialog(InBrowser("caption " + captions + "; snap " + all + "; " + Item("hit", kSearchField) +
                                              "; key o; key v; key a; key Return; wait 800; snap " + found + "; " +
                                              Item("hit", kResetSearch) + "; wait 800; snap " + reset +
                                              "; out; press 2"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
    EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"Quorvel 4.6 • Library"});
    const int everyFrame = PhotoPixels(ReadShot(all));
    const int oneFrame = PhotoPixels(ReadShot(found));
    // Three cells show the photo, then one, then three again.
    EXPECT_GT(everyFrame, 3000);
    EXPECT_GT(oneFrame, 500);
    EXPECT_LT(oneFrame * 2, everyFrame);
    EXPECT_GT(PhotoPixels(ReadShot(reset)) * 10, everyFrame * 9);
}

// The tree shows the categories that hold frames, nested as the category file has them; choosing
// one shows its frames, a category with children the frames of all of them.
TEST_F(LibraryBrowserDialog, TheCategoryTreeShowsTheFramesOfTheChosenCategory) {
    const std::string all = ShotPath("library-tree-all.png"), artistic = ShotPath("library-tree-artistic.png"),
                      realistic = ShotPath("library-tree-realistic.png");
    // Rows: All Items, Realistic, Artistic (Grunge holds no frame and is left out).
    const DialogRun run = RunDialog(InBrowser("snap " + all + "; " + TreeRow(2) + "; wait 800; snap " + artistic + "; " +
                                              TreeRow(1) + "; wait 800; snap " + realistic + "; out; press 2"));
    ASSERT_EQ(run.error, "");
    // Every cell outlines its picture alike: the outlines count the cells.
    const int three = CellOutlines(ReadShot(all)), two = CellOutlines(ReadShot(artistic)),
              one = CellOutlines(ReadShot(realistic));
    ASSERT_GT(one, 100);
    EXPECT_NEAR(two, 2 * one, one / 5);
    EXPECT_NEAR(three, 3 * one, one / 5);
}

// A double click on a frame adds it to the stack and hides the browser; Apply keeps it.
TEST_F(LibraryBrowserDialog, ADoubleClickAddsTheFrameAndHidesTheBrowser) {
    const RECT cell = FirstCell();
    ASSERT_GT(cell.right - cell.left, 40);
    const std::string windows = ShotPath("library-windows.txt");
    DeleteFileA(windows.c_str());
    // The arrows go to the grid: over and back, the first frame is the one selected.
    const std::string onFirstFrame = std::to_string((cell.left + cell.right) / 2) + " " + std::to_string((cell.top + cell.bottom) / 2);
    const DialogRun run = RunDialog(InBrowser("click " + onFirstFrame + "; key Right; key Left; wait 300; double " +
                                              onFirstFrame + "; out; wait 300; windows " + windows + "; press 1"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);
    const std::string block(run.parameters.begin(), run.parameters.end());
    EXPECT_NE(block.find("Carved"), std::string::npos);
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 1);
    for (const std::string& line : ReadCaptions(windows)) EXPECT_EQ(line.find("Library"), std::string::npos) << line;
}

// A realistic frame (three files) added from the browser lies over the photo, which shows through
// its opening in the preview and in Apply's output; the wood is drawn round it.
TEST_F(LibraryBrowserDialog, ARealisticFrameFromTheBrowserShowsThePhotoThroughItsOpening) {
    const RECT cell = FirstCell();  // Carved, the first frame by name
    ASSERT_GT(cell.right - cell.left, 40);
    const std::string before = ShotPath("library-carved-before.png"), added = ShotPath("library-carved-added.png");
    const std::string onCarved = std::to_string((cell.left + cell.right) / 2) + " " + std::to_string((cell.top + cell.bottom) / 2);
    const DialogRun run = RunDialog("wait 800; snap " + before + "; " +
                                    InBrowser("double " + onCarved + "; out; wait 800; snap " + added + "; press 1"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);
    // The photo in the preview: the box of its gradient's pixels before the frame came.
    const qvhost::RasterImage photo = ReadShot(before), framed = ReadShot(added);
    const auto photoPixel = [](const qvhost::RasterImage& image, LONG x, LONG y) {
        const COLORREF c = PixelAt(image, x, y);
        return std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) - std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) >= 40;
    };
    const auto photoPixels = [&](const qvhost::RasterImage& image, LONG x0, LONG y0, LONG x1, LONG y1) {
        int count = 0;
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x) count += photoPixel(image, x, y) ? 1 : 0;
        return count;
    };
    // The rows and columns that hold many (Apply's orange button holds a few).
    std::vector<int> rows(static_cast<size_t>(photo.height)), columns(static_cast<size_t>(photo.width));
    for (LONG y = 0; y < photo.height; ++y)
        for (LONG x = 0; x < photo.width; ++x)
            if (photoPixel(photo, x, y)) ++rows[static_cast<size_t>(y)], ++columns[static_cast<size_t>(x)];
    RECT box{photo.width, photo.height, 0, 0};
    for (LONG y = 0; y < photo.height; ++y)
        if (rows[static_cast<size_t>(y)] >= 100) box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    for (LONG x = 0; x < photo.width; ++x)
        if (columns[static_cast<size_t>(x)] >= 100) box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
    ASSERT_GT(box.right - box.left, 100);
    const LONG cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Round the centre the photo still shows (its stripes, sampled afresh under the frame, not a
    // fill of one colour); at the photo's left edge the wood lies over it.
    const int centre = photoPixels(photo, cx - 10, cy - 10, cx + 11, cy + 11);
    ASSERT_GT(centre, 300);
    EXPECT_GT(photoPixels(framed, cx - 10, cy - 10, cx + 11, cy + 11) * 2, centre) << "the opening shows the photo";
    int covered = 0;
    for (LONG y = cy - 10; y <= cy + 10; ++y)
        for (LONG x = box.left; x < box.left + 8; ++x) {
            const COLORREF a = PixelAt(photo, x, y), b = PixelAt(framed, x, y);
            covered += std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                                   std::abs(GetBValue(a) - GetBValue(b)) > 60 ? 1 : 0;
        }
    EXPECT_GT(covered, 21 * 8 * 3 / 4) << "the frame is drawn";
    // Apply's output: the photo's own centre, and the frame at its edge.
    const qvhost::Document original = Photo(600, 400);
    const qvhost::Document& output = run.Output();
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(output.Sample(p, 300, 200), original.Sample(p, 300, 200)) << p;
        EXPECT_NE(output.Sample(p, 4, 200), original.Sample(p, 4, 200)) << p;
    }
}

// The frame chosen stays chosen as the grid shows the library anew, wherever it moves: re-sorted
// (Oval Mat, a favourite, first) or searched, Add Frame adds the frame the user chose, not the one
// that came to its place or to the first.
TEST_F(LibraryBrowserDialog, AddAfterAReSortOrASearchAddsTheFrameChosen) {
    {
        QVDatabase database;
        ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
        ASSERT_EQ(database.ExecDML("update Frames set Favorite = 1 where Filename = 'Oval Mat.jpg';"), 1);
    }
    const RECT cell = FirstCell();
    ASSERT_GT(cell.right - cell.left, 40);
    // The cells of the first row, three at the browser's first size: Carved, Deckle, Oval Mat.
    const auto onCell = [&](int index) {
        return "click " + std::to_string((cell.left + cell.right) / 2 + index * (cell.right - cell.left)) + " " +
               std::to_string((cell.top + cell.bottom) / 2);
    };
    const struct Case {
        const char* name;
        int chosen;             // the cell clicked
        std::string anew;       // what shows the library anew
        const char* expected;   // the frame added
    } cases[] = {
        {"re-sorted, favourites first", 1, Item("hit", kSortMenu) + "; pick \"Favorites first\"", "Deckle"},
        {"searched", 2, Item("hit", kSearchField) + "; key v; key Return", "Oval Mat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run opens the browser in name order: the order a run chose is kept for the next.
        preferences.reset();
        preferences = std::make_unique<UserPreferencesFile>(libraryPath, &KeepDialogAtItsOwnSize);
        const std::string shot = ShotPath(c.chosen == 1 ? "library-chosen-after-sort.png" : "library-chosen-after-search.png");
        const DialogRun run = RunDialog(InBrowser(onCell(c.chosen) + "; wait 300; " + c.anew + "; wait 800; snap " + shot +
                                                  "; " + Item("press", kAddFrameButton) +
                                                  "; out; await \"Quorvel 4.6 - *\"; press 1"));
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kApplied);
        ASSERT_GT(run.parameters.size(), kLayerCountByte);
        EXPECT_EQ(run.parameters[kLayerCountByte], 1);
        const std::string block(run.parameters.begin(), run.parameters.end());
        for (const char* name : {"Carved", "Deckle", "Oval Mat"})
            EXPECT_EQ(block.find(name) != std::string::npos, std::string(name) == c.expected) << name;
    }
}

// Apply Frame clears the stack, adds the chosen frame and ends the dialog with Apply.
TEST_F(LibraryBrowserDialog, ApplyFrameEndsTheDialogWithTheChosenFrameAlone) {
    const DialogRun run = RunDialog(std::string("wait 600; ") + kAddShape + "; wait 300; " + kAddShape + "; wait 300; " +
                                    kViewLibrary + "; wait 2500; in " + kBrowser + "; " + Item("hit", kApplyFrame));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);
    const std::string block(run.parameters.begin(), run.parameters.end());
    EXPECT_NE(block.find("Carved"), std::string::npos);
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 1);
}

// The steps' press reaches the browser's own buttons once an await or an in has found it: Apply
// Frame, pressed so, ends the dialog with the frame selected.
TEST_F(LibraryBrowserDialog, APressReachesTheBrowsersButtonsAfterAnAwaitOrAnIn) {
    for (const std::string& found : {std::string("await ") + kBrowser, std::string("wait 2500; in ") + kBrowser}) {
        SCOPED_TRACE(found);
        const DialogRun run = RunDialog(std::string("wait 600; ") + kViewLibrary + "; " + found + "; " +
                                        Item("press", kApplyFrame));
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kApplied);
        ASSERT_GT(run.parameters.size(), kLayerCountByte);
        EXPECT_EQ(run.parameters[kLayerCountByte], 1);
        const std::string block(run.parameters.begin(), run.parameters.end());
        EXPECT_NE(block.find("Carved"), std::string::npos);
    }
}

// A frame hidden from the grid stays in the library; removing the record then selected removes
// that record, and no other, from the library a new browser reads.
TEST_F(LibraryBrowserDialog, RemoveAfterAHideRemovesExactlyTheSelectedRecord) {
    const RECT cell = FirstCell();
    ASSERT_GT(cell.right - cell.left, 40);
    // The hide icon stands 4 pixels in from the cell's right and 2 above its bottom, 13 pixels wide.
    const std::string hide = "click " + std::to_string(cell.right - 4 - 6) + " " + std::to_string(cell.bottom - 2 - 6);
    // Hide Carved; Deckle is then first and selected: remove it, answering the question with OK.
    const DialogRun run = RunDialog(InBrowser(hide + "; wait 500; " + kRemoveSign + "; out; await \"Quorvel 4.6\"; press 1; " +
                                              kAfterTheOperation + "press 2"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(FrameNames(), (std::vector<std::string>{"Carved.FRR", "Oval Mat.jpg"}));
}

// Cancel in the removal's question removes nothing.
TEST_F(LibraryBrowserDialog, CancelInTheRemovalQuestionRemovesNothing) {
    const DialogRun run = RunDialog(InBrowser(std::string(kRemoveSign) + "; out; await \"Quorvel 4.6\"; press 2; await \"Quorvel 4.6 - *\"; press 2"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(FrameNames().size(), 3u);
}

// The texts the progress window's stage (item 3) and count (item 4) are given, in order, read by a
// hook on the dialogs' thread (the test's own) as they are set.
struct ProgressTexts {
    std::vector<std::string> stages, counts;
    static inline ProgressTexts* watched = nullptr;

    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
        std::string text;
        if (const HWND item = watched ? TextSetInBox(code, lParam, L"Progress", text) : nullptr) {
            if (GetDlgCtrlID(item) == 3) watched->stages.push_back(text);
            if (GetDlgCtrlID(item) == 4) watched->counts.push_back(text);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

// Removing the three frames (Select All, then Remove and OK) shows the progress window with
// "Deleting Records" and the count of each record as it goes, and leaves the library empty.
TEST_F(LibraryBrowserDialog, RemovingThreeFramesShowsEachInTheProgressWindow) {
    ProgressTexts texts;
    ProgressTexts::watched = &texts;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &ProgressTexts::Watch, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const DialogRun run = RunDialog(InBrowser(Item("menu", DialogIds::kSelectAll) + "; wait 500; " + kRemoveSign +
                                              "; out; await \"Quorvel 4.6\"; press 1; " + kAfterTheOperation + "press 2"));
    UnhookWindowsHookEx(hook);
    ProgressTexts::watched = nullptr;
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(texts.stages, std::vector<std::string>{"Deleting Records"});
    EXPECT_EQ(texts.counts, (std::vector<std::string>{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_TRUE(FrameNames().empty());
}

// Add Randomizer Frame with the browser open over a category picks from that category's frames;
// "Use All Records" picks from the whole library instead. Carved, the Realistic category's one
// frame, brings an inner mask of its own: without "realistic frames" it is never picked, so the
// Realistic category alone gives nothing to add, and the whole library only the other two.
TEST_F(LibraryBrowserDialog, RandomFramesComeFromTheCategoryTheBrowserShowsUnlessAllRecordsAreAsked) {
    {
        QVDatabase database;
        ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
        QVDatabaseRecordSet masked(&database, "Frames");
        masked.SelectWhere("rid in (select rid from InMaskPreviews)", nullptr, nullptr, true);
        ASSERT_EQ(masked.Count(), 1);
        QVFrameDatabaseRecord record(&database);
        masked.RecordAt(0, record);
        record.Load({"Filename"});
        ASSERT_STREQ(record.Field(0)->Text(), "Carved.FRR");
    }
    struct Case {
        const char* name;
        int treeRow;  // 1 Realistic, 2 Artistic
        uint16_t flags;
        std::set<std::string> frames;  // the frames the stack may hold; none: nothing is added
        bool fromBrowser = false;      // the browser's own Add Random rather than the preview's menu
    };
    constexpr uint16_t kAll = RandomizerOptions::kUseAllRecords, kRealistic = RandomizerOptions::kRealisticFrames;
    const Case cases[] = {
        {"Artistic", 2, kRealistic, {"Deckle", "Oval Mat"}},
        {"Realistic", 1, kRealistic, {"Carved"}},
        {"Realistic without realistic frames", 1, 0, {}},
        {"Realistic, use all records", 1, kAll, {"Deckle", "Oval Mat"}},
        {"Realistic, the browser's Add Random", 1, kRealistic, {"Carved"}, true},
        {"Artistic, the browser's Add Random", 2, kRealistic, {"Deckle", "Oval Mat"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.reset();
        preferences = std::make_unique<UserPreferencesFile>(libraryPath, [&](PreferenceSettings& settings) {
            KeepDialogAtItsOwnSize(settings);
            uint8_t* randomizer = settings.Randomizer()->bytes;
            SetDefaultRandomizerOptions(*settings.Randomizer());
            BigEndian::WriteI16(randomizer + 20, 4);  // four frames, no more and no fewer
            BigEndian::WriteI16(randomizer + 22, 4);
            BigEndian::Write16(randomizer + 26, RandomizerOptions::kInitialised | c.flags);
        });
        const std::string random = c.fromBrowser ? std::string(kAddRandomSign) + "; wait 800; out" : "out; menu 18302";
        const DialogRun run = RunDialog(InBrowser(TreeRow(c.treeRow) + "; wait 800; " + random + "; wait 800; menu 18102"));
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kApplied);
        ASSERT_GT(run.parameters.size(), kLayerCountByte);
        EXPECT_EQ(run.parameters[kLayerCountByte], c.frames.empty() ? 0 : 4);
        const std::string block(run.parameters.begin(), run.parameters.end());
        for (const char* name : {"Carved", "Deckle", "Oval Mat"}) {
            if (c.frames.count(name) == 0) {
                EXPECT_EQ(block.find(name), std::string::npos) << name;
            }
        }
    }
}

// Black behind the frames redraws the grid without white round the frames, and the browser opens
// again as it was left: in the same dialog, and in the next one.
TEST_F(LibraryBrowserDialog, TheBlackBackgroundIsKeptForTheNextOpening) {
    const std::string white = ShotPath("library-white.png"), black = ShotPath("library-black.png"),
                      again = ShotPath("library-again.png");
    const DialogRun first =
        RunDialog(InBrowser("snap " + white + "; " + Item("hit", kBackgroundMenu) + "; pick Black; "
                            "wait 800; snap " + black + "; " + Item("hit", kFrameCancel) + "; out; press 2"));
    ASSERT_EQ(first.error, "");
    const auto whitePixels = [](const std::string& path) { return CountColour(ReadShot(path), RGB(255, 255, 255)); };
    EXPECT_GT(whitePixels(white), 2000);
    EXPECT_LT(whitePixels(black) * 10, whitePixels(white));

    const DialogRun second = RunDialog(InBrowser("snap " + again + "; out; press 2"));
    ASSERT_EQ(second.error, "");
    EXPECT_LT(whitePixels(again) * 10, whitePixels(white));
}

// The presets show the thumbnails their files keep, after the presets library has been brought in
// line with the presets folder.
TEST_F(LibraryBrowserDialog, ThePresetsShowTheirThumbnails) {
    std::string presetsFolder;
    ASSERT_EQ(Quorvel::PresetsFolder(presetsFolder), 0);
    const std::string category = presetsFolder + "\\Samples";
    CreateDirectoryW(Utf8ToUtf16(category).c_str(), nullptr);
    std::vector<std::string> copied;
    for (const char* name : {"blend-stack.qvo", "three-part.qvo", "star-edges.qvo"}) {
        const std::string to = category + "\\" + name;
        ASSERT_TRUE(CopyFileW(Utf8ToUtf16(endtoend::SourcePath((std::string("samples\\") + name).c_str())).c_str(),
                              Utf8ToUtf16(to).c_str(), FALSE));
        copied.push_back(to);
        PropertyListFile preset(to);
        ASSERT_TRUE(preset.SetData("Thumbnail", StripedThumbnail()));
        ASSERT_TRUE(preset.Save());
    }
    const std::string shot = ShotPath("library-presets.png");
    const DialogRun run = RunDialog(InBrowser(std::string(kPresetsTab) + "; wait 3000; in " + kPresetsBrowser +
                                              "; snap " + shot + "; out; press 2"));
    for (const std::string& path : copied) DeleteFileW(Utf8ToUtf16(path).c_str());
    RemoveDirectoryW(Utf8ToUtf16(category).c_str());
    ASSERT_EQ(run.error, "");
    // Each of the three cells shows its preset's stripes.
    const qvhost::RasterImage image = ReadShot(shot);
    EXPECT_GT(CountColour(image, RGB(230, 60, 30)), 3 * 1000);
    EXPECT_GT(CountColour(image, RGB(30, 60, 230)), 3 * 1000);
}

// A transparent photo on a layered host opens the browser without harm, and the cells show the
// photo through the frames.
TEST_F(LibraryBrowserDialog, ATransparentLayeredPhotoShowsThroughTheFrames) {
    // Clear on the left, half seen in the middle, opaque on the right.
    std::vector<uint16_t> alpha(600 * 400);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint16_t>(i % 600 < 200 ? 0 : i % 600 < 400 ? 128 : 255);
    Layering layering;
    layering.transparency = qvhost::PixelSource{.planes = {alpha}};
    const std::string shot = ShotPath("library-transparent.png");
    const DialogRun run = RunDialog(InBrowser("snap " + shot + "; out; press 2"), 600, 400, std::move(layering),
                                    nullptr, '8BIM');
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
    EXPECT_GT(PhotoPixels(ReadShot(shot)), 1000);
}

// A host with little buffer space cuts the grid's sample into small tiles: every cell still
// shows the whole photo, as with room to spare.
TEST_F(LibraryBrowserDialog, LittleBufferSpaceStillShowsTheWholePhotoInEveryCell) {
    const std::string roomy = ShotPath("library-roomy.png"), tight = ShotPath("library-tight.png");
    const DialogRun first = RunDialog(InBrowser("snap " + roomy + "; out; press 2"));
    ASSERT_EQ(first.error, "");
    // Less than the preview's own reserve: the framework cuts every request down to what is left.
    constexpr int64_t kTightBudget = 800000;
    const DialogRun second =
        RunDialog(InBrowser("snap " + tight + "; out; press 2"), 600, 400, {}, nullptr, 'QVts', kTightBudget);
    ASSERT_EQ(second.error, "");
    const int expected = PhotoPixels(ReadShot(roomy));
    EXPECT_GT(expected, 3000);
    EXPECT_NEAR(PhotoPixels(ReadShot(tight)), expected, expected / 20);
}

// A frame file dropped on the browser is imported into the library after the note that tells
// where it goes.
TEST_F(LibraryBrowserDialog, AFrameDroppedOnTheBrowserIsImportedAfterItsNote) {
    TempFolder outside;
    const std::string frame = outside / "Dropped Frame.jpg";
    ASSERT_TRUE(CopyFileW(Utf8ToUtf16(endtoend::SourcePath("samples\\frames\\Oval Mat.jpg")).c_str(),
                          Utf8ToUtf16(frame).c_str(), FALSE));
    const DialogRun run = RunDialog(InBrowser("drop \"" + frame + "\"; out; await \"Quorvel 4.6\"; press 1; " + kAfterTheOperation + "press 2"));
    ASSERT_EQ(run.error, "");
    const std::vector<std::string> names = FrameNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Dropped Frame.jpg"), names.end());
}

// A dropped frame whose name a file of the user's already holds in the library's folder is copied
// beside it, under a name of its own: the user's file keeps its bytes.
TEST_F(LibraryBrowserDialog, ADroppedFrameNeverReplacesAFileItDidNotMake) {
    TempFolder outside;
    const std::string frame = outside / "Dropped Frame.jpg";
    ASSERT_TRUE(CopyFileW(Utf8ToUtf16(endtoend::SourcePath("samples\\frames\\Oval Mat.jpg")).c_str(),
                          Utf8ToUtf16(frame).c_str(), FALSE));
    const std::string userFrames = folder / "Frames\\User";
    ASSERT_TRUE(FileSpec::CreateParentFolder(userFrames + "\\x"));
    ASSERT_TRUE(WriteTextFile(userFrames + "\\Dropped Frame.jpg", "the user's own"));
    const DialogRun run = RunDialog(
        InBrowser("drop \"" + frame + "\"; out; await \"Quorvel 4.6\"; press 1; " + kAfterTheOperation + "press 2"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(ReadTextFile(userFrames + "\\Dropped Frame.jpg"), "the user's own");
    const std::vector<std::string> names = FrameNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Dropped Frame (2).jpg"), names.end()) << ::testing::PrintToString(names);
    EXPECT_EQ(ReadTextFile(userFrames + "\\Dropped Frame (2).jpg"), ReadTextFile(frame));
}

std::vector<std::string> LibraryBrowserDialog::DropAFrameAndHear(const std::string& told) {
    TempFolder outside;
    const std::string frame = outside / "Dropped Frame.jpg";
    EXPECT_TRUE(CopyFileW(Utf8ToUtf16(endtoend::SourcePath("samples\\frames\\Oval Mat.jpg")).c_str(),
                          Utf8ToUtf16(frame).c_str(), FALSE));
    // The note is answered by the steps, the browser's word on the import by the watcher; the
    // preview dialog takes the last press once the import and its word have let it go.
    AlertTexts alerts("Frames imported into the library");
    EXPECT_TRUE(alerts.Hooked());
    const DialogRun run = RunDialog(
        InBrowser("drop \"" + frame + "\"; out; await \"Quorvel 4.6\"; press 1; " + kAfterTheOperation + "press 2"));
    EXPECT_EQ(run.error, "");
    const std::vector<std::string> heard = alerts.Holding(told);
    EXPECT_EQ(heard.size(), 1u) << ::testing::PrintToString(alerts.texts);
    return heard;
}

// A dropped frame the library will not take (a trigger of the library's refuses every new frame)
// leaves no record and no copy, and the browser says how many frames were imported and why this
// one was not.
TEST_F(LibraryBrowserDialog, ADroppedFrameTheLibraryRefusesLeavesNothingAndIsTold) {
    {
        QVDatabase database;
        ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
        database.ExecDML("create trigger refuse before insert on Frames begin select raise(abort, 'no more frames'); end;");
    }
    const std::vector<std::string> told = DropAFrameAndHear("Frames imported into the library: 0 of 1.");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("The library refused the frame's records: \"Dropped Frame.jpg\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("no more frames"), std::string::npos) << told[0];
    EXPECT_EQ(FrameNames().size(), 3u);
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(folder / "Frames\\User\\Dropped Frame.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file of the user's where the library keeps the frames' folder stops a dropped frame's copy:
// the browser says which file is in the way and what to do, and the file keeps its bytes.
TEST_F(LibraryBrowserDialog, ADroppedFrameNamesAFileInTheWayOfTheFramesFolder) {
    const std::string inTheWay = folder / "Frames\\User";
    ASSERT_TRUE(WriteTextFile(inTheWay, "the user's own"));
    const std::vector<std::string> told = DropAFrameAndHear("Frames imported into the library: 0 of 1.");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("The file could not be copied into the library's folder: \"Dropped Frame.jpg\" (the file \"" +
                           inTheWay + "\" stands where the library keeps a folder; move or rename it, then import again)."),
              std::string::npos)
        << told[0];
    EXPECT_EQ(ReadTextFile(inTheWay), "the user's own");
    EXPECT_EQ(FrameNames().size(), 3u);
}

// A dropped folder that holds no frame file (a folder named as a frame, with only a note in it)
// imports nothing and says so, naming what was dropped; the folder and the library stay as they were.
TEST_F(LibraryBrowserDialog, ADroppedFolderWithoutFramesIsToldNothingWasFound) {
    TempFolder outside;
    const std::string dropped = outside / "folder.jpg";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(dropped).c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(dropped + "\\notes.txt", "not a frame"));
    AlertTexts alerts("No frame files were found");
    ASSERT_TRUE(alerts.Hooked());
    const DialogRun run = RunDialog(
        InBrowser("drop \"" + dropped + "\"; out; await \"Quorvel 4.6\"; press 1; " + kAfterTheOperation + "press 2"));
    ASSERT_EQ(run.error, "");
    const std::vector<std::string> told = alerts.Holding("No frame files were found");
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(alerts.texts);
    EXPECT_NE(told[0].find("\"folder.jpg\""), std::string::npos) << told[0];
    EXPECT_TRUE(alerts.Holding("Frames imported into the library").empty());
    EXPECT_EQ(FrameNames().size(), 3u);
    EXPECT_EQ(ReadTextFile(dropped + "\\notes.txt"), "not a frame");
}

// The library browser hides on Escape and on its close box as on its Cancel: the preview dialog
// stays up with the stack built before, its palettes in front, and Apply frames the photo with it.
TEST_F(LibraryBrowserDialog, EscapeAndTheCloseBoxHideTheBrowserAndKeepTheStack) {
    for (const char* leave : {"key Escape", "close"}) {
        SCOPED_TRACE(leave);
        const std::string windows = ShotPath("library-left-windows.txt");
        DeleteFileA(windows.c_str());
        const DialogRun run = RunDialog(std::string(kAddShape) + "; key Ctrl+F; await " + kBrowser + "; " + leave +
                                        "; windows " + windows + "; await \"Quorvel 4.6 - *\"; press 1");
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kApplied);
        ASSERT_GT(run.parameters.size(), kLayerCountByte);
        EXPECT_EQ(run.parameters[kLayerCountByte], 1);
        EXPECT_GT(ChangedPixels(run.Output(), Photo(600, 400)), 1000) << "the shape framed the photo";
        // Top of the screen's order first: the Frame Stack palette stands over the dialog.
        const std::vector<std::string> lines = ReadCaptions(windows);
        size_t palette = lines.size(), dialog = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].find("Library"), std::string::npos) << lines[i];
            if (lines[i].find("Frame Stack") != std::string::npos) palette = i;
            if (lines[i].find("Quorvel 4.6 - ") != std::string::npos) dialog = i;
        }
        ASSERT_LT(dialog, lines.size()) << ::testing::PrintToString(lines);
        EXPECT_LT(palette, dialog) << ::testing::PrintToString(lines);
    }
}

// File > Import Frame with the system's file dialog, a three-file frame named in it and the note
// on the copy answered: the browser and the palettes stay up, the browser selects the new frame, Add
// Frame adds it, and the photo shows through its opening in Apply's output. (View Frame Library
// after the note waits for the import to let the dialog go, and brings the browser to the front.)
TEST(LibraryImport, AFrameImportedThroughTheFileDialogIsAddedAndFramesThePhoto) {
    TempFolder folder;
    const std::string libraryPath = folder / "Quorvel.sdb";
    {
        QVDatabase database;
        ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
    }
    const UserPreferencesFile preferences(libraryPath, &KeepDialogAtItsOwnSize);
    const std::string windows = ShotPath("import-windows.txt"), shot = ShotPath("import-frame-after.png");
    DeleteFileA(windows.c_str());
    const DialogRun run = RunDialog("menu 18105; await Open; type \"" + endtoend::SourcePath("samples\\frames\\Carved.FRR") +
                                    "\"; key Return; await \"Quorvel 4.6\"; press 1; " + kViewLibrary + "; await " + kBrowser + "; shot " + shot +
                                    "; windows " + windows +
                                    "; " + Item("hit", kAddFrameButton) + "; out; await \"Quorvel 4.6 - *\"; press 1");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);
    const std::vector<std::string> lines = ReadCaptions(windows);
    for (const char* shown : {"Quorvel 4.6 \u2022 Library", "Frame Stack", "Background"})
        EXPECT_TRUE(Contains(lines, shown)) << shown << " " << ::testing::PrintToString(lines);
    const std::string block(run.parameters.begin(), run.parameters.end());
    EXPECT_NE(block.find("Carved"), std::string::npos);
    ASSERT_GT(run.parameters.size(), kLayerCountByte);
    EXPECT_EQ(run.parameters[kLayerCountByte], 1);
    // Round the output's centre the photo's gradients (its planes apart), not a fill.
    const qvhost::Document& output = run.Output();
    int photo = 0;
    for (int32_t y = output.Height() / 2 - 10; y <= output.Height() / 2 + 10; ++y)
        for (int32_t x = output.Width() / 2 - 10; x <= output.Width() / 2 + 10; ++x) {
            const int r = output.Sample(0, x, y), g = output.Sample(1, x, y), b = output.Sample(2, x, y);
            photo += std::max({r, g, b}) - std::min({r, g, b}) >= 40 ? 1 : 0;
        }
    EXPECT_GT(photo, 300) << "the opening shows the photo";
}

// Whether the document's centre shows the photo (its planes apart) and its left edge a frame.
void ExpectFramed(const qvhost::Document& output) {
    const qvhost::Document original = Photo(output.Width(), output.Height());
    int photo = 0;
    for (int32_t y = output.Height() / 2 - 10; y <= output.Height() / 2 + 10; ++y)
        for (int32_t x = output.Width() / 2 - 10; x <= output.Width() / 2 + 10; ++x) {
            const int r = output.Sample(0, x, y), g = output.Sample(1, x, y), b = output.Sample(2, x, y);
            photo += std::max({r, g, b}) - std::min({r, g, b}) >= 40 ? 1 : 0;
        }
    EXPECT_GT(photo, 300) << "the opening shows the photo";
    int framed = 0;
    for (int p = 0; p < 3; ++p) framed += output.Sample(p, 4, output.Height() / 2) != original.Sample(p, 4, output.Height() / 2);
    EXPECT_GT(framed, 0) << "the frame lies over the photo's edge";
}

// File > Import Frame copies the frame into the library: once the folder it came from is gone,
// the frame is still in the library, and frames the photo from the browser as before.
TEST(LibraryImport, AnImportedFrameStaysWhenTheFolderItCameFromGoes) {
    TempFolder folder;
    const std::string libraryPath = folder / "Quorvel.sdb";
    {
        QVDatabase database;
        ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
    }
    const UserPreferencesFile preferences(libraryPath, &KeepDialogAtItsOwnSize);
    auto scratch = std::make_unique<TempFolder>("Quorvel Scratch Frames");
    const std::string scratchFolder = scratch->Path();
    for (const char* name : {"Carved.FRR", "Carved.FRI", "Carved.FRO"}) {
        const std::string from = endtoend::SourcePath((std::string("samples\\frames\\") + name).c_str());
        ASSERT_TRUE(CopyFileW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(*scratch / name).c_str(), FALSE)) << name;
    }
    const std::string note = ShotPath("import-frame-note.png");
    const DialogRun imported = RunDialog("menu 18105; await Open; type \"" + (*scratch / "Carved.FRR") +
                                         "\"; key Return; await \"Quorvel 4.6\"; shot " + note + "; press 1; " + kViewLibrary +
                                         "; await " + kBrowser + "; " + Item("hit", kAddFrameButton) +
                                         "; out; await \"Quorvel 4.6 - *\"; press 1");
    ASSERT_EQ(imported.error, "");
    EXPECT_EQ(imported.startAnswer, kApplied);
    ExpectFramed(imported.Output());
    // The stack names the library's copy, not the file the user chose.
    const std::string block(imported.parameters.begin(), imported.parameters.end());
    EXPECT_NE(block.find("Frames\\User\\Carved.FRR"), std::string::npos);
    EXPECT_EQ(block.find(scratchFolder), std::string::npos);

    scratch.reset();
    ASSERT_EQ(GetFileAttributesW(Utf8ToUtf16(scratchFolder).c_str()), INVALID_FILE_ATTRIBUTES) << "the folder is gone";
    for (const char* name : {"Carved.FRR", "Carved.FRI", "Carved.FRO"}) {
        const std::string copy = folder / (std::string("Frames\\User\\") + name);
        EXPECT_NE(GetFileAttributesW(Utf8ToUtf16(copy).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    }

    // A new dialog over the same library: the browser's one frame, added, frames the photo.
    const DialogRun again = RunDialog(std::string(kViewLibrary) + "; wait 2500; in " + kBrowser + "; " +
                                      Item("hit", kAddFrameButton) + "; out; await \"Quorvel 4.6 - *\"; press 1");
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(again.startAnswer, kApplied);
    ASSERT_GT(again.parameters.size(), kLayerCountByte);
    EXPECT_EQ(again.parameters[kLayerCountByte], 1);
    ExpectFramed(again.Output());
}

}  // namespace
