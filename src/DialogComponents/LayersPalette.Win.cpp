// The layers palette: layout, drawing, the press with its drag, and the row operations.
#include "LayersPalette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "Errors.h"
#include "LayerTitleDialog.h"
#include "MorvaneDialog.h"
#include "WindowServices.h"

namespace {

// The interface's colours as the palette uses them.
constexpr COLORREF kListBack = ControlLook::kBackground;     // rows and the area below them
// Painted behind the current row's title only while the palette is enabled; a disabled palette
// shows every title on the list background.
constexpr COLORREF kCurrentBack = ControlLook::kSurface;     // the current row's title, list enabled
constexpr COLORREF kTitleText = ControlLook::kText;
// Text of locked rows, of rows beyond the row count, and of every row while the palette is
// disabled.
constexpr COLORREF kDimmedText = RGB(0x80, 0x80, 0x80);      // locked, disabled, beyond the rows
// The foreground colour that Draw sets; DrawRowInto reads it back through ForeColor() as every
// outline's colour.
constexpr COLORREF kOutline = ControlLook::kFrame;           // the rows' outlines, item enabled
constexpr COLORREF kDimmedOutline = RGB(0x80, 0x80, 0x80);   // the rows' outlines, item disabled

// The border round the rows: one pixel inside the item, and the extra pixel of the last row's
// outline (each row is a row height + 1 high, sharing its outline with the next).
constexpr int32_t kBorder = 3;
// With no border, the one pixel left is the last row's bottom outline.
constexpr int32_t kBorderless = 1;
constexpr int32_t kTitleInset = 2;     // the title cell inside its row
constexpr int32_t kTitlePadding = 4;   // the text inside the title cell
// The drag's auto-scroll waits this long between rows when the caret does not blink.
constexpr UINT kAutoScrollFallbackMs = 500;
// Pause between polls of a held button: the drag stays smooth without keeping a core busy.
constexpr DWORD kTrackPollMs = 10;

// Flips each channel, so inverting twice gives back the colour; for example 0x80 grey becomes
// 0x7F.
COLORREF Inverted(COLORREF colour) {
    return RGB(255 - GetRValue(colour), 255 - GetGValue(colour), 255 - GetBValue(colour));
}

// Brush creation failing is raised as an out-of-memory error rather than drawing with a null
// brush.
OwnedBrush SolidBrush(COLORREF colour) {
    OwnedBrush brush(CreateSolidBrush(colour));
    if (!brush) THROW_IF_ERROR(Err::MemoryFull);
    return brush;
}

// An empty rectangle returns before a brush is made, so nothing is created for cells squeezed to
// nothing.
void Fill(HDC dc, const Rect16& rect, COLORREF colour) {
    if (IsEmptyRect(rect)) return;
    const OwnedBrush brush = SolidBrush(colour);
    const RECT r = ToRECT(rect);
    FillRect(dc, &r, brush.Get());
}

void Outline(HDC dc, const Rect16& rect, COLORREF colour) {
    if (IsEmptyRect(rect)) return;
    const OwnedBrush brush = SolidBrush(colour);
    const RECT r = ToRECT(rect);
    FrameRect(dc, &r, brush.Get());
}

// Shrinks the rectangle by `by` on every side; each edge is clamped so a large inset cannot wrap
// the 16-bit coordinates.
Rect16 Inset(const Rect16& r, int32_t by) {
    return Rect16{ClampToInt16(r.top + by), ClampToInt16(r.left + by), ClampToInt16(r.bottom - by),
                  ClampToInt16(r.right - by)};
}

// Rounds towards minus infinity, so that a point above the list lies in a row above it.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A caret that does not blink reports 0 or INFINITE, and neither is usable as a pause between
// scrolled rows.
UINT AutoScrollInterval() {
    const UINT blink = GetCaretBlinkTime();
    return (blink == 0 || blink == INFINITE) ? kAutoScrollFallbackMs : blink;
}

}  // namespace

// Firsts are clamped to at most 0 and row heights to at least 1, so the divisions by rowHeight_ in
// layout and hit-testing never divide by zero.
LayersPalette::LayersPalette(MorvaneDialog& owner, int16_t item, ComponentCallback callback,
                             const LayersPaletteSetup& setup)
    : DialogComponent(owner, item, callback),
      rowCount_(std::max<int16_t>(setup.rowCount, 0)),
      scrollBarItem_(setup.scrollBarItem),
      stateIcon_(setup.stateIcon),
      flags_(setup.flags),
      firstRowIndex_(std::min<int16_t>(setup.firstRowIndex, 0)),
      rowHeight_(std::max<uint16_t>(setup.rowHeight, 1)),
      iconColumns_(setup.iconColumns),
      titleDialog_(setup.titleDialog) {
    callbackWord_ = 0;
    // The background and outline colours; Draw sets them again on each call, since the item's
    // enabled state may have changed.
    SetColors(kListBack, kOutline);
    // The first row index is at most 0, so the current row starts at row 0.
    currentRow_ = std::max<int16_t>(firstRowIndex_, 0);
    firstVisible_ = firstRowIndex_;
}

