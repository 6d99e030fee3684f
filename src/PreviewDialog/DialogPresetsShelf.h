// The preview dialog's door to the presets library for Save Preset (PresetsShelf): the categories
// as the presets library's helper lists them, the overview's picture of the framed document, and
// the import of a saved preset through the helper of the dialog's presets builder.
#pragma once

#include <memory>

#include "PresetsShelf.h"

class PhotoshopFilter;
class PresetsDatabaseBuilder;
class QVDatabase;

// presets: the presets library (null: none is open); builder: the dialog's presets builder, whose
// helper takes the saved files in (null: none); overview: the instance that renders the dialog's
// overview (null: presets carry no picture). Each must outlive the shelf.
std::unique_ptr<PresetsShelf> MakePresetsShelf(QVDatabase* presets, PresetsDatabaseBuilder* builder,
                                               PhotoshopFilter* overview);
