// The grid's cells bound to the records the grid shows at their places, the one rule the browser
// (and whoever drives its cells) binds them by.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Geometry.h"

class FrameGridCell;
class LibraryGrid;
class QVDatabaseRecordSet;

// Each cell in use takes its place's rectangle and the record shown there. A cell that already
// shows one of those records moves to its place with what it loaded (the name, the marks, the
// link to its cached image), so that a scroll reads only the records that came into view; the
// other cells load theirs. Places past the records, and cells past those in use, show none.
void BindGridCells(std::vector<std::unique_ptr<FrameGridCell>>& cells, const LibraryGrid& grid,
                   const QVDatabaseRecordSet& shown, const Rect16& hostImage, int32_t labelHeight);
