// The cell's layout, binding, icon clicks and rendering; its drawing is in FrameGridCell.Win.cpp.
#include "FrameGridCell.h"

#include <algorithm>

#include "ColorConversion.h"
#include "CppSQLite.h"
#include "Errors.h"
#include "FrameGridFilter.h"
#include "Geometry.h"
#include "ImageModes.h"
#include "LayerState.h"
#include "PreviewPictures.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Quorvel.h"
#include "ThumbnailGenerator.h"

namespace {

constexpr int32_t kInset = 2;
constexpr int32_t kIconGap = 5;
constexpr int32_t kIconRowPadding = 4;
constexpr int32_t kHideInsetRight = 4, kHideInsetBottom = 2;
// An icon that did not load still takes its place.
constexpr int32_t kMissingIconSide = 12;

int32_t IconWidth(const ResourceImage& icon) {
    // An icon with no image or zero width still reserves a 12-pixel slot, so the row keeps its
    // layout. The same holds for IconHeight.
    return icon.Image() && icon.Image()->Width() ? int32_t(icon.Image()->Width()) : kMissingIconSide;
}
int32_t IconHeight(const ResourceImage& icon) {
    return icon.Image() && icon.Image()->Height() ? int32_t(icon.Image()->Height()) : kMissingIconSide;
}

Rect16 MakeRect(int32_t top, int32_t left, int32_t height, int32_t width) {
    // Each edge is clamped to int16 separately, so a rectangle that runs past the 16-bit range is
    // cut short rather than wrapped.
    return {ClampToInt16(top), ClampToInt16(left), ClampToInt16(top + height), ClampToInt16(left + width)};
}

// Top and left are inside, bottom and right are outside. Neighbouring icons or cells therefore
// never both claim a point on their shared edge.
bool Contains(const Rect16& r, POINT p) { return p.y >= r.top && p.y < r.bottom && p.x >= r.left && p.x < r.right; }

}  // namespace

bool GridCellIcons::Load() {
    bool all = true;
    for (auto [image, id] : {std::pair{&favouriteOn, kFavouriteOn}, std::pair{&favouriteOff, kFavouriteOff},
                             std::pair{&starOn, kStarOn}, std::pair{&starOff, kStarOff}, std::pair{&hide, kHide}})
        all = image->LoadPNG(kInterfaceArtworkBase, static_cast<int16_t>(id - kInterfaceArtworkBase)) && all;
    return all;
}

GridColour BackgroundColour(FrameBackground background, int16_t imageMode) {
    // Grey and RGB bytes are light, and the host's CMYK bytes inverted ink (255: none), so white
    // is all 255 and black all 0 in every mode.
    GridColour colour;
    const int32_t colours = std::clamp<int32_t>(ColourPlanesOfMode(imageMode), 1, kGridMaxColours);
    // Channels past the mode's colour count keep their zero from GridColour's initialiser.
    std::fill_n(colour.channels, colours, background == FrameBackground::Black ? uint8_t{0} : uint8_t{255});
    return colour;
}

FrameGridCell::FrameGridCell(const GridCellContext& context, GridColour background, uint8_t layeredOutput,
                             bool showFrameOnly)
    : context_(context), background_(background), layeredOutput_(layeredOutput), showFrameOnly_(showFrameOnly) {}

// The cell hands back its cache slot so the cache keeps no pointer to a destroyed cell.
FrameGridCell::~FrameGridCell() { context_.cache.Unbind(*this); }

// ---- Layout

