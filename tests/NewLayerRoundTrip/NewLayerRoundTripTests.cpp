// New layers through the stand-in host, Quorvel.8bf loaded as a host loads it. "Apply to New
// Layer": the filter's call leaves the photo as it was and keeps its frames for the host's next
// call, which the host makes on a transparent layer above the photo; the frames land on that layer.
// "Apply Each Frame to New Layer": the call leaves the photo as it was and hands one block a frame,
// which the host plays each on a layer of its own. Either way the layers over the photo show what
// the frames drawn straight onto the photo show.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RenderSession.h"
#include "ScriptedHost.h"
#include "Utf.h"

namespace {

using qvhost::Document;

constexpr int32_t kWidth = 40, kHeight = 30;

Document Photo() {
    Document document(kWidth, kHeight, qvhost::ImageMode{});
    for (int p = 0; p < document.Planes(); ++p)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) document.SetSample(p, x, y, static_cast<uint16_t>((x * 7 + y * 13 + p * 31) % 200));
    return document;
}

bool FileExists(const std::string& path) {
    return !path.empty() && GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct RoundTrip {
    qvhost::HostRunResult result;
    Document photo;                  // the document as the first call left it
    std::string cachePath;           // the file the first call handed on in its data word
    std::optional<qvhost::AppliedNewLayers> newLayers;
    Document document;               // the document after the run
    std::vector<uint8_t> parameters;
    std::optional<qvhost::Descriptor> written;  // the descriptor the run leaves
    intptr_t dataWord = 0;
    std::vector<std::string> log;

    int Starts() const {
        return static_cast<int>(std::count_if(result.calls.begin(), result.calls.end(),
                                              [](const qvhost::CallRecord& c) { return c.selector == kSelectorStart; }));
    }
};

// A scripted run of the block with the photo at that place among its layers.
RoundTrip RunWith(const std::vector<uint8_t>& block, int32_t photoPosition) {
    qvhost::Descriptor descriptor;
    descriptor.Put('FrMP', scripted::FromByte4(block));
    descriptor.Put('TLPs', qvhost::DescriptorValue{photoPosition});
    const char* temp = std::getenv("TEMP");
    const std::string path = std::string(temp ? temp : ".") + "\\new-layer-" + std::to_string(GetCurrentProcessId()) + ".qvds";
    std::string error;
    EXPECT_TRUE(qvhost::WriteDescriptorFile(path, descriptor, error)) << error;

    RoundTrip trip;
    qvhost::HostSession* session = nullptr;
    qvhost::HostOptions options;
    options.pluginPath = scripted::PluginPath();
    options.document = Photo();
    options.mode = options.document->Mode();
    options.descriptorIn = path;
    int finishes = 0;
    options.afterCall = [&](FilterRecord& record, int16_t selector, int16_t) {
        if (selector != kSelectorFinish || ++finishes != 1) return;
        trip.photo = session->GetDocument();
        const auto handle = reinterpret_cast<Handle>(session->DataWord());
        if (!handle || record.handleProcs->getSize(handle) != static_cast<int32_t>(FrameCacheBlock::kSize)) return;
        FrameCacheBlock block;
        std::memcpy(&block, record.handleProcs->lock(handle, false), sizeof block);
        record.handleProcs->unlock(handle);
        trip.cachePath.assign(block.path, strnlen(block.path, sizeof block.path));
        EXPECT_TRUE(FileExists(trip.cachePath)) << trip.cachePath;
    };
    qvhost::HostSession host(options);
    session = &host;
    trip.result = host.Run();
    EXPECT_TRUE(trip.result.loaded) << trip.result.error;
    trip.newLayers = host.NewLayers();
    trip.document = host.GetDocument();
    trip.parameters = host.Parameters();
    trip.written = host.ResultDescriptor();
    trip.dataWord = host.DataWord();
    trip.log = host.Log().Lines();
    return trip;
}

// A scripted run of one ellipse above the photo (its white background fills the corners, the
// photo shows through its middle), with the block's "Apply to New Layer" byte as given.
RoundTrip RunWithOption(uint8_t outputOption) { return RunWith(scripted::StackBlock(1, outputOption, 0), 1); }

uint16_t At(const Document& d, int plane, int32_t x, int32_t y) { return d.Sample(plane, x, y); }

int WorstDifference(const Document& a, const Document& b) {
    int worst = 0;
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) worst = std::max(worst, std::abs(At(a, p, x, y) - At(b, p, x, y)));
    return worst;
}

