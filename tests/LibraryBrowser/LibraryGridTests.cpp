// The library browser's grid as numbers: the cells of each thumbnail size, the sampler's factors,
// the scroll range and the moves within it, and the selection by clicks, arrows and commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "LibraryGrid.h"

namespace {

// A square grid of 500 pixels at the smallest thumbnails: five columns of 100-pixel cells.
constexpr Rect16 kGrid{0, 0, 500, 500};

LibraryGrid GridOf(int32_t records, int64_t thumbnailSize = 1, Rect16 rect = kGrid) {
    LibraryGrid grid;
    grid.Layout(rect, thumbnailSize);
    grid.Refresh(records);
    return grid;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> values;
    for (int32_t i = from; i <= to; ++i) values.push_back(i);
    return values;
}

// ---- Layout

TEST(LibraryGridLayout, TheSliderSetsColumnsAndRowsAndAValueOutsideItsRangeIsTheDefault) {
    const struct {
        int64_t slider;
        int32_t size, columns, rows, cellWidth, rowHeight;
    } cases[] = {
        {1, 1, 5, 6, 120, 80},
        {2, 2, 4, 5, 150, 100},
        {3, 3, 3, 4, 200, 133},
        {4, 4, 2, 3, 300, 200},
        {5, 5, 1, 2, 600, 400},
        // Not pinned to the nearer end: a stored 0 or 6 is no size the user chose.
        {0, 3, 3, 4, 200, 133},
        {6, 3, 3, 4, 200, 133},
        {-1, 3, 3, 4, 200, 133},
        {int64_t{1} << 32 | 1, 3, 3, 4, 200, 133},
    };
    for (const auto& c : cases) {
        LibraryGrid grid;
        grid.Layout(Rect16{0, 0, 400, 600}, c.slider);
        EXPECT_EQ(grid.ThumbnailSize(), c.size) << c.slider;
        EXPECT_EQ(grid.Columns(), c.columns) << c.slider;
        EXPECT_EQ(grid.Rows(), c.rows) << c.slider;
        EXPECT_EQ(grid.CellsInUse(), c.columns * c.rows) << c.slider;
        EXPECT_EQ(grid.CellWidth(), c.cellWidth) << c.slider;
        EXPECT_EQ(grid.RowHeight(), c.rowHeight) << c.slider;
    }
    EXPECT_EQ(CheckedThumbnailSize(std::numeric_limits<int64_t>::min()), 3);
}

TEST(LibraryGridLayout, CellsStandInRowsFromTheGridsCornerAndMoveUpByTheScrollRemainder) {
    LibraryGrid grid = GridOf(100, 3, Rect16{10, 20, 310, 320});  // three columns of 100 x 100
    const Rect16 cell4 = grid.CellRect(4);
    EXPECT_EQ((std::vector<int>{cell4.top, cell4.left, cell4.bottom, cell4.right}),
              (std::vector<int>{110, 120, 210, 220}));
    // The last row lies below the grid: it is the one that scrolls in.
    EXPECT_EQ(grid.CellRect(11).top, 310);
    EXPECT_TRUE(IsEmptyRect(grid.CellRect(12)));
    EXPECT_TRUE(IsEmptyRect(grid.CellRect(-1)));

    grid.ScrollTo(130);
    EXPECT_EQ(grid.FirstShownIndex(), 3);
    EXPECT_EQ(grid.ScrollRemainder(), 30);
    EXPECT_EQ(grid.ShownCellRect(0).top, 10 - 30);
    EXPECT_EQ(grid.RecordOfCell(0), 3);
    EXPECT_EQ(grid.Pages(), 9);  // 100 records in pages of 12 cells
}

TEST(LibraryGridLayout, TheSampleFactorsReduceOrEnlargeTheFilterRectangleToTheThumbnail) {
    const struct {
        int32_t tw, th, fw, fh;
        GridSampleZoom zoom;
    } cases[] = {
        {100, 80, 1000, 800, {1, 10}},   // ten times too big: reduced
        {100, 80, 1500, 800, {1, 15}},   // the wider side decides
        {100, 80, 101, 80, {1, 2}},      // a pixel over is a reduction, never a crop
        {100, 80, 100, 80, {1, 1}},
        {100, 80, 50, 40, {2, 1}},       // half the size: enlarged
        {100, 80, 30, 40, {2, 1}},       // the tighter side decides
        {1000, 1000, 1, 1, {16, 1}},     // enlargements stop at 16
        {10, 10, 30000, 30000, {1, 100}},  // reductions at 100
        {0, 80, 100, 80, {1, 1}},        // a grid not laid out yet
        {100, 80, 0, 0, {1, 1}},
        {-5, 80, 100, 80, {1, 1}},
    };
    for (const auto& c : cases) {
        const GridSampleZoom zoom = SampleZoomFor(c.tw, c.th, c.fw, c.fh);
        EXPECT_EQ(zoom.zoomIn, c.zoom.zoomIn) << c.tw << "x" << c.th << " over " << c.fw << "x" << c.fh;
        EXPECT_EQ(zoom.zoomOut, c.zoom.zoomOut) << c.tw << "x" << c.th << " over " << c.fw << "x" << c.fh;
    }
}

// ---- Scrolling

TEST(LibraryGridScrolling, TheRangeBringsTheLastPageToTheTopAndIsZeroWithoutRecords) {
    const struct {
        int32_t records;
        Rect16 rect;
        int64_t maximum;
        int32_t firstAtEnd;
    } cases[] = {
        {0, kGrid, 0, 0},
        {1, kGrid, 0, 0},
        {25, kGrid, 0, 0},          // one page of five rows of five
        {26, kGrid, 500, 25},
        {50, kGrid, 500, 25},
        {51, kGrid, 1000, 50},
        // A grid height that rows do not divide: a page is its whole rows, so the end lands on a row.
        {26, Rect16{0, 0, 503, 500}, 500, 25},
        // A grid with no room for a row scrolls nowhere.
        {100, Rect16{0, 0, 3, 500}, 0, 0},
        {100, Rect16{}, 0, 0},
        {100, Rect16{50, 50, 10, 10}, 0, 0},
    };
    for (const auto& c : cases) {
        LibraryGrid grid = GridOf(c.records, 1, c.rect);
        EXPECT_EQ(grid.ScrollMaximum(), c.maximum) << c.records << " records, grid height " << RectHeight(c.rect);
        grid.ScrollKey(GridScrollKey::kEnd);
        EXPECT_EQ(grid.ScrollValue(), c.maximum) << c.records;
        EXPECT_EQ(grid.FirstShownIndex(), c.firstAtEnd) << c.records;
        EXPECT_EQ(grid.ScrollRemainder(), 0) << c.records;
        grid.ScrollTo(std::numeric_limits<int64_t>::max());
        EXPECT_EQ(grid.ScrollValue(), c.maximum) << c.records;
        grid.ScrollTo(std::numeric_limits<int64_t>::min());
        EXPECT_EQ(grid.ScrollValue(), 0) << c.records;
    }
}

TEST(LibraryGridScrolling, ScrollValuesPastTwentyFourBitsStayExact) {
    // One column of the tallest cells over ten thousand records.
    LibraryGrid grid = GridOf(10000, 5, Rect16{0, 0, 32000, 400});
    ASSERT_EQ(grid.RowHeight(), 32000);
    EXPECT_EQ(grid.ScrollMaximum(), int64_t{9999} * 32000);
    grid.ScrollTo(int64_t{9998} * 32000 + 7);
    EXPECT_EQ(grid.FirstShownIndex(), 9998);
    EXPECT_EQ(grid.ScrollRemainder(), 7);
    grid.ScrollKey(GridScrollKey::kEnd);
    EXPECT_EQ(grid.FirstShownIndex(), 9999);
    EXPECT_EQ(grid.RecordOfCell(0), 9999);
    EXPECT_EQ(grid.RecordOfCell(1), -1);
}

TEST(LibraryGridScrolling, TheWheelMovesEightPixelsAStepWithinTheRange) {
    const struct {
        int64_t from;
        int32_t delta;
        int64_t to;
    } cases[] = {
        {0, -120, 8},      // one step down
        {100, 120, 92},    // one step up
        {100, -360, 124},  // three steps at once
        {100, -60, 104},   // half a step of a fine wheel
        {0, 120, 0},       // up at the top
        {497, -120, 500},  // down near the end stops at it
        {500, -120, 500},
    };
    for (const auto& c : cases) {
        LibraryGrid grid = GridOf(26);  // range 0..500
        grid.ScrollTo(c.from);
        const GridChanges changes = grid.Wheel(c.delta);
        EXPECT_EQ(grid.ScrollValue(), c.to) << c.from << " by " << c.delta;
        EXPECT_EQ(changes.scrolledBy, c.to - c.from) << c.from << " by " << c.delta;
    }
}

TEST(LibraryGridScrolling, KeysMoveAPageOrToAnEnd) {
    LibraryGrid grid = GridOf(200);  // 40 rows of 100 pixels, pages of 500, range 0..3500
    const struct {
        GridScrollKey key;
        int64_t value;
    } steps[] = {
        {GridScrollKey::kPageDown, 500}, {GridScrollKey::kPageDown, 1000}, {GridScrollKey::kPageUp, 500},
        {GridScrollKey::kEnd, 3500},     {GridScrollKey::kPageDown, 3500}, {GridScrollKey::kHome, 0},
        {GridScrollKey::kPageUp, 0},
    };
    for (const auto& step : steps) {
        grid.ScrollKey(step.key);
        EXPECT_EQ(grid.ScrollValue(), step.value) << static_cast<int>(step.key);
    }
}

TEST(LibraryGridScrolling, CellsAreBoundAgainOnlyWhenTheFirstShownRowChanges) {
    LibraryGrid grid = GridOf(100);
    GridChanges changes = grid.ScrollTo(40);
    EXPECT_FALSE(changes.rebind);
    EXPECT_EQ(changes.scrolledBy, 40);
    changes = grid.ScrollTo(250);
    EXPECT_TRUE(changes.rebind);
    EXPECT_EQ(grid.FirstShownIndex(), 10);
    EXPECT_EQ(grid.ScrollRemainder(), 50);
    EXPECT_FALSE(grid.ScrollTo(250).Any());
}

TEST(LibraryGridScrolling, TheCellUnderAPointCountsTheScrollRemainder) {
    LibraryGrid grid = GridOf(100, 1, Rect16{10, 10, 510, 510});
    grid.ScrollTo(150);  // first shown record 5, rows moved up by 50
    const struct {
        int16_t v, h;
        int32_t cell, record;
    } cases[] = {
        {10, 10, 0, 5},      // the grid's corner: the top of the partly hidden row
        {59, 10, 0, 5},
        {60, 10, 5, 10},     // 50 pixels down is the next row
        {60, 509, 9, 14},
        {509, 509, 29, 34},  // the bottom right: the row that scrolls in
        {9, 100, -1, -1},    // above the grid
        {100, 510, -1, -1},  // right of it
        {510, 100, -1, -1},  // below it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grid.CellAt(Point16{c.v, c.h}), c.cell) << c.v << "," << c.h;
        EXPECT_EQ(grid.RecordAt(Point16{c.v, c.h}), c.record) << c.v << "," << c.h;
    }
    // Past the records a cell holds none.
    LibraryGrid few = GridOf(3);
    EXPECT_EQ(few.CellAt(Point16{50, 450}), 4);
    EXPECT_EQ(few.RecordAt(Point16{50, 450}), -1);
}

TEST(LibraryGridScrolling, ANewThumbnailSizeKeepsTheFirstSelectedRecordsRowOnTop) {
    // Three columns of 100-pixel rows; then five columns of 60.
    LibraryGrid grid = GridOf(100, 3, Rect16{0, 0, 300, 300});
    grid.Click(40, 0);
    grid.ChangeThumbnailSize(1);
    EXPECT_EQ(grid.Columns(), 5);
    EXPECT_EQ(grid.ScrollValue(), 8 * 60);
    EXPECT_EQ(grid.FirstShownIndex(), 40);
    EXPECT_TRUE(grid.IsSelected(40));

    // Near the end the range holds it back: the last page comes to the top and no further.
    grid.Click(99, 0);
    grid.ChangeThumbnailSize(1);
    EXPECT_EQ(grid.ScrollValue(), grid.ScrollMaximum());
    EXPECT_EQ(grid.FirstShownIndex(), 75);

    // Without a selection the record in the first cell stays on top.
    LibraryGrid unselected = GridOf(100, 3, Rect16{0, 0, 300, 300});
    unselected.ScrollTo(1000);
    ASSERT_EQ(unselected.RecordOfCell(0), 30);
    unselected.Deselect();
    unselected.ChangeThumbnailSize(5);
    EXPECT_EQ(unselected.Columns(), 1);
    EXPECT_EQ(unselected.RecordOfCell(0), 30);

    LibraryGrid empty = GridOf(0, 3);
    const GridChanges changes = empty.ChangeThumbnailSize(1);
    EXPECT_TRUE(changes.rebind);
    EXPECT_EQ(empty.ScrollValue(), 0);
}

// ---- Selection

struct ClickStep {
    int32_t index;
    uint16_t modifiers;
};
constexpr uint16_t kCtrl = GridModifier::kCtrl, kShift = GridModifier::kShift;

TEST(LibraryGridSelection, ClicksSelectByTheirModifierKeys) {
    // Each grid starts refreshed over ten records: record 0 selected and the anchor.
    const struct {
        const char* what;
        std::vector<ClickStep> clicks;
        bool deselectFirst;
        std::vector<int32_t> selected;
        int32_t anchor;
    } cases[] = {
        {"a plain click", {{3, 0}}, false, {3}, 4},
        {"Ctrl adds", {{3, kCtrl}}, false, {0, 3}, 4},
        {"Ctrl takes away", {{0, kCtrl}}, false, {}, 1},
        {"Shift selects from the anchor", {{3, kShift}}, false, Range(0, 3), 1},
        {"Shift selects backwards", {{6, 0}, {2, kShift}}, false, Range(2, 6), 7},
        {"Shift again starts from the same anchor", {{6, 0}, {9, kShift}, {4, kShift}}, false, Range(4, 6), 7},
        {"Ctrl and Shift add a range", {{1, 0}, {8, kCtrl}, {5, kCtrl | kShift}}, false, {1, 5, 6, 7, 8}, 9},
        {"past the records", {{10, 0}, {-1, kShift}}, false, {0}, 1},
        // With no anchor there is no range to select: the record alone becomes the anchor.
        {"Shift with no anchor", {{4, kShift}}, true, {4}, 5},
        {"Ctrl and Shift with no anchor", {{4, kCtrl | kShift}}, true, {4}, 5},
    };
    for (const auto& c : cases) {
        LibraryGrid grid = GridOf(10);
        if (c.deselectFirst) {
            grid.Deselect();
            ASSERT_EQ(grid.Anchor(), 0) << c.what;
        }
        for (const ClickStep& click : c.clicks) grid.Click(click.index, click.modifiers);
        EXPECT_EQ(grid.SelectedIndexes(), c.selected) << c.what;
        EXPECT_EQ(grid.Anchor(), c.anchor) << c.what;
    }
}

TEST(LibraryGridSelection, ArrowsMoveTheSelectionFromTheAnchorWithinTheRecords) {
    // Three columns over ten records: rows 0-2, 3-5, 6-8 and 9.
    const struct {
        const char* what;
        int32_t from;  // -1: no anchor
        GridArrow arrow;
        int32_t to;    // -1: nothing new
    } cases[] = {
        {"Left at the first record", 0, GridArrow::kLeft, -1},
        {"Left in a row", 5, GridArrow::kLeft, 4},
        {"Left at a row's first column goes to the row above's last", 3, GridArrow::kLeft, 2},
        {"Right at a row's last column goes to the next row's first", 2, GridArrow::kRight, 3},
        {"Right at the last record", 9, GridArrow::kRight, -1},
        {"Up in the first row", 1, GridArrow::kUp, -1},
        {"Up", 4, GridArrow::kUp, 1},
        {"Down", 6, GridArrow::kDown, 9},
        {"Down past the last record", 7, GridArrow::kDown, -1},
        {"Right with no anchor starts at the first shown record", -1, GridArrow::kRight, 1},
        {"Left with no anchor at the first record", -1, GridArrow::kLeft, -1},
    };
    for (const auto& c : cases) {
        LibraryGrid grid = GridOf(10, 3, Rect16{0, 0, 300, 300});
        if (c.from >= 0) {
            grid.Click(c.from, 0);
            grid.Click(c.from == 0 ? 1 : 0, kCtrl);  // a second record selected, for "alone" to show
            grid.Click(c.from, kCtrl);
            grid.Click(c.from, kCtrl);
        } else {
            grid.Deselect();
        }
        const std::vector<int32_t> before = grid.SelectedIndexes();
        const GridChanges changes = grid.Arrow(c.arrow);
        if (c.to < 0) {
            EXPECT_FALSE(changes.selection) << c.what;
            EXPECT_EQ(grid.SelectedIndexes(), before) << c.what;
        } else {
            EXPECT_TRUE(changes.selection) << c.what;
            EXPECT_EQ(grid.SelectedIndexes(), std::vector<int32_t>{c.to}) << c.what;
            EXPECT_EQ(grid.Anchor(), c.to + 1) << c.what;
        }
    }
}

TEST(LibraryGridSelection, AnArrowScrollsTheLeastThatShowsTheNewRecordsRow) {
    LibraryGrid grid = GridOf(100);  // five columns, rows of 100, a grid of 500
    grid.Click(24, 0);               // row 4: its bottom on the grid's bottom
    EXPECT_EQ(grid.Arrow(GridArrow::kRight).scrolledBy, 100);  // 25, in row 5: just far enough down
    EXPECT_EQ(grid.ScrollValue(), 100);
    grid.Arrow(GridArrow::kUp);  // row 4, shown whole
    EXPECT_EQ(grid.ScrollValue(), 100);
    grid.ScrollTo(300);
    grid.Click(15, 0);           // row 3, the top row now
    const GridChanges changes = grid.Arrow(GridArrow::kUp);
    EXPECT_EQ(grid.ScrollValue(), 200);
    EXPECT_EQ(changes.scrolledBy, -100);
    EXPECT_TRUE(changes.rebind);
}

TEST(LibraryGridSelection, SelectAllAndInverseFlagOnlyTheRecords) {
    LibraryGrid grid = GridOf(7);  // thirty cells over seven records
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedIndexes(), Range(0, 6));
    for (int32_t i = 7; i < grid.CellsInUse(); ++i) EXPECT_FALSE(grid.IsSelected(i)) << i;
    grid.Click(0, 0);
    grid.InvertSelection();
    EXPECT_EQ(grid.SelectedIndexes(), Range(1, 6));
    for (int32_t i = 7; i < grid.CellsInUse(); ++i) EXPECT_FALSE(grid.IsSelected(i)) << i;
    grid.InvertSelection();
    EXPECT_EQ(grid.SelectedIndexes(), std::vector<int32_t>{0});
    EXPECT_TRUE(grid.Deselect().selection);
    EXPECT_EQ(grid.SelectedCount(), 0);
    EXPECT_FALSE(grid.Deselect().selection);
}

