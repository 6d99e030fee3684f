// One cell of the library browser's thumbnail grid, bound by index to a record of the shown frames
// or presets. A frame cell composes the frame's previews over the grid sampler's photo sample; a
// preset cell shows the thumbnail its file keeps. Around the picture the cell draws its chrome:
// outline, selection, the record's name, its favourite mark, five rating stars and, selected, the
// hide icon, and it answers what a click on them hit. The browser acts on the answer: a cell
// never reaches up to it.
//
// Renderings live in the browser's GridRenderCache; the cell keeps only its slot's number and
// checks that it still owns the slot before it uses it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "DrawingPort.h"
#include "GridRenderCache.h"
#include "HostCall.h"
#include "ResourceImage.h"

class FrameGridFilter;
class QVDatabase;
class QVDatabaseRecordSet;

// The five icons of the chrome, decoded once by the browser and shared by its cells.
struct GridCellIcons {
    static constexpr uint16_t kFavouriteOn = 16931, kFavouriteOff = 16932, kStarOn = 16933, kStarOff = 16934,
                              kHide = 16935;
    ResourceImage favouriteOn, favouriteOff, starOn, starOff, hide;
    // False when one is missing from the module's resources (that icon then draws nothing).
    bool Load();
};

// A colour in the image's colour space, one byte a channel.
struct GridColour {
    uint8_t channels[kGridMaxColours] = {};
};
// White or black in the image mode's channels (CMYK as the host stores it: 255 is no ink).
GridColour BackgroundColour(FrameBackground background, int16_t imageMode);

// What a cell works with, handed over at construction and owned by the browser.
struct GridCellContext {
    GridRenderCache& cache;
    const FrameGridFilter& sampler;
    const GridCellIcons& icons;
    const QVDatabaseRecordSet& frames;   // the shown frames
    const QVDatabaseRecordSet& presets;  // the shown presets
    QVDatabase& framesDatabase;          // resolves frame paths and holds their previews
    QVDatabase& presetsDatabase;
    HostCall& call;                      // planes, image mode, colour services and display
};

// What a click on the chrome hit.
struct IconHit {
    enum class Kind { None, Hide, Favourite, Rating };
    Kind kind = Kind::None;
    bool favourite = false;  // Favourite: the new mark
    int16_t rating = 0;      // Rating: the new rating
};

class FrameGridCell {
public:
    static constexpr int16_t kInitialRating = 5;
    static constexpr int32_t kStars = 5;
    // Cells larger than this in both directions compose from the frame file, not its previews.
    static constexpr int32_t kLargeCellSide = 512;
    static constexpr COLORREF kOutlineColour = RGB(0x8E, 0x8E, 0x8E);
    static constexpr COLORREF kSelectedColour = RGB(0x3F, 0x3F, 0x3F);
    static constexpr COLORREF kNameColour = RGB(0xBA, 0xBA, 0xBA);
    static constexpr int kNoPreviewText = 16082;  // "Could Not\rCreate\rPreview"

    FrameGridCell(const GridCellContext& context, GridColour background, uint8_t layeredOutput, bool showFrameOnly);
    ~FrameGridCell();
    FrameGridCell(const FrameGridCell&) = delete;
    FrameGridCell& operator=(const FrameGridCell&) = delete;

    // ---- Layout and binding

    // Lays the cell out in rect (grid coordinates), the picture fitted to the host's image
    // rectangle. labelHeight is the browser's text height.
    void SetBounds(const Rect16& rect, const Rect16& hostImage, int32_t labelHeight);
    void SetMode(LibraryMode mode);
    // Binds the record at index of the mode's shown set (-1 or past the end: none), loading its
    // name, favourite mark, rating and, for a preset, its file's path.
    void SetIndex(int32_t index);
    // The record the cell shows now stands at another index of the shown set (the grid scrolled
    // and the cell moved with its record): the index changes, what the cell loaded stays.
    void MoveToIndex(int32_t index) { index_ = index; }
    void SetSelected(bool selected) { selected_ = selected; }
    // 0, or minus the browser's scroll remainder.
    void SetScrollShift(int16_t shift) { scrollShift_ = shift; }
    void SetBackground(GridColour background) { background_ = background; }
    void SetLayeredOutput(uint8_t layeredOutput) { layeredOutput_ = layeredOutput; }
    void SetShowFrameOnly(bool showFrameOnly) { showFrameOnly_ = showFrameOnly; }

    // ---- What it shows

    int32_t Index() const { return index_; }
    bool HasRecord() const { return recordId_ > 0; }
    int32_t RecordId() const { return recordId_; }
    bool Selected() const { return selected_; }
    int16_t Rating() const { return rating_; }
    bool Favourite() const { return favourite_; }
    const std::string& Name() const { return name_; }
    const Rect16& CellRect() const { return cell_; }
    const Rect16& ImageRect() const { return image_; }

    // ---- Mouse

    bool HitTest(POINT point) const;
    // What a click at point hits among the icons, with the cell's new mark or rating; the mark or
    // rating is taken at once, and the browser then applies it to every selected record.
    IconHit ClickIcons(POINT point);

    // ---- Drawing

    // Draws the thumbnail and the chrome into dc, clipped to clip (the grid); erase fills an
    // unselected cell's background first. Display errors of the host are raised.
    void Draw(DrawingPort& port, HDC dc, const Rect16& clip, bool erase);
    // Makes the cell's rendering current without drawing it: previews read and the image composed
    // over the sample (when the sample is ready). False when there is no image to show.
    bool PrepareThumbnail();

    // Where the icons lie (grid coordinates, before the scroll shift); the hide icon shows on a
    // selected cell only.
    struct IconPlaces {
        Rect16 favourite{};
        std::array<Rect16, kStars> stars{};
        Rect16 hide{};
    };
    IconPlaces PlaceIcons() const;

private:

    Rect16 ShiftedByScroll(const Rect16& r) const;
    FrameRendering* OwnFrameSlot();
    PresetRendering* OwnPresetSlot();
    void LoadRecord();
    bool LoadPreviews(FrameRendering& slot);
    bool LoadPreviewsFromBlobs(FrameRendering& slot);
    bool LoadPreviewsFromFile(FrameRendering& slot);
    void ComposeSlot(FrameRendering& slot);
    void DrawCellPicture(HDC dc);
    void DrawNoPreviewText(HDC dc);
    void ShowPixels(HDC dc, const uint8_t* pixels, int32_t planes, int16_t imageMode, int32_t colours);
    void FillBehind(HDC dc, bool erase);
    void DrawChrome(DrawingPort& port, HDC dc, const Rect16& clip);

    GridCellContext context_;
    LibraryMode mode_ = LibraryMode::Frames;
    int32_t index_ = -1;
    int32_t recordId_ = 0;
    int32_t slot_ = -1;
    bool selected_ = false;
    int16_t scrollShift_ = 0;
    Rect16 cell_{}, label_{}, thumbnailArea_{}, image_{};
    GridColour background_;
    uint8_t layeredOutput_ = 0;
    bool showFrameOnly_ = false;
    int16_t rating_ = kInitialRating;
    bool favourite_ = false;
    std::string name_;
    std::string presetPath_;
    int32_t iconRowHeight_ = 0;
};
