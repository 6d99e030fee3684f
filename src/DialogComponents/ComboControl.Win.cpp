/*
 * Draws and opens a menu shown as a combo box. Draw paints the item's background and the arrow
 * picture. A wide item gets the arrow at its right edge and the current entry's menu text to the
 * arrow's left; a square or tall item gets the arrow alone. Track (at the mouse's height) and Open
 * (at the item's height) both lead to OpenAt. OpenAt sets pressed_, redraws, lets MenuControl's
 * TrackMenu run the menu at a screen point, then clears pressed_ and redraws. The chosen entry
 * arrives through the menu control's selection, never through Track's result.
 */
#include "ComboControl.h"

#include <string>

#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "MorvaneDialog.h"

namespace {

// MorvaneDialog::DrawItemText's style for the entry's text: left, vertically as the text falls.
constexpr uint16_t kEntryTextStyle = 1;

// The entry's text as the menu shows it, without the ampersands of its mnemonic.
std::string EntryText(HMENU menu, int16_t entry) {
    char text[256] = {};
    // The menu positions count from zero, so entry 1 is position 0.
    const int length = GetMenuStringA(menu, static_cast<UINT>(entry - 1), text, sizeof text, MF_BYPOSITION);
    std::string shown;
    // A lone '&' is skipped. In '&&' the first ampersand is kept (the next character is '&') and
    // the second skipped, which leaves one literal '&'.
    for (int i = 0; i < length && text[i]; ++i) {
        if (text[i] == '&' && text[i + 1] != '&') continue;
        if (text[i] == '\t') break;   // an accelerator's text is no part of the entry's name
        shown.push_back(text[i]);
    }
    return shown;
}

Rect16 ImageRectAt(const ResourceImage& image, int16_t top, int16_t left) {
    const CxImage* picture = image.Image();
    // With no image the result is an empty rectangle at the given point.
    if (!picture) return Rect16{top, left, top, left};
    // The sums go through 64 bits and ClampToInt16, so a large image cannot wrap the edges.
    return Rect16{top, left, ClampToInt16(int64_t{top} + picture->Height()), ClampToInt16(int64_t{left} + picture->Width())};
}

}  // namespace

ComboControl::ComboControl(MorvaneDialog& owner, int16_t item, ComponentCallback callback)
    : MenuControl(owner, item, callback) {}

ComboControl::~ComboControl() { Unlink(); }

bool ComboControl::Init() {
    // The colours are taken from the port as it stands before binding.
    SetColors(Port().backColor, Port().foreColor);
    return Attach();
}

void ComboControl::SetArrowImages(uint16_t resourceBase, int16_t normal, int16_t pressed) {
    // Both pictures are released first, so a zero or negative number leaves that picture empty.
    arrow_.Release();
    pressedArrow_.Release();
    if (normal > 0) arrow_.LoadPNG(resourceBase, normal);
    if (pressed > 0) pressedArrow_.LoadPNG(resourceBase, pressed);
}

void ComboControl::Draw() {
    ColorState colors(*this);
    DrawingPort& port = Port();
    const Rect16 item = ItemRect();
    ::PaintRect(port, item);
    const bool enabled = ItemEnabled();
    // A disabled item shows the pressed arrow, just as a pressed one does.
    const ResourceImage& arrow = (!enabled || pressed_) ? pressedArrow_ : arrow_;
    const int32_t arrowWidth = arrow.Image() ? static_cast<int32_t>(arrow.Image()->Width()) : 0;
    // A square or tall item shows only the arrow at its top-left, with no text.
    if (RectWidth(item) <= RectHeight(item)) {
        const Rect16 at = ImageRectAt(arrow, item.top, item.left);
        arrow.Draw(&port, &at, &item);
        return;
    }
    // On a wide item the arrow sits flush with the right edge, kArrowTop below the top.
    const int16_t arrowLeft = ClampToInt16(int64_t{item.right} - arrowWidth);
    const Rect16 at = ImageRectAt(arrow, ClampToInt16(item.top + kArrowTop), arrowLeft);
    arrow.Draw(&port, &at, &item);
    // With no menu, or a current entry outside 1..EntryCount, only the arrow is drawn.
    if (!Entries() || Current() < 1 || Current() > EntryCount()) return;
    const std::string text = EntryText(Entries(), Current());
    Rect16 textRect = item;
    // The text stops one pixel short of the arrow.
    textRect.right = ClampToInt16(arrowLeft - 1);
    const COLORREF formerPen = port.foreColor;
    PortColorState textColors(port, formerPen, enabled ? ControlLook::kText : ControlLook::kDisabledText);
    Owner().DrawItemText(text.c_str(), textRect, kEntryTextStyle, false);
}

bool ComboControl::Track(Point16 /*point*/) {
    POINT cursor{};
    GetCursorPos(&cursor);
    OpenAt(cursor.y);
    return false;
}

void ComboControl::Open() {
    POINT top{0, ItemRect().top};
    if (const HWND window = Owner().Window()) ClientToScreen(window, &top);
    OpenAt(top.y);
}

void ComboControl::OpenAt(LONG y) {
    const Rect16 item = ItemRect();
    POINT at{item.left, 0};
    const HWND window = Owner().Window();
    if (window) ClientToScreen(window, &at);
    // When the item's left edge maps to a negative screen x, the right edge is used instead.
    if (at.x < 0) {
        at = POINT{item.right, 0};
        if (window) ClientToScreen(window, &at);
    }
    at.y = y;
    // The pressed look ends with the press, also when a drawing call fails on the way.
    struct PressedLook {
        bool& pressed;
        explicit PressedLook(bool& flag) : pressed(flag) { pressed = true; }
        ~PressedLook() { pressed = false; }
    };
    {
        // The guard clears pressed_ even if Draw or TrackMenu throws, and the Draw after the block
        // then shows the normal arrow.
        PressedLook look(pressed_);
        Draw();
        // An empty menu is not opened, but the press is still drawn.
        if (EntryCount() > 0) TrackMenu(&at);
    }
    Draw();
}