TEST(LibraryGridSelection, AnEmptyResultBindsNoCellAndSelectsNothing) {
    LibraryGrid grid = GridOf(60);
    grid.ScrollTo(300);
    const GridChanges changes = grid.Refresh(0);
    EXPECT_TRUE(changes.rebind);
    EXPECT_EQ(changes.scrolledBy, -300);
    EXPECT_EQ(grid.ScrollMaximum(), 0);
    for (int32_t cell = 0; cell < grid.CellsInUse(); ++cell) EXPECT_EQ(grid.RecordOfCell(cell), -1) << cell;
    EXPECT_EQ(grid.SelectedCount(), 0);
    EXPECT_EQ(grid.FirstSelected(), -1);
    EXPECT_EQ(grid.Anchor(), 0);
    EXPECT_FALSE(grid.SelectAll().Any());
    EXPECT_FALSE(grid.InvertSelection().Any());
    EXPECT_FALSE(grid.Click(0, 0).Any());
    EXPECT_FALSE(grid.Arrow(GridArrow::kRight).Any());
    EXPECT_FALSE(grid.Wheel(-120).Any());
    EXPECT_EQ(grid.RecordAt(Point16{50, 50}), -1);
}

TEST(LibraryGridSelection, ARefreshSelectsTheFirstRecordAndScrollsToTheTop) {
    LibraryGrid grid = GridOf(100);
    grid.ScrollTo(700);
    grid.Click(42, 0);
    const GridChanges changes = grid.Refresh(60);
    EXPECT_EQ(changes.scrolledBy, -700);
    EXPECT_EQ(grid.ScrollValue(), 0);
    EXPECT_EQ(grid.FirstShownIndex(), 0);
    EXPECT_EQ(grid.SelectedIndexes(), std::vector<int32_t>{0});
    EXPECT_EQ(grid.Anchor(), 1);
}

