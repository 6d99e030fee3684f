// Generated frame shapes ("Razezev Urude" layers): a stored ShapeRecord becomes an inside-test
// kept in the layer's LayerState, with a small preview mask for the tabs. The render passes
// rasterise the same test into each tile:
//     ImageRasterize(placementTransform, area, image, state.shapeTest, kShapeRenderSamples);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ErrorCodes.h"
#include "ImageShapes.h"
#include "PluginInterface.h"
#include "SettingsLayout.h"

struct LayerState;

// Sub-samples per axis of a mixed pixel: in the render passes and in the tab's preview.
inline constexpr int32_t kShapeRenderSamples = 16;
inline constexpr int32_t kShapePreviewSamples = 8;

// The stored shape's inside-test. A kind outside 1..6 is the empty shape; the rectangle takes its
// proportions from filterRect (the host's filter rectangle).
ShapeTest MakeShapeTest(RecordRef shape, const Rect16& filterRect);

// The Razezev Urude tab's preview well while the tab is open: the tab installs a source when it
// opens and removes it (an empty function) when it closes. The frame stack's rows show the same
// preview, smaller.
using ShapePreviewItemSource = std::function<std::optional<Rect16>()>;
void SetShapePreviewItemSource(ShapePreviewItemSource source);

// Builds the layer's inside-test from its shape record, keeps a copy of the record, forgets any
// frame the state held (a frame named again loads again), and renders the preview mask (one byte
// per pixel, into image buffer 0, bounds 0, 0, h, w, described by the state's frameInfo as one grey
// plane) sized to the tab's item less 2 pixels on each side; with the tab closed the bounds are
// empty. A preview that cannot be allocated is left out. Answers 0.
ErrorCode BuildShapeMask(LayerState& state, RecordRef layer, const Rect16& filterRect);

// Whether the state's picture is of the source the layer's record names now: a shape built from the
// record's own shape record, or no shape for a frame file's record. After an undo or a preset load
// the record may name another source than the state was made for, until the images load again.
bool StateShowsSource(const LayerState& state, RecordRef layer);

// Whether the layer's shape must be built again: its shape record differs from the one its
// inside-test was built from, or it has no preview while the tab is open to show one.
bool ShapeMaskStale(const LayerState& state, RecordRef layer);
