// The library browser as a user feels it, over a library of 10,000 frames and a presets folder of
// 1,000 presets: the browser's own work from opening to the first drawn grid (the category tree's
// queries, the records shown, the grid laid out, the photo sampled at the grid's scale and the 30
// cells bound and composed from their stored previews), scrolling one row with the cells' images
// cached, a search and a favourites filter with the cells bound again, and the first switch to the
// presets (the presets library brought in line with its folder, the preset cells bound and their
// thumbnails read). The window's creation and the host's drawing of the composed cells are left
// out: neither depends on the library. Milliseconds, the median of several runs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FrameGridCell.h"
#include "FrameGridFilter.h"
#include "FramesDatabaseHelper.h"
#include "GridCells.h"
#include "InProcessHost.h"
#include "LibraryGrid.h"
#include "LibraryModel.h"
#include "PictureBlobs.h"
#include "PresetsDatabaseBuilder.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "StubPreviewOwner.h"
#include "TempFolder.h"
#include "Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 10000;
constexpr int kFramesWithPreviews = 40;  // the first rows shown; the others never reach a cell here
constexpr int kPresets = 1000;
constexpr int kRuns = 5;
constexpr const char* kCategories[] = {"Grunge", "Classic", "Film", "Paper", "Brush"};
// The grid's item at the browser's own size, with the smallest thumbnails: 30 cells.
constexpr Rect16 kGridItem{6, 240, 481, 980};
constexpr int32_t kThumbnailSize = 1;

double Milliseconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        prepare();
        times.push_back(Milliseconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A picture blob of the library's stored previews and the presets' thumbnails, its pixels a
// pattern of the seed.
std::vector<uint8_t> PictureBlob(int16_t channels, int16_t height, int16_t width, uint8_t seed) {
    const int16_t mode = channels == 3 ? 3 : 1;
    return MakePictureBlob({mode, channels, uint32_t(channels), uint32_t(width) * uint32_t(channels), height, width},
                           [seed](int32_t y, int32_t x, int32_t c) { return uint8_t(y * 31 + x * 7 + c * 50 + seed); });
}

// 10,000 frames in five categories, the first of them (in name order) with their three previews.
void FillFrames(QVDatabase& frames) {
    const std::vector<uint8_t> previews[] = {PictureBlob(3, 170, 256, 1), PictureBlob(1, 170, 256, 2),
                                             PictureBlob(1, 170, 256, 3)};
    const int tables[] = {LibraryTable::RGBPreviews, LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews};
    frames.ExecDML("begin;");
    for (int n = 0; n < kFrames; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s %05d%s", kCategories[n % 5], n, n % 3 ? " edge.jpg" : " border.jpg");
        QVFrameDatabaseRecord record(&frames);
        record.SetText(FramesDatabaseHelper::kFilenameColumn, name);
        record.SetInteger(2, PathType::RelativePath);
        record.SetText(3, (std::string("Frames\\") + name).c_str());
        record.SetText(FramesDatabaseHelper::kCategoryColumn, kCategories[n % 5]);
        record.SetInteger(FramesDatabaseHelper::kFavoriteColumn, n % 4 == 0);
        record.SetInteger(FramesDatabaseHelper::kRatingColumn, n % 6);
        record.Save();
        // The rows that sort first ("Brush 00004 ...", every fifth from 4) carry previews.
        if (n % 5 != 4 || n / 5 >= kFramesWithPreviews) continue;
        for (int i = 0; i < 3; ++i) {
            QVDatabaseRecord blob(&frames, LibraryTableDef(tables[i]).name);
            blob.SetBlob(1, previews[i].data(), uint32_t(previews[i].size()));
            blob.Create(record.Rid());
            blob.SetRid(record.Rid());
            blob.Save();
        }
    }
    frames.ExecDML("commit;");
}

// 1,000 presets in five category folders, each with a thumbnail.
void FillPresetsFolder(const std::string& folder) {
    const std::vector<uint8_t> settings(4096, 0x2A);
    const std::vector<uint8_t> thumbnail = PictureBlob(3, 96, 128, 7);
    for (int n = 0; n < kPresets; ++n) {
        const std::string category = kCategories[n % 5];
        const std::string path = folder + "\\" + category + "\\Preset " + std::to_string(n) + ".qvo";
        FileSpec::CreateParentFolder(path);
        PropertyListFile preset(path);
        preset.SetString("Category", category);
        preset.SetInt("Rating", static_cast<uint32_t>(n % 6));
        preset.SetData("QuorvelSettings", settings);
        preset.SetData("Thumbnail", thumbnail);
        preset.Save();
    }
}

// The browser's grid and cells over the model, as the dialog ties them.
struct Browser {
    Browser(InProcessHost& host, QVDatabase& frames, QVDatabase& presets, const std::string& presetsFolder)
        : model(&frames, &presets, presetsFolder), sampler(host.Call()) {
        sampler.CheckHost();
        sampler.LinkUnder(owner);
        icons.Load();
        const GridCellContext context{cache, sampler, icons, model.Shown(LibraryMode::Frames),
                                      model.Shown(LibraryMode::Presets), frames, presets, host.Call()};
        for (int i = 0; i < LibraryGridLimits::kMaxCells; ++i)
            cells.push_back(std::make_unique<FrameGridCell>(context, BackgroundColour(FrameBackground::White, kModeRGBColor), 0, false));
        filterRect = host.Record().filterRect;
        model.Frames()->SetCategoryNames({std::begin(kCategories), std::end(kCategories)});
    }

    // The category tree: the category file read and the categories that hold frames kept.
    int32_t CountCategories(const std::string& categoriesPath) {
        return static_cast<int32_t>(model.FrameCategoryTree(categoriesPath, "User").size());
    }

    void LayOut() {
        grid.Layout(kGridItem, kThumbnailSize);
        for (int32_t i = 0; i < grid.CellsInUse(); ++i) cells[size_t(i)]->SetBounds(grid.CellRect(i), filterRect, 14);
        const Rect16 thumb = cells.front()->ImageRect();
        sampler.SetGridScale(SampleZoomFor(RectWidth(thumb), RectHeight(thumb), RectWidth(filterRect), RectHeight(filterRect)).zoomOut);
        sampler.SetSampleSize(RectHeight(thumb), RectWidth(thumb));
    }

    void Bind() { BindGridCells(cells, grid, model.Shown(mode), filterRect, 14); }

    int32_t Compose() {
        int32_t images = 0;
        for (int32_t i = 0; i < grid.CellsInUse(); ++i)
            if (cells[size_t(i)]->Index() >= 0 && cells[size_t(i)]->PrepareThumbnail()) ++images;
        return images;
    }

    LibraryModel model;
    LibraryGrid grid;
    StubPreviewOwner owner;
    FrameGridFilter sampler;
    GridRenderCache cache;
    GridCellIcons icons;
    std::vector<std::unique_ptr<FrameGridCell>> cells;
    Rect16 filterRect{};
    LibraryMode mode = LibraryMode::Frames;
};

void RunPasses() {
    for (int i = 0; i < 10000000 && PhotoshopFilter::RunInstances(0); ++i) {
    }
}

}  // namespace