// The call leaves the photo untouched and hands its frames on; the host's second call puts them on
// a new transparent layer (the frame opaque at the corners, clear in the middle) and deletes the
// cache; the stored block still asks for a new layer. The layer over the photo gives, within a
// level of rounding, the image the frames drawn straight onto the photo give.
TEST(NewLayerRoundTrip, TheFramesLandOnANewLayerAboveTheUnchangedPhoto) {
    const Document photo = Photo();
    const RoundTrip direct = RunWithOption(BlockLayout::kOutputOff);
    ASSERT_EQ(direct.result.exitCode, 0) << direct.result.error;
    EXPECT_EQ(direct.Starts(), 1);
    EXPECT_FALSE(direct.newLayers);

    const RoundTrip trip = RunWithOption(BlockLayout::kOutputToNewLayer);
    ASSERT_EQ(trip.result.exitCode, 0) << trip.result.error;
    for (const qvhost::CallRecord& call : trip.result.calls) EXPECT_EQ(call.result, 0) << call.name;
    EXPECT_EQ(trip.Starts(), 2);
    EXPECT_TRUE(trip.photo == photo);
    ASSERT_FALSE(trip.cachePath.empty());
    EXPECT_FALSE(FileExists(trip.cachePath));
    EXPECT_EQ(trip.dataWord, 0);
    EXPECT_EQ(std::count_if(trip.log.begin(), trip.log.end(),
                            [](const std::string& line) { return line.rfind("host: apply to new layer:", 0) == 0; }),
              2);

    ASSERT_TRUE(trip.newLayers);
    ASSERT_EQ(trip.newLayers->above.size(), 1u);
    EXPECT_TRUE(trip.newLayers->below.empty());
    const Document& layer = trip.newLayers->above[0].pixels;
    ASSERT_TRUE(layer.HasTransparency());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}}) {
        EXPECT_EQ(At(layer, 3, x, y), 255);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(At(layer, p, x, y), 255);
    }
    EXPECT_EQ(At(layer, 3, kWidth / 2, kHeight / 2), 0);

    ASSERT_EQ(trip.document.SamplePlanes(), 3);
    EXPECT_LE(WorstDifference(trip.document, direct.document), 1);
    EXPECT_EQ(At(trip.document, 0, 0, 0), 255);
    EXPECT_EQ(At(trip.document, 1, kWidth / 2, kHeight / 2), At(photo, 1, kWidth / 2, kHeight / 2));

    const ParameterBlockView stored(const_cast<uint8_t*>(trip.parameters.data()), static_cast<int64_t>(trip.parameters.size()));
    ASSERT_TRUE(stored.HoldsLayer(0));
    EXPECT_EQ(stored.Block().Get(BlockLayout::kOutputOption), BlockLayout::kOutputToNewLayer);
    EXPECT_EQ(stored.Layer(0).Get(LayerLayout::kEnabled), 1);
}

