// Grid cells over a frames library made in a temporary folder, with their previews stored as the
// importer stores them, composed over a sampler run by the stand-in host, and drawn into a memory
// bitmap: which slot a cell takes, what scrolling back costs, what a click on the icons answers,
// and that a corrupt preview shows the chrome alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "FrameGridCell.h"
#include "FrameGridFilter.h"
#include "GdiOwner.h"
#include "InProcessHost.h"
#include "PictureBlobs.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "StubPreviewOwner.h"
#include "TempFolder.h"

namespace {

constexpr int kFilename = 1, kPathType = 2, kPath = 3, kFavorite = 5, kRating = 8;
constexpr int kPreviewBlob = 1;
constexpr int32_t kLabelHeight = 14;
const Rect16 kCellRect{0, 0, 160, 140};

struct StoredFrame {
    const char* name;
    int32_t favourite;
    int32_t rating;
    // A preview whose header claims rows longer than its bytes hold.
    bool corrupt = false;
};

class GridCells : public testing::Test {
protected:
    void SetUp() override {
        host.FillPattern();
        ASSERT_EQ(frames.OpenAt((folder / "Quorvel.sdb").c_str()), 0);
        host.BeginCall();
        sampler.CheckHost();
        sampler.LinkUnder(owner);
        icons.Load();
    }
    void TearDown() override { SetBufferReserve(kDefaultBufferReserve); }

    void Store(const std::vector<StoredFrame>& stored) {
        for (const StoredFrame& frame : stored) {
            QVFrameDatabaseRecord record(&frames);
            record.SetText(kFilename, frame.name);
            record.SetInteger(kPathType, PathType::FullPath);
            record.SetText(kPath, (folder / frame.name).c_str());
            record.SetInteger(kFavorite, frame.favourite);
            record.SetInteger(kRating, frame.rating);
            record.Save();
            ASSERT_GT(record.Rid(), 0);
            // A single preview is dark where the frame is: a frame round a light middle.
            std::vector<uint8_t> preview = MakePictureBlob({1, 1, 1, 40, 30, 40}, [](int32_t y, int32_t x, int32_t) {
                return uint8_t(y >= 10 && y < 20 && x >= 10 && x < 30 ? 255 : 0);
            });
            if (frame.corrupt) BigEndian::Write32(preview.data() + PictureHeader::kRowBytes, 4000);
            QVDatabaseRecord blob(&frames, LibraryTableDef(LibraryTable::RGBPreviews).name);
            blob.SetBlob(kPreviewBlob, preview.data(), uint32_t(preview.size()));
            if (!blob.Exists(record.Rid())) blob.Create(record.Rid());
            blob.SetRid(record.Rid());
            blob.Save();
        }
        shown.SelectAll("Filename", nullptr, true, false);
    }

    void FillSample() {
        sampler.SetGridScale(1);
        sampler.SetSampleSize(40, 60);
        for (int i = 0; i < 100000 && PhotoshopFilter::RunInstances(0); ++i) {
        }
        ASSERT_TRUE(sampler.SampleReady());
    }

    std::unique_ptr<FrameGridCell> MakeCell(FrameBackground background = FrameBackground::White) {
        auto cell = std::make_unique<FrameGridCell>(context, BackgroundColour(background, kModeRGBColor), 0, false);
        cell->SetBounds(kCellRect, host.Record().filterRect, kLabelHeight);
        return cell;
    }