void FrameGridCell::SetBounds(const Rect16& rect, const Rect16& hostImage, int32_t labelHeight) {
    cell_ = rect;
    // The label band spans the full cell width and is labelHeight+2 high, starting at the cell's
    // top.
    label_ = Rect16{rect.top, rect.left, ClampToInt16(rect.top + labelHeight + 2), rect.right};
    const GridCellIcons& icons = context_.icons;
    iconRowHeight_ = std::max(IconHeight(icons.favouriteOn), IconHeight(icons.starOn)) + kIconRowPadding;
    // The thumbnail area lies between the label and the icon row, inset by kInset on all sides. It
    // can come out empty or inverted in a small cell, which the next line clamps to zero.
    thumbnailArea_ = Rect16{ClampToInt16(rect.top + labelHeight + 2 + kInset), ClampToInt16(rect.left + kInset),
                            ClampToInt16(rect.bottom - iconRowHeight_ - kInset), ClampToInt16(rect.right - kInset)};
    const int32_t areaHeight = std::max(RectHeight(thumbnailArea_), 0), areaWidth = std::max(RectWidth(thumbnailArea_), 0);
    const int32_t imageHeight = RectHeight(hostImage), imageWidth = RectWidth(hostImage);
    if (imageHeight < 1 || imageWidth < 1 || areaHeight < 1 || areaWidth < 1) {
        // With no usable size, image_ becomes an empty rectangle at the area's corner. Drawing and
        // LoadPreviews then treat it as nothing to show.
        image_ = Rect16{thumbnailArea_.top, thumbnailArea_.left, thumbnailArea_.top, thumbnailArea_.left};
        return;
    }
    // The host image is fitted into the area with its aspect kept. For example, an area 160 high
    // and 156 wide with a 1000x800 image gives scale min(0.16, 0.195) = 0.16. That yields a
    // picture 160 high and 128 wide, centred 14 pixels in from the left.
    const double scale = std::min(double(areaHeight) / imageHeight, double(areaWidth) / imageWidth);
    // Clamping keeps each side between 1 and the area's size, whatever the rounding of the scale.
    const int32_t height = std::clamp(int32_t(imageHeight * scale), 1, areaHeight);
    const int32_t width = std::clamp(int32_t(imageWidth * scale), 1, areaWidth);
    image_ = MakeRect(thumbnailArea_.top + (areaHeight - height) / 2, thumbnailArea_.left + (areaWidth - width) / 2,
                      height, width);
}

Rect16 FrameGridCell::ShiftedByScroll(const Rect16& r) const {
    // Scrolling is vertical only, so only top and bottom move. Rectangles are stored in grid
    // coordinates and shifted just before drawing and hit testing.
    return {ClampToInt16(r.top + scrollShift_), r.left, ClampToInt16(r.bottom + scrollShift_), r.right};
}

FrameGridCell::IconPlaces FrameGridCell::PlaceIcons() const {
    const GridCellIcons& icons = context_.icons;
    IconPlaces places;
    const int32_t favouriteWidth = IconWidth(icons.favouriteOn), starWidth = IconWidth(icons.starOn);
    // The row is one favourite icon plus kStars stars, each icon followed by a kIconGap gap. The
    // row is centred in the cell by the next two lines.
    const int32_t rowWidth = favouriteWidth + kStars * (starWidth + kIconGap);
    // The icons start two pixels below the top of the icon row reserved by SetBounds. That is why
    // SetBounds must run before PlaceIcons gives useful places.
    const int32_t top = cell_.bottom - iconRowHeight_ + 2;
    int32_t left = cell_.left + (RectWidth(cell_) - rowWidth) / 2;
    places.favourite = MakeRect(top, left, IconHeight(icons.favouriteOn), favouriteWidth);
    left += favouriteWidth + kIconGap;
    for (Rect16& star : places.stars) {
        star = MakeRect(top, left, IconHeight(icons.starOn), starWidth);
        left += starWidth + kIconGap;
    }
    const int32_t hideWidth = IconWidth(icons.hide), hideHeight = IconHeight(icons.hide);
    // The hide icon is pinned to the cell's bottom-right corner, independent of the centred row.
    places.hide = MakeRect(cell_.bottom - kHideInsetBottom - hideHeight, cell_.right - kHideInsetRight - hideWidth,
                           hideHeight, hideWidth);
    return places;
}

// ---- Binding

void FrameGridCell::SetMode(LibraryMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    // Records in the two modes come from different sets, so a mode change drops the binding. A
    // call with the same mode keeps it.
    SetIndex(-1);
}

