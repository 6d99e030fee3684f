// The library browser's thumbnails: the composition of a full grid of 30 small cells over the
// photo sample (the arithmetic alone, and through the cells from the library's stored previews at
// 8 and 16 bits), one large cell composed from its frame file, and the grid sampler over a
// 10,000 x 8,000 16-bit document. Milliseconds, best of several runs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BigEndian.h"
#include "FrameGridCell.h"
#include "FrameGridFilter.h"
#include "GridComposition.h"
#include "HostMemory.h"
#include "InProcessHost.h"
#include "JpegFixtures.h"
#include "PictureBlobs.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "StubPreviewOwner.h"
#include "TempFolder.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs work the given number of times and answers the fastest run in milliseconds, so one slow run
// does not set the figure; with zero runs it answers 1e30.
template <typename Work>
double BestMilliseconds(int runs, Work work) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Calls PhotoshopFilter::RunInstances(0) until it answers false, stopping after ten million calls
// if it never does.
void RunPasses() {
    for (int i = 0; i < 10000000 && PhotoshopFilter::RunInstances(0); ++i) {
    }
}

// Links the sampler under the owner at the grid's scale and fills a sample of the size given.
void FillSample(FrameGridFilter& sampler, StubPreviewOwner& owner, int32_t scale, int32_t height, int32_t width) {
    sampler.CheckHost();
    sampler.LinkUnder(owner);
    sampler.SetGridScale(scale);
    // Height comes before width here, so the 120 and 180 passed for the grid ask for a sample 180
    // wide and 120 tall.
    sampler.SetSampleSize(height, width);
    RunPasses();
}

// ---- The arithmetic alone

void GridArithmetic() {
    // One cell of 180 x 120, composed 30 times in each run to stand for a full grid of cells.
    constexpr int32_t kWidth = 180, kHeight = 120, kCells = 30;
    GridBlendTable table;
    BuildGridBlendTable(table);
    const int64_t count = int64_t{kWidth} * kHeight;
    const size_t pixels = static_cast<size_t>(count);
    std::vector<uint8_t> sample(pixels * 4), selection(pixels), frame(pixels), outer(pixels), colour(pixels * 3),
        out(pixels * 4);
    // The inputs are made once, before any timing. The sample always has four bytes per pixel, so
    // the three-plane layout reads only part of it.
    for (int64_t i = 0; i < count; ++i) {
        // Each channel takes the multiplied index shifted by a different amount, so neighbouring
        // pixels and channels differ rather than forming smooth ramps.
        for (int c = 0; c < 4; ++c) sample[size_t(i * 4 + c)] = uint8_t((i * 2654435761u) >> (24 - c));
        // The cases are tested in order: every 7th pixel is half covered, then every 3rd is full,
        // and the rest are empty. For example, i = 21 gives 128 although it is also a multiple of
        // 3, i = 9 gives 255 and i = 10 gives 0.
        frame[size_t(i)] = uint8_t(i % 7 == 0 ? 128 : (i % 3 == 0 ? 255 : 0));
        outer[size_t(i)] = uint8_t(i % 5 == 0 ? 255 : 0);
        // The low byte of the index repeats 0 to 255 along the sample, so i = 300 gives 44.
        selection[size_t(i)] = uint8_t(i);
        for (int c = 0; c < 3; ++c) colour[size_t(i * 3 + c)] = uint8_t(i * (c + 1));
    }
    const uint8_t background[4] = {255, 255, 255, 255};
    // All eight combinations of transparency, selection and preview count are timed and printed
    // separately, each against the 150 ms target.
    for (const bool transparency : {false, true})
        for (const bool masked : {false, true})
            for (const bool three : {false, true}) {
                GridPixelLayout layout;
                layout.planes = transparency ? 4 : 3;
                ThumbnailSources sources;
                // The row stride follows the layout's planes: 180 x 3 = 540 bytes when opaque, and
                // 180 x 4 = 720 with transparency.
                sources.sample = {sample.data(), kWidth, kHeight, int64_t{kWidth} * layout.planes};
                if (masked) sources.selection = {selection.data(), kWidth, kHeight, kWidth};
                sources.frameMask = frame.data();
                sources.outerMask = outer.data();
                sources.frameColour = colour.data();
                sources.background = background;
                sources.threePreviews = three;
                // Every one of the five runs composes into the same output buffer.
                const double ms = BestMilliseconds(5, [&] {
                    for (int cell = 0; cell < kCells; ++cell) ComposeThumbnail(layout, table, sources, kWidth, kHeight, out.data());
                });
                std::printf("compose 30 cells %dx%d, %s, %s, %s: %.1f ms (target 150)\n", kWidth, kHeight,
                            transparency ? "transparency" : "opaque", masked ? "selection" : "no selection",
                            three ? "three previews" : "one preview", ms);
            }
}