// Five frames, each on a new layer of its own: the filter's call leaves the photo as it was and
// keeps nothing for a later call; it hands the host one block a frame ('FrpM', from the top of the
// stack down) with its name ('FrnM') and how many stand above the photo ('TLPs'). The host plays
// each block on a transparent layer of its own, three above the photo and two below it, and the
// layered document shows what the frames drawn straight onto the photo show. Each frame has a
// colour of its own, so that a layer out of its place would show.
TEST(NewLayerRoundTrip, EachFrameLandsOnANewLayerOfItsOwnAtItsPlaceInTheStack) {
    constexpr int32_t kFrames = 5, kAbove = 3;
    std::vector<uint8_t> block = scripted::StackBlock(kFrames, BlockLayout::kOutputEachFrameToNewLayer, 0);
    const ParameterBlockView view(block.data(), static_cast<int64_t>(block.size()));
    for (int32_t i = 0; i < kFrames; ++i) {
        const RecordRef colour = EffectOf(view.Layer(i), EffectLayout::kBackground).Sub(EffectLayout::kColour);
        for (int c = 0; c < 3; ++c) colour.Set(ColourLayout::Component(c), static_cast<uint16_t>((i * 50 + c * 90) % 256));
    }
    std::vector<uint8_t> merged = block;
    ParameterBlockView(merged.data(), static_cast<int64_t>(merged.size())).Block().Set(BlockLayout::kOutputOption, BlockLayout::kOutputOff);
    const Document photo = Photo();
    const RoundTrip direct = RunWith(merged, kAbove);
    ASSERT_EQ(direct.result.exitCode, 0) << direct.result.error;

    const RoundTrip trip = RunWith(block, kAbove);
    ASSERT_EQ(trip.result.exitCode, 0) << trip.result.error;
    for (const qvhost::CallRecord& call : trip.result.calls) EXPECT_EQ(call.result, 0) << call.name;
    EXPECT_EQ(trip.Starts(), 1 + kFrames) << "the filter's call, then a play a layer";
    EXPECT_TRUE(trip.photo == photo) << "the frames are the layers'";
    EXPECT_TRUE(trip.cachePath.empty()) << "nothing is kept for a later call";
    EXPECT_EQ(trip.dataWord, 0);

    ASSERT_TRUE(trip.newLayers);
    const auto names = [](const std::vector<qvhost::AppliedLayer>& layers) {
        std::vector<std::string> all;
        for (const qvhost::AppliedLayer& layer : layers) all.push_back(layer.name);
        return all;
    };
    // Layer 0 is the top of the stack.
    EXPECT_EQ(names(trip.newLayers->above), (std::vector<std::string>{"Polygon", "Rectangle", "Ellipse"}));
    EXPECT_EQ(names(trip.newLayers->below), (std::vector<std::string>{"Arrow", "Star"}));
    std::vector<const Document*> layers;
    for (const auto* side : {&trip.newLayers->below, &trip.newLayers->above})
        for (const qvhost::AppliedLayer& layer : *side) layers.push_back(&layer.pixels);
    for (const Document* layer : layers) {
        ASSERT_TRUE(layer->HasTransparency());
        EXPECT_EQ(At(*layer, 3, 0, 0), 255) << "the frame's background at the corner";
        EXPECT_EQ(At(*layer, 3, kWidth / 2, kHeight / 2), 0) << "the photo's place left clear";
    }
    for (size_t i = 1; i < layers.size(); ++i) EXPECT_FALSE(*layers[i] == *layers[i - 1]) << "one frame a layer";

    ASSERT_EQ(trip.document.SamplePlanes(), 3);
    EXPECT_LE(WorstDifference(trip.document, direct.document), 1);
    EXPECT_GT(WorstDifference(trip.document, photo), 100) << "the frames show";

    // The run's block and descriptor are the filter's call's, not a layer's.
    const ParameterBlockView stored(const_cast<uint8_t*>(trip.parameters.data()), static_cast<int64_t>(trip.parameters.size()));
    EXPECT_EQ(stored.LayerCount(), kFrames);
    EXPECT_EQ(stored.Block().Get(BlockLayout::kOutputOption), BlockLayout::kOutputEachFrameToNewLayer);
    for (int32_t i = 0; i < kFrames; ++i) EXPECT_EQ(stored.Layer(i).Get(LayerLayout::kEnabled), 1) << i;
    ASSERT_TRUE(trip.written);
    EXPECT_EQ(scripted::IntegerOf(*trip.written, 'Rslt'), 2);
    EXPECT_EQ(scripted::ListOf(*trip.written, 'FrpM').size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(scripted::IntegerOf(*trip.written, 'TLPs'), kAbove);
}

}  // namespace
