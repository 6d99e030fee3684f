/*
 * Keeps the browser grid's geometry, its scroll in pixels and a flag per shown record for the
 * selection. Each change is answered with a GridChanges that tells the caller what to redo: redraw
 * the selection, lay out, rebind the cells, or scroll by some pixels. The thumbnail size sets the
 * column count. The scroll value yields the first shown record, counted in whole rows times the
 * columns, plus a remainder for the partly hidden top row. Flags are indexed in the shown set's
 * order, so Refresh or FollowRecords must run whenever that set changes.
 */
#include "LibraryGrid.h"

#include <algorithm>
#include <unordered_set>

namespace {

using namespace LibraryGridLimits;

// Rounds up for a positive divisor: CeilDiv(10, 4) is 13 / 4, that is 3, and a value of 0 gives 0.
int64_t CeilDiv(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

// A size out of range falls back to the default, not to the nearer limit.
int32_t CheckedThumbnailSize(int64_t value) {
    return value >= kSmallestThumbnails && value <= kLargestThumbnails ? static_cast<int32_t>(value)
                                                                        : kDefaultThumbnails;
}

// out is the whole reduction that fits the filter's image into the thumbnail on both axes. Only
// when none is needed (out is 1) is in tried: the whole enlargement that still fits. Thumbnail
// 200x150 with image 900x300 gives out max(5, 2) = 5 and zoom {1, 5}; image 60x40 gives in min(3,
// 3) = 3 and {3, 1}. Any size not positive gives the default zoom.
GridSampleZoom SampleZoomFor(int32_t thumbWidth, int32_t thumbHeight, int32_t filterWidth, int32_t filterHeight) {
    if (thumbWidth <= 0 || thumbHeight <= 0 || filterWidth <= 0 || filterHeight <= 0) return {};
    const int64_t tw = thumbWidth, th = thumbHeight, fw = filterWidth, fh = filterHeight;
    const int64_t out = std::max(CeilDiv(fw, tw), CeilDiv(fh, th));
    const int64_t in = out < 2 ? std::max<int64_t>(1, std::min(tw / fw, th / fh)) : 1;
    if (out <= in) return {static_cast<int32_t>(std::min<int64_t>(in / out, kMaxZoomIn)), 1};
    return {1, static_cast<int32_t>(std::min<int64_t>(out / in, kMaxZoomOut))};
}

// Flags join by or and scrolls add, so the answers of steps taken in turn merge into one.
GridChanges& GridChanges::operator|=(const GridChanges& other) {
    selection = selection || other.selection;
    layout = layout || other.layout;
    rebind = rebind || other.rebind;
    scrolledBy += other.scrolledBy;
    return *this;
}

LibraryGrid::LibraryGrid() { SetGeometry(Rect16{}, kDefaultThumbnails); }

// ---- Layout

void LibraryGrid::SetGeometry(const Rect16& grid, int32_t thumbnailSize) {
    grid_ = grid;
    thumbnailSize_ = thumbnailSize;
    // Larger thumbnail sizes give fewer columns. The row height divides the height by the columns,
    // not by the rows.
    columns_ = kColumnsAtSizeZero - thumbnailSize;
    rows_ = columns_ + 1;
    // The rows but the last fill the grid; the last is the one that scrolls in. An empty or tiny grid
    // gives cells of no size, which hold no point and scroll nowhere.
    cellWidth_ = ClampedWidth(grid) / columns_;
    rowHeight_ = ClampedHeight(grid) / columns_;
    SizeSelection();
}

void LibraryGrid::SizeSelection() {
    // Resizing keeps the flags of lower indexes; new ones start clear.
    selected_.resize(static_cast<size_t>(std::max(recordCount_, CellsInUse())), 0);
}

GridChanges LibraryGrid::Layout(const Rect16& grid, int64_t thumbnailSize) {
    SetGeometry(grid, CheckedThumbnailSize(thumbnailSize));
    // Scrolling again to the same value clamps it under the maximum that the new geometry gives
    // and recomputes the first shown record.
    GridChanges changes = ScrollTo(scrollValue_);
    changes.layout = true;
    // The row height may have changed under an unchanged value: the cells' records follow the value.
    changes.rebind = true;
    return changes;
}

GridChanges LibraryGrid::Refresh(int32_t recordCount) {
    recordCount_ = std::max(recordCount, 0);
    // A new set clears every flag and makes its first record selected and the anchor (anchor_ is
    // the index plus one; 0 means none). An empty set keeps no selection and no anchor.
    selected_.assign(static_cast<size_t>(std::max(recordCount_, CellsInUse())), 0);
    anchor_ = 0;
    if (recordCount_ > 0) {
        selected_[0] = 1;
        anchor_ = 1;
    }
    const int64_t before = scrollValue_;
    scrollValue_ = 0;
    firstShown_ = 0;
    remainder_ = 0;
    GridChanges changes;
    changes.selection = true;
    changes.rebind = true;
    // The negative of the old value tells the caller to move its contents back to the top.
    changes.scrolledBy = -before;
    return changes;
}

// Carries the selection and the anchor over a new shown set by record id. Take ids [7, 9, 4]
// before, with indexes 1 and 2 chosen and the anchor at 1, and [4, 5, 9] now. Then indexes 0 and 2
// are chosen and anchor_ becomes 3. An id shown twice now is chosen at each of its places.
GridChanges LibraryGrid::FollowRecords(std::span<const int32_t> idsBefore, std::span<const int32_t> idsNow) {
    std::unordered_set<int32_t> chosen;
    for (const int32_t index : SelectedIndexes())
        if (static_cast<size_t>(index) < idsBefore.size()) chosen.insert(idsBefore[static_cast<size_t>(index)]);
    const size_t anchorBefore = static_cast<size_t>(anchor_) - 1;
    // anchorBefore wraps when anchor_ is 0; anchor_ is tested first, so the wrapped value is never
    // used.
    const bool anchored = anchor_ > 0 && anchorBefore < idsBefore.size();
    const int32_t anchorId = anchored ? idsBefore[anchorBefore] : 0;

    GridChanges changes = Refresh(static_cast<int32_t>(std::min<size_t>(idsNow.size(), INT32_MAX)));
    std::vector<int32_t> kept;
    int32_t anchor = -1;
    for (int32_t index = 0; index < recordCount_; ++index) {
        const int32_t id = idsNow[static_cast<size_t>(index)];
        if (chosen.count(id) > 0) kept.push_back(index);
        if (anchored && id == anchorId) anchor = index;
    }
    // Nothing the user chose is shown: the set starts with its first record, as a new one does.
    if (kept.empty()) return changes;
    ClearAll();
    for (const int32_t index : kept) SetSelected(index, true);
    if (anchor < 0) anchor = kept.front();
    anchor_ = anchor + 1;
    // The anchor may name a record that Ctrl un-chose; the first kept record is then brought into
    // view instead.
    changes |= ScrollToShow(IsSelected(anchor) ? anchor : kept.front());
    return changes;
}

GridChanges LibraryGrid::ChangeThumbnailSize(int64_t thumbnailSize) {
    // After the column count changes, the first selected record stays in the top row, or else the
    // record at the first cell does.
    int32_t kept = FirstSelected();
    if (kept < 0) kept = RecordOfCell(0);
    SetGeometry(grid_, CheckedThumbnailSize(thumbnailSize));
    GridChanges changes = kept >= 0 ? ScrollToTopRow(kept) : ScrollTo(0);
    changes.layout = true;
    changes.rebind = true;
    return changes;
}

int32_t LibraryGrid::Pages() const {
    return static_cast<int32_t>(CeilDiv(recordCount_, CellsInUse()));
}

Rect16 LibraryGrid::CellRect(int32_t cell) const {
    if (cell < 0 || cell >= CellsInUse()) return Rect16{};
    const int32_t row = cell / columns_, column = cell % columns_;
    const int32_t top = grid_.top + row * rowHeight_, left = grid_.left + column * cellWidth_;
    return Rect16{ClampToInt16(top), ClampToInt16(left), ClampToInt16(int64_t{top} + rowHeight_),
                  ClampToInt16(int64_t{left} + cellWidth_)};
}

Rect16 LibraryGrid::ShownCellRect(int32_t cell) const {
    Rect16 rect = CellRect(cell);
    if (IsEmptyRect(rect)) return rect;
    rect.top = ClampToInt16(int64_t{rect.top} - remainder_);
    rect.bottom = ClampToInt16(int64_t{rect.bottom} - remainder_);
    return rect;
}

int32_t LibraryGrid::RecordOfCell(int32_t cell) const {
    if (cell < 0 || cell >= CellsInUse()) return -1;
    const int64_t index = int64_t{firstShown_} + cell;
    return index < recordCount_ ? static_cast<int32_t>(index) : -1;
}

int32_t LibraryGrid::CellAt(Point16 point) const {
    if (cellWidth_ <= 0 || rowHeight_ <= 0) return -1;
    if (point.h < grid_.left || point.h >= grid_.right || point.v < grid_.top || point.v >= grid_.bottom) return -1;
    const int32_t column = (point.h - grid_.left) / cellWidth_;
    const int32_t row = (point.v - grid_.top + remainder_) / rowHeight_;
    if (column >= columns_ || row >= rows_) return -1;
    return row * columns_ + column;
}

int32_t LibraryGrid::RecordAt(Point16 point) const { return RecordOfCell(CellAt(point)); }

// ---- Scrolling

int64_t LibraryGrid::ScrollMaximum() const {
    // A page shows `columns` whole rows of `columns` records; the last page's first row may come
    // to the top, and no further.
    const int64_t pageRecords = int64_t{columns_} * columns_;
    const int64_t pages = CeilDiv(recordCount_, pageRecords);
    // Twenty records in 3 columns make pages of 9 and 3 pages, so the maximum is two page heights.
    return std::max<int64_t>(0, pages - 1) * PageHeight();
}

GridChanges LibraryGrid::ScrollTo(int64_t value) {
    // Any value is clamped into range first, so scrolls past either end stop there.
    value = std::clamp<int64_t>(value, 0, ScrollMaximum());
    GridChanges changes;
    changes.scrolledBy = value - scrollValue_;
    scrollValue_ = value;
    const int32_t before = firstShown_;
    if (rowHeight_ > 0) {
        // The maximum keeps value / row height within the rows of the records, so the index fits.
        firstShown_ = static_cast<int32_t>(int64_t{columns_} * (value / rowHeight_));
        remainder_ = static_cast<int32_t>(value % rowHeight_);
    } else {
        firstShown_ = 0;
        remainder_ = 0;
    }
    // With 4 columns, row height 120 and value 250, the first shown record is 8 and the remainder
    // is 10. A change of remainder alone asks no rebind, because the cells follow it by their
    // scroll shift.
    changes.rebind = firstShown_ != before;
    return changes;
}

GridChanges LibraryGrid::Wheel(int32_t delta) {
    // Each kWheelStep of delta moves kPixelsPerWheelStep pixels. A positive delta lowers the
    // value, toward the first records.
    return ScrollTo(scrollValue_ - int64_t{delta} * kPixelsPerWheelStep / kWheelStep);
}

GridChanges LibraryGrid::ScrollKey(GridScrollKey key) {
    switch (key) {
    case GridScrollKey::kHome: return ScrollTo(0);
    case GridScrollKey::kEnd: return ScrollTo(ScrollMaximum());
    case GridScrollKey::kPageUp: return ScrollTo(scrollValue_ - PageHeight());
    case GridScrollKey::kPageDown: return ScrollTo(scrollValue_ + PageHeight());
    }
    return {};
}

// Scrolls only as far as needed: a row above the view comes to the top, and a row below comes to
// the bottom. With row height 100, a grid 250 high and value 0, a record in row 3 (top 300, bottom
// 400) scrolls the value to 150.
GridChanges LibraryGrid::ScrollToShow(int32_t index) {
    if (index < 0 || index >= recordCount_ || rowHeight_ <= 0) return {};
    const int64_t rowTop = int64_t{index / columns_} * rowHeight_;
    if (rowTop < scrollValue_) return ScrollTo(rowTop);
    const int64_t rowBottom = rowTop + rowHeight_;
    const int64_t shownBottom = scrollValue_ + ClampedHeight(grid_);
    if (rowBottom > shownBottom) return ScrollTo(scrollValue_ + (rowBottom - shownBottom));
    return {};
}

GridChanges LibraryGrid::ScrollToTopRow(int32_t index) {
    // An index outside the records scrolls to the top.
    if (index < 0 || index >= recordCount_) return ScrollTo(0);
    return ScrollTo(int64_t{index / columns_} * rowHeight_);
}

// ---- Selection

bool LibraryGrid::IsSelected(int32_t index) const {
    // Unlike the other queries, this one checks bounds: a negative or too large index reads as not
    // selected.
    return index >= 0 && static_cast<size_t>(index) < selected_.size() && selected_[static_cast<size_t>(index)] != 0;
}

int32_t LibraryGrid::FirstSelected() const {
    // Flags past the records, kept for cells in use, never count as selected.
    for (int32_t i = 0; i < recordCount_; ++i)
        if (selected_[static_cast<size_t>(i)]) return i;
    return -1;
}

int32_t LibraryGrid::SelectedCount() const {
    int32_t count = 0;
    for (int32_t i = 0; i < recordCount_; ++i) count += selected_[static_cast<size_t>(i)] ? 1 : 0;
    return count;
}

std::vector<int32_t> LibraryGrid::SelectedIndexes() const {
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < recordCount_; ++i)
        if (selected_[static_cast<size_t>(i)]) indexes.push_back(i);
    return indexes;
}

std::vector<int32_t> LibraryGrid::SelectedRecordIds(const std::function<int32_t(int32_t)>& idOfIndex) const {
    std::vector<int32_t> ids;
    for (const int32_t index : SelectedIndexes()) ids.push_back(idOfIndex(index));
    return ids;
}

std::vector<int32_t> LibraryGrid::SelectedRecordIds(std::span<const int32_t> idsByIndex) const {
    std::vector<int32_t> ids;
    for (const int32_t index : SelectedIndexes())
        if (static_cast<size_t>(index) < idsByIndex.size()) ids.push_back(idsByIndex[static_cast<size_t>(index)]);
    return ids;
}

bool LibraryGrid::SetSelected(int32_t index, bool selected) {
    // Unchecked: the index must lie within the flags, which are sized to at least the record
    // count.
    uint8_t& flag = selected_[static_cast<size_t>(index)];
    const uint8_t wanted = selected ? 1 : 0;
    if (flag == wanted) return false;
    flag = wanted;
    return true;
}

bool LibraryGrid::ClearAll() {
    bool changed = false;
    // SetSelected comes first in each or, so no flag is skipped once something has changed.
    for (int32_t i = 0; i < recordCount_; ++i) changed = SetSelected(i, false) || changed;
    return changed;
}

GridChanges LibraryGrid::Click(int32_t index, uint16_t modifiers) {
    GridChanges changes;
    if (index < 0 || index >= recordCount_) return changes;
    const bool ctrl = (modifiers & GridModifier::kCtrl) != 0;
    const bool shift = (modifiers & GridModifier::kShift) != 0;
    bool changed = false;
    // With no anchor, or on a plain click, the click starts anew. A plain click replaces the
    // selection, while Ctrl with no anchor adds to it. In both cases the anchor moves here.
    if (anchor_ == 0 || (!ctrl && !shift)) {
        if (!ctrl) changed = ClearAll();
        changed = SetSelected(index, true) || changed;
        anchor_ = index + 1;
    } else if (shift) {
        if (!ctrl) changed = ClearAll();
        const int32_t from = std::min(anchor_ - 1, index), to = std::max(anchor_ - 1, index);
        for (int32_t i = from; i <= to; ++i) changed = SetSelected(i, true) || changed;
    } else {
        changed = SetSelected(index, !IsSelected(index));
        anchor_ = index + 1;
    }
    changes.selection = changed;
    return changes;
}

GridChanges LibraryGrid::Arrow(GridArrow arrow) {
    // With no anchor, the arrow starts from the first shown record.
    const int32_t from = anchor_ > 0 ? anchor_ - 1 : firstShown_;
    int64_t to = from;
    switch (arrow) {
    case GridArrow::kLeft: to = from - 1; break;
    case GridArrow::kRight: to = int64_t{from} + 1; break;
    // Up in the first row stays put, which the check below refuses. Left and Right follow reading
    // order across the ends of rows.
    case GridArrow::kUp: to = from >= columns_ ? from - columns_ : from; break;
    case GridArrow::kDown: to = int64_t{from} + columns_; break;
    }
    // A move that stays in place or leaves the records changes nothing, the selection included.
    if (to == from || to < 0 || to >= recordCount_) return {};
    const int32_t index = static_cast<int32_t>(to);
    GridChanges changes;
    changes.selection = ClearAll();
    changes.selection = SetSelected(index, true) || changes.selection;
    anchor_ = index + 1;
    changes |= ScrollToShow(index);
    return changes;
}

GridChanges LibraryGrid::SelectAll() {
    GridChanges changes;
    for (int32_t i = 0; i < recordCount_; ++i) changes.selection = SetSelected(i, true) || changes.selection;
    return changes;
}

GridChanges LibraryGrid::InvertSelection() {
    GridChanges changes;
    for (int32_t i = 0; i < recordCount_; ++i) {
        // Every record flips, so the selection changes whenever there are records.
        SetSelected(i, !IsSelected(i));
        changes.selection = true;
    }
    return changes;
}

GridChanges LibraryGrid::Deselect() {
    GridChanges changes;
    changes.selection = ClearAll();
    // A range from a record no longer selected would surprise: the next click starts afresh.
    anchor_ = 0;
    return changes;
}
