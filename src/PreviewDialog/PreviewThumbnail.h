// The picture a preset written from the dialog keeps of the current settings: the overview
// instance's rendered output, which holds the whole document framed by the stack, reduced. The
// overview is rendered to its end before its rows are read.
#pragma once

#include <memory>

#include "ThumbnailGenerator.h"

class PhotoshopFilter;

// The overview as a thumbnail's source: its host area is the filter rectangle (what the user
// frames), its planes the colour planes of the document's mode (the output's transparency is not
// pictured); samples outside what the overview covers are opaque white, and it reads no rows
// while it holds no output.
std::unique_ptr<ThumbnailSource> MakeOverviewThumbnailSource(PhotoshopFilter& overview);