void FrameGridCell::SetIndex(int32_t index) {
    index_ = index;
    // Every loaded field is reset before the new record is read. A failed or missing read
    // therefore never shows the previous record's name, marks or path.
    slot_ = -1;
    recordId_ = 0;
    name_.clear();
    presetPath_.clear();
    favourite_ = false;
    rating_ = kInitialRating;
    const QVDatabaseRecordSet& shown = mode_ == LibraryMode::Frames ? context_.frames : context_.presets;
    if (index >= 0 && index < shown.Count()) {
        recordId_ = shown.RidAt(index);
        try {
            LoadRecord();
        } catch (const CppSQLiteException&) {
            // A row that cannot be read shows without a name, as a row without one does.
            name_.clear();
        }
    } else {
        // An index outside the shown set is normalised to -1, so Index() reports no record.
        index_ = -1;
    }
    // The cache learns the new record, or -1 for none. Any rendering for the old record is then no
    // longer matched by OwnFrameSlot or OwnPresetSlot.
    context_.cache.Bind(*this, mode_, recordId_ > 0 ? recordId_ : -1);
}

void FrameGridCell::LoadRecord() {
    // Both kinds of record name themselves in their first column and keep the same marks.
    const auto takeNameAndMarks = [this](QVDatabaseRecord& record, const char* nameColumn) {
        record.Load({nameColumn, "Favorite", "Rating"});
        if (const FieldValue* name = record.Field(0); name && name->Text()) name_ = name->Text();
        if (const FieldValue* favourite = record.Field(1)) favourite_ = favourite->Integer() != 0;
        // A stored rating is clamped to 0..kStars, so DrawChrome and ClickIcons never see a rating
        // beyond the stars.
        if (const FieldValue* rating = record.Field(2)) rating_ = static_cast<int16_t>(std::clamp(rating->Integer(), 0, kStars));
    };
    if (mode_ == LibraryMode::Frames) {
        QVFrameDatabaseRecord record(&context_.framesDatabase);
        if (context_.frames.RecordAt(index_, record) == 0) takeNameAndMarks(record, "Filename");
        return;
    }
    QVPresetDatabaseRecord record(&context_.presetsDatabase);
    if (context_.presets.RecordAt(index_, record) != 0) return;
    takeNameAndMarks(record, "name");
    // Only presets keep a path. PrepareThumbnail reads the thumbnail from that file.
    if (const char* path = record.GetPath()) presetPath_ = path;
}

// ---- Mouse

bool FrameGridCell::HitTest(POINT point) const { return Contains(ShiftedByScroll(cell_), point); }

IconHit FrameGridCell::ClickIcons(POINT point) {
    const IconPlaces places = PlaceIcons();
    // The hide icon is tested first and only on a selected cell. When the cell is unselected, a
    // click there falls through to the icons below.
    if (selected_ && Contains(ShiftedByScroll(places.hide), point)) return {IconHit::Kind::Hide};
    if (Contains(ShiftedByScroll(places.favourite), point)) {
        favourite_ = !favourite_;
        return {IconHit::Kind::Favourite, favourite_};
    }
    for (int32_t i = 0; i < kStars; ++i) {
        if (!Contains(ShiftedByScroll(places.stars[size_t(i)]), point)) continue;
        const int16_t star = static_cast<int16_t>(i + 1);
        // Clicking a star other than the current rating sets the rating to that star. Clicking the
        // current star lowers it by one: with a rating of 3, clicking star 3 gives 2, and clicking
        // star 1 at rating 1 gives 0.
        rating_ = star != rating_ ? star : static_cast<int16_t>(std::max(star - 1, 0));
        return {IconHit::Kind::Rating, favourite_, rating_};
    }
    // The default IconHit reports Kind::None, so a click outside every icon changes nothing.
    return {};
}

// ---- Rendering

FrameRendering* FrameGridCell::OwnFrameSlot() {
    // Only a frame cell bound to a record has a frame slot. Every other case yields nullptr.
    if (mode_ != LibraryMode::Frames || recordId_ <= 0) return nullptr;
    GridRenderCache& cache = context_.cache;
    // The slot is reclaimed when the cache has handed it to another cell or to another record
    // since it was last assigned. The cell never draws a rendering that is not its own.
    if (slot_ < 0 || cache.FrameSlot(slot_).owner != this || cache.FrameSlot(slot_).recordId != recordId_)
        slot_ = cache.AssignFrameSlot(*this, recordId_);
    return &cache.FrameSlot(slot_);
}

