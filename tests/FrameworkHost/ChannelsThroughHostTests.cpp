// The document beyond the target's pixels, through the stand-in host: a target layer with a
// transparency plane, the layers below and above it read through channel ports into a preview's
// compose step, the alpha channels the scripting parameters name, and the decision to cache mask
// planes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "File.h"
#include "FrameworkHostSupport.h"
#include "HostCall.h"
#include "HostMemory.h"
#include "HostServices.h"
#include "PhotoshopFilter.h"
#include "PreferenceSettings.h"
#include "PreviewOwner.h"
#include "StubPreviewOwner.h"
#include "TempFolder.h"

namespace {

using namespace frameworkhost;
using qvhost::AlphaChannelSpec;
using qvhost::LayerSpec;
using qvhost::PixelSource;

// A transparency plane that differs from pixel to pixel, 0 and full included.
std::vector<uint16_t> TransparencyPattern(int32_t width, int32_t height, const ImageMode& mode) {
    // One sample per pixel, row-major, width * height long. Pixel (x, y) gets (5x + 387y) % (full
    // + 1). With a full value of 255, pixel (1, 1) gets 392 % 256 = 136, and pixel (0, 0) is
    // always 0.
    std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            plane[size_t(y) * width + x] = static_cast<uint16_t>((uint32_t(x) * 5 + uint32_t(y) * 3 * 129) % (mode.FullValue() + 1u));
    return plane;
}

// Takes the document by value, so the caller's copy is untouched. SetTransparency(0) gives it the
// extra plane, which ImageFileTests shows lands at index Planes() after the colour planes.
// SetPlaneSamples then overwrites that plane with the varying pattern.
Document WithTransparency(Document document) {
    document.SetTransparency(0);
    document.SetPlaneSamples(document.Planes(), TransparencyPattern(document.Width(), document.Height(), document.Mode()));
    return document;
}

TEST(LayersThroughHost, ATargetWithTransparencyIsFilteredAndKeepsItsTransparency) {
    // The 301 x 203 document does not divide by the 64-pixel tile (301 = 4*64 + 45, 203 = 3*64 +
    // 11), so partial edge tiles are filtered too.
    for (const ImageMode& mode : {ImageMode{ColorMode::RGB, 8}, ImageMode{ColorMode::Gray, 16}, ImageMode{ColorMode::CMYK, 8}}) {
        const Document before = WithTransparency(Patterned(301, 203, mode));
        HostOptions options;
        options.document = before;
        options.tile = 64;
        const Outcome outcome = RunFilter(options);
        ASSERT_EQ(outcome.Result(kSelectorStart), 0) << mode.Name();
        const FilterRecord& r = outcome.record;
        EXPECT_EQ(r.filterCase, kFilterCaseEditableTransparencyNoSelection);
        // planes counts the transparency plane, while inLayerPlanes counts only the colour planes,
        // so the two differ by exactly one.
        EXPECT_EQ(r.planes, mode.Planes() + 1);
        EXPECT_EQ(r.inLayerPlanes, mode.Planes());
        EXPECT_EQ(r.inTransparencyMask, 1);
        EXPECT_EQ(r.outTransparencyMask, 1);
        ExpectInverted(before, outcome.document, before.Bounds());
    }
}

// ---- Alpha channels named by the scripting parameters

std::string DescriptorWithNames(const TempFolder& folder, const std::string (&names)[3]) {
    // The three keys pair in order with names[0..2]. An empty name is still written as a value.
    qvhost::Descriptor descriptor;
    const uint32_t keys[3] = {'FraL', 'FrbL', 'FrtL'};
    for (int i = 0; i < 3; ++i) descriptor.Put(keys[i], qvhost::DescriptorValue{names[i]});
    const std::string path = folder / "names.qvd";
    std::string error;
    // Every case rewrites the same names.qvd in the shared folder, so only the current case's
    // names are on disk when RunFilter reads them.
    EXPECT_TRUE(qvhost::WriteDescriptorFile(path, descriptor, error)) << error;
    return path;
}

TEST(LayersThroughHost, AlphaChannelsAreFoundByTheirExactNames) {
    // The test filter marks the area of each tile in the shared channels it was given: the first
    // with 50, the second with 100, the third with 150.
    const std::string channels[3] = {"Frame A", "frame a", "Top"};
    // One run's scripted names and host switches, with the value each host channel should hold
    // afterwards.
    struct Case {
        const char* label;
        std::string names[3];
        bool noChannelPorts, noDocumentInfo;
        uint16_t expected[3];  // of the channels above
    };
    // In "case counts", names[0] "frame a" matches only channels[1], which the filter marks with
    // 50. names[1] "Frame A" matches channels[0], which gets 100. So the expected values read
    // {100, 50, 0}.
    const Case cases[] = {
        {"first and third", {"Frame A", "", "Top"}, false, false, {50, 0, 150}},
        {"case counts", {"frame a", "Frame A", ""}, false, false, {100, 50, 0}},
        {"near misses", {"Frame", "frame A", "Top "}, false, false, {0, 0, 0}},
        {"no channel ports", {"Frame A", "", "Top"}, true, false, {0, 0, 0}},
        {"no document information", {"Frame A", "", "Top"}, false, true, {0, 0, 0}},
    };
    TempFolder folder;
    const Document document = WithTransparency(Patterned(67, 45, ImageMode{ColorMode::RGB, 8}));
    for (const Case& c : cases) {
        HostOptions options;
        options.document = document;
        options.descriptorIn = DescriptorWithNames(folder, c.names);
        options.noChannelPorts = c.noChannelPorts;
        options.noDocumentInfo = c.noDocumentInfo;
        // Every channel starts filled with 0, so a channel that no name matched, or that could not
        // be reached, must still be all 0 afterwards.
        for (const std::string& name : channels) options.alphaChannels.push_back({name, PixelSource{.fill = {0}}});
        const Outcome outcome = RunFilter(options, channels);
        ASSERT_EQ(outcome.Result(kSelectorStart), 0) << c.label;
        // The target's pixels are inverted in every case, even when no channel can be reached.
        ExpectInverted(document, outcome.document, document.Bounds());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(outcome.alphaChannels[i]) << channels[i];
            const std::vector<uint16_t>& samples = *outcome.alphaChannels[i];
            // All samples must equal the one expected value. A single missed tile or a stray mark
            // in an unnamed channel fails the count.
            EXPECT_EQ(std::count(samples.begin(), samples.end(), c.expected[i]), ptrdiff_t(samples.size()))
                << c.label << ": channel \"" << channels[i] << "\"";
        }
    }
}

