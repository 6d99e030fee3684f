// The nine settings tabs of the preview dialog, built as its companions: the frame stack, the
// options, the shape, edge and bevel tabs, and the effect tabs of the background, border, glow and
// shadow, placed where the user left them or in the default groups.
#pragma once

#include <memory>

#include "DialogCompanions.h"
#include "PluginInterface.h"

class PreviewEditor;

// Builds the tabs in type order as modeless windows owned by the editor's dialog, puts them back
// where the preference record says they stood (or lays out the default groups) and shows those
// that were shown. The default groups keep off `keepClear` (screen coordinates; empty: nothing),
// the dialog's own buttons, which a palette over them would hide. Raises -108 when a tab cannot be
// made; the tabs go with the companions.
std::unique_ptr<DialogCompanions> CreateSettingsTabs(PreviewEditor& editor, const Rect16& keepClear = Rect16{});
