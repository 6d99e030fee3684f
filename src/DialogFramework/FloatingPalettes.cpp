#include "FloatingPalettes.h"

void FloatingPalettes::Register(int place, FloatingPalette* palette) {
    if (place < 0 || place >= kCount) return;
    places_[place] = {palette, false};
}

void FloatingPalettes::TogglePalettes() {
    bool anyHidden = false;
    for (Place& place : places_) {
        if (!place.hiddenByToggle) continue;
        anyHidden = true;
        place.hiddenByToggle = false;
        if (place.palette && !place.palette->IsShown()) place.palette->Show();
    }
    if (anyHidden) return;
    for (Place& place : places_) {
        if (!place.palette || !place.palette->IsShown()) continue;
        place.palette->Hide();
        place.hiddenByToggle = true;
    }
}

PalettesPutAway::PalettesPutAway(FloatingPalettes& palettes) : palettes_(palettes) {
    for (int place = 0; place < FloatingPalettes::kCount; ++place) {
        FloatingPalette* palette = palettes.At(place);
        if (!palette || !palette->IsShown()) continue;
        palette->Hide();
        hidden_[place] = palette;
    }
}

PalettesPutAway::~PalettesPutAway() {
    for (int place = 0; place < FloatingPalettes::kCount; ++place) {
        FloatingPalette* palette = palettes_.At(place);
        if (!palette || palette != hidden_[place]) continue;
        try {
            palette->Show();
        } catch (...) {
            // A palette that cannot show again stays hidden; the Tab key brings it back.
        }
    }
}