LayersPalette::~LayersPalette() { Destroy(); }

void LayersPalette::Destroy() noexcept {
    // Swapping with an empty vector also releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(moveBuffer_);
    Unlink();
}

// ---- Rows and their numbers

void LayersPalette::SetRowCount(int16_t rowCount, int16_t firstRowIndex) {
    rowCount_ = std::max<int16_t>(rowCount, 0);
    firstRowIndex_ = std::min<int16_t>(firstRowIndex, 0);
    // With no rows the upper bound falls back to firstRowIndex_, so the clamp's range is never
    // inverted.
    currentRow_ = std::clamp<int16_t>(currentRow_, firstRowIndex_, std::max<int16_t>(firstRowIndex_, rowCount_ - 1));
    KeepFirstVisibleInBounds();
}

int32_t LayersPalette::CallbackRow(int16_t row) const {
    // Rows from 0 up, and every row when no rows lie before 0, keep their own number.
    if (row >= 0 || firstRowIndex_ >= 0) return row;
    // With firstRowIndex_ -3, row -1 becomes -3 and row -3 becomes -1, so rows before 0 are
    // numbered in reverse.
    return int32_t{firstRowIndex_} - row - 1;
}

uint32_t LayersPalette::Ask(int16_t code, int32_t argument) const {
    LayersPaletteQuery query;
    query.argument = argument;
    // Notify is not const, hence the cast; a callback that does not answer leaves the query unread
    // and 0 is returned.
    if (!const_cast<LayersPalette*>(this)->Notify(code, reinterpret_cast<intptr_t>(&query))) return 0;
    return query.answer;
}

bool LayersPalette::IsLocked(int16_t row) const { return Ask(LayersPaletteCode::kRowLocked, CallbackRow(row)) != 0; }

void LayersPalette::SetRecords(const LayersPaletteRecords& records) {
    // Each field is checked against the stride, so a later record access only needs to check the
    // whole record.
    records_ = records;
    // A field that does not lie inside a record is one the records do not hold.
    const int64_t stride = records_.stride;
    // With no base the stride becomes 0, which also makes both field checks below fail and drops
    // both fields.
    if (!records_.base || stride <= 0) {
        records_.base = nullptr;
        records_.stride = 0;
    }
    // The sum is taken in 64 bits. With stride 64 and titleOffset 8, titleSize 32 ends at 40 and
    // is kept, while titleSize 60 ends at 68 and is dropped. A size under 2 leaves no room for a
    // character and its terminator.
    if (records_.titleOffset < 0 || records_.titleSize < 2 ||
        int64_t{records_.titleOffset} + records_.titleSize > stride) {
        records_.titleOffset = -1;
        records_.titleSize = 0;
    }
    if (records_.stateOffset < 0 || records_.stateOffset >= stride) records_.stateOffset = -1;
    // The move buffer holds exactly one record; MoveRow moves records only when its size still
    // matches the stride.
    moveBuffer_.assign(records_.base ? size_t(records_.stride) : 0, 0);
}

uint8_t* LayersPalette::RecordOf(int16_t row) const {
    if (!records_.base || records_.stride <= 0) return nullptr;
    // Computed in 64 bits, and rows before 0 are allowed when firstOffset leaves room for them.
    // With firstOffset 16 and stride 64, row 2 starts at 144 and needs size to be at least 208.
    const int64_t offset = int64_t{records_.firstOffset} + int64_t{row} * records_.stride;
    if (offset < 0 || uint64_t(offset) + uint64_t(records_.stride) > records_.size) return nullptr;
    return records_.base + offset;
}

std::string LayersPalette::Title(int16_t row) const {
    if (const uint8_t* record = RecordOf(row); record && records_.titleOffset >= 0) {
        const char* field = reinterpret_cast<const char*>(record + records_.titleOffset);
        // The field need not hold its terminator: a stored record may be damaged.
        return std::string(field, strnlen(field, size_t(records_.titleSize)));
    }
    // A row without a record, or records without a title field, asks the callback instead.
    LayersPaletteQuery query;
    query.argument = CallbackRow(row);
    if (!const_cast<LayersPalette*>(this)->Notify(LayersPaletteCode::kTitleText, reinterpret_cast<intptr_t>(&query)))
        return {};
    // The terminator is forced in place, in case the callback filled all kLayerTitleMax + 1 bytes.
    query.title[kLayerTitleMax] = '\0';
    return query.title;
}

