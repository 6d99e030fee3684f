/*
 * Carries out the preview's on-image tools. ChooseCursor computes the placement and shadow
 * outlines from the locked parameter block, picks a cursor from the tool, the pick and the mouse,
 * and settles the overlay to match; TrackDrag then sends the press to a move, rotate, scale or
 * eyedropper drag, or to the pick target's shadow drag. Every drag runs through RunDrag, whose
 * applied steps redraw the overlay and redo the preview. drawn_ and outlines_ record what is on
 * the screen, so each erase draws exactly the outline that was drawn. One pick target at a time
 * owns the pick and is told when it loses it.
 */
#include "PreviewTools.h"

#include <vector>

#include "ColorConversion.h"
#include "DrawingPort.h"
#include "MorvaneDialog.h"
#include "PSDialog.h"
#include "PreviewIds.h"
#include "Quorvel.h"
#include "RenderGeometry.h"
#include "RenderSession.h"

namespace {

// Outlines match when both are missing, or when both have the same four corners, four midpoints
// and mirroring; any other difference means the drawn overlay must be erased and drawn anew.
bool SameOutline(const std::optional<PlacementOutline>& a, const std::optional<PlacementOutline>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    const auto same = [](Point16 p, Point16 q) { return p.v == q.v && p.h == q.h; };
    for (int k = 0; k < 4; ++k) {
        if (!same(a->corners[k], b->corners[k]) || !same(a->midpoints[k], b->midpoints[k])) return false;
    }
    return a->mirrored == b->mirrored;
}

// The port draws the overlay in black with the NOT-XOR raster operation, so that drawing it again
// removes it; the port's colours, pen and brush come back afterwards.
class OverlayPen {
public:
    // The port's state is saved before it is changed. If building the pen or brush throws, it is
    // put back before the exception leaves, because the destructor does not run for an unfinished
    // constructor.
    explicit OverlayPen(DrawingPort& port)
        : port_(port), fore_(port.foreColor), back_(port.backColor), mode_(port.drawMode), pattern_(port.pattern) {
        port.foreColor = RGB(0, 0, 0);
        // With a black pen, NOT-XOR turns each pixel into its inverse, so a second identical
        // drawing brings the pixel back.
        port.drawMode = R2_NOTXORPEN;
        port.pattern.reset();
        try {
            UpdatePen(port);
            UpdateFillBrush(port);
        } catch (...) {
            Restore();
            throw;
        }
    }
    OverlayPen(const OverlayPen&) = delete;
    OverlayPen& operator=(const OverlayPen&) = delete;
    ~OverlayPen() { Restore(); }

private:
    // This runs from the destructor, so it must not throw.
    void Restore() noexcept {
        port_.foreColor = fore_;
        port_.backColor = back_;
        port_.drawMode = mode_;
        port_.pattern = pattern_;
        try {
            UpdatePen(port_);
            UpdateFillBrush(port_);
        } catch (...) {
            // Short of GDI objects the port keeps the overlay's pen; the next drawing makes its own.
        }
    }

    DrawingPort& port_;
    COLORREF fore_, back_;
    int mode_;
    std::optional<Pattern8x8> pattern_;
};

// A zero delta means the mouse did not move since the last answer.
bool IsZero(Point16 p) { return p.v == 0 && p.h == 0; }

}  // namespace

bool PreviewTools::Outlines::operator==(const Outlines& other) const {
    return SameOutline(placement, other.placement) && SameOutline(shadow, other.shadow);
}

PreviewGeometry PreviewTools::Geometry() const {
    int32_t out = 1, in = 1;
    // The zoom comes back as an out and an in factor, starting from 1:1.
    dialog_.GetZoom(out, in);
    const FilterRecord* record = filter_.Call().record;
    // Without a filter record, the filter rectangle is taken as empty.
    return MakePreviewGeometry(record ? record->filterRect : Rect16{}, out, in);
}

// The outline follows the current layer while it can be edited, else the photo's placement.
PreviewTools::Outlines PreviewTools::ComputeOutlines(const PreviewGeometry& preview) const {
    Outlines outlines;
    const bool editable = filter_.CurrentLayerEditable();
    const LockedParameters parameters = filter_.Stack().Lock();
    // If the block cannot be locked, no outlines are returned, so a settled overlay is erased.
    if (!parameters) return outlines;
    const ParameterBlockView view = parameters.View();
    std::optional<RecordRef> placement;
    if (editable) placement = filter_.Stack().SelectedLayerRecord();
    else if (HoldsBackground(view)) placement = view.Background();
    if (!placement) return outlines;
    // The photo's placement is passed with its flag set (not editable); a layer's is passed with
    // it clear.
    outlines.placement = ComputePlacementOutline(Placement{*placement, !editable}, preview);
    // Only an editable layer gets a shadow outline; the photo's placement never does.
    if (editable && outlines.placement) {
        // Where the renderer draws the shadow at this preview's scale.
        const RecordRef shadow = EffectOf(*placement, EffectLayout::kShadow);
        // The shadow's row and column offsets are scaled by the preview's out factor before the
        // outline is shifted by them.
        outlines.shadow = OffsetOutline(*outlines.placement, ShadowOffset(shadow.Get(EffectLayout::kShadowRows), preview.outFactor),
                                        ShadowOffset(shadow.Get(EffectLayout::kShadowColumns), preview.outFactor));
    }
    return outlines;
}

