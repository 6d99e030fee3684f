// The stand-in host's tile delivery on its own: a 6000 x 4000 document walked tile by tile as the
// plug-in's final pass walks it (each tile's input and output delivered by advanceState, the output
// written back at the next request), beside a plain copy of the same number of bytes between two
// warm buffers. A real host's delivery is its own cost; the stand-in's should stay near the copy,
// so that RenderBench's figures are the plug-in's. Best of five, the two measured in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QuorvelHostCore/HostContext.h"
#include "QuorvelHostCore/PixelExchange.h"

using namespace qvhost;

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int kRuns = 5;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Document Patterned(ImageMode mode) {
    Document document(kWidth, kHeight, mode);
    const uint32_t full = mode.FullValue();
    for (int p = 0; p < document.SamplePlanes(); ++p)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                document.SetSample(p, x, y, static_cast<uint16_t>((x * 7 + y * 13 + p * 101) % (full + 1)));
    return document;
}

// One walk over the document in tiles: every tile's input and output, the output written back.
// Answers the seconds and the bytes moved (delivered and written back).
double Walk(HostContext& c, int32_t columns, int32_t rows, int64_t& bytes) {
    const int64_t before = c.statistics.bytesDelivered + c.statistics.bytesWrittenBack;
    const int16_t hi = static_cast<int16_t>(c.document.SamplePlanes() - 1);
    FilterRecord& r = c.record;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t top = 0; top < kHeight; top += rows)
        for (int32_t left = 0; left < kWidth; left += columns) {
            const Rect16 tile{static_cast<int16_t>(top), static_cast<int16_t>(left),
                              static_cast<int16_t>(std::min(top + rows, kHeight)),
                              static_cast<int16_t>(std::min(left + columns, kWidth))};
            r.inRect = r.outRect = tile;
            r.inLoPlane = r.outLoPlane = 0;
            r.inHiPlane = r.outHiPlane = hi;
            if (DeliverRequest(c) != 0) std::printf("delivery refused\n");
        }
    WriteBackOutput(c);
    const double seconds = Seconds(start);
    bytes = c.statistics.bytesDelivered + c.statistics.bytesWrittenBack - before;
    return seconds;
}

double CopySeconds(std::vector<unsigned char>& from, std::vector<unsigned char>& to, int64_t bytes) {
    // The same number of bytes, in copies of at most the buffers' size.
    const auto start = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < bytes;) {
        const auto part = static_cast<size_t>(std::min<int64_t>(bytes - done, static_cast<int64_t>(from.size())));
        std::memcpy(to.data(), from.data(), part);
        done += static_cast<int64_t>(part);
    }
    const double seconds = Seconds(start);
    if (to[to.size() / 2] != from[from.size() / 2]) std::printf("copy failed\n");
    return seconds;
}

}  // namespace

int main() {
    std::printf("the stand-in host's delivery and write-back of a %d x %d document in tiles, beside a copy of the\n"
                "same bytes between two warm buffers of the image's size; best of %d\n",
                kWidth, kHeight, kRuns);
    std::printf("%-7s %-12s %10s %10s %8s\n", "mode", "tile", "host s", "copy s", "x copy");
    struct Tile {
        int32_t columns, rows;
    };
    for (const char* name : {"rgb8", "rgb16", "gray8", "cmyk8", "cmyk16"}) {
        const ImageMode mode = *ParseImageMode(name);
        Document document = Patterned(mode);
        HostOptions options;
        HostLog log;
        HostContext context(options, log, document);
        const size_t imageBytes = static_cast<size_t>(kWidth) * kHeight * mode.Planes() * mode.BytesPerSample();
        std::vector<unsigned char> from(imageBytes, 1), to(imageBytes, 0);  // both warm
        for (const Tile tile : {Tile{512, 512}, Tile{1024, 1024}, Tile{kWidth, 64}}) {
            double host = 1e30, copy = 1e30;
            for (int run = 0; run < kRuns; ++run) {
                int64_t bytes = 0;
                host = std::min(host, Walk(context, tile.columns, tile.rows, bytes));
                copy = std::min(copy, CopySeconds(from, to, bytes));
            }
            char size[32];
            std::snprintf(size, sizeof size, "%d x %d", tile.columns, tile.rows);
            std::printf("%-7s %-12s %10.4f %10.4f %8.2f\n", name, size, host, copy, host / copy);
        }
    }
    return 0;
}