    InProcessHost host{kModeRGBColor, 120, 80};
    TempFolder folder;
    QVDatabase frames;
    QVDatabase presets;
    QVDatabaseRecordSet shown{&frames, "Frames"};
    QVDatabaseRecordSet shownPresets{&presets, "Presets"};
    FrameGridFilter sampler{host.Call()};
    StubPreviewOwner owner;
    GridRenderCache cache;
    GridCellIcons icons;
    GridCellContext context{cache, sampler, icons, shown, shownPresets, frames, presets, host.Call()};
};

// A memory bitmap to draw cells into, read back pixel by pixel.
class Canvas {
public:
    Canvas(int32_t width, int32_t height) {
        dc_.Reset(CreateCompatibleDC(nullptr));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap_.Reset(CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
        SelectObject(dc_.Get(), bitmap_.Get());
        width_ = width;
        InitPort(port_, nullptr);
    }
    ~Canvas() { DisposePort(port_); }
    HDC Dc() const { return dc_.Get(); }
    DrawingPort& Port() { return port_; }
    COLORREF At(int32_t x, int32_t y) const {
        GdiFlush();
        const uint32_t v = bits_[size_t(y) * width_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

private:
    // The bitmap goes after the context it is selected into.
    OwnedBitmap bitmap_;
    OwnedMemoryDC dc_;
    uint32_t* bits_ = nullptr;
    int32_t width_ = 0;
    DrawingPort port_;
};

}  // namespace

TEST_F(GridCells, ACellBindsItsRecordsNameMarkAndRating) {
    Store({{"alpha", 1, 3}, {"beta", 0, 1}});
    auto cell = MakeCell();
    cell->SetIndex(1);
    EXPECT_EQ(cell->Name(), "beta");
    EXPECT_FALSE(cell->Favourite());
    EXPECT_EQ(cell->Rating(), 1);
    cell->SetIndex(2);
    EXPECT_FALSE(cell->HasRecord()) << "past the last record: none";
    EXPECT_EQ(cell->Index(), -1);
}

TEST_F(GridCells, StarsAndTheFavouriteMarkAnswerWhatWasHit) {
    Store({{"alpha", 1, 3}, {"beta", 0, 1}});
    auto cell = MakeCell();
    const auto centre = [](const Rect16& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    struct Case {
        int32_t index;
        int32_t star;  // 1..5
        int16_t rating;
    };
    // The star of the rating takes it down by one; another star sets its number.
    for (const Case c : {Case{0, 3, 2}, Case{1, 1, 0}, Case{1, 4, 4}}) {
        cell->SetIndex(c.index);
        const IconHit hit = cell->ClickIcons(centre(cell->PlaceIcons().stars[size_t(c.star - 1)]));
        EXPECT_EQ(hit.kind, IconHit::Kind::Rating);
        EXPECT_EQ(hit.rating, c.rating) << "record " << c.index << " star " << c.star;
        EXPECT_EQ(cell->Rating(), c.rating);
    }
    cell->SetIndex(0);
    const IconHit favourite = cell->ClickIcons(centre(cell->PlaceIcons().favourite));
    EXPECT_EQ(favourite.kind, IconHit::Kind::Favourite);
    EXPECT_FALSE(favourite.favourite) << "alpha was a favourite";
    // The hide icon answers on a selected cell only: it is not drawn on another.
    const POINT hide = centre(cell->PlaceIcons().hide);
    EXPECT_EQ(cell->ClickIcons(hide).kind, IconHit::Kind::None);
    cell->SetSelected(true);
    EXPECT_EQ(cell->ClickIcons(hide).kind, IconHit::Kind::Hide);
    // Scrolled up by 7 pixels, the icons are 7 pixels higher.
    cell->SetScrollShift(-7);
    POINT shifted = centre(cell->PlaceIcons().stars[4]);
    shifted.y -= 7;
    EXPECT_EQ(cell->ClickIcons(shifted).rating, 5);
}

TEST_F(GridCells, NothingIsComposedBeforeTheSampleIsFilled) {
    Store({{"alpha", 0, 5}});
    auto cell = MakeCell();
    cell->SetIndex(0);
    EXPECT_FALSE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 0u);
    FillSample();
    EXPECT_TRUE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 1u);
    // A new sample (a new layout) makes the composed image stale.
    sampler.SetSampleSize(41, 60);
    EXPECT_FALSE(cell->PrepareThumbnail());
    for (int i = 0; i < 100000 && PhotoshopFilter::RunInstances(0); ++i) {
    }
    EXPECT_TRUE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 2u);
}

TEST_F(GridCells, ScrollingAwayAndBackShowsTheCachedImage) {
    Store({{"alpha", 0, 5}, {"beta", 0, 5}, {"gamma", 0, 5}});
    FillSample();
    auto cell = MakeCell();
    cell->SetIndex(0);
    ASSERT_TRUE(cell->PrepareThumbnail());
    cell->SetIndex(2);
    ASSERT_TRUE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 2u);
    cell->SetIndex(0);
    ASSERT_TRUE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 2u) << "record 0's slot still held its image";
    cache.MarkAllStale();
    ASSERT_TRUE(cell->PrepareThumbnail());
    EXPECT_EQ(cache.Compositions(), 3u);
}