// ---- A preview instance through the stand-in host, linked into this program

// Counts the times the framework turned the composite view off.
class SilentOwner : public StubPreviewOwner {
public:
    void DisableCompositeView() override { ++compositeViewDisabled; }

    int compositeViewDisabled = 0;
};

// What a probe run asks and what it saw.
struct ProbeRun {
    // Names handed to the instance as RunOptions::channelNames, one per slot.
    std::string channelNames[3];
    // When false, ProbeEntry skips the render loop, so only initialisation is observed.
    bool render = true;
    // Seen: the instance's mask-plane layout and shared channels after its initialisation, and
    // the companion layers' pixels as the compose step found them, one document-sized image of
    // interleaved planes each.
    MaskPlaneLayout maskPlanes;
    bool shared[3] = {};
    // Planes per pixel of the lower [0] and upper [1] companion, as CompanionTile reported them.
    int16_t planes[2] = {};
    std::vector<uint16_t> companions[2];
    int32_t composedTiles = 0;
    int16_t result = 0;
};
// Global because ProbeEntry is a plain entry function with no state of its own. RunProbe
// overwrites it before each run.
ProbeRun gProbe;

class CompanionProbe : public PhotoshopFilter {
public:
    using PhotoshopFilter::PhotoshopFilter;

    // Each composed tile copies the lower layer into companions[0] and the upper one into
    // companions[1].
    void ComposeTile(const TileView& tile) override {
        ++gProbe.composedTiles;
        Capture(Companion::Lower, 0, tile.rect);
        Capture(Companion::Upper, 1, tile.rect);
    }

private:
    // A null address leaves the image untouched, so a run where no layer is available ends with
    // both companions empty. The image is resized on every call, but always to the same document
    // size, so tiles captured earlier keep their values. tile holds document coordinates, while
    // the address points at the tile's top-left. For 8-bit pixel (35, 2) of a tile at left 32 and
    // top 0, plane 1 is read at 2*rowBytes + 3*pixelStride + 1.
    void Capture(Companion which, int index, const Rect16& tile) {
        const PlaneView pixels = CompanionTile(which);
        if (!pixels.address) return;
        const HostCall& call = Call();
        const FilterRecord& r = *call.record;
        const int32_t width = r.imageSize.h, height = r.imageSize.v;
        std::vector<uint16_t>& image = gProbe.companions[index];
        gProbe.planes[index] = pixels.planes;
        image.resize(size_t(width) * height * pixels.planes);
        for (int32_t y = tile.top; y < tile.bottom; ++y)
            for (int32_t x = tile.left; x < tile.right; ++x)
                for (int p = 0; p < pixels.planes; ++p) {
                    const char* at = pixels.address + int64_t{y - tile.top} * pixels.rowBytes +
                                     int64_t{x - tile.left} * pixels.pixelStride + p * call.bytesPerSample;
                    // For 8 bits one byte is read. For 16 bits the memcpy replaces it with both
                    // bytes in the machine's order.
                    uint16_t v = static_cast<uint8_t>(*at);
                    if (call.bytesPerSample == 2) std::memcpy(&v, at, 2);
                    image[(size_t(y) * width + x) * pixels.planes + p] = v;
                }
    }
};