void PreviewTools::DrawOverlayKind(OverlayKind kind, const Outlines& outlines) {
    const std::optional<PlacementOutline>& outline = kind == kShadowOutline ? outlines.shadow : outlines.placement;
    if (kind == kNoOverlay || !outline) return;
    OverlayPen pen(dialog_.Port());
    // Each edge k runs from corner k to corner k+1, and edge 3 wraps back to corner 0. Only the
    // layer outline gets handles: eight in all, at the four corners and the four midpoints. The
    // shadow outline gets lines only.
    for (int k = 3; k >= 0; --k) {
        const Point16 from = outline->corners[k], to = outline->corners[(k + 1) % 4];
        if (kind == kLayerOutline) {
            dialog_.DrawOverlayHandle(from);
            dialog_.DrawOverlayHandle(outline->midpoints[k]);
        }
        dialog_.DrawOverlayLine(from, to);
    }
}

// Shows `wanted` over `outlines`: what is drawn and differs is erased first.
void PreviewTools::SettleOverlay(OverlayKind wanted, const Outlines& outlines) {
    // When nothing visible differs, only the new outlines are recorded; with no overlay wanted,
    // nothing is on screen to erase. Otherwise the old overlay is drawn again from its recorded
    // outlines to erase it, and the new one is drawn.
    if (drawn_ == wanted && (wanted == kNoOverlay || outlines_ == outlines)) {
        outlines_ = outlines;
        return;
    }
    DrawOverlayKind(drawn_, outlines_);
    outlines_ = outlines;
    drawn_ = wanted;
    DrawOverlayKind(wanted, outlines);
}

bool PreviewTools::RunDrag(bool constrain, const DragStep& step) {
    Point16 point{}, delta{};
    bool changed = false;
    for (bool down = true; down;) {
        // TrackMouse returns false at the release. The loop tests `down` only after the step, so
        // the release answer still reaches the step.
        down = dialog_.TrackMouse(point, delta, constrain);
        if (!step(point, delta)) continue;
        changed = true;
        RedrawOverlay();
        filter_.RedoPreview();
    }
    return changed;
}

bool PreviewTools::TrackMove(const PlacementTarget& target) {
    const PreviewGeometry preview = Geometry();
    if (!preview.IsUsable()) return false;
    // The move drag constrains, so Shift keeps it on one axis.
    return RunDrag(true, [&](Point16, Point16 delta) {
        if (IsZero(delta)) return false;
        const TargetRecords records(filter_, target);
        for (size_t i = 0; i < records.Count(); ++i) MovePlacement(records[i], delta.h, delta.v, preview);
        return records.Count() > 0;
    });
}

bool PreviewTools::TrackRotate(const PlacementTarget& target, ModifierKeysReader modifiers) {
    const PreviewGeometry preview = Geometry();
    if (!preview.IsUsable()) return false;
    struct Turn {
        bool valid = false;
        PlacementHead head{};  // the record as the drag found it: every step turns it afresh
        Point16 centre{};
        int32_t startAngle = 0;
        int32_t startBearing = 0;
        int16_t lastAngle = 0;
        bool lastKeep = false;
    };
    std::vector<Turn> turns;
    bool started = false;
    return RunDrag(false, [&](Point16 point, Point16 delta) {
        const TargetRecords records(filter_, target);
        if (!started) {
            started = true;
            // The first delta counts from the press, so the press point is the point minus its
            // delta. For example, point (50,40) with delta (3,-2) gives a press at (47,42).
            const Point16 press{static_cast<int16_t>(point.v - delta.v), static_cast<int16_t>(point.h - delta.h)};
            for (size_t i = 0; i < records.Count(); ++i) {
                Turn turn;
                if (const std::optional<Point16> centre = PlacementCentre(records.PlacementAt(i), preview)) {
                    turn.valid = true;
                    turn.head = CopyPlacementHead(records[i]);
                    turn.centre = *centre;
                    turn.startAngle = records[i].Get(LayerLayout::kAngle);
                    turn.startBearing = BearingDegrees(*centre, press);
                    turn.lastAngle = static_cast<int16_t>(turn.startAngle);
                }
                // A turn is pushed for every record, even one without a centre, so turns stay
                // index-aligned with the records.
                turns.push_back(turn);
            }
        }
        // If the number of target records changed during the drag, steps are ignored, because
        // turns are matched to records by position.
        if (records.Count() != turns.size()) return false;
        const bool keep = (modifiers() & kModifierAlt) != 0;
        bool applied = false;
        for (size_t i = 0; i < turns.size(); ++i) {
            Turn& turn = turns[i];
            if (!turn.valid) continue;
            // The frame turns by as much as the mouse's bearing about the centre has changed. For
            // a start angle of 10, a press bearing of 90 and a current bearing of 120: 10 - 90 +
            // 120 = 40, then wrapped. The sum is taken in 64 bits.
            const int16_t angle =
                WrapAngle(int64_t{turn.startAngle} - turn.startBearing + BearingDegrees(turn.centre, point));
            // When the angle and the Alt state are both unchanged, the record is not rewritten.
            if (angle == turn.lastAngle && keep == turn.lastKeep) continue;
            if (!RotateLayerCopy(turn.head, records[i], angle, keep, preview)) continue;
            turn.lastAngle = angle;
            turn.lastKeep = keep;
            applied = true;
        }
        return applied;
    });
}