PresetRendering* FrameGridCell::OwnPresetSlot() {
    if (mode_ != LibraryMode::Presets || recordId_ <= 0) return nullptr;
    GridRenderCache& cache = context_.cache;
    if (slot_ < 0 || cache.PresetSlot(slot_).owner != this || cache.PresetSlot(slot_).recordId != recordId_)
        slot_ = cache.AssignPresetSlot(*this, recordId_);
    return &cache.PresetSlot(slot_);
}

namespace {

// The frame's colour preview in the image's colours: converted once per preview, not per pixel.
void ToImageColours(const FilterRecord& record, int16_t fromMode, const std::vector<uint8_t>& rgb, int32_t count,
                    int32_t colours, std::vector<uint8_t>& out) {
    // The output is zero-filled first, so a conversion that fails part-way still leaves a buffer
    // of the full size.
    out.assign(size_t(int64_t{count} * colours), 0);
    // The previews are 8 bits a sample: a 16-bit document's colours are its 8-bit mode's.
    const int16_t toMode = PictureHeader::ReducedImageMode(static_cast<int16_t>(record.imageMode));
    // When the modes already match, or the colour services fail, the fallback copies the bytes.
    // Colour c takes byte min(c,2), so a fourth CMYK plane repeats the third RGB byte.
    if (fromMode == toMode ||
        ConvertPixelColors(record.colorServices, fromMode, toMode, count, rgb.data(), out.data()) != Err::None) {
        // Modes the tables do not know show the colours as they are, repeating the last.
        for (int32_t i = 0; i < count; ++i)
            for (int32_t c = 0; c < colours; ++c) out[size_t(int64_t{i} * colours + c)] = rgb[size_t(int64_t{i} * 3 + std::min(c, 2))];
    }
}

}  // namespace

bool FrameGridCell::LoadPreviews(FrameRendering& slot) {
    const int32_t width = RectWidth(image_), height = RectHeight(image_);
    // The previews are reused while the picture size is unchanged. The cached answer is returned,
    // including a cached failure.
    if (slot.previewsValid && slot.width == width && slot.height == height) return slot.hasPreviews;
    slot.Release();
    slot.width = width;
    slot.height = height;
    if (width < 1 || height < 1) {
        // A zero-sized picture is marked valid with no previews, so the load is not retried until
        // the size changes.
        slot.previewsValid = true;
        return false;
    }
    // Only a picture larger than kLargeCellSide in both directions reads the full frame file. Any
    // smaller cell uses the stored preview blobs.
    const bool large = width > kLargeCellSide && height > kLargeCellSide;
    slot.hasPreviews = large ? LoadPreviewsFromFile(slot) : LoadPreviewsFromBlobs(slot);
    slot.previewsValid = true;
    return slot.hasPreviews;
}