// The start selector of a preview: the probe is checked against the host, linked, owned by a
// dialog and run to the end of its pass.
void ProbeEntry(int16_t selector, void* callRecord, intptr_t* data, int16_t* result) {
    *result = 0;
    // Only the start selector does work; any other selector returns with result 0.
    if (selector != kSelectorStart) return;
    auto* record = static_cast<FilterRecord*>(callRecord);
    HostCall call = HostCall::OfFilterRecord(selector, record, data);
    const HostCallScope scope(call);
    RunOptions options;
    for (int i = 0; i < 3; ++i) options.channelNames[i] = gProbe.channelNames[i];
    // Set before the instance is initialised and cleared at the end. The catch sits inside, so the
    // clearing happens on error too.
    Preferences().bytes[PreferenceSettings::kViewCompositeLayer] = 1;
    try {
        SilentOwner owner;
        CompanionProbe probe(call);
        probe.CheckHost();
        // The mask-plane layout and shared channels are recorded right after initialisation,
        // before any render pass can change them.
        PhotoshopFilter::InitPreviewInstance(probe, options);
        gProbe.maskPlanes = probe.MaskPlanes();
        for (int i = 0; i < 3; ++i) gProbe.shared[i] = SharedChannels()[i].IsSet();
        probe.SetOwner(&owner);
        // Calls RunInstances(0) until it returns false. With render false the loop body never
        // runs.
        while (gProbe.render && PhotoshopFilter::RunInstances(0)) {
        }
        PhotoshopFilter::Unlink(probe);
    } catch (const ErrorCodeException& e) {
        gProbe.result = e.code;
    }
    Preferences().bytes[PreferenceSettings::kViewCompositeLayer] = 0;
    // Suites and buffers are released whether or not the run threw.
    HostSuites::ReleaseAll(call.basicSuite);
    FreeAllBuffers();
    // As the plug-in's tear-down does: nothing more is asked of the host.
    record->inRect = record->outRect = record->maskRect = Rect16{};
}

// Resets the shared probe state, then routes the host's entry point to ProbeEntry. Read gProbe
// after this returns, not before.
Outcome RunProbe(HostOptions options, ProbeRun probe) {
    gProbe = std::move(probe);
    options.entry = ProbeEntry;
    return RunFilter(std::move(options));
}

// A 97 x 61 document whose lower and upper companion layers cover different rectangles.
struct CompanionFixture {
    static constexpr int32_t kWidth = 97, kHeight = 61;
    const PixelRect belowBounds{10, 5, 50, 70};
    const PixelRect aboveBounds{0, 60, 20, 97};

