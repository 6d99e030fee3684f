/*
 * Binds the grid's cells to the records now shown. A cell that already holds a wanted record is
 * reused at its new place; the other cells load their records. Then each cell in use gets its
 * rectangle, its selection mark and its scroll shift.
 */
#include "GridCells.h"

#include <utility>

#include "FrameGridCell.h"
#include "LibraryGrid.h"
#include "QVDatabaseRecordSet.h"

void BindGridCells(std::vector<std::unique_ptr<FrameGridCell>>& cells, const LibraryGrid& grid,
                   const QVDatabaseRecordSet& shown, const Rect16& hostImage, int32_t labelHeight) {
    const size_t inUse = std::min(cells.size(), static_cast<size_t>(std::max(grid.CellsInUse(), 0)));
    std::vector<int32_t> wanted(inUse, -1);
    // wanted holds, for each place, the index into the shown set, or -1 for a place past the
    // records.
    for (size_t place = 0; place < inUse; ++place) wanted[place] = grid.RecordOfCell(static_cast<int32_t>(place));

    // The cells that already show a wanted record come to its place first.
    std::vector<std::unique_ptr<FrameGridCell>> placed(cells.size());
    for (size_t place = 0; place < inUse; ++place) {
        if (wanted[place] < 0) continue;
        // Matching is by record id, not by index. After a one-row scroll in 3 columns, the cells
        // that showed records 3-5 move to places 0-2. The freed cells of 0-2 fill places 3-5 and
        // load 6-8.
        const int32_t rid = shown.RidAt(wanted[place]);
        if (rid <= 0) continue;
        for (auto& cell : cells)
            if (cell && cell->HasRecord() && cell->RecordId() == rid) {
                placed[place] = std::move(cell);
                placed[place]->MoveToIndex(wanted[place]);
                break;
            }
    }
    // The others fill the places left, and load what is shown there.
    size_t next = 0;
    // With every entry of cells set on entry, each cell moved in the first pass emptied one entry.
    // So as many cells are left as places stay empty, and the scan finds one for each.
    for (size_t place = 0; place < placed.size(); ++place) {
        if (placed[place]) continue;
        while (!cells[next]) ++next;
        placed[place] = std::move(cells[next]);
        const int32_t record = place < inUse ? wanted[place] : -1;
        // A cell that already shows nothing is not told again to show nothing; any other cell
        // takes its place's record or none.
        if (record >= 0 || placed[place]->Index() >= 0) placed[place]->SetIndex(record);
    }
    cells = std::move(placed);

    for (size_t place = 0; place < inUse; ++place) {
        FrameGridCell& cell = *cells[place];
        cell.SetBounds(grid.CellRect(static_cast<int32_t>(place)), hostImage, labelHeight);
        cell.SetSelected(wanted[place] >= 0 && grid.IsSelected(wanted[place]));
        // The shift lifts each cell by the pixels that the top row is scrolled past.
        cell.SetScrollShift(static_cast<int16_t>(-grid.ScrollRemainder()));
    }
}