int main() {
    TempFolder folder("Quorvel browser bench");
    QVDatabase frames;
    QVPresetsDatabase presets;
    if (frames.OpenAt((folder / "Quorvel.sdb").c_str()) != 0 || presets.OpenAt((folder / "QuorvelPresets.sdb").c_str()) != 0) {
        std::printf("cannot make the libraries in %s\n", folder.Path().c_str());
        return 1;
    }
    FillFrames(frames);
    const std::string presetsFolder = folder / "Presets";
    FillPresetsFolder(presetsFolder);
    const std::string categoriesPath = folder / "QuorvelCategories.xml";
    if (FILE* out = _wfopen(Utf8ToUtf16(categoriesPath).c_str(), L"wb")) {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>", out);
        for (const char* name : kCategories) std::fprintf(out, "<dict><key>name</key><string>%s</string></dict>", name);
        std::fputs("</array></plist>\n", out);
        std::fclose(out);
    }

    InProcessHost host(kModeRGBColor, 3000, 2000);
    host.FillPattern();
    host.BeginCall();

    // Opening: a browser made afresh each run, its cells drawn from nothing.
    int32_t categories = 0, images = 0, records = 0;
    std::unique_ptr<Browser> browser;
    const double open = Median(
        kRuns, [&] { browser.reset(); },
        [&] {
            browser = std::make_unique<Browser>(host, frames, presets, presetsFolder);
            categories = browser->CountCategories(categoriesPath);
            browser->model.SetSort(LibrarySortOrder::kAlphabetical);
            browser->model.ShowAll(LibraryMode::Frames);
            records = browser->model.ShownCount(LibraryMode::Frames);
            browser->LayOut();
            browser->grid.Refresh(records);
            RunPasses();
            browser->Bind();
            images = browser->Compose();
        });
    std::printf("opening on %d frames (%d categories) to the first grid of %d cells, %d composed: %.1f ms (target 1500)\n",
                records, categories, browser->grid.CellsInUse(), images, open);

    // Scrolling: one row down and back. At the default size (12 cells) every image stays cached;
    // at the smallest (30 cells) the 30 renderings the browser keeps cannot hold the 35 records
    // of both positions, and the row that comes into view is composed again.
    Browser& b = *browser;
    const auto scrollOneRow = [&](int32_t size) {
        b.grid.Layout(kGridItem, size);
        b.grid.Refresh(records);
        const int64_t row = b.grid.RowHeight();
        b.Bind();
        b.Compose();
        b.grid.ScrollTo(row);
        b.Bind();
        b.Compose();
        int64_t target = 0;
        return Median(
            kRuns * 4, [&] { target = b.grid.ScrollValue() == 0 ? row : 0; },
            [&] {
                b.grid.ScrollTo(target);
                b.Bind();
                b.Compose();
            });
    };
    const double scrollCached = scrollOneRow(LibraryGridLimits::kDefaultThumbnails);
    std::printf("scrolling one row with the cells cached (12 cells): %.2f ms (target 16)\n", scrollCached);
    const double scrollSmallest = scrollOneRow(LibraryGridLimits::kSmallestThumbnails);
    std::printf("scrolling one row at the smallest size (30 cells, a row of 5 composed): %.2f ms\n", scrollSmallest);

    int32_t found = 0;
    const double search = Median(
        kRuns, [] {},
        [&] {
            b.model.Search(LibraryMode::Frames, "border");
            found = b.model.ShownCount(LibraryMode::Frames);
            b.grid.Refresh(found);
            b.Bind();
        });
    std::printf("search over %d rows (%d found) with the cells bound again: %.1f ms (target 100)\n", kFrames, found, search);

    const double filter = Median(
        kRuns, [&] { b.model.SetFilters(0, 0); },
        [&] {
            b.model.SetFilters(1, 0);
            b.model.ShowAll(LibraryMode::Frames);
            found = b.model.ShownCount(LibraryMode::Frames);
            b.grid.Refresh(found);
            b.Bind();
        });
    std::printf("favourites filter over %d rows (%d shown) with the cells bound again: %.1f ms (target 100)\n", kFrames,
                found, filter);

    // The first switch to the presets: the library brought in line with 1,000 files, then shown.
    b.model.SetFilters(0, 0);
    int32_t presetRecords = 0;
    const double presetsSwitch = Milliseconds([&] {
        PresetsDatabaseBuilder builder(&presets, "Presets", presetsFolder);
        builder.RunToEnd();
        b.model.CategoryNames(LibraryMode::Presets);
        b.model.ShowAll(LibraryMode::Presets);
        presetRecords = b.model.ShownCount(LibraryMode::Presets);
        b.grid.Refresh(presetRecords);
        for (auto& cell : b.cells) cell->SetMode(LibraryMode::Presets);
        b.mode = LibraryMode::Presets;
        b.Bind();
        images = b.Compose();
    });
    std::printf("first switch to the presets, %d preset files (%d shown, %d thumbnails): %.1f ms (target 2000)\n", kPresets,
                presetRecords, images, presetsSwitch);
    return 0;
}
