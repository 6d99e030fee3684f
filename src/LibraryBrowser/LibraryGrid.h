// The library browser's thumbnail grid as numbers: how the grid item divides into cells, which
// shown record each cell holds while the grid scrolls, and which records are selected. It draws
// nothing and knows no window: each operation answers what changed, and the dialog redraws that.
//
// Records are indexes into the shown record set (0-based); the anchor is the record last clicked or
// moved to. Scroll values are pixels from the top of the first row, held in 64 bits: ten thousand
// records at one column pass 2^24 pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Geometry.h"

namespace LibraryGridLimits {
// The thumbnail-size slider: 1 shows five columns, 5 one.
inline constexpr int32_t kSmallestThumbnails = 1;
inline constexpr int32_t kLargestThumbnails = 5;
inline constexpr int32_t kDefaultThumbnails = 3;
inline constexpr int32_t kColumnsAtSizeZero = 6;
// Cells at the smallest size: five columns of six rows.
inline constexpr int32_t kMaxCells = 30;
// One step of the mouse wheel (WHEEL_DELTA) scrolls this many pixels.
inline constexpr int32_t kWheelStep = 120;
inline constexpr int32_t kPixelsPerWheelStep = 8;
// The largest sample-size factors the grid's sampler takes.
inline constexpr int32_t kMaxZoomIn = 16;
inline constexpr int32_t kMaxZoomOut = 100;
}  // namespace LibraryGridLimits

// A slider value read from anywhere (the slider, the stored window state): 1..5 as it is, anything
// else the default size. A value outside the range is no size the user chose, so it is not pinned
// to the nearer end.
int32_t CheckedThumbnailSize(int64_t value);

// The modifier keys of a click, as the dialog base reports them.
namespace GridModifier {
inline constexpr uint16_t kCtrl = 1;
inline constexpr uint16_t kShift = 2;
}  // namespace GridModifier

enum class GridArrow : uint8_t { kLeft, kRight, kUp, kDown };
enum class GridScrollKey : uint8_t { kHome, kEnd, kPageUp, kPageDown };

// The sampler's scale for thumbnails of one cell: one factor is 1, the other enlarges (in) or
// reduces (out) the host's filter rectangle to the thumbnail.
struct GridSampleZoom {
    int32_t zoomIn = 1;
    int32_t zoomOut = 1;
    bool operator==(const GridSampleZoom&) const = default;
};

// The factors for a thumbnail of thumbWidth x thumbHeight over a filter rectangle of filterWidth x
// filterHeight. Sizes of 0 or less (a grid not laid out yet, an empty filter rectangle) give 1 and 1.
GridSampleZoom SampleZoomFor(int32_t thumbWidth, int32_t thumbHeight, int32_t filterWidth, int32_t filterHeight);

// What an operation changed, for the dialog to redraw.
struct GridChanges {
    bool selection = false;  // a record's selected mark changed: refresh the cells' marks
    bool layout = false;     // the cells' rectangles changed: move them and redraw the grid
    bool rebind = false;     // the first shown index changed: bind the cells to their records again
    int64_t scrolledBy = 0;  // the scroll value moved by this many pixels (down positive)

    bool Any() const { return selection || layout || rebind || scrolledBy != 0; }
    GridChanges& operator|=(const GridChanges& other);
};

class LibraryGrid {
public:
    LibraryGrid();

    // ---- Layout

    // Lays the grid out in `grid` (client coordinates) at slider value `thumbnailSize` (checked by
    // CheckedThumbnailSize). The scroll value is kept within the new range.
    GridChanges Layout(const Rect16& grid, int64_t thumbnailSize);
    // A new shown record set of `recordCount` records: the selection emptied (and sized to the
    // records and the cells), the grid scrolled to the top and, when there is a record, the first
    // one selected and made the anchor.
    GridChanges Refresh(int32_t recordCount);
    // The shown record set was queried again (another order, search, filter): `idsBefore` names
    // the records the grid showed, index by index, and `idsNow` those of the new set. The records
    // the user chose stay selected wherever they now stand, and the anchor stays on its record;
    // chosen records the set no longer holds leave the selection (an anchor that left goes to the
    // first record still chosen). When none of them is shown the new set starts as Refresh starts
    // it; otherwise from the top, scrolled the least that shows the anchor's record (else the
    // first one chosen).
    GridChanges FollowRecords(std::span<const int32_t> idsBefore, std::span<const int32_t> idsNow);
    // A new slider value that keeps the first selected record (else the record in cell 0) in the
    // top row, as far as the scroll range lets it.
    GridChanges ChangeThumbnailSize(int64_t thumbnailSize);

