// The preview dialog's rulers and guides: the two rulers along the preview with the mouse's marks
// and the zero point, the units popup, and the guides dragged out of the rulers, moved and dragged
// away with the move tool, drawn over every paint of the preview.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "CustomControl.h"
#include "HostCall.h"
#include "HostPixels.h"
#include "MenuControls.h"
#include "PhotoshopDialog.h"
#include "PreferenceEdits.h"
#include "PreferenceSettings.h"
#include "PrefsDialog.h"
#include "PreviewEditor.h"
#include "ThisModule.h"
#include "ToolkitState.h"
#include "WindowServices.h"

namespace {

using namespace PreviewIds;

constexpr int16_t kRulersTextBase = 17004, kGuidesTextBase = 17006;

RECT ToRect(const PreviewRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

bool Inside(const PreviewRect& r, Point16 p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

int32_t ClampToPosition(int64_t document) {
    return static_cast<int32_t>(std::clamp<int64_t>(document, -GuideSet::kMaxPosition, GuideSet::kMaxPosition));
}

}  // namespace

// ---- Rulers

double PhotoshopDialog::DocumentResolution() const {
    // The host's resolution is a 16.16 fixed number of pixels per inch.
    return static_cast<double>(call_.record->imageHRes) / 65536.0;
}

RulerPicture PhotoshopDialog::RulerView(bool vertical) const {
    const Rect16 item = GetItemRect(kPreview);
    RulerPicture ruler;
    ruler.vertical = vertical;
    ruler.box = vertical ? RECT{item.left, previewArea_.top, item.left + Rulers::kThickness, previewArea_.bottom}
                         : RECT{previewArea_.left, item.top, previewArea_.right, item.top + Rulers::kThickness};
    const uint8_t unit = Rulers::UsableUnit(Preferences().bytes[PreferenceSettings::kRulerUnits]);
    ruler.step = Rulers::StepFor(unit, DocumentResolution(), zoom_);
    // The labels count from the image's corner, or its centre when the preferences centre the
    // rulers, unless the user set a zero point; guides never follow either.
    const bool centred = Preferences().bytes[PreferenceSettings::kCentreRulers] != 0;
    ruler.zero = vertical ? Rulers::ZeroOnAxis(zeroV_, origin_.v, zoom_, scaledFilter_.top, scaledFilter_.Height(), centred)
                          : Rulers::ZeroOnAxis(zeroH_, origin_.h, zoom_, scaledFilter_.left, scaledFilter_.Width(), centred);
    if (rulerMark_) ruler.mark = vertical ? rulerMark_->v - previewArea_.top : rulerMark_->h - previewArea_.left;
    return ruler;
}

RECT PhotoshopDialog::RulerCorner() const {
    const Rect16 item = GetItemRect(kPreview);
    return RECT{item.left, item.top, item.left + Rulers::kThickness, item.top + Rulers::kThickness};
}

void PhotoshopDialog::DrawRulers(HDC dc) {
    if (!showRulers_ || !Window() || zoom_.out == ZoomRatio::kUnsetOut) return;
    if (!rulerFont_) rulerFont_ = MakeRulerFont(Window());
    DrawRuler(dc, RulerView(false), rulerFont_.Get());
    DrawRuler(dc, RulerView(true), rulerFont_.Get());
    DrawRulerCorner(dc, RulerCorner());
}

void PhotoshopDialog::RedrawRulers() {
    if (!showRulers_ || !Window()) return;
    const WindowDC dc(Window());
    DrawRulers(dc.Get());
}

void PhotoshopDialog::SetRulerMarks(std::optional<Point16> client) {
    if (!showRulers_) client.reset();
    const bool same = client.has_value() == rulerMark_.has_value() &&
                      (!client || (client->v == rulerMark_->v && client->h == rulerMark_->h));
    if (same) return;
    rulerMark_ = client;
    RedrawRulers();
}

void PhotoshopDialog::SetActive(bool active) {
    PSDialog::SetActive(active);
    // The marks follow the mouse over the preview; a dialog the user left shows none, rather than
    // where the mouse last crossed it.
    if (!active) SetRulerMarks(std::nullopt);
}

bool PhotoshopDialog::InRulers(Point16 client) const {
    if (!showRulers_) return false;
    const Rect16 item = GetItemRect(kPreview);
    return RectContains(item, client.v, client.h) && !Inside(previewArea_, client);
}

bool PhotoshopDialog::TrackRulerPress(Point16 press) {
    if (!InRulers(press)) return false;
    const Rect16 item = GetItemRect(kPreview);
    if (press.h < item.left + Rulers::kCornerWidth && press.v < item.top + Rulers::kCornerHeight) {
        TrackZeroPoint(press);
    } else if (press.v < previewArea_.top && press.h >= previewArea_.left) {
        DragGuide(Guide{GuideKind::kHorizontal, 0}, false);
    } else if (press.h < previewArea_.left && press.v >= previewArea_.top) {
        DragGuide(Guide{GuideKind::kVertical, 0}, false);
    }
    return true;
}

void PhotoshopDialog::TrackZeroPoint(Point16) {
    if (DoubleClicked()) {
        zeroV_.reset();
        zeroH_.reset();
        RedrawRulers();
        return;
    }
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32515)));  // the cross
    const RECT clip = ToRect(previewArea_);
    std::optional<Point16> drawn;
    const auto drawCross = [&](Point16 at) {
        const WindowDC dc(Window());
        DrawDottedGuideLine(dc.Get(), clip, true, at.h);
        DrawDottedGuideLine(dc.Get(), clip, false, at.v);
    };
    Point16 at{};
    for (bool down = true; down;) {
        down = MorvaneDialog::FollowPress(Window(), at);
        if (down && (!drawn || drawn->v != at.v || drawn->h != at.h)) {
            if (drawn) drawCross(*drawn);
            drawCross(at);
            drawn = at;
            SetRulerMarks(at);
        }
    }
    if (drawn) drawCross(*drawn);
    if (at.h >= previewArea_.left && at.h < previewArea_.right)
        zeroH_ = ClampToPosition(Rulers::OffsetToDocument(at.h - previewArea_.left, origin_.h, zoom_));
    if (at.v >= previewArea_.top && at.v < previewArea_.bottom)
        zeroV_ = ClampToPosition(Rulers::OffsetToDocument(at.v - previewArea_.top, origin_.v, zoom_));
    RedrawRulers();
}