bool LayersPalette::WriteTitle(int16_t row, const char* title) {
    uint8_t* record = RecordOf(row);
    if (!record || records_.titleOffset < 0 || !title) return false;
    char* field = reinterpret_cast<char*>(record + records_.titleOffset);
    // Clearing the whole field first leaves no trace of a longer old title, and it supplies the
    // terminator.
    std::memset(field, 0, size_t(records_.titleSize));
    // SetRecords guarantees titleSize is at least 2. With titleSize 32, a 40-character title is
    // cut to 31 bytes.
    std::memcpy(field, title, std::min(std::strlen(title), size_t(records_.titleSize) - 1));
    return true;
}

bool LayersPalette::RowState(int16_t row) const {
    if (const uint8_t* record = RecordOf(row); record && records_.stateOffset >= 0)
        return (record[records_.stateOffset] & 1) != 0;
    return Ask(LayersPaletteCode::kRowState, CallbackRow(row)) != 0;
}

void LayersPalette::SetRowState(int16_t row, bool on) {
    // An unchanged state returns here, so owners hear only of real changes.
    if (RowState(row) == on) return;
    // Without a state byte in the record, only the notification carries the change, and the owner
    // must keep it.
    if (uint8_t* record = RecordOf(row); record && records_.stateOffset >= 0) {
        uint8_t& state = record[records_.stateOffset];
        state = static_cast<uint8_t>(on ? (state | 1) : (state & ~1));
    }
    Notify(on ? LayersPaletteCode::kStateOn : LayersPaletteCode::kStateOff, CallbackRow(row));
}

// ---- Geometry

void LayersPalette::Layout() {
    MorvaneDialog& dialog = Owner();
    itemRect_ = ItemRect();
    // The bordered height adds one pixel inside the item on each side and the last row's bottom
    // outline.
    const int32_t border = (flags_ & LayersPaletteFlags::kNoBorder) ? kBorderless : kBorder;
    // With item height 105, border 3 and rowHeight 20: (105 - 3) / 20 = 5 rows.
    visibleRows_ = static_cast<int16_t>(std::clamp<int32_t>((RectHeight(itemRect_) - border) / rowHeight_, 0, INT16_MAX));
    const int32_t exactBottom = itemRect_.top + visibleRows_ * rowHeight_ + border;
    // Continuing the example, the exact bottom is top + 103, so the item is moved up by 2 pixels.
    // An item too short for even one row keeps its size.
    if (visibleRows_ > 0 && exactBottom != itemRect_.bottom) {
        itemRect_.bottom = ClampToInt16(exactBottom);
        dialog.MoveItem(Item(), itemRect_);
    }
    listRect_ = (flags_ & LayersPaletteFlags::kNoBorder) ? itemRect_ : Inset(itemRect_, 1);
    scrollBarRect_ = Rect16{};
    // The scroll bar is placed only when its window exists. It takes the system scroll-bar width
    // from the list's right side and is moved only when not already there.
    if (scrollBarItem_ > 0 && dialog.ItemWindow(scrollBarItem_)) {
        const int32_t width = GetSystemMetrics(SM_CXVSCROLL);
        scrollBarRect_ = Rect16{listRect_.top, ClampToInt16(listRect_.right - width), listRect_.bottom, listRect_.right};
        if (!EqualRects(dialog.GetItemRect(scrollBarItem_), scrollBarRect_)) dialog.MoveItem(scrollBarItem_, scrollBarRect_);
        listRect_.right = scrollBarRect_.left;
    }
    // A row is rowHeight + 1 high so that its bottom outline is the next row's top outline.
    rowTemplate_ = Rect16{listRect_.top, listRect_.left, ClampToInt16(listRect_.top + rowHeight_ + 1), listRect_.right};
    // The visible row count may have changed, so the first visible row is clamped again.
    KeepFirstVisibleInBounds();
}

void LayersPalette::KeepFirstVisibleInBounds() {
    // Every row fits: the list starts at its first row. Otherwise the list never shows space
    // below its last row while rows above are hidden.
    const int32_t rows = int32_t{rowCount_} - firstRowIndex_;
    // When every row fits, the list starts at its first row.
    if (rows <= visibleRows_) {
        firstVisible_ = firstRowIndex_;
        return;
    }
    // Otherwise, with 10 rows from 0 and 4 visible, the first visible row is kept in [0, 6].
    firstVisible_ = static_cast<int16_t>(std::clamp<int32_t>(firstVisible_, firstRowIndex_, rowCount_ - visibleRows_));
}