// A query that shows the set anew (another order, a search, a filter) keeps the records the user
// chose selected where they now stand; those it no longer shows leave the selection, and with
// none left the set starts at its first record.
TEST(LibraryGridSelection, ANewQueryKeepsTheChosenRecordsSelectedWhereverTheyMove) {
    const std::vector<int32_t> before{10, 11, 12, 13, 14};
    const struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint16_t>> clicks;  // index, modifiers
        bool deselect;
        std::vector<int32_t> now;
        std::vector<int32_t> selected;
        int32_t anchor;
    } cases[] = {
        {"re-sorted", {{1, 0}}, false, {14, 13, 12, 11, 10}, {3}, 4},
        {"filtered, two chosen", {{1, 0}, {3, GridModifier::kCtrl}}, false, {13, 20, 11}, {0, 2}, 1},
        {"the anchor's record no longer shown", {{1, 0}, {3, GridModifier::kCtrl}}, false, {11, 12}, {0}, 1},
        {"the anchor's record shown but no longer chosen", {{1, 0}, {3, GridModifier::kCtrl}, {3, GridModifier::kCtrl}},
         false, {12, 13, 11}, {2}, 2},
        {"none of the chosen shown", {{1, 0}}, false, {20, 21, 22}, {0}, 1},
        {"nothing chosen", {{1, 0}}, true, {12, 11}, {0}, 1},
        {"an empty result", {{1, 0}}, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryGrid grid = GridOf(static_cast<int32_t>(before.size()));
        for (const auto& [index, modifiers] : c.clicks) grid.Click(index, modifiers);
        if (c.deselect) grid.Deselect();
        const GridChanges changes = grid.FollowRecords(before, c.now);
        EXPECT_TRUE(changes.selection);
        EXPECT_TRUE(changes.rebind);
        EXPECT_EQ(grid.RecordCount(), static_cast<int32_t>(c.now.size()));
        EXPECT_EQ(grid.SelectedIndexes(), c.selected);
        EXPECT_EQ(grid.Anchor(), c.anchor);
    }
}