void PhotoshopDialog::ChooseRulerUnit(Point16 client) {
    const OwnedMenu menu(LoadMenuW(ThisModule(), MAKEINTRESOURCEW(PrefsIds::kRulerUnitsMenu)));
    HMENU units = menu ? GetSubMenu(menu.Get(), 0) : nullptr;
    if (!units) return;
    uint8_t& stored = Preferences().bytes[PreferenceSettings::kRulerUnits];
    const uint8_t current = Rulers::UsableUnit(stored);
    CheckMenuItem(units, current, MF_BYCOMMAND | MF_CHECKED);
    POINT at{client.h, client.v};
    ClientToScreen(Window(), &at);
    UINT chosen = 0;
    {
        const Toolkit::TrackingScope tracking;
        chosen = static_cast<UINT>(TrackPopupMenu(units, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD |
                                                             TPM_NONOTIFY,
                                                  at.x, at.y, 0, Window(), nullptr));
    }
    // The unit the rulers show already changes nothing, not even a stored unit they could not use.
    if (chosen < Rulers::kFirstUnit || chosen > Rulers::kLastUnit || chosen == current) return;
    stored = static_cast<uint8_t>(chosen);
    RedrawRulers();
}

LRESULT PhotoshopDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    if (message == DialogIds::kItemRightClick && static_cast<int16_t>(wParam) == kPreview) {
        // The point comes in the preview item's own coordinates.
        const Rect16 box = GetItemRect(kPreview);
        const auto x = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
        const auto y = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
        const Point16 client{ClampToInt16(box.top + y), ClampToInt16(box.left + x)};
        const bool inCorner = client.h < box.left + Rulers::kCornerWidth && client.v < box.top + Rulers::kCornerHeight;
        if (InRulers(client) && !inCorner) ChooseRulerUnit(client);
        return 0;
    }
    // Wine only: the system's dialog box shows the window in its normal state the first time its
    // queue runs empty (at the end of the first render), which undoes the maximise the dialog took
    // as it opened: it is taken again, once, at the size the palettes were placed beside. A window
    // command of the user's own comes first. Neither change takes the activation from the window
    // the user works in (the library browser, up since the first tick).
    if (message == WM_SYSCOMMAND) maximiseWhenShown_ = false;
    if (message == WM_WINDOWPOSCHANGING && (maximiseWhenShown_ || maximisingAgain_) && lParam)
        KeepActivationThroughStateChange(*reinterpret_cast<WINDOWPOS*>(lParam));
    if (message == WM_SIZE && wParam == SIZE_RESTORED && std::exchange(maximiseWhenShown_, false) && Window())
        PostMessageA(Window(), kMaximiseAgain, 0, 0);
    if (message == kMaximiseAgain && Window()) {
        maximisingAgain_ = true;
        ShowWindow(Window(), SW_MAXIMIZE);
        maximisingAgain_ = false;
        // Maximising raised the window over the palettes beside it: they go back in front.
        RaiseFloatingWindows();
        return 0;
    }
    return PSDialog::HandleMessage(message, wParam, lParam, item);
}