namespace {

struct FramePictures {
    std::optional<PicturePixels> colour, inner, outer;
};

// Scales the pictures into the slot: one picture is the frame's coverage as stored (dark where
// the frame is); three are its colours and its masks, each dark over the region it names (inside
// and beyond the outline), so that the frame is where both masks are light.
void ScaleIntoSlot(const FilterRecord& record, const FramePictures& pictures, FrameRendering& slot) {
    const int32_t width = slot.width, height = slot.height;
    const int64_t count = int64_t{width} * height;
    const int32_t colours = std::clamp<int32_t>(ColourPlanesOfMode(record.imageMode), 1, kGridMaxColours);
    const PicturePixels& colour = *pictures.colour;
    // When the source and the cell differ in orientation, the picture is scaled with a turn so it
    // fills the cell.
    const bool turn = OrientationsDiffer(colour.width, colour.height, width, height);
    slot.frameMask.assign(size_t(count), 0);
    if (!pictures.inner || !pictures.outer) {
        ScalePicture(colour, 0, 1, turn, width, height, slot.frameMask.data());
        // The stored coverage is dark where the frame is. Inverting it makes frameMask 255 where
        // the frame is, which is what DrawCellPicture and ComposeSlot read.
        for (uint8_t& k : slot.frameMask) k = static_cast<uint8_t>(255 - k);
        slot.threePreviews = false;
        return;
    }
    std::vector<uint8_t> rgb(size_t(count * 3));
    ScalePicture(colour, 0, 3, turn, width, height, rgb.data());
    // The colour preview is always scaled to three channels. A source with fewer than three
    // channels is labelled grey for the conversion.
    ToImageColours(record, colour.channels >= 3 ? kModeRGBColor : kModeGrayScale, rgb, int32_t(count), colours,
                   slot.frameColour);
    slot.outerMask.assign(size_t(count), 0);
    ScalePicture(*pictures.inner, 0, 1, OrientationsDiffer(pictures.inner->width, pictures.inner->height, width, height),
                 width, height, slot.frameMask.data());
    ScalePicture(*pictures.outer, 0, 1, OrientationsDiffer(pictures.outer->width, pictures.outer->height, width, height),
                 width, height, slot.outerMask.data());
    for (int64_t i = 0; i < count; ++i) {
        // The two masks are combined per pixel. frameMask ends as the frame's own coverage and
        // outerMask as the region beyond the outline, both overwritten in place.
        const ThreePartCoverage coverage = CoverageOfThreePartMasks(slot.frameMask[size_t(i)], slot.outerMask[size_t(i)]);
        slot.frameMask[size_t(i)] = coverage.frame;
        slot.outerMask[size_t(i)] = coverage.beyond;
    }
    slot.threePreviews = true;
}

}  // namespace

bool FrameGridCell::LoadPreviewsFromBlobs(FrameRendering& slot) {
    QVFrameDatabaseRecord record(&context_.framesDatabase);
    if (context_.frames.RecordAt(index_, record) != 0) return false;
    FramePictures pictures;
    try {
        const uint8_t* colour = record.GetRGBPreview();
        pictures.colour = ReadPictureBlob(colour, record.RGBPreviewSize());
        // Without a colour preview there is nothing to draw, so the masks are not read.
        if (!pictures.colour) return false;
        const uint8_t* inner = record.GetInMaskPreview();
        const uint8_t* outer = record.GetOutMaskPreview();
        if (inner && outer) {
            pictures.inner = ReadPictureBlob(inner, record.InMaskPreviewSize());
            pictures.outer = ReadPictureBlob(outer, record.OutMaskPreviewSize());
            // Masks that do not describe their bytes leave the colour preview alone, as a frame of
            // one picture.
            if (!pictures.inner || !pictures.outer) pictures.inner = pictures.outer = std::nullopt;
        }
        // A database exception while reading the blobs or scaling them returns false, leaving the
        // slot marked as having no previews.
        ScaleIntoSlot(*context_.call.record, pictures, slot);
    } catch (const CppSQLiteException&) {
        return false;
    }
    return true;
}

bool FrameGridCell::LoadPreviewsFromFile(FrameRendering& slot) {
    QVFrameDatabaseRecord record(&context_.framesDatabase);
    if (context_.frames.RecordAt(index_, record) != 0) return false;
    const char* path = nullptr;
    try {
        path = record.GetPath();
    } catch (const CppSQLiteException&) {
        return false;
    }
    if (!path) return false;
    // The frame is loaded for this rendering only: the slot keeps its scaled pictures, never the
    // whole frame.
    LayerState loaded;
    // The whole frame is loaded into a local LayerState. It is freed when the function returns,
    // once the slot holds its scaled copies.
    if (Quorvel::LoadFrameImage(ColourContext{}, false, FileSpec::FromPath(path), 0, loaded, true) != 0) return false;
    std::array<LockedBuffer, LayerState::kImageBufferCount> locks;
    const auto pictureOf = [&](int buffer, const ImageInfo& info) -> std::optional<PicturePixels> {
        BufferRecord& pixels = loaded.imageBuffers[size_t(buffer)];
        // Each lock is kept in the array rather than in the lambda. The buffers therefore stay
        // locked until ScaleIntoSlot has read the pictures, which point into them.
        locks[size_t(buffer)] = LockedBuffer(pixels);
        if (!locks[size_t(buffer)]) return std::nullopt;
        return CheckedPicture(locks[size_t(buffer)].As<const uint8_t>(), pixels.size, static_cast<int16_t>(info.mode),
                              info.Width(), info.Height(), info.planes, info.bytesPerPixel, info.bytesPerRow);
    };
    FramePictures pictures;
    if (loaded.sourceKind == LayerState::kThreePart) {
        pictures.colour = pictureOf(LayerState::kColourImage, loaded.partInfo[0]);
        pictures.inner = pictureOf(LayerState::kInnerMask, loaded.partInfo[1]);
        pictures.outer = pictureOf(LayerState::kOuterMask, loaded.partInfo[2]);
        // As with the blobs, both masks or neither are used. One unreadable mask makes the frame a
        // single picture.
        if (!pictures.inner || !pictures.outer) pictures.inner = pictures.outer = std::nullopt;
    } else {
        pictures.colour = pictureOf(LayerState::kFrameImage, loaded.frameInfo);
    }
    if (pictures.colour) ScaleIntoSlot(*context_.call.record, pictures, slot);
    return pictures.colour.has_value();
}