    // Below: patterned colour and transparency over part of the document. Above: one colour, no
    // transparency channel, over another part.
    HostOptions Options(const ImageMode& mode) const {
        HostOptions options;
        options.document = WithTransparency(Patterned(kWidth, kHeight, mode));
        options.tile = 32;
        LayerSpec below{.name = "Below", .bounds = belowBounds};
        // The below layer's colour uses shifted coordinates (x + 3, y * 2) and plane index p + 1.
        // Its values therefore differ from the target's own pattern, and a mix-up between the two
        // shows.
        for (int p = 0; p < mode.Planes(); ++p) {
            std::vector<uint16_t> plane(size_t(kWidth) * kHeight);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) plane[size_t(y) * kWidth + x] = PatternSample(x + 3, y * 2, p + 1, mode);
            below.colour.planes.push_back(plane);
        }
        // Uses the same transparency pattern as the target, so the test can compare against
        // TransparencyPattern directly.
        below.transparency = PixelSource{.planes = {TransparencyPattern(kWidth, kHeight, mode)}};
        options.layersBelow = {below};
        // Four fill values cover up to four colour planes. No transparency is given, which the
        // test expects to read as full.
        options.layersAbove = {LayerSpec{.name = "Above", .colour = PixelSource{.fill = {7, 8, 9, 10}}, .bounds = aboveBounds}};
        return options;
    }

    // Half-open: top and left are inside, bottom and right are not.
    static bool Inside(const PixelRect& r, int32_t x, int32_t y) {
        return y >= r.top && y < r.bottom && x >= r.left && x < r.right;
    }
};

TEST(LayersThroughHost, TheLayersBesideTheTargetReachTheComposeStepThroughChannelPorts) {
    const CompanionFixture fixture;
    for (const ImageMode& mode : {ImageMode{ColorMode::RGB, 8}, ImageMode{ColorMode::Gray, 16}}) {
        const Outcome outcome = RunProbe(fixture.Options(mode), ProbeRun{});
        ASSERT_EQ(outcome.Result(kSelectorStart), 0) << mode.Name();
        ASSERT_EQ(gProbe.result, 0) << mode.Name();
        // More than four composed tiles, so captures from several tiles must stitch into one
        // image.
        EXPECT_GT(gProbe.composedTiles, 4);
        EXPECT_GT(outcome.statistics.channelReads, 0);
        // Both companions carry a transparency plane after their colour planes, even the upper
        // layer that has none of its own.
        const int planes = mode.Planes() + 1;
        ASSERT_EQ(gProbe.planes[0], planes);
        ASSERT_EQ(gProbe.planes[1], planes);
        const uint16_t full = mode.FullValue();
        const std::vector<uint16_t> transparency = TransparencyPattern(CompanionFixture::kWidth, CompanionFixture::kHeight, mode);
        for (int32_t y = 0; y < CompanionFixture::kHeight; ++y)
            for (int32_t x = 0; x < CompanionFixture::kWidth; ++x) {
                const size_t pixel = size_t(y) * CompanionFixture::kWidth + x;
                const uint16_t* lower = &gProbe.companions[0][pixel * planes];
                const uint16_t* upper = &gProbe.companions[1][pixel * planes];
                // Outside a layer's pixels nothing shows: transparency 0.
                if (CompanionFixture::Inside(fixture.belowBounds, x, y)) {
                    for (int p = 0; p < mode.Planes(); ++p)
                        ASSERT_EQ(lower[p], PatternSample(x + 3, y * 2, p + 1, mode)) << mode.Name() << " below " << x << "," << y;
                    ASSERT_EQ(lower[mode.Planes()], transparency[pixel]) << mode.Name() << " below " << x << "," << y;
                } else {
                    ASSERT_EQ(lower[mode.Planes()], 0) << mode.Name() << " below " << x << "," << y;
                }
                if (CompanionFixture::Inside(fixture.aboveBounds, x, y)) {
                    const uint16_t fill[4] = {7, 8, 9, 10};
                    for (int p = 0; p < mode.Planes(); ++p)
                        ASSERT_EQ(upper[p], mode.depth == 16 ? qvhost::Widen8To16(fill[p]) : fill[p]) << mode.Name() << " above";
                    ASSERT_EQ(upper[mode.Planes()], full) << "a layer without a transparency channel is opaque";
                } else {
                    ASSERT_EQ(upper[mode.Planes()], 0) << mode.Name() << " above " << x << "," << y;
                }
            }
        ExpectInverted(*fixture.Options(mode).document, outcome.document, PixelRect{});
    }
}