bool PreviewTools::TrackScale(const PlacementTarget& target, int16_t handle, ModifierKeysReader modifiers) {
    const PreviewGeometry preview = Geometry();
    if (!preview.IsUsable()) return false;
    struct Stretch {
        std::optional<ScaleStart> start;
        double du = 0, dv = 0;  // the handle's motion since the press, in the start's unit coordinates
    };
    std::vector<Stretch> stretches;
    bool started = false;
    bool lastAlt = false;
    return RunDrag(false, [&](Point16, Point16 delta) {
        const TargetRecords records(filter_, target);
        if (!started) {
            started = true;
            for (size_t i = 0; i < records.Count(); ++i) stretches.push_back(Stretch{BeginScale(records.PlacementAt(i), preview)});
        }
        if (records.Count() != stretches.size()) return false;
        const bool alt = (modifiers() & kModifierAlt) != 0;
        // A step without motion still applies when Alt was pressed or released, since Alt changes
        // whether the frame scales about its centre.
        if (IsZero(delta) && alt == lastAlt) return false;
        lastAlt = alt;
        bool applied = false;
        for (size_t i = 0; i < stretches.size(); ++i) {
            Stretch& stretch = stretches[i];
            if (!stretch.start) continue;
            // Motion accumulates in du and dv, so each candidate is computed from the start plus
            // all motion so far, not from the previous step.
            AddUnitMotion(*stretch.start, delta.h, delta.v, stretch.du, stretch.dv);
            const PlacementValues values = ScaleCandidate(handle, *stretch.start, stretch.du, stretch.dv, alt, preview);
            // A step that would shrink the frame to nothing is refused; the next may be taken.
            const PlacementValues current = ReadPlacementValues(records[i]);
            // Values equal to the record's current values are not written again.
            if (values == current || !PlacementStepAllowed(current, values)) continue;
            WritePlacementValues(records[i], values);
            applied = true;
        }
        return applied;
    });
}

void PreviewTools::SetPick(PreviewPickTarget& target, PickKind kind) {
    PreviewPickTarget* const former = pickTarget_;
    // A kind of kNone clears the owner whatever the target. The former owner is told only when it
    // is no longer the owner, so changing only the kind keeps the tab's pick alive.
    pickTarget_ = kind == PickKind::kNone ? nullptr : &target;
    pickKind_ = kind;
    if (former && former != pickTarget_) former->PickEnded();
}

void PreviewTools::EndPick() {
    PreviewPickTarget* const former = pickTarget_;
    pickTarget_ = nullptr;
    pickKind_ = PickKind::kNone;
    if (former) former->PickEnded();
}

// No PickEnded is sent here, because the target is going away.
void PreviewTools::ForgetPickTarget(const PreviewPickTarget& target) {
    if (pickTarget_ != &target) return;
    pickTarget_ = nullptr;
    pickKind_ = PickKind::kNone;
}

bool PreviewTools::TrackEyedropper() {
    bool first = true;
    return RunDrag(false, [&](Point16 point, Point16 delta) {
        // At the press and at every move: the tab may have let go of the pick meanwhile.
        const bool moved = first || !IsZero(delta);
        first = false;
        PreviewPickTarget* target = pickTarget_;
        if (!moved || !target || Pick() != PickKind::kEyedropper) return false;
        ColorRecord color;
        if (!dialog_.GetImageColor(point, color)) return false;  // outside the image
        return target->TakePickedColor(color);
    });
}