void FrameGridCell::ComposeSlot(FrameRendering& slot) {
    const FilterRecord& record = *context_.call.record;
    const FrameGridFilter& sampler = context_.sampler;
    GridPixelLayout layout;
    layout.colours = std::clamp<int32_t>(ColourPlanesOfMode(record.imageMode), 1, kGridMaxColours);
    // The layout has at least as many planes as the image has colours, even when the sampler
    // reports fewer.
    layout.planes = std::max(sampler.Planes(), layout.colours);
    layout.layeredOutput = layeredOutput_ != 0;
    layout.layerMaskBothSides = record.inLayerMasks > 0 && record.outLayerMasks > 0;
    layout.imageMode = static_cast<int16_t>(record.imageMode);
    ThumbnailSources sources;
    sources.sample = sampler.Sample();
    sources.selection = sampler.MaskSample();
    sources.frameMask = slot.frameMask.data();
    // The outer mask and frame colours are passed only for three previews. A single-picture frame
    // has only the coverage in frameMask.
    sources.outerMask = slot.threePreviews ? slot.outerMask.data() : nullptr;
    sources.frameColour = slot.threePreviews ? slot.frameColour.data() : nullptr;
    sources.background = background_.channels;
    sources.threePreviews = slot.threePreviews;
    slot.planes = layout.planes;
    slot.composed.assign(size_t(int64_t{slot.width} * slot.height * layout.planes), 0);
    ComposeThumbnail(layout, context_.cache.BlendTable(), sources, slot.width, slot.height, slot.composed.data());
    // The sampler's generation is recorded. PrepareThumbnail recomposes once the sampler moves on
    // to a newer sample.
    slot.composedGeneration = sampler.Generation();
    slot.composedValid = true;
    context_.cache.CountComposition();
}

bool FrameGridCell::PrepareThumbnail() {
    if (mode_ == LibraryMode::Presets) {
        PresetRendering* slot = OwnPresetSlot();
        if (!slot) return false;
        if (!slot->thumbnailRead) {
            // The file is read at most once per slot, and thumbnailRead is set even when nothing
            // was read. A preset without a thumbnail is not read again on every draw.
            slot->thumbnail = presetPath_.empty() ? std::vector<uint8_t>{} : ReadPresetThumbnail(presetPath_);
            slot->thumbnailRead = true;
        }
        return !slot->thumbnail.empty();
    }
    FrameRendering* slot = OwnFrameSlot();
    if (!slot || !LoadPreviews(*slot)) return false;
    // Frame-only display needs no sample, so it is ready as soon as the previews are.
    if (showFrameOnly_) return true;
    const FrameGridFilter& sampler = context_.sampler;
    // Composed over a sample that is not filled yet, the image would keep whatever the sample
    // held: it waits for the sampler, whose completion marks every slot stale.
    if (!sampler.SampleReady()) return false;
    // Composition is redone only when the slot was never composed or the sample has changed since.
    if (!slot->composedValid || slot->composedGeneration != sampler.Generation()) ComposeSlot(*slot);
    return slot->composedValid;
}