// ---- Guides

std::optional<int32_t> PhotoshopDialog::GuideLine(Guide guide) const {
    const bool vertical = guide.kind == GuideKind::kVertical;
    const int32_t edge = vertical ? previewArea_.left : previewArea_.top;
    const int32_t end = vertical ? previewArea_.right : previewArea_.bottom;
    const int64_t at = int64_t{edge} + Rulers::DocumentToOffset(guide.position, vertical ? origin_.h : origin_.v, zoom_);
    if (at < edge || at >= end) return std::nullopt;
    return static_cast<int32_t>(at);
}

void PhotoshopDialog::DrawGuides(HDC dc, const RECT& clip) {
    if (!showGuides_ || guides_.Empty() || zoom_.out == ZoomRatio::kUnsetOut) return;
    const PreferenceEdits::Rgb colour = PreferenceEdits::ReadColour(Preferences(), PreferenceSettings::kGuideColour);
    const OwnedPen line(CreatePen(PS_SOLID, 1, RGB(colour.red, colour.green, colour.blue)));
    const SelectedObject pen(dc, line.Get());
    const SaveClip toPreview(dc, ToRect(previewArea_));
    const SaveClip toClip(dc, clip);
    for (const GuideKind kind : {GuideKind::kVertical, GuideKind::kHorizontal}) {
        for (const int32_t position : guides_.Positions(kind)) {
            const std::optional<int32_t> at = GuideLine(Guide{kind, position});
            if (!at) continue;
            if (kind == GuideKind::kVertical) {
                MoveToEx(dc, *at, previewArea_.top, nullptr);
                LineTo(dc, *at, previewArea_.bottom);
            } else {
                MoveToEx(dc, previewArea_.left, *at, nullptr);
                LineTo(dc, previewArea_.right, *at);
            }
        }
    }
}

void PhotoshopDialog::EraseGuide(Guide guide) {
    const std::optional<int32_t> at = GuideLine(guide);
    if (!at || !Window()) return;
    const RECT line = guide.kind == GuideKind::kVertical ? RECT{*at, previewArea_.top, *at + 1, previewArea_.bottom}
                                                         : RECT{previewArea_.left, *at, previewArea_.right, *at + 1};
    ::InvalidateRect(Window(), &line, FALSE);
}