Rect16 LayersPalette::RowRect(int16_t row) const {
    Rect16 rect = rowTemplate_;
    // Rows step by rowHeight, not rowHeight + 1, which gives the shared one-pixel outline.
    OffsetRect16(rect, 0, (int32_t{row} - firstVisible_) * rowHeight_);
    return rect;
}

int32_t LayersPalette::TitleLeft() const {
    // Titles start after the icon columns and the state column (when there is one), each rowHeight
    // wide.
    return listRect_.left + (int32_t{iconColumns_} + (HasStateColumn() ? 1 : 0)) * rowHeight_;
}

int16_t LayersPalette::RowAt(Point16 point) const {
    // With rowHeight 20, a point 5 pixels above the list gives -1, one row above the first
    // visible. Truncating division would have given 0.
    return static_cast<int16_t>(std::clamp<int32_t>(firstVisible_ + FloorDiv(point.v - listRect_.top, rowHeight_),
                                                    INT16_MIN, INT16_MAX));
}

int16_t LayersPalette::ColumnAt(Point16 point) const {
    // Without a state column the leftmost cell is icon column 1, hence the added 1. The clamped
    // top value, iconColumns_ + 1, stands for the title area.
    const int32_t column = FloorDiv(point.h - listRect_.left, rowHeight_) + (HasStateColumn() ? 0 : 1);
    return static_cast<int16_t>(std::clamp<int32_t>(column, 0, iconColumns_ + 1));
}

void LayersPalette::UpdateScrollBar() {
    if (scrollBarItem_ <= 0) return;
    MorvaneDialog& dialog = Owner();
    DialogItemRecord* record = dialog.ItemRecord(scrollBarItem_);
    if (!record) return;
    record->lineStep = 1;
    record->pageStep = static_cast<uint16_t>(std::max<int16_t>(visibleRows_, 1));
    // This is the same range that ScrollRows and KeepFirstVisibleInBounds hold firstVisible_ to,
    // so the bar's value always matches the list.
    dialog.SetItemRange(scrollBarItem_, firstRowIndex_, std::max<int32_t>(rowCount_ - visibleRows_, firstRowIndex_));
    dialog.SetItemValue(scrollBarItem_, firstVisible_);
}

// ---- Drawing

void LayersPalette::Draw() {
    MorvaneDialog& dialog = Owner();
    const HWND itemWindow = dialog.ItemWindow(Item());
    // A hidden dialog or item draws nothing.
    if (!dialog.IsVisible() || !itemWindow || !IsWindowVisible(itemWindow)) return;
    SetColors(kListBack, IsWindowEnabled(itemWindow) ? kOutline : kDimmedOutline);
    ColorState colours(*this);
    // Layout runs on each draw, so the geometry follows any move of the item.
    Layout();
    ClipState clip(*this);
    PortDC dc(Port());
    if (!dc) return;
    if (!(flags_ & LayersPaletteFlags::kNoBorder)) {
        // The sunken edge of a well in the interface's own greys: the system's edge colours would
        // draw a white line along the dark page.
        ControlLook::FrameBox(dc.Get(), ToRECT(itemRect_), ControlLook::kSeparator);
    }
    // Only rows that exist and lie in the visible window are drawn; the rest of the list is filled
    // empty below.
    const int16_t last = static_cast<int16_t>(std::min<int32_t>(rowCount_, firstVisible_ + visibleRows_));
    for (int16_t row = std::max(firstVisible_, firstRowIndex_); row < last; ++row) DrawRowInto(dc.Get(), row, false);
    DrawEmptyBelow(dc.Get());
    UpdateScrollBar();
}

void LayersPalette::DrawEmptyBelow(HDC dc) {
    // With 3 rows from first visible 0, 5 visible and rowHeight 20, shown is 3 and the fill starts
    // at list top + 61, just under the third row's bottom outline at + 60.
    const int32_t shown = std::clamp<int32_t>(int32_t{rowCount_} - firstVisible_, 0, visibleRows_);
    // The last shown row's outline is its bottom pixel; the rest of the list is empty.
    const int32_t top = listRect_.top + shown * rowHeight_ + (shown > 0 ? 1 : 0);
    Fill(dc, Rect16{ClampToInt16(top), listRect_.left, listRect_.bottom, listRect_.right}, kListBack);
}

