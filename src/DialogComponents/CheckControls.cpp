// The check box and radio button components.
#include "CheckControls.h"

#include <windows.h>

#include <algorithm>

#include "ComponentTracking.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "MorvaneDialog.h"

namespace {

// The label starts this far right of the box.
constexpr int16_t kLabelGap = 5;
// MorvaneDialog::DrawItemText: left-aligned and centred vertically.
constexpr uint16_t kLabelStyle = 17;

}  // namespace

CBControl::CBControl(MorvaneDialog& owner, int16_t item, ComponentCallback callback)
    : CBControl(owner, item, callback, kCheckBoxArtwork) {}

CBControl::CBControl(MorvaneDialog& owner, int16_t item, ComponentCallback callback, const CheckArtwork& artwork)
    : DialogComponent(owner, item, callback) {
    const DrawingPort& port = owner.Port();
    // The colours are copied once; later changes to the owner's port do not reach the box.
    SetColors(port.backColor, port.foreColor);
    // A missing picture is simply not drawn: the box still works.
    box_.LoadPNG(kInterfaceArtworkBase, artwork.box);
    disabledBox_.LoadPNG(kInterfaceArtworkBase, artwork.disabled);
    pressedBox_.LoadPNG(kInterfaceArtworkBase, artwork.pressed);
    mark_.LoadPNG(kInterfaceArtworkBase, artwork.mark);
}

CBControl::~CBControl() { Unlink(); }

RBControl::RBControl(MorvaneDialog& owner, int16_t item, ComponentCallback callback)
    : CBControl(owner, item, callback, kRadioButtonArtwork) {}

bool CBControl::ItemShows() const {
    const HWND window = Owner().ItemWindow(Item());
    // Without an owner window or a visible item, the state changes without drawing.
    return Owner().Window() && window && IsWindowVisible(window);
}

bool CBControl::ItemEnabled() const {
    const HWND window = Owner().ItemWindow(Item());
    return window && IsWindowEnabled(window);
}

bool CBControl::ItemFocused() const {
    const HWND window = Owner().ItemWindow(Item());
    return window && GetFocus() == window;
}

void CBControl::Press() {
    if (!ItemEnabled()) return;
    // Toggles through XOR; the owner hears the change as after a click.
    flags_ ^= kChecked;
    if (ItemShows()) Draw();
    Notify(kCheckChanged, 0);
}

Rect16 CBControl::BoxRect() const {
    const Rect16 item = ItemRect();
    const CxImage* picture = box_.Image();
    const int32_t width = picture ? static_cast<int32_t>(picture->Width()) : 0;
    const int32_t height = picture ? static_cast<int32_t>(picture->Height()) : 0;
    // The picture's size at the item's top-left: item top 10, left 20 and a 16×16 picture give 10,
    // 20, 26, 36. Without a picture the box is empty.
    return Rect16{item.top, item.left, ClampToInt16(int64_t{item.top} + height),
                  ClampToInt16(int64_t{item.left} + width)};
}

void CBControl::SetChecked(bool checked) {
    // Unlike Press and Track, SetChecked never notifies. This lets an owner set the other buttons
    // of a radio group without hearing from them.
    const uint16_t flags = checked ? (flags_ | kChecked) : (flags_ & ~kChecked);
    if (flags == flags_) return;
    flags_ = flags;
    if (ItemShows()) Draw();
}

void CBControl::SetLabel(const char* label) { label_ = label ? label : ""; }

void CBControl::DrawBox(bool pressed) {
    if (!Owner().Window()) return;
    const Rect16 item = ItemRect();
    const Rect16 box = BoxRect();
    DrawingPort& port = Port();
    ColorState colors(*this);
    // The box's own corner first: the pictures are drawn with their transparency over it.
    PaintRect(port, IntersectRects(box, item));
    // Disabled wins over pressed.
    const ResourceImage& picture = !ItemEnabled() ? disabledBox_ : pressed ? pressedBox_ : box_;
    picture.Draw(&port, &box, &item);
    if (IsChecked()) mark_.Draw(&port, &box, &item);
}

void CBControl::Draw() {
    if (!Owner().Window()) return;
    const Rect16 item = ItemRect();
    DrawingPort& port = Port();
    ColorState colors(*this);
    PaintRect(port, item);
    DrawBox(false);
    if (!label_.empty()) {
        Rect16 text = item;
        // The label starts 5 past the box's right edge, so a box ending at 36 puts the label at
        // 41. No label is drawn when the box fills the item.
        text.left = ClampToInt16(int64_t{BoxRect().right} + kLabelGap);
        if (!IsEmptyRect(text)) {
            PortColorState pen(port, BackColor(), ItemEnabled() ? ControlLook::kText : ControlLook::kDisabledText);
            Owner().DrawItemText(label_.c_str(), text, kLabelStyle, false);
        }
    }
    // Last, since the dotted frame inverts what Draw has just painted.
    if (ItemFocused()) DrawFocus();
}

void CBControl::DrawFocus() {
    const Rect16 item = ItemRect();
    PortDC dc(Port());
    if (!dc) return;
    RECT frame = ToRECT(IntersectRects(BoxRect(), item));
    if (!label_.empty()) {
        // Round the label's own text, measured in the font it is drawn in.
        const DrawingPort& port = Port();
        // Selecting the drawing font makes DT_CALCRECT measure the label as it is drawn.
        if (port.font) SelectObject(dc.Get(), port.font.Get());
        RECT text{ClampToInt16(int64_t{BoxRect().right} + kLabelGap), item.top, item.right, item.bottom};
        RECT measured = text;
        DrawTextExA(dc.Get(), const_cast<char*>(label_.c_str()), -1, &measured,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, nullptr);
        const int height = measured.bottom - measured.top;
        // The frame is centred vertically as the label is drawn. An item 10..30 with text 14 high
        // gives top 13 and a frame from 12 to 28, 2 pixels wider each side, cut at the item's
        // right.
        const int top = text.top + ((text.bottom - text.top) - height) / 2;
        frame = RECT{text.left - 2, top - 1, std::min<LONG>(measured.right + 2, item.right), top + height + 1};
    }
    const RECT clip = ToRECT(item);
    // The frame is clipped to the item, so it never marks the dialog outside it.
    IntersectClipRect(dc.Get(), clip.left, clip.top, clip.right, clip.bottom);
    // The dotted frame inverts what is under it: light on the dark face, and gone when painted over.
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkColor(dc.Get(), RGB(255, 255, 255));
    DrawFocusRect(dc.Get(), &frame);
}

bool CBControl::Track(Point16 /*point*/) {
    const Rect16 item = ItemRect();
    bool inside = true;
    DrawBox(true);
    Point16 mouse{};
    // Each move redraws the box only when the mouse crosses the item's edge. mouse keeps the last
    // point FollowMouse gave.
    while (ComponentTracking::FollowMouse(*this, mouse)) {
        const bool now = RectContains(item, mouse.v, mouse.h);
        if (now != inside) {
            inside = now;
            DrawBox(inside);
        }
    }
    // The release itself: where the button came up decides, not the last sample while it was down.
    if (RectContains(item, mouse.v, mouse.h)) {
        flags_ ^= kChecked;
        DrawBox(false);
        Notify(kCheckChanged, 0);
    } else {
        DrawBox(false);
    }
    return false;
}