std::optional<Guide> PhotoshopDialog::GuideUnderMouse(Point16 client) const {
    if (tool_ != kMove || !showGuides_ || guides_.Empty() || !Inside(previewArea_, client)) return std::nullopt;
    const int64_t x = Rulers::OffsetToDocument(client.h - previewArea_.left, origin_.h, zoom_);
    const int64_t y = Rulers::OffsetToDocument(client.v - previewArea_.top, origin_.v, zoom_);
    return guides_.FindNear(x, y, Rulers::GuideReach(zoom_));
}

void PhotoshopDialog::DragGuide(Guide guide, bool existing) {
    const bool vertical = guide.kind == GuideKind::kVertical;
    const int16_t cursor = vertical ? kVerticalGuideCursor : kHorizontalGuideCursor;
    SetCursor(LoadCursorW(ThisModule(), MAKEINTRESOURCEW(cursor)));
    const RECT clip = ToRect(previewArea_);
    std::optional<int32_t> drawn;
    const auto drawLine = [&](int32_t at) {
        const WindowDC dc(Window());
        DrawDottedGuideLine(dc.Get(), clip, vertical, at);
    };
    Point16 release{};
    for (bool down = true; down;) {
        down = MorvaneDialog::FollowPress(Window(), release);
        const int32_t line = vertical ? release.h : release.v;
        if (down && drawn != line) {
            if (drawn) drawLine(*drawn);
            drawLine(line);
            drawn = line;
            SetRulerMarks(release);
        }
    }
    if (drawn) drawLine(*drawn);

    const int32_t at = vertical ? release.h : release.v;
    const int32_t edge = vertical ? previewArea_.left : previewArea_.top;
    const int32_t end = vertical ? previewArea_.right : previewArea_.bottom;
    if (at >= edge && at < end) {
        // Held to the document, as a preset's guides are when it is loaded: the preview may show
        // beyond the image's edge.
        const Rect32 document = ShownDocument(*call_.record);
        const int64_t position = Rulers::OffsetToDocument(at - edge, vertical ? origin_.h : origin_.v, zoom_);
        const Guide moved{guide.kind, static_cast<int32_t>(std::clamp<int64_t>(
                                          position, 0, vertical ? document.right : document.bottom))};
        if (existing && moved == guide) return;
        // A new guide shows the guides, hidden or not.
        if (!existing) SetGuidesShown(true);
        if (existing) {
            EraseGuide(guide);
            guides_.Remove(guide);
        }
        if (guides_.Add(moved)) EraseGuide(moved);  // its line is painted with the preview's
    } else if (existing) {
        EraseGuide(guide);
        guides_.Remove(guide);
    }
    ApplyCommandStates();
}

void PhotoshopDialog::SetRulersShown(bool shown) {
    showRulers_ = shown;
    SetToggleText(kShowRulers, kRulersTextBase, showRulers_);
    rulerMark_.reset();
    DrawPreview();
    // The view grew or shrank by the rulers' thickness: what it uncovered renders.
    if (!shown_.IsEmpty()) RenderUncovered();
    if (!Window()) return;
    const Rect16 item = GetItemRect(kPreview);
    const RECT whole{item.left, item.top, item.right, item.bottom};
    ::InvalidateRect(Window(), &whole, FALSE);
}

void PhotoshopDialog::SetGuidesShown(bool shown) {
    if (shown == showGuides_) return;
    showGuides_ = shown;
    SetToggleText(kShowGuides, kGuidesTextBase, showGuides_);
    if (!guides_.Empty()) InvalidatePreviewArea();
}

void PhotoshopDialog::ClearGuides() {
    guides_.Clear();
    ApplyCommandStates();
    InvalidatePreviewArea();
}
