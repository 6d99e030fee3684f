/*
 * Builds the channel descriptions a plug-in reads. The target layer's channels read and write the
 * Document's own planes, while extra layers, alpha channels, the selection and a merged composite
 * each hold their own width x height samples. Load must run first, because it sets the document
 * pointer and creates every host channel. Describe then rebuilds the linked ReadChannelDesc lists
 * and the layer list from scratch, which invalidates pointers handed out by the previous call.
 * Ports are mapped back to channels by linear search, and the composite is merged lazily on the
 * first read after Describe.
 */
#include "DocumentLayers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ImageFiles.h"

namespace qvhost {
namespace {

// Indexed by ColorMode in declaration order (Gray 0, RGB 1, CMYK 2), then by plane.
const char* const kPlaneNames[3][4] = {{"Gray"}, {"Red", "Green", "Blue"}, {"Cyan", "Magenta", "Yellow", "Black"}};
constexpr char kTransparencyName[] = "Transparency";
constexpr char kSelectionName[] = "Selection";

using Planes = std::vector<std::vector<uint16_t>>;

size_t PlaneSize(const Document& document) {
    return static_cast<size_t>(document.Width()) * static_cast<size_t>(document.Height());
}

// A single requested plane is read as gray at the document's depth, so a colour file becomes its
// luminance. Otherwise the file is converted to the document's mode and split into planes.
bool PlanesFromFile(const std::string& path, const Document& document, int count, Planes& planes, std::string& error) {
    RasterImage image;
    if (!ReadImageFile(path, image, error)) return false;
    if (image.width != document.Width() || image.height != document.Height()) {
        error = path + " is not the document's size";
        return false;
    }
    const ImageMode mode = count == 1 ? ImageMode{ColorMode::Gray, document.Mode().depth} : document.Mode();
    const Document read = Document::FromImage(image, mode);
    planes.assign(static_cast<size_t>(count), {});
    for (int p = 0; p < count; ++p) planes[p] = read.PlaneSamples(p);
    return true;
}

// The samples of count planes of the document's size from a source.
bool ResolvePlanes(const PixelSource& source, const Document& document, int count, Planes& planes, std::string& error) {
    // Sources are tried in order: explicit planes first, then a file, then fill values.
    const uint16_t full = document.Mode().FullValue();
    if (!source.planes.empty()) {
        // Explicit planes are accepted only if there are exactly count of them, each with width x
        // height samples and none above the full value (255 or 32768).
        const bool fits = source.planes.size() == static_cast<size_t>(count) &&
                          std::all_of(source.planes.begin(), source.planes.end(), [&](const std::vector<uint16_t>& plane) {
                              return plane.size() == PlaneSize(document) &&
                                     std::all_of(plane.begin(), plane.end(), [full](uint16_t v) { return v <= full; });
                          });
        if (!fits) {
            error = "given samples do not fit the document's size, planes or depth";
            return false;
        }
        planes = source.planes;
        return true;
    }
    if (!source.file.empty()) return PlanesFromFile(source.file, document, count, planes, error);
    if (source.fill.empty()) {
        error = "a layer or channel without samples";
        return false;
    }
    planes.assign(static_cast<size_t>(count), {});
    for (int p = 0; p < count; ++p) {
        // Fill values are 8-bit, and when there are fewer values than planes the last one repeats:
        // fill:10,20 for RGB gives 10, 20, 20. A 16-bit document widens each value, so 255 becomes
        // 32768.
        const uint16_t value = source.fill[std::min<size_t>(static_cast<size_t>(p), source.fill.size() - 1)];
        planes[p].assign(PlaneSize(document), document.Mode().depth == 16 ? Widen8To16(value) : value);
    }
    return true;
}

Rect32 ToRect32(const PixelRect& r) { return {r.top, r.left, r.bottom, r.right}; }

PixelRect Clipped(const PixelRect& r, const Document& document) {
    return {std::clamp(r.top, 0, document.Height()), std::clamp(r.left, 0, document.Width()),
            std::clamp(r.bottom, 0, document.Height()), std::clamp(r.right, 0, document.Width())};
}

}  // namespace

bool ParsePixelSource(const std::string& text, PixelSource& source) {
    source = PixelSource{};
    constexpr char kFill[] = "fill:";
    // Text that does not start with "fill:" is a file path, and only empty text fails here.
    if (text.rfind(kFill, 0) != 0) {
        source.file = text;
        return !text.empty();
    }
    const char* at = text.c_str() + sizeof kFill - 1;
    while (true) {
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // Each field must be a decimal 0..255 from which strtol reads at least one digit. An empty
        // field, as in "fill:" or the trailing comma of "fill:1,", fails because end equals at.
        if (end == at || errno != 0 || value < 0 || value > 255) return false;
        source.fill.push_back(static_cast<uint8_t>(value));
        if (*end == '\0') return true;
        if (*end != ',') return false;
        at = end + 1;
    }
}

bool ParseAlphaChannel(const std::string& text, AlphaChannelSpec& channel) {
    // Splits at the first '=', so the source may itself contain '='. A missing '=' or an empty
    // name fails, and the name is stored even when the source does not parse.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    channel.name = text.substr(0, equals);
    return ParsePixelSource(text.substr(equals + 1), channel.samples);
}

uint16_t HostChannel::At(int32_t x, int32_t y) const {
    // Channels bound to a document read its interleaved plane; the others read their own row-major
    // samples using the width that Add stamped.
    return document ? document->Sample(plane, x, y) : samples[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
}

void HostChannel::Set(int32_t x, int32_t y, uint16_t value) {
    if (document) document->SetSample(plane, x, y, value);
    else samples[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = value;
}

HostChannel& DocumentLayers::Add(HostChannel channel) {
    // Size and depth are always overwritten with the document's own, since Chain reports them and
    // At and Set index by them.
    channel.width = document_->Width();
    channel.height = document_->Height();
    channel.depth = document_->Mode().depth;
    return channels_.emplace_back(std::move(channel));
}

bool DocumentLayers::LoadLayer(const LayerSpec& wanted, std::vector<Layer>& into, std::string& error) {
    Planes colour;
    if (!ResolvePlanes(wanted.colour, *document_, document_->Planes(), colour, error)) return false;
    // Bounds default to the whole document and are clamped to it. The samples still cover the full
    // document; the bounds only limit where Merge composites the layer.
    const PixelRect bounds = Clipped(wanted.bounds.value_or(document_->Bounds()), *document_);
    Layer layer{wanted.name, {}, nullptr};
    for (int p = 0; p < document_->Planes(); ++p)
        layer.colour.push_back(&Add({.name = kPlaneNames[static_cast<int>(document_->Mode().color)][p],
                                     .samples = std::move(colour[p]),
                                     .bounds = bounds}));
    if (wanted.transparency) {
        Planes transparency;
        if (!ResolvePlanes(*wanted.transparency, *document_, 1, transparency, error)) return false;
        layer.transparency = &Add({.name = kTransparencyName, .samples = std::move(transparency[0]), .bounds = bounds});
    }
    into.push_back(std::move(layer));
    return true;
}

bool DocumentLayers::Load(const std::vector<LayerSpec>& below, const std::vector<LayerSpec>& above,
                          const std::vector<AlphaChannelSpec>& alphas, const std::optional<PixelSource>& targetTransparency,
                          Document& document, std::string& error) {
    document_ = &document;
    if (targetTransparency) {
        Planes transparency;
        if (!ResolvePlanes(*targetTransparency, document, 1, transparency, error)) return false;
        // Adds a transparency plane if the document lacks one, or zeroes an existing one, before
        // the resolved samples overwrite it.
        document.SetTransparency(0);
        document.SetPlaneSamples(document.Planes(), transparency[0]);
    }
    target_.name = "Target";
    // Target channels point at the document instead of holding samples, so plug-in reads and
    // writes reach its planes directly. SamplePlanes() counts a transparency plane that was just
    // added or already present.
    for (int p = 0; p < document.SamplePlanes(); ++p) {
        const bool colour = p < document.Planes();
        HostChannel& channel =
            Add({.name = colour ? kPlaneNames[static_cast<int>(document.Mode().color)][p] : kTransparencyName,
                 .document = &document,
                 .plane = p,
                 .bounds = document.Bounds()});
        if (colour) target_.colour.push_back(&channel);
        else target_.transparency = &channel;
    }
    for (const LayerSpec& layer : below)
        if (!LoadLayer(layer, below_, error)) return false;
    for (const LayerSpec& layer : above)
        if (!LoadLayer(layer, above_, error)) return false;
    for (const AlphaChannelSpec& alpha : alphas) {
        Planes samples;
        if (!ResolvePlanes(alpha.samples, document, 1, samples, error)) return false;
        // Alpha channels are marked writable, so Chain gives them a write port and FromWritePort
        // can find them.
        alphas_.push_back(&Add({.name = alpha.name, .samples = std::move(samples[0]), .bounds = document.Bounds(), .writable = true}));
    }
    return true;
}

void DocumentLayers::DescribeSelection() {
    if (!document_->HasSelection()) return;
    // The Selection channel is created once and its samples are rewritten from the document's
    // coverage on each call, with 255 widened to 32768 in 16-bit documents. Without a selection,
    // an existing channel keeps its old samples.
    if (!selection_) selection_ = &Add({.name = kSelectionName, .bounds = document_->Bounds()});
    selection_->samples.resize(PlaneSize(*document_));
    const bool wide = document_->Mode().depth == 16;
    for (int32_t y = 0; y < document_->Height(); ++y)
        for (int32_t x = 0; x < document_->Width(); ++x) {
            const uint8_t coverage = document_->Coverage(x, y);
            selection_->Set(x, y, wide ? Widen8To16(coverage) : coverage);
        }
}

ReadChannelDesc* DocumentLayers::Chain(const std::vector<HostChannel*>& channels, int32_t tileSize) {
    // link points at the field to fill next: first head, then each previous entry's next, so
    // entries are appended in order. An empty list returns nullptr.
    ReadChannelDesc* head = nullptr;
    ReadChannelDesc** link = &head;
    for (size_t i = 0; i < channels.size(); ++i) {
        HostChannel& channel = *channels[i];
        // Entries live in descriptions_ until the next Describe clears them. name points into the
        // channel's string, which must outlive the list.
        ReadChannelDescWritable& entry = descriptions_.emplace_back();
        ReadChannelDesc& desc = entry.channel;
        desc.minVersion = 0;
        desc.maxVersion = kChannelDescVersionWithWritePort;
        desc.port = channel.ReadPort();
        desc.bounds = ToRect32(channel.bounds);
        desc.depth = channel.depth;
        desc.tileSize = {tileSize, tileSize};
        // channelType is the entry's 1-based position in this list.
        desc.channelType = static_cast<int16_t>(i + 1);
        desc.name = channel.name.c_str();
        entry.writePort = channel.writable ? channel.WritePort() : nullptr;
        *link = &desc;
        link = &desc.next;
    }
    return head;
}

ReadLayerDesc DocumentLayers::DescribeLayer(const Layer& layer, int32_t tileSize) {
    ReadLayerDesc desc{};
    desc.minVersion = desc.maxVersion = 1;
    desc.compositeChannelsList = Chain(layer.colour, tileSize);
    if (layer.transparency) desc.transparency = Chain({layer.transparency}, tileSize);
    desc.name = layer.name.c_str();
    return desc;
}

void DocumentLayers::Describe(ReadImageDocumentDescLayered& layered, int32_t tileSize) {
    ReadImageDocumentDesc& info = layered.document;
    // Clearing drops the previous call's descriptions and layers, so every pointer it returned is
    // now stale.
    descriptions_.clear();
    layers_.clear();
    DescribeSelection();
    info.targetCompositeChannels = info.mergedCompositeChannels = Chain(target_.colour, tileSize);
    info.targetTransparency = target_.transparency ? Chain({target_.transparency}, tileSize) : nullptr;
    info.mergedTransparency = info.targetTransparency;
    if (Layered()) {
        DescribeMerged();
        // merged_ holds the colour planes followed by one transparency channel, so the last entry
        // is split off.
        const std::vector<HostChannel*> colour(merged_.begin(), merged_.end() - 1);
        info.mergedCompositeChannels = Chain(colour, tileSize);
        info.mergedTransparency = Chain({merged_.back()}, tileSize);
    }
    info.alphaChannels = Chain(alphas_, tileSize);
    info.selection = document_->HasSelection() ? Chain({selection_}, tileSize) : nullptr;
    layered.layersDescriptor = nullptr;
    if (!Layered()) return;
    // The layer list runs from the bottom layer up.
    for (const Layer& layer : below_) layers_.push_back(DescribeLayer(layer, tileSize));
    layers_.push_back(DescribeLayer(target_, tileSize));
    for (const Layer& layer : above_) layers_.push_back(DescribeLayer(layer, tileSize));
    // The layers are linked only after all the push_backs, because layers_ may reallocate while it
    // grows.
    for (size_t i = 0; i + 1 < layers_.size(); ++i) layers_[i].next = &layers_[i + 1];
    layered.layersDescriptor = layers_.data();
}

HostChannel* DocumentLayers::FromReadPort(ChannelReadPort port) {
    for (HostChannel& channel : channels_) {
        if (channel.ReadPort() != port) continue;
        // The composite is computed on the first read of any merged channel after DescribeMerged
        // marks it stale, not during Describe.
        if (mergedStale_ && std::find(merged_.begin(), merged_.end(), &channel) != merged_.end()) Merge();
        return &channel;
    }
    return nullptr;
}

void DocumentLayers::DescribeMerged() {
    // Merged channels are created once; later calls only mark them for recomputation.
    if (merged_.empty()) {
        for (int p = 0; p < document_->Planes(); ++p)
            merged_.push_back(&Add({.name = std::string("Merged ") + kPlaneNames[static_cast<int>(document_->Mode().color)][p],
                                    .samples = std::vector<uint16_t>(PlaneSize(*document_)),
                                    .bounds = document_->Bounds()}));
        merged_.push_back(&Add({.name = std::string("Merged ") + kTransparencyName,
                                .samples = std::vector<uint16_t>(PlaneSize(*document_)),
                                .bounds = document_->Bounds()}));
    }
    mergedStale_ = true;
}

void DocumentLayers::Merge() {
    mergedStale_ = false;
    const double full = document_->Mode().FullValue();
    const int planes = document_->Planes();
    std::vector<const Layer*> order;
    for (const Layer& layer : below_) order.push_back(&layer);
    order.push_back(&target_);
    for (const Layer& layer : above_) order.push_back(&layer);
    std::vector<double> colour(static_cast<size_t>(planes));
    for (int32_t y = 0; y < document_->Height(); ++y) {
        for (int32_t x = 0; x < document_->Width(); ++x) {
            double alpha = 0.0;
            std::fill(colour.begin(), colour.end(), 0.0);
            for (const Layer* layer : order) {
                const PixelRect& b = layer->colour.front()->bounds;
                // Only the first colour plane's bounds are checked; for a pixel outside them the
                // layer is skipped.
                if (y < b.top || y >= b.bottom || x < b.left || x >= b.right) continue;
                // Over compositing from the bottom up. At 8 bits, an opaque layer of 100 under a
                // layer of 200 with transparency 51 (cover 0.2) gives below 0.8, after 1.0 and
                // colour 120. A layer without transparency has cover 1 and hides everything
                // beneath it.
                const double cover = layer->transparency ? layer->transparency->At(x, y) / full : 1.0;
                const double below = alpha * (1.0 - cover);
                const double after = cover + below;
                for (int p = 0; p < planes; ++p)
                    colour[p] = after > 0.0 ? (layer->colour[p]->At(x, y) * cover + colour[p] * below) / after : 0.0;
                alpha = after;
            }
            for (int p = 0; p < planes; ++p)
                merged_[p]->Set(x, y, static_cast<uint16_t>(alpha > 0.0 ? colour[p] + 0.5 : full));
            merged_.back()->Set(x, y, static_cast<uint16_t>(alpha * full + 0.5));
        }
    }
}

HostChannel* DocumentLayers::FromWritePort(ChannelWritePort port) {
    // Only writable channels are matched, so the port of a read-only channel yields nullptr.
    for (HostChannel& channel : channels_)
        if (channel.writable && channel.WritePort() == port) return &channel;
    return nullptr;
}

const HostChannel* DocumentLayers::AlphaChannel(const std::string& name) const {
    // When names repeat, the first loaded alpha channel wins.
    for (const HostChannel* channel : alphas_)
        if (channel->name == name) return channel;
    return nullptr;
}

}  // namespace qvhost