// ---- Through the cells, from a library in a temporary folder

std::vector<uint8_t> PictureBlob(int16_t mode, int16_t channels, int16_t height, int16_t width, uint8_t seed) {
    // The two derived header values are the channel count and width x channels, which is 768 for
    // the three-channel preview 256 wide. Each sample is y*31 + x*7 + c*50 + seed kept to its low
    // byte, and the seed tells the three previews apart.
    return MakePictureBlob({mode, channels, uint32_t(channels), uint32_t(width) * uint32_t(channels), height, width},
                           [seed](int32_t y, int32_t x, int32_t c) { return uint8_t(y * 31 + x * 7 + c * 50 + seed); });
}

struct Library {
    // The folder is declared before the databases, so it exists when frames opens inside it and is
    // destroyed after them.
    TempFolder folder{"Quorvel grid bench"};
    QVDatabase frames;
    QVDatabase presets;

    Library() { frames.OpenAt((folder / "Quorvel.sdb").c_str()); }

    void AddFrame(const std::string& name, const std::string& path, bool withPreviews) {
        QVFrameDatabaseRecord record(&frames);
        // Fields 1 to 3 take the name, FullPath as the path's type, and the path itself.
        record.SetText(1, name.c_str());
        record.SetInteger(2, PathType::FullPath);
        record.SetText(3, path.c_str());
        record.SetInteger(8, 3);
        record.Save();
        // Without previews, the frame has only this record, whose path names its file.
        if (!withPreviews) return;
        // There is one RGB preview (mode 3, three channels) and two one-channel mode 1 previews,
        // all 170 tall and 256 wide.
        const std::vector<uint8_t> blobs[] = {PictureBlob(3, 3, 170, 256, 1), PictureBlob(1, 1, 170, 256, 2),
                                              PictureBlob(1, 1, 170, 256, 3)};
        const int tables[] = {LibraryTable::RGBPreviews, LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews};
        // blobs[i] goes to tables[i]: the RGB preview first, then the in-mask and out-mask
        // previews. Each row is created and linked with the saved frame record's Rid.
        for (int i = 0; i < 3; ++i) {
            QVDatabaseRecord blob(&frames, LibraryTableDef(tables[i]).name);
            blob.SetBlob(1, blobs[i].data(), uint32_t(blobs[i].size()));
            blob.Create(record.Rid());
            blob.SetRid(record.Rid());
            blob.Save();
        }
    }
};

void CellsFromTheLibrary() {
    Library library;
    // Thirty frames, named frame 100 to frame 129, all point at none.jpg, which this program never
    // writes; each gets its three stored previews.
    for (int i = 0; i < 30; ++i) library.AddFrame("frame " + std::to_string(100 + i), library.folder / "none.jpg", true);
    // The same thirty cells are measured over an 8-bit and a 16-bit host document of 1500 x 1000.
    for (const int16_t mode : {int16_t(kModeRGBColor), int16_t(kModeRGB48)}) {
        InProcessHost host(mode, 1500, 1000);
        host.FillPattern();
        host.BeginCall();
        FrameGridFilter sampler(host.Call());
        StubPreviewOwner owner;
        FillSample(sampler, owner, 8, 120, 180);
        QVDatabaseRecordSet shown(&library.frames, "Frames");
        // The shown set selects every frame record by the Filename column.
        shown.SelectAll("Filename", nullptr, true, false);
        QVDatabaseRecordSet shownPresets(&library.presets, "Presets");
        GridRenderCache cache;
        GridCellIcons icons;
        icons.Load();
        const GridCellContext context{cache, sampler, icons, shown, shownPresets, library.frames, library.presets, host.Call()};
        std::vector<std::unique_ptr<FrameGridCell>> cells;
        for (int i = 0; i < 30; ++i) {
            // All cells share the one context, and so the one cache and sampler. Rect16 lists top,
            // left, bottom, right, so the bounds are 150 tall and 184 wide.
            cells.push_back(std::make_unique<FrameGridCell>(context, BackgroundColour(FrameBackground::White, mode), 0, false));
            cells.back()->SetBounds(Rect16{0, 0, 150, 184}, host.Record().filterRect, 14);
            cells.back()->SetIndex(i);
        }
        const char* depth = mode == kModeRGB48 ? "16 bits" : "8 bits";
        // The cache is reset before each run, so every run starts empty and pays for reading,
        // scaling and composing all thirty.
        const double cold = BestMilliseconds(5, [&] {
            cache.Reset();
            for (auto& cell : cells) cell->PrepareThumbnail();
        });
        std::printf("30 cells shown first (previews read from the library, scaled, composed), %s: %.1f ms (target 150)\n",
                    depth, cold);
        const double stale = BestMilliseconds(5, [&] {
            // MarkAllStale is used here instead of Reset, so the runs compose again with the cache
            // kept: the case the label calls a background change.
            cache.MarkAllStale();
            for (auto& cell : cells) cell->PrepareThumbnail();
        });
        std::printf("30 cells composed again (a background change), %s: %.1f ms (target 150)\n", depth, stale);
    }
}