// A slot a shown record holds is not handed to another record; empty slots go first, and when
// every slot holds a shown record slot 0 is taken.
TEST_F(GridCells, SlotsGoToRecordsNoCellShows) {
    std::vector<StoredFrame> stored;
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) names.push_back("frame " + std::to_string(100 + i));
    for (const std::string& name : names) stored.push_back({name.c_str(), 0, 5});
    Store(stored);
    std::vector<std::unique_ptr<FrameGridCell>> cells;
    for (int i = 0; i < 30; ++i) {
        cells.push_back(MakeCell());
        cells.back()->SetIndex(i);
    }
    std::vector<int32_t> slots;
    for (int i = 0; i < 30; ++i) slots.push_back(cache.AssignFrameSlot(*cells[size_t(i)], cells[size_t(i)]->RecordId()));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(slots[size_t(i)], i) << "empty slots count as free";
    // A 31st cell while all 30 records are shown: slot 0.
    auto extra = MakeCell();
    extra->SetIndex(30);
    EXPECT_EQ(cache.AssignFrameSlot(*extra, extra->RecordId()), 0);
    EXPECT_EQ(cache.FrameSlot(0).owner, extra.get());
    // Cell 5 scrolls to another record: the slot of its old record is the first no cell shows.
    const int32_t oldRecord = cells[5]->RecordId();
    cells[5]->SetIndex(31);
    EXPECT_EQ(cache.AssignFrameSlot(*cells[5], cells[5]->RecordId()), 5);
    EXPECT_NE(cache.FrameSlot(5).recordId, oldRecord);
    // A record already in a slot takes that slot back.
    EXPECT_EQ(cache.AssignFrameSlot(*cells[7], cells[7]->RecordId()), 7);
}

// Through the host's displayPixels, and by itself for a host without one: the same picture.
TEST_F(GridCells, ACellDrawsItsPictureAndChrome) {
    Store({{"alpha", 1, 2}});
    FillSample();
    const DisplayPixelsProc hostDisplay = host.Record().displayPixels;
    ASSERT_NE(hostDisplay, nullptr);
    for (const DisplayPixelsProc display : {hostDisplay, DisplayPixelsProc{}}) {
        SCOPED_TRACE(display ? "the host's display" : "no display");
        host.Record().displayPixels = display;
        auto cell = MakeCell(FrameBackground::White);
        cell->SetIndex(0);
        cell->SetSelected(true);
        Canvas canvas(200, 200);
        cell->Draw(canvas.Port(), canvas.Dc(), Rect16{0, 0, 200, 200}, true);
        const Rect16 image = cell->ImageRect();
        EXPECT_EQ(canvas.At(image.left - 1, image.top + 5), FrameGridCell::kOutlineColour);
        EXPECT_EQ(canvas.At(cell->CellRect().left + 12, cell->CellRect().top + 20), FrameGridCell::kSelectedColour);
        // The frame's corner is white; the middle shows the photo sample's pixel there.
        EXPECT_EQ(canvas.At(image.left, image.top), RGB(255, 255, 255));
        const int32_t dx = RectWidth(image) / 2, dy = RectHeight(image) / 2;
        const GridPixels sample = sampler.Sample();
        const int32_t row = (2 * dy + 1) * sample.height / (2 * RectHeight(image));
        const int32_t column = (2 * dx + 1) * sample.width / (2 * RectWidth(image));
        const uint8_t* photo = sample.pixels + row * sample.rowBytes + column * 3;
        EXPECT_EQ(canvas.At(image.left + dx, image.top + dy), RGB(photo[0], photo[1], photo[2]));
    }
    host.Record().displayPixels = hostDisplay;
}

TEST_F(GridCells, ACorruptPreviewShowsTheChromeAlone) {
    Store({{"alpha", 0, 5, true}});
    FillSample();
    host.Record().displayPixels = nullptr;
    auto cell = MakeCell();
    cell->SetIndex(0);
    EXPECT_FALSE(cell->PrepareThumbnail());
    Canvas canvas(200, 200);
    cell->Draw(canvas.Port(), canvas.Dc(), Rect16{0, 0, 200, 200}, true);
    const Rect16 image = cell->ImageRect();
    EXPECT_EQ(canvas.At((image.left + image.right) / 2, (image.top + image.bottom) / 2), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(image.left - 1, image.top + 5), FrameGridCell::kOutlineColour);
    EXPECT_EQ(cache.Compositions(), 0u);
}