// The chosen record that moved out of the first page is scrolled into view; the grid starts from
// the top, as a new set does, when the record is on the first page.
TEST(LibraryGridSelection, ANewQueryScrollsTheLeastThatShowsTheChosenRecord) {
    std::vector<int32_t> before, reversed;
    for (int32_t i = 0; i < 100; ++i) before.push_back(1000 + i);
    reversed.assign(before.rbegin(), before.rend());
    LibraryGrid grid = GridOf(100);  // five columns of 100-pixel rows, five rows a page
    grid.Click(2, 0);
    grid.ScrollTo(300);
    GridChanges changes = grid.FollowRecords(before, reversed);
    EXPECT_EQ(grid.SelectedIndexes(), std::vector<int32_t>{97});
    // Row 19's bottom at 2000 meets the page's bottom: the last page.
    EXPECT_EQ(grid.ScrollValue(), 1500);
    EXPECT_EQ(changes.scrolledBy, 1200);
    EXPECT_EQ(grid.RecordOfCell(grid.CellAt(Point16{450, 250})), 97);

    changes = grid.FollowRecords(reversed, before);
    EXPECT_EQ(grid.SelectedIndexes(), std::vector<int32_t>{2});
    EXPECT_EQ(grid.ScrollValue(), 0);
    EXPECT_EQ(changes.scrolledBy, -1500);
}

// Hiding takes records out of the shown set only, so a shown index names another record in the
// helper's set: what is removed afterwards must be named by record id.
TEST(LibraryGridSelection, TheSelectionAfterAHideNamesTheRecordsShown) {
    const std::vector<int32_t> helperIds{10, 11, 12, 13, 14};
    LibraryGrid grid = GridOf(5);
    grid.Click(1, 0);
    std::vector<int32_t> shownIds = helperIds;
    for (const int32_t index : grid.SelectedIndexes()) shownIds.erase(shownIds.begin() + index);  // hide 11
    grid.Refresh(static_cast<int32_t>(shownIds.size()));
    grid.Click(2, 0);  // the third record shown: 13
    EXPECT_EQ(grid.SelectedRecordIds(shownIds), std::vector<int32_t>{13});
    EXPECT_EQ(grid.SelectedRecordIds([&](int32_t index) { return shownIds[static_cast<size_t>(index)]; }),
              std::vector<int32_t>{13});
    // An id list shorter than the records gives no id for those past it.
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedRecordIds(std::vector<int32_t>{10, 12}), (std::vector<int32_t>{10, 12}));
}

}  // namespace
