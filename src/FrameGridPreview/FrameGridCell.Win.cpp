// The cell's drawing: the thumbnail shown through the host's displayPixels (or, for a host without
// it, as a bitmap of our own), and the chrome round it.
#include <algorithm>
#include <string>
#include <vector>

#include "Alerts.h"
#include "Errors.h"
#include "FrameGridCell.h"
#include "FrameGridFilter.h"
#include "Geometry.h"
#include "HostPixels.h"
#include "ImageModes.h"
#include "GdiOwner.h"
#include "PreviewPictures.h"
#include "Utf.h"

namespace {

constexpr int kCornerSide = 25;
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The clip of one drawing: the context's state comes back however the drawing ends.
class SavedContext {
public:
    explicit SavedContext(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    SavedContext(const SavedContext&) = delete;
    SavedContext& operator=(const SavedContext&) = delete;
    ~SavedContext() { RestoreDC(dc_, saved_); }

private:
    HDC dc_;
    int saved_;
};

// One pixel as red, green and blue: grey shows its plane, RGB its three, CMYK (255: no ink) its
// inks taken from white.
void PixelToRgb(int16_t mode, const uint8_t* pixel, uint8_t rgb[3]) {
    // The input bytes depend on mode. RGB gives three planes. CMYK gives four inverted ink bytes.
    // Any other mode, grey included, gives one plane, and that plane is copied to all three
    // outputs.
    switch (mode) {
    case kModeRGBColor:
        rgb[0] = pixel[0], rgb[1] = pixel[1], rgb[2] = pixel[2];
        return;
    case kModeCMYKColor:
        // Each colour byte is scaled by the black byte with rounding. For example, C=128 and K=255
        // (no black ink) give (128*255+127)/255 = 128. C=255 and K=128 give 32767/255 = 128. All
        // four at 255 give white.
        for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>((pixel[i] * pixel[3] + 127) / 255);
        return;
    default:
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
        return;
    }
}

// Without the host's display: the pixels as a 32-bit bitmap, a transparency plane laid over black.
void ShowWithoutHost(HDC dc, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes, int16_t mode,
                     int32_t colours, const Rect16& at) {
    std::vector<uint32_t> bits(size_t(width) * size_t(height));
    for (size_t n = 0; n < bits.size(); ++n) {
        const uint8_t* pixel = pixels + n * size_t(planes);
        uint8_t rgb[3];
        PixelToRgb(mode, pixel, rgb);
        // The plane just after the colour planes is taken as transparency. Multiplying by it
        // blends the pixel over black: alpha 0 gives black, and alpha 255 leaves the colour
        // unchanged.
        if (planes > colours)
            for (uint8_t& c : rgb) c = static_cast<uint8_t>((c * pixel[colours] + 127) / 255);
        // Each pixel is packed as 0x00RRGGBB, the layout a 32-bit BI_RGB bitmap expects, with the
        // top byte unused.
        bits[n] = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row 0 of pixels lands at at.top without
    // flipping the rows.
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(dc, at.left, at.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits.data(), &info,
                      DIB_RGB_COLORS);
}

// This maps a host image mode to the mode of its 8-bit composed thumbnail. Modes that are not
// listed pass through unchanged.
int16_t DisplayModeOf(int32_t imageMode) {
    // The composed image is 8 bits a sample whatever the document's depth.
    switch (imageMode) {
    case kModeGray16: return kModeGrayScale;
    case kModeRGB48: return kModeRGBColor;
    case kModeCMYK64: return kModeCMYKColor;
    default: return static_cast<int16_t>(imageMode);
    }
}

}  // namespace

void FrameGridCell::Draw(DrawingPort& port, HDC dc, const Rect16& clip, bool erase) {
    if (!dc) return;
    const SavedContext saved(dc);
    // The clip is narrowed inside the saved state, so the grid's own clip comes back when Draw
    // returns or throws. FillBehind, the picture and the chrome are all drawn under this clip, in
    // that order.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    FillBehind(dc, erase);
    if (index_ >= 0) DrawCellPicture(dc);
    DrawChrome(port, dc, clip);
}

void FrameGridCell::FillBehind(HDC dc, bool erase) {
    // An unselected cell drawn without erase keeps what is already behind it. Only selection or an
    // explicit erase paints the rounded background.
    if (!selected_ && !erase) return;
    const Rect16 cell = ShiftedByScroll(cell_), image = ShiftedByScroll(image_);
    const SavedContext saved(dc);
    // Outside the picture's outline only: the picture is drawn once, over what is left.
    ExcludeClipRect(dc, image.left - 1, image.top - 1, image.right + 1, image.bottom + 1);
    const OwnedBrush brush(CreateSolidBrush(selected_ ? kSelectedColour : kBlack));
    // The pen uses the brush's colour, so RoundRect's border does not stand out from its fill.
    const OwnedPen pen(CreatePen(PS_SOLID, 1, selected_ ? kSelectedColour : kBlack));
    if (!brush || !pen) THROW_IF_ERROR(Err::MemoryFull);
    SelectObject(dc, brush.Get());
    SelectObject(dc, pen.Get());
    // kCornerSide is passed as both the width and the height of the corner ellipse, so the corners
    // are evenly rounded.
    RoundRect(dc, cell.left, cell.top, cell.right, cell.bottom, kCornerSide, kCornerSide);
}

void FrameGridCell::ShowPixels(HDC dc, const uint8_t* pixels, int32_t planes, int16_t imageMode, int32_t colours) {
    const int32_t width = RectWidth(image_), height = RectHeight(image_);
    // An empty picture rectangle or no pixels draws nothing and raises nothing.
    if (width < 1 || height < 1 || !pixels) return;
    const Rect16 at = ShiftedByScroll(image_);
    // The host's displayPixels decides the path. Without it, the pixels are converted here to a
    // bitmap of our own.
    const FilterRecord& record = *context_.call.record;
    if (!record.displayPixels) {
        ShowWithoutHost(dc, pixels, width, height, planes, imageMode, colours, at);
        return;
    }
    // The mask reads the plane at offset colours of each interleaved pixel, stepping by planes per
    // column and width*planes per row. It shares the pixel buffer and copies nothing.
    PixelMask mask{nullptr, const_cast<uint8_t*>(pixels) + colours, width * planes, planes, kMaskDescriptionSimple};
    if (record.inLayerMasks > 0) mask.maskDescription = kMaskDescriptionSimple;
    else if (record.inInvertedLayerMasks > 0) mask.maskDescription = kMaskDescriptionInvert;
    PixelMap map{};
    map.version = kPixelMapVersionWithMasks;
    // The bounds are laid out as top, left, bottom, right, so the map covers the whole width x
    // height buffer from its origin.
    map.bounds = Rect32{0, 0, height, width};
    map.imageMode = imageMode;
    map.rowBytes = width * planes;
    map.colBytes = planes;
    map.planeBytes = 1;
    map.baseAddr = const_cast<uint8_t*>(pixels);
    // Only a buffer with a plane beyond its colours is masked. The host must also report a
    // transparency mask or a floating selection.
    const bool masked = planes > colours && (record.inTransparencyMask > 0 || record.isFloating);
    map.masks = masked ? &mask : nullptr;
    const ErrorCode shown = DisplayPixelMapInto(record.displayPixels, map, map.bounds, at.top, at.left, dc);
    // A display failure is raised rather than ignored, as the header states for Draw.
    if (shown != Err::None) throw ErrorCodeException{shown};
}

void FrameGridCell::DrawCellPicture(HDC dc) {
    const FilterRecord& record = *context_.call.record;
    const int32_t width = RectWidth(image_), height = RectHeight(image_);
    if (mode_ == LibraryMode::Presets) {
        // A preset without a readable thumbnail shows the resource text on black. A frame in the
        // same state shows nothing.
        if (!PrepareThumbnail()) {
            DrawNoPreviewText(dc);
            return;
        }
        const std::optional<PicturePixels> picture = CheckedPresetThumbnail(context_.cache.PresetSlot(slot_).thumbnail);
        if (!picture || width < 1 || height < 1) return;
        // The colour count is clamped to the picture's own channels, so any channel past the
        // colours is read as transparency by ShowPixels.
        const int32_t colours = std::clamp<int32_t>(ColourPlanesOfMode(picture->imageMode), 1, picture->channels);
        // The thumbnail is rescaled to the exact picture rectangle on each draw. It keeps all its
        // channels and is not rotated (false).
        std::vector<uint8_t> scaled(size_t(int64_t{width} * height * picture->channels));
        ScalePicture(*picture, 0, picture->channels, false, width, height, scaled.data());
        ShowPixels(dc, scaled.data(), picture->channels, picture->imageMode, colours);
        return;
    }
    if (!PrepareThumbnail()) return;
    const FrameRendering& slot = context_.cache.FrameSlot(slot_);
    const int32_t colours = std::clamp<int32_t>(ColourPlanesOfMode(record.imageMode), 1, kGridMaxColours);
    const int16_t displayMode = DisplayModeOf(record.imageMode);
    if (!showFrameOnly_) {
        // The composed buffer holds slot.planes planes. Any of them beyond colours carries the
        // transparency.
        ShowPixels(dc, slot.composed.data(), slot.planes, displayMode, colours);
        return;
    }
    // The frame alone: its colours, or its coverage as grey.
    if (slot.threePreviews) {
        ShowPixels(dc, slot.frameColour.data(), colours, displayMode, colours);
        return;
    }
    // Without three previews, only the frame's coverage is known. Each coverage byte is repeated
    // into every colour plane, giving a grey image.
    std::vector<uint8_t> grey(size_t(int64_t{width} * height * colours));
    // The loop stops at whichever buffer ends first, so a mask of another size neither overruns
    // grey nor leaves it partly filled out of bounds.
    for (size_t i = 0; i < slot.frameMask.size() && i * colours < grey.size(); ++i)
        std::fill_n(grey.begin() + int64_t(i) * colours, colours, slot.frameMask[i]);
    ShowPixels(dc, grey.data(), colours, displayMode, colours);
}

void FrameGridCell::DrawNoPreviewText(HDC dc) {
    const Rect16 area = ShiftedByScroll(image_);
    const OwnedBrush black(CreateSolidBrush(kBlack));
    if (!black) THROW_IF_ERROR(Err::MemoryFull);
    const RECT box{area.left, area.top, area.right, area.bottom};
    FillRect(dc, &box, black.Get());
    char text[128] = {};
    if (!LoadResourceString(kNoPreviewText, text, sizeof text)) return;
    std::wstring lines = Utf8ToUtf16(text);
    // The resource text separates its lines with '\r'. DrawTextW breaks lines at '\n', so each
    // '\r' is swapped for '\n'.
    std::replace(lines.begin(), lines.end(), L'\r', L'\n');
    SetTextColor(dc, kNameColour);
    SetBkMode(dc, TRANSPARENT);
    RECT measured = box;
    // DT_CALCRECT only measures the text. It changes the bottom of measured and draws nothing.
    DrawTextW(dc, lines.c_str(), -1, &measured, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
    RECT centred = box;
    // This centres the text block vertically. For example, an area 100 high with 48 pixels of text
    // moves top down by 26. Text taller than the area gives a negative offset.
    centred.top += (RectHeight(area) - (measured.bottom - measured.top)) / 2;
    DrawTextW(dc, lines.c_str(), -1, &centred, DT_CENTER | DT_NOPREFIX);
}

void FrameGridCell::DrawChrome(DrawingPort& port, HDC dc, const Rect16& clip) {
    const Rect16 image = ShiftedByScroll(image_);
    {
        const OwnedBrush outline(CreateSolidBrush(kOutlineColour));
        if (!outline) THROW_IF_ERROR(Err::MemoryFull);
        // The one-pixel frame sits just outside the picture. FillBehind keeps this band clear for
        // it.
        const RECT around{image.left - 1, image.top - 1, image.right + 1, image.bottom + 1};
        FrameRect(dc, &around, outline.Get());
    }
    const GridCellIcons& icons = context_.icons;
    const IconPlaces places = PlaceIcons();
    const Rect16 favourite = ShiftedByScroll(places.favourite);
    (favourite_ ? icons.favouriteOn : icons.favouriteOff).Draw(&port, &favourite, &clip, dc);
    for (int32_t i = 0; i < kStars; ++i) {
        const Rect16 star = ShiftedByScroll(places.stars[size_t(i)]);
        (i + 1 <= rating_ ? icons.starOn : icons.starOff).Draw(&port, &star, &clip, dc);
    }
    if (selected_) {
        const Rect16 hide = ShiftedByScroll(places.hide);
        icons.hide.Draw(&port, &hide, &clip, dc);
    }
    if (name_.empty()) return;
    const Rect16 label = ShiftedByScroll(label_);
    // The label is inset two pixels on each side. DT_END_ELLIPSIS shortens a name that does not
    // fit, and DT_NOPREFIX keeps '&' in names literal.
    RECT box{label.left + 2, label.top, label.right - 2, label.bottom};
    SetTextColor(dc, kNameColour);
    SetBkColor(dc, selected_ ? kSelectedColour : kBlack);
    // A selected cell draws its name on an opaque selection-coloured band. An unselected cell
    // draws it over whatever is behind.
    SetBkMode(dc, selected_ ? OPAQUE : TRANSPARENT);
    const std::wstring name = Utf8ToUtf16(name_);
    DrawTextW(dc, name.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}