    const Rect16& GridRect() const { return grid_; }
    int32_t ThumbnailSize() const { return thumbnailSize_; }
    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    int32_t CellsInUse() const { return rows_ * columns_; }
    // Pages of cells in use that the records fill.
    int32_t Pages() const;
    int32_t CellWidth() const { return cellWidth_; }
    int32_t RowHeight() const { return rowHeight_; }
    int32_t RecordCount() const { return recordCount_; }

    // Cell `cell`'s rectangle as laid out (row r at the grid's top plus r row heights), and as shown
    // now (moved up by the scroll remainder); the empty rectangle outside 0..cells in use - 1.
    Rect16 CellRect(int32_t cell) const;
    Rect16 ShownCellRect(int32_t cell) const;
    // The record cell `cell` shows, or -1 (past the records, or no such cell).
    int32_t RecordOfCell(int32_t cell) const;
    // The cell under a client point, the scroll remainder taken into account, or -1 (outside the
    // grid, or no cell there).
    int32_t CellAt(Point16 point) const;
    // The record under a client point, or -1.
    int32_t RecordAt(Point16 point) const;

    // ---- Scrolling

    int64_t ScrollValue() const { return scrollValue_; }
    // The largest value: the last page of `columns` rows comes to the top; 0 without records or
    // without a row height.
    int64_t ScrollMaximum() const;
    // A page: the rows the grid shows whole.
    int64_t PageHeight() const { return int64_t{columns_} * rowHeight_; }
    int32_t FirstShownIndex() const { return firstShown_; }
    int32_t ScrollRemainder() const { return remainder_; }

    // Every scroll target is held within 0..ScrollMaximum().
    GridChanges ScrollTo(int64_t value);
    // A wheel turn of `delta` (120 a step, up positive): 8 pixels a step, up towards the top.
    GridChanges Wheel(int32_t delta);
    GridChanges ScrollKey(GridScrollKey key);
    // Scrolls the least that shows record `index`'s row whole: to its top when it lies above, just
    // far enough down when its bottom lies below the page.
    GridChanges ScrollToShow(int32_t index);
    // Scrolls so that record `index`'s row is the top row, as far as the range lets it.
    GridChanges ScrollToTopRow(int32_t index);

    // ---- Selection

    bool IsSelected(int32_t index) const;
    // 1 + the anchor's index; 0 when there is none.
    int32_t Anchor() const { return anchor_; }
    int32_t FirstSelected() const;
    int32_t SelectedCount() const;
    std::vector<int32_t> SelectedIndexes() const;
    // The selected records as record ids, through the shown set's index-to-id map (a function, or a
    // list where index i holds record i's id; indexes past the list give no id). Whatever is done to
    // the selection afterwards (removal, favourites) goes by id, never by an index into another set.
    std::vector<int32_t> SelectedRecordIds(const std::function<int32_t(int32_t)>& idOfIndex) const;
    std::vector<int32_t> SelectedRecordIds(std::span<const int32_t> idsByIndex) const;

    // A click on record `index` with the modifier keys (GridModifier): with no anchor yet, the record
    // alone (Ctrl keeps the rest) becomes the anchor; Shift selects from the anchor to it (Ctrl
    // keeps the rest) and leaves the anchor; Ctrl alone toggles it and makes it the anchor; a plain
    // click selects it alone and makes it the anchor. Indexes outside the records change nothing.
    GridChanges Click(int32_t index, uint16_t modifiers);
    // Moves from the anchor (else the first shown record) one column or row: Left and Right run on
    // across rows, Up stops at the first row; a move that lands outside the records or where it
    // started changes nothing. Else the record is selected alone, made the anchor and scrolled into view.
    GridChanges Arrow(GridArrow arrow);
    GridChanges SelectAll();
    GridChanges InvertSelection();
    // Clears every flag and the anchor.
    GridChanges Deselect();

private:
    void SetGeometry(const Rect16& grid, int32_t thumbnailSize);
    void SizeSelection();
    // Sets record `index`'s flag; whether it changed.
    bool SetSelected(int32_t index, bool selected);
    bool ClearAll();

    Rect16 grid_{};
    int32_t thumbnailSize_ = LibraryGridLimits::kDefaultThumbnails;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t cellWidth_ = 0;
    int32_t rowHeight_ = 0;
    int32_t recordCount_ = 0;
    int64_t scrollValue_ = 0;
    int32_t firstShown_ = 0;
    int32_t remainder_ = 0;
    int32_t anchor_ = 0;
    // One flag per shown record, as many as max(records, cells in use); only the records' are ever set.
    std::vector<uint8_t> selected_;
};