TEST(LayersThroughHost, WithoutChannelPortsOrTransparencyNoLayerIsRead) {
    const CompanionFixture fixture;
    // Variant 0 removes channel ports. Variant 1 keeps the layers but gives the target no
    // transparency plane.
    for (int variant = 0; variant < 2; ++variant) {
        HostOptions options = fixture.Options(ImageMode{ColorMode::RGB, 8});
        if (variant == 0) options.noChannelPorts = true;
        else options.document = Patterned(CompanionFixture::kWidth, CompanionFixture::kHeight, ImageMode{ColorMode::RGB, 8});
        const Outcome outcome = RunProbe(options, ProbeRun{});
        ASSERT_EQ(gProbe.result, 0) << variant;
        // Composition still runs; only the companions are absent, so Capture returns early and
        // nothing is read from the host.
        EXPECT_GT(gProbe.composedTiles, 0) << variant;
        EXPECT_TRUE(gProbe.companions[0].empty() && gProbe.companions[1].empty()) << variant;
        EXPECT_EQ(outcome.statistics.channelReads, 0) << variant;
    }
}

TEST(LayersThroughHost, MaskPlanesAreCachedOnlyWithTransparencySelectionAndAFirstOrSecondSharedChannel) {
    struct Case {
        const char* label;
        std::string names[3];
        ImageMode mode;
        bool transparency, selection, noChannelPorts;
        bool shared[3];
        int16_t planes;
        int32_t pixelBytes;
    };
    const ImageMode rgb8{ColorMode::RGB, 8}, rgb16{ColorMode::RGB, 16};
    // Expected pixelBytes is planes times bytes per sample. At 16 bits, 3 planes give 3 * 2 = 6;
    // at 8 bits, 2 planes give 2.
    const Case cases[] = {
        {"first channel", {"A", "", ""}, rgb8, true, true, false, {true, false, false}, 2, 2},
        {"second channel, 16-bit", {"", "B", ""}, rgb16, true, true, false, {false, true, false}, 3, 6},
        {"third channel alone", {"", "", "C"}, rgb8, true, true, false, {false, false, true}, 0, 0},
        {"no selection", {"A", "B", "C"}, rgb8, true, false, false, {true, true, true}, 0, 0},
        {"no transparency", {"A", "B", "C"}, rgb8, false, true, false, {true, true, true}, 0, 0},
        {"no channel ports", {"A", "B", "C"}, rgb8, true, true, true, {false, false, false}, 0, 0},
    };
    // The channel names are shared even when no mask planes are cached. Only "no channel ports"
    // leaves every slot unshared.
    for (const Case& c : cases) {
        HostOptions options;
        const Document document = Patterned(40, 30, c.mode);
        options.document = c.transparency ? WithTransparency(document) : document;
        if (c.selection) options.selection = PixelRect{5, 5, 20, 25};
        options.noChannelPorts = c.noChannelPorts;
        for (const char* name : {"A", "B", "C"}) options.alphaChannels.push_back({name, PixelSource{.fill = {0}}});
        ProbeRun probe;
        for (int i = 0; i < 3; ++i) probe.channelNames[i] = c.names[i];
        // Only initialisation matters here, so no tile is rendered.
        probe.render = false;
        RunProbe(options, probe);
        ASSERT_EQ(gProbe.result, 0) << c.label;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(gProbe.shared[i], c.shared[i]) << c.label << " channel " << i;
        // The input and mask sides must agree in both plane count and pixel size.
        for (const CachedMaskPlanes& side : {gProbe.maskPlanes.input, gProbe.maskPlanes.mask}) {
            EXPECT_EQ(side.planes, c.planes) << c.label;
            EXPECT_EQ(side.pixelBytes, c.pixelBytes) << c.label;
        }
    }
}

}  // namespace