void LayersPalette::DrawRow(int16_t row, bool highlighted) {
    MorvaneDialog& dialog = Owner();
    const HWND itemWindow = dialog.ItemWindow(Item());
    if (!dialog.IsVisible() || !itemWindow || !IsWindowVisible(itemWindow)) return;
    // Rows outside the window or outside the rows are not drawn; Draw covers that space.
    if (!IsVisible(row) || row < firstRowIndex_ || row >= rowCount_) return;
    ColorState colours(*this);
    ClipState clip(*this);
    PortDC dc(Port());
    if (dc) DrawRowInto(dc.Get(), row, highlighted);
}

void LayersPalette::DrawRowInto(HDC dc, int16_t row, bool highlighted) {
    const bool locked = IsLocked(row);
    // Rows beyond the row count are drawn dimmed.
    const bool dimmed = locked || !enabled_ || row >= rowCount_;
    COLORREF back = (row == currentRow_ && enabled_) ? kCurrentBack : kListBack;
    COLORREF text = dimmed ? kDimmedText : kTitleText;
    // A highlighted row, pressed or just moved, has its background and text inverted.
    if (highlighted) {
        back = Inverted(back);
        text = Inverted(text);
    }
    const COLORREF outline = ForeColor();
    const Rect16 rowRect = RowRect(row);

    // The title.
    const Rect16 titleRow{rowRect.top, ClampToInt16(TitleLeft()), rowRect.bottom, rowRect.right};
    const Rect16 titleCell = Inset(titleRow, kTitleInset);
    // This paints the one-pixel ring between the outline and the inset cell, which keeps the list
    // colour even on the current row.
    Fill(dc, Inset(titleRow, 1), kListBack);
    Fill(dc, titleCell, back);
    Outline(dc, titleRow, outline);
    const std::string title = Title(row);
    if (!title.empty() && !IsEmptyRect(titleCell)) {
        RECT r = ToRECT(titleCell);
        r.left += kTitlePadding;
        r.right -= kTitlePadding;
        if (Port().font) SelectObject(dc, Port().font.Get());
        SetTextColor(dc, text);
        SetBkMode(dc, TRANSPARENT);
        std::string shown = title;   // DT_MODIFYSTRING is not asked for, but the call takes a mutable text
        // Long titles are shortened with an ellipsis, DT_NOPREFIX keeps '&' literal, and the text
        // is centred vertically in the cell.
        DrawTextA(dc, shown.data(), static_cast<int>(shown.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    }

    // The state column and the icon columns.
    const int16_t firstColumn = HasStateColumn() ? 0 : 1;
    for (int16_t column = firstColumn; column <= iconColumns_; ++column) {
        // Cells are placed by their screen position, so without a state column icon column 1
        // starts at the list's left edge.
        const int32_t left = listRect_.left + (column - firstColumn) * rowHeight_;
        const Rect16 cell{rowRect.top, ClampToInt16(left), rowRect.bottom, ClampToInt16(left + rowHeight_ + 1)};
        uint32_t answer = 0;
        if (column == 0) {
            answer = RowState(row) ? stateIcon_ : 0;
        } else {
            // The column is packed in the high 16 bits and the callback row, masked to 16 bits, in
            // the low bits; negative rows keep their two's-complement low word.
            answer = Ask(LayersPaletteCode::kIconCell, (int32_t{column} << 16) | (CallbackRow(row) & 0xFFFF));
        }
        // kKeepCell leaves the cell's contents for the icon to draw over.
        if (!(answer & LayersPaletteIcon::kKeepCell)) Fill(dc, Inset(cell, 1), highlighted ? Inverted(kListBack) : kListBack);
        Outline(dc, cell, outline);
        const uint16_t icon = static_cast<uint16_t>(answer & LayersPaletteIcon::kIdMask);
        if (icon) {
            const Point16 centre{ClampToInt16((cell.top + cell.bottom) / 2), ClampToInt16((cell.left + cell.right) / 2)};
            // The icon is greyed when the row is locked, when either kGreyed bit is set, or when
            // the palette is disabled.
            DrawIconAt(Port(), icon, centre, locked || (answer & LayersPaletteIcon::kGreyed) || !enabled_, dc);
        }
    }
}

// ---- Scrolling, moving and the current row

void LayersPalette::ScrollRows(int32_t d) {
    const int32_t lowest = firstRowIndex_;
    const int32_t highest = std::max<int32_t>(rowCount_ - visibleRows_, lowest);
    // With rows 0 to 9, 4 visible, and the first visible row at 5, d = +3 asks for 8, which is
    // clamped to 6.
    const int32_t target = std::clamp<int32_t>(int32_t{firstVisible_} + d, lowest, highest);
    // No change means no redraw and no kScrolled report.
    if (target == firstVisible_) return;
    firstVisible_ = static_cast<int16_t>(target);
    Draw();
    Notify(LayersPaletteCode::kScrolled, firstVisible_);
    UpdateScrollBar();
}

void LayersPalette::FollowScrollBar() {
    if (scrollBarItem_ <= 0) return;
    // The distance from the current first row to the bar's value.
    ScrollRows(int32_t{Owner().GetItemRounded(scrollBarItem_)} - firstVisible_);
}

void LayersPalette::MoveRow(int16_t from, int16_t to) {
    const int16_t lowest = firstRowIndex_, highest = static_cast<int16_t>(rowCount_ - 1);
    // Moves to the same place or outside the rows are ignored without a report.
    if (from == to || from < lowest || from > highest || to < lowest || to > highest) return;
    if (currentRow_ == from) {
        currentRow_ = to;
    } else if (from < to && currentRow_ > from && currentRow_ <= to) {
        --currentRow_;
    } else if (to < from && currentRow_ >= to && currentRow_ < from) {
        ++currentRow_;
    }
    uint8_t* source = RecordOf(from);
    uint8_t* target = RecordOf(to);
    // Records are moved only when both ends lie within the records and the buffer matches the
    // stride. Otherwise only the current row and the report change, and the owner must reorder its
    // data.
    if (source && target && moveBuffer_.size() == size_t(records_.stride)) {
        // Records between the two ends lie between them in memory: both ends checked, all checked.
        const size_t stride = size_t(records_.stride);
        std::memcpy(moveBuffer_.data(), source, stride);
        if (from < to) {
            // From 1 to 3 with stride 64: the 128 bytes of records 2 and 3 move up into records 1
            // and 2, and the saved record 1 lands in record 3.
            std::memmove(source, source + stride, size_t(target - source));
        } else {
            std::memmove(target + stride, target, size_t(source - target));
        }
        std::memcpy(target, moveBuffer_.data(), stride);
    }
    Notify(LayersPaletteCode::kRowMoved, (int32_t{static_cast<int16_t>(CallbackRow(to))} << 16) |
                                             (CallbackRow(from) & 0xFFFF));
    // Every row between the two ends changed places; the moved row is drawn highlighted, as during
    // a drag.
    for (int16_t row = std::min(from, to); row <= std::max(from, to); ++row) DrawRow(row, row == to);
}

void LayersPalette::SetCurrentRow(int16_t row) {
    if (row < firstRowIndex_ || row >= rowCount_) return;
    bool scrolled = false;
    // The list scrolls as little as needed. With 4 visible rows from 0, row 6 becomes visible with
    // row 3 first.
    if (visibleRows_ > 0 && row < firstVisible_) {
        firstVisible_ = row;
        scrolled = true;
    } else if (visibleRows_ > 0 && row >= firstVisible_ + visibleRows_) {
        firstVisible_ = static_cast<int16_t>(row - visibleRows_ + 1);
        scrolled = true;
    }
    if (row != currentRow_) {
        const int16_t old = currentRow_;
        currentRow_ = row;
        // After a scroll the full Draw below repaints the old row, so it is drawn separately only
        // when nothing scrolled.
        if (!scrolled) DrawRow(old);
        Notify(LayersPaletteCode::kCurrentRowChanged, CallbackRow(row));
    }
    const bool hasState = HasStateColumn() || records_.stateOffset >= 0;
    // Becoming current turns the row on, which reports kStateOn when it was off.
    if (hasState && !RowState(row)) SetRowState(row, true);
    if (scrolled) {
        Draw();
        Notify(LayersPaletteCode::kScrolled, firstVisible_);
    } else {
        DrawRow(row);
    }
    // With Alt held, every other row that is on is turned off, each reporting kStateOff.
    if (hasState && (GetModifierKeys() & kModifierAlt)) {
        for (int16_t other = firstRowIndex_; other < rowCount_; ++other) {
            if (other == row || !RowState(other)) continue;
            SetRowState(other, false);
            DrawRow(other);
        }
    }
}

void LayersPalette::ShowCurrentRow(int16_t row) {
    // With no rows the upper bound falls back to firstRowIndex_, so the clamp stays valid.
    currentRow_ = std::clamp<int16_t>(row, firstRowIndex_, std::max<int16_t>(firstRowIndex_, rowCount_ - 1));
}

// ---- The press

bool LayersPalette::FollowMouse(Point16& point) const {
    // The button and the idle work come from the dialog framework; the point is taken in the
    // palette's own dialog, which need not be the front one (a floating tab).
    const bool down = MorvaneDialog::TrackMouse(point);
    // If the cursor cannot be read or converted, the point from TrackMouse stands.
    POINT cursor{};
    if (const HWND window = Owner().Window(); window && GetCursorPos(&cursor) && ScreenToClient(window, &cursor))
        point = Point16{ClampToInt16(cursor.y), ClampToInt16(cursor.x)};
    return down;
}

bool LayersPalette::Track(Point16 point) {
    // Layout runs first, so hit-testing uses the item's current place.
    Layout();
    if (!RectContains(listRect_, point.v, point.h)) {
        clickedBelow_ = false;
        return false;
    }
    // A press on a disabled list is taken but does nothing.
    if (!enabled_) return true;
    const int16_t row = RowAt(point);
    if (row >= rowCount_) {
        // A double click below the rows is reported only when its first click also fell below
        // them.
        if (MorvaneDialog::DoubleClicked() && clickedBelow_) {
            clickedBelow_ = false;
            Notify(LayersPaletteCode::kDoubleClickBelow, rowCount_);
        } else {
            clickedBelow_ = true;
        }
        return true;
    }
    const bool afterClickBelow = clickedBelow_;
    clickedBelow_ = false;
    // Points that map above the first row are taken without effect.
    if (row < firstRowIndex_) return true;
    const int16_t column = ColumnAt(point);
    if (column == 0 && HasStateColumn()) {
        // A locked row refuses the state toggle. Icon clicks below are reported for locked rows
        // too.
        if (!IsLocked(row)) {
            SetRowState(row, !RowState(row));
            DrawRow(row);
        }
        return true;
    }
    if (column >= 1 && column <= iconColumns_) {
        Notify(LayersPaletteCode::kIconClick, (int32_t{column} << 16) | (CallbackRow(row) & 0xFFFF));
        DrawRow(row);
        return true;
    }
    // A double click whose first click fell below the rows does not rename. The title dialog is
    // used only when the records hold titles and a template is set; otherwise the owner is asked
    // to rename.
    if (MorvaneDialog::DoubleClicked() && row == currentRow_ && !afterClickBelow) {
        if (records_.base && records_.titleOffset >= 0 && titleDialog_ > 0) {
            EditTitle(titleDialog_);
        } else {
            Notify(LayersPaletteCode::kEditTitle, CallbackRow(row));
        }
        return true;
    }
    // A locked row's title cannot be pressed or dragged.
    if (IsLocked(row)) return true;
    TrackTitle(row, point);
    return true;
}

void LayersPalette::DrawDragOutline(const Rect16& rect) {
    PortDC dc(Port());
    if (!dc) return;
    LOGBRUSH grey{BS_SOLID, RGB(0x80, 0x80, 0x80), 0};
    // A dotted one-pixel pen, with a null brush so the rectangle's inside is left alone.
    OwnedPen pen(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &grey, 0, nullptr));
    if (!pen) THROW_IF_ERROR(Err::MemoryFull);
    SelectObject(dc.Get(), pen.Get());
    SelectObject(dc.Get(), GetStockObject(NULL_BRUSH));
    // NOTXORPEN makes the drawing self-inverting: drawing the same rectangle again restores the
    // pixels, which is how the outline is erased.
    SetROP2(dc.Get(), R2_NOTXORPEN);
    Rectangle(dc.Get(), rect.left, rect.top, rect.right, rect.bottom);
}

void LayersPalette::TrackTitle(int16_t row, Point16 start) {
    // Without dragging, the press behaves like a button: the row is highlighted while the pointer
    // is over it, and it is selected only if released there.
    const bool dragging = !(flags_ & LayersPaletteFlags::kNoDrag);
    DrawRow(row, true);
    int16_t at = row;          // where the pressed row is now
    bool moved = false;
    bool over = true;          // without dragging: the pointer is over the pressed row
    std::optional<Rect16> outline;
    const auto outlineAt = [&](Point16 p) {
        Rect16 rect = RowRect(at);
        rect.left = ClampToInt16(TitleLeft());
        // The outline follows the pointer relative to where the row was grabbed. With rowHeight
        // 20, a grab at v 100, the pointer at 135, and the row moved from 2 to 3, it sits 15
        // pixels below row 3.
        OffsetRect16(rect, 0, p.v - start.v - (int32_t{at} - row) * rowHeight_);
        // Held within the list, so that it never draws over the dialog round it.
        const int32_t shift = std::clamp<int32_t>(0, listRect_.top - rect.top, listRect_.bottom - rect.bottom);
        OffsetRect16(rect, 0, shift);
        return rect;
    };
    // The outline must be erased before any redraw of the rows beneath it; otherwise the next XOR
    // would leave marks.
    const auto eraseOutline = [&] {
        if (outline) DrawDragOutline(*outline);
        outline.reset();
    };
    try {
        Point16 p = start;
        while (FollowMouse(p)) {
            if (!dragging) {
                const bool nowOver = RectContains(listRect_, p.v, p.h) && RowAt(p) == row;
                if (nowOver != over) {
                    over = nowOver;
                    DrawRow(row, over);
                }
            } else {
                int32_t target = int32_t{firstVisible_} + FloorDiv(p.v - listRect_.top, rowHeight_);
                // The target may reach one row beyond either end of the window, which triggers
                // auto-scroll, and is then held to existing rows.
                target = std::clamp<int32_t>(target, int32_t{firstVisible_} - 1, int32_t{firstVisible_} + visibleRows_);
                target = std::clamp<int32_t>(target, firstRowIndex_, rowCount_ - 1);
                const bool above = target < firstVisible_, below = target >= firstVisible_ + visibleRows_;
                if (above || below) {
                    const DWORD now = GetTickCount();
                    // The unsigned subtraction stays right when the tick count wraps. At most one
                    // row is scrolled per caret blink interval.
                    if (now - lastAutoScroll_ >= AutoScrollInterval()) {
                        eraseOutline();
                        ScrollRows(above ? -1 : 1);
                        lastAutoScroll_ = now;
                    }
                    // After scrolling, the target is pulled back inside the visible window, so the
                    // row moves to the new edge row.
                    target = std::clamp<int32_t>(target, firstVisible_, firstVisible_ + visibleRows_ - 1);
                }
                if (target != at) {
                    eraseOutline();
                    MoveRow(at, static_cast<int16_t>(target));
                    at = static_cast<int16_t>(target);
                    moved = true;
                }
                const Rect16 next = outlineAt(p);
                if (!outline || !EqualRects(*outline, next)) {
                    eraseOutline();
                    DrawDragOutline(next);
                    outline = next;
                }
            }
            Sleep(kTrackPollMs);
        }
    } catch (...) {
        // A throw mid-drag still removes the XOR outline from the screen.
        eraseOutline();
        throw;
    }
    eraseOutline();
    if (!dragging) {
        DrawRow(row, false);
        // Releasing away from the row cancels the selection.
        if (over) SetCurrentRow(row);
        return;
    }
    // A dragged row keeps the current row where MoveRow put it. Only a press and release without
    // movement on a non-current row makes that row current.
    if (moved || at == currentRow_) {
        DrawRow(at);
    } else {
        SetCurrentRow(at);
    }
}

// ---- Title editing and size

int16_t LayersPalette::EditTitle(int16_t templateId) {
    // The nothrow allocation turns a failure into the palette's out-of-memory error, and the
    // unique_ptr deletes the dialog once RunModal returns.
    std::unique_ptr<LayerTitleDialog> dialog(new (std::nothrow) LayerTitleDialog(templateId, *this));
    if (!dialog) THROW_IF_ERROR(Err::MemoryFull);
    return dialog->RunModal();
}

void LayersPalette::FitFourRows() {
    constexpr int32_t kRows = 4;
    Layout();
    MorvaneDialog& dialog = Owner();
    if (visibleRows_ != kRows) {
        Rect16 rect = itemRect_;
        // With 6 visible rows of height 20, the bottom moves up by 40 pixels; Layout then snaps it
        // to whole rows.
        rect.bottom = ClampToInt16(rect.bottom + (kRows - visibleRows_) * int32_t{rowHeight_});
        dialog.MoveItem(Item(), rect);
        Layout();
    }
    Rect16 bounds{};
    dialog.GetBounds(bounds);
    // Without usable bounds the item is resized but the dialog is left alone.
    if (IsEmptyRect(bounds)) return;
    // itemRect_ is in client coordinates, so the dialog's content ends at the palette's bottom
    // edge.
    bounds.bottom = ClampToInt16(bounds.top + itemRect_.bottom);
    // The dialog's least size is its template's: it changes with the palette, or the new bounds
    // would be held at the old height.
    dialog.SetMinimumContentSize(ClampToInt16(RectWidth(bounds)), ClampToInt16(RectHeight(bounds)));
    dialog.SetBounds(bounds);
}