void LargeCellFromItsFile() {
    Library library;
    const std::string path = library.folder / "large frame.jpg";
    // The image is 3000 x 2000 with one channel. A 300 px border is textured by (x + y) % 40
    // around a white centre, so (10, 10) gives 20 and (1500, 1000) gives 255.
    const JpegImage image = MakeImage(3000, 2000, 1, [](int x, int y, uint8_t* pixel) {
        const bool frame = x < 300 || x >= 2700 || y < 300 || y >= 1700;
        *pixel = frame ? uint8_t((x + y) % 40) : 255;
    });
    const Bytes jpeg = EncodeJpeg(image);
    std::ofstream(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    library.AddFrame("large frame.jpg", path, false);
    InProcessHost host(kModeRGBColor, 3000, 2000);
    host.FillPattern();
    host.BeginCall();
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    // Grid scale 4, and a sample 780 wide and 520 tall for the single large cell.
    FillSample(sampler, owner, 4, 520, 780);
    QVDatabaseRecordSet shown(&library.frames, "Frames");
    shown.SelectAll("Filename", nullptr, true, false);
    QVDatabaseRecordSet shownPresets(&library.presets, "Presets");
    GridRenderCache cache;
    GridCellIcons icons;
    icons.Load();
    const GridCellContext context{cache, sampler, icons, shown, shownPresets, library.frames, library.presets, host.Call()};
    FrameGridCell cell(context, BackgroundColour(FrameBackground::Black, kModeRGBColor), 0, false);
    // The bounds are 620 tall and 800 wide. The printed size is read from ImageRect after the
    // runs.
    cell.SetBounds(Rect16{0, 0, 620, 800}, host.Record().filterRect, 14);
    cell.SetIndex(0);
    bool shownImage = false;
    const double ms = BestMilliseconds(3, [&] {
        cache.Reset();
        // Only the last run's answer is kept; false prints NO IMAGE beside the time.
        shownImage = cell.PrepareThumbnail();
    });
    std::printf("one large cell %dx%d from a 3000x2000 frame file: %.1f ms (target 300)%s\n", RectWidth(cell.ImageRect()),
                RectHeight(cell.ImageRect()), ms, shownImage ? "" : " -- NO IMAGE");
}

void SamplerOverALargeDocument() {
    InProcessHost host(kModeRGB48, 10000, 8000);
    host.BeginCall();
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    sampler.CheckHost();
    sampler.LinkUnder(owner);
    // Grid scale 66 is the 1/66 in the printed lines.
    sampler.SetGridScale(66);
    int32_t height = 100;
    // The first refill allocates the sampler's buffers; the later ones find them.
    const double first = BestMilliseconds(1, [&] {
        // The height grows by one before every call: 101 in the first, then 102 to 104. No call
        // repeats the size before it.
        sampler.SetSampleSize(++height, 150);
        RunPasses();
    });
    std::printf("sampler over a 10000x8000 16-bit RGB document at 1/66, first refill: %.1f ms (target 500)\n", first);
    const double ms = BestMilliseconds(3, [&] {
        sampler.SetSampleSize(++height, 150);
        RunPasses();
    });
    // SampleReady is read after the last run; false prints NOT FILLED.
    std::printf("sampler over a 10000x8000 16-bit RGB document at 1/66: %.1f ms (target 500)%s\n", ms,
                sampler.SampleReady() ? "" : " -- NOT FILLED");
}

}  // namespace

int main() {
    GridArithmetic();
    CellsFromTheLibrary();
    LargeCellFromItsFile();
    SamplerOverALargeDocument();
    return 0;
}