int16_t PreviewTools::ChooseCursor(Point16 mouse) {
    const PreviewGeometry preview = Geometry();
    const Outlines outlines = ComputeOutlines(preview);
    const bool editable = filter_.CurrentLayerEditable();
    int16_t cursor = PreviewCursor::kNone;
    OverlayKind wanted = kNoOverlay;

    // Not editable: the photo's placement is the target when no layer is selected, unless the
    // photo could not be held in memory; a selected layer that is disabled or failed to load
    // offers no tool.
    bool anyTarget = editable;
    // Without an editable layer, there is a target only when no layer is selected and the photo
    // was held in memory.
    if (!editable) {
        const LockedParameters parameters = filter_.Stack().Lock();
        anyTarget = parameters && !LayerSelected(parameters.View()) && !Session().sourceOutOfMemory;
    }
    if (!anyTarget) {
        cursor = PreviewCursor::kNone;
    } else if (dialog_.GetTool() == PreviewIds::kMove) {
        wanted = kLayerOutline;
        if (outlines.placement) cursor = OutlineCursorAt(*outlines.placement, mouse, preview.magnification);
    } else if (editable && pickTarget_) {
        if (Pick() == PickKind::kEyedropper) {
            cursor = PreviewCursor::kEyedropper;
        } else if (Pick() == PickKind::kShadowOffset) {
            cursor = PreviewCursor::kShadowOffset;
            wanted = kShadowOutline;
        }
    }
    // The overlay is settled on every cursor query, so it follows the tool, the pick and the
    // outline as the mouse moves.
    SettleOverlay(wanted, outlines);
    return cursor;
}

bool PreviewTools::TrackDrag(int16_t cursor, ModifierKeysReader modifiers) {
    // A null reader falls back to the system's modifier keys.
    if (!modifiers) modifiers = &GetModifierKeys;
    // The eyedropper and the shadow drag need no placement target, so they are sent before
    // ToolTarget is asked for one.
    if (cursor == PreviewCursor::kEyedropper) return TrackEyedropper();
    if (cursor == PreviewCursor::kShadowOffset) {
        PreviewPickTarget* target = pickTarget_;
        if (!target || Pick() != PickKind::kShadowOffset) return false;
        return target->TrackShadowOffset(*this);
    }
    const std::optional<PlacementTarget> target = ToolTarget(filter_);
    if (!target) return false;
    if (cursor == PreviewCursor::kMove) return TrackMove(*target);
    if (cursor == PreviewCursor::kRotate) return TrackRotate(*target, modifiers);
    if (PreviewCursor::IsScaleHandle(cursor)) return TrackScale(*target, cursor, modifiers);
    return false;
}

// This uses the recorded outlines, not fresh ones, so it redraws exactly what was on the screen.
void PreviewTools::RestoreOverlay() { DrawOverlayKind(drawn_, outlines_); }

void PreviewTools::RedrawOverlay() {
    const Outlines outlines = ComputeOutlines(Geometry());
    // When an overlay is drawn and its outline has not moved, nothing is redrawn. With no overlay
    // drawn, both draws below return at once and only the outlines are recorded.
    if (drawn_ != kNoOverlay && outlines_ == outlines) return;
    DrawOverlayKind(drawn_, outlines_);
    outlines_ = outlines;
    DrawOverlayKind(drawn_, outlines_);
}

// Erasing passes the recorded outlines, so SettleOverlay draws the old overlay once to remove it.
// If nothing is drawn, it does nothing.
void PreviewTools::EraseOverlay() { SettleOverlay(kNoOverlay, outlines_); }

// Nothing is drawn here; the screen is assumed to hold no overlay any more.
void PreviewTools::ForgetOverlay() {
    drawn_ = kNoOverlay;
    outlines_ = Outlines{};
}

// An arrow key under the move cursor is consumed even when there is nothing to move. Any other key
// or cursor returns false.
bool PreviewTools::Nudge(int16_t cursor, int16_t key) {
    if (cursor != PreviewCursor::kMove) return false;
    int32_t dh = 0, dv = 0;
    switch (key) {
        case DialogKeyCode::kLeft: dh = -1; break;
        case DialogKeyCode::kRight: dh = 1; break;
        case DialogKeyCode::kUp: dv = -1; break;
        case DialogKeyCode::kDown: dv = 1; break;
        default: return false;
    }
    const PreviewGeometry preview = Geometry();
    if (const std::optional<PlacementTarget> target = ToolTarget(filter_); target && preview.IsUsable()) {
        const TargetRecords records(filter_, *target);
        for (size_t i = 0; i < records.Count(); ++i) MovePlacement(records[i], dh, dv, preview);
        // The overlay and preview are redone only when some record moved.
        if (records.Count() > 0) {
            RedrawOverlay();
            filter_.RedoPreview();
        }
    }
    return true;
}
