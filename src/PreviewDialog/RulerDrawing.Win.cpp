/*
 * Draws the preview dialog's rulers, the box where they meet and guide lines with GDI. DrawRuler
 * builds a whole ruler in a memory bitmap and copies it to the screen in one BitBlt. In that
 * bitmap it draws the white face, the edge line, the ticks and numbers from Rulers::MarksOnRuler,
 * and then the mouse mark. MakeRulerFont supplies the lettering. DrawDottedGuideLine inverts the
 * pixels it crosses, so a second call at the same place takes the line away.
 */
#include "RulerDrawing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr COLORREF kRulerFace = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kRulerInk = RGB(0x00, 0x00, 0x00);
// Pixel sizes given to the LOGFONT in MakeRulerFont.
constexpr int kFontHeight = 9, kFontWidth = 5;
// Where a label's number stands from the label: right of it and below the top edge across, below
// it down the vertical ruler, one digit every 8 pixels.
constexpr int kTextAcross = 1, kTextDown = 1, kDigitStart = 2, kDigitStep = 8;

void FillBox(HDC dc, int width, int height, COLORREF colour) {
    const RECT all{0, 0, width, height};
    const OwnedBrush face(CreateSolidBrush(colour));
    if (face) FillRect(dc, &all, face.Get());
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Every other pixel from (x, y) along one axis for `length` pixels, in the ink.
void DottedRun(HDC dc, int x, int y, bool down, int length) {
    // Sets the pixels at offsets 0, 2, 4, … below `length`. A run of 5 sets three pixels, at 0, 2
    // and 4.
    for (int i = 0; i < length; i += 2) SetPixelV(dc, down ? x : x + i, down ? y + i : y, kRulerInk);
}

}  // namespace

OwnedFont MakeRulerFont(HWND dialog) {
    LOGFONTW face{};
    // WM_GETFONT gives null for a dialog using the system font. When there is no font, or its
    // LOGFONT can't be read, the stock GUI font's LOGFONT is used instead. Only the size, weight,
    // italic and underline are changed afterwards, so the face name is kept.
    HFONT dialogFont = dialog ? reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)) : nullptr;
    if (!dialogFont || !GetObjectW(dialogFont, sizeof face, &face))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    // A negative lfHeight asks GDI for a character height of 9 pixels rather than a cell height.
    face.lfHeight = -kFontHeight;
    face.lfWidth = kFontWidth;
    face.lfWeight = FW_NORMAL;
    face.lfItalic = FALSE;
    face.lfUnderline = FALSE;
    return OwnedFont(CreateFontIndirectW(&face));
}

void DrawRuler(HDC dc, const RulerPicture& ruler, HFONT font) {
    const int width = ruler.box.right - ruler.box.left, height = ruler.box.bottom - ruler.box.top;
    // An empty or inverted box draws nothing.
    if (width <= 0 || height <= 0) return;
    const OwnedMemoryDC memory(CreateCompatibleDC(dc));
    const OwnedBitmap picture(CreateCompatibleBitmap(dc, width, height));
    // If either object can't be made, the screen is left untouched.
    if (!memory || !picture) return;
    const HDC m = memory.Get();
    const SelectedObject bitmap(m, picture.Get());
    FillBox(m, width, height, kRulerFace);
    const OwnedPen ink(CreatePen(PS_SOLID, 1, kRulerInk));
    const SelectedObject pen(m, ink.Get());
    const SelectedObject lettering(m, font);
    SetBkMode(m, TRANSPARENT);
    SetTextColor(m, kRulerInk);

    // Mark positions run along `length`, and tick lengths along `thickness`.
    const int length = ruler.vertical ? height : width;
    const int thickness = ruler.vertical ? width : height;
    // The edge next to the image: the bottom of the top ruler, the right of the left one.
    if (ruler.vertical) Line(m, width - 1, 0, width - 1, height);
    else Line(m, 0, height - 1, width, height - 1);
    for (const Rulers::RulerMark& mark : Rulers::MarksOnRuler(ruler.step, ruler.zero, length, thickness)) {
        // Ticks rise from the edge next to the image. On a vertical ruler 16 wide, a tick of
        // length 4 runs from x 12 to 16.
        if (ruler.vertical) Line(m, width - mark.length, mark.position, width, mark.position);
        else Line(m, mark.position, height - mark.length, mark.position, height);
        if (!mark.label) continue;
        char number[24];
        // A 64-bit value with its sign fits in 24 bytes. A negative result means the conversion
        // failed, and that label is skipped.
        const int digits = std::snprintf(number, sizeof number, "%lld", static_cast<long long>(mark.value));
        if (digits <= 0) continue;
        if (!ruler.vertical) {
            // The number's top sits at y 0 (kTextDown - 1), one pixel right of the tick.
            TextOutA(m, mark.position + kTextAcross, kTextDown - 1, number, digits);
            continue;
        }
        // The digits are stacked one under the other. The number 120 at mark 40 puts its digits at
        // y 41, 49 and 57.
        for (int i = 0; i < digits && i < static_cast<int>(sizeof number); ++i)
            TextOutA(m, 2, mark.position + kDigitStart + i * kDigitStep - 1, number + i, 1);
    }
    // A mark of -1, or one past the ruler's length, draws nothing.
    if (ruler.mark >= 0 && ruler.mark < length) {
        // On the vertical ruler the mark is a horizontal dotted run across the ruler at the
        // mouse's y, and on the horizontal ruler it is a vertical run.
        if (ruler.vertical) DottedRun(m, 0, ruler.mark, false, width);
        else DottedRun(m, ruler.mark, 0, true, height);
    }
    BitBlt(dc, ruler.box.left, ruler.box.top, width, height, m, 0, 0, SRCCOPY);
}

void DrawRulerCorner(HDC dc, const RECT& corner) {
    const OwnedBrush face(CreateSolidBrush(kRulerFace));
    if (face) FillRect(dc, &corner, face.Get());
    // The dotted cross stands 5 pixels in from the right and bottom edges. For a corner spanning 0
    // to 16, it lies at x 11 and y 11.
    const int x = corner.right - 5, y = corner.bottom - 5;
    DottedRun(dc, x, corner.top, true, corner.bottom - corner.top);
    DottedRun(dc, corner.left, y, false, corner.right - corner.left);
    const OwnedPen ink(CreatePen(PS_SOLID, 1, kRulerInk));
    const SelectedObject pen(dc, ink.Get());
    // These lines carry the rulers' edges next to the image on through the corner.
    Line(dc, corner.right - 1, corner.top, corner.right - 1, corner.bottom);
    Line(dc, corner.left, corner.bottom - 1, corner.right, corner.bottom - 1);
}

void DrawDottedGuideLine(HDC dc, const RECT& clip, bool vertical, int32_t at) {
    const SaveClip clipped(dc, clip);
    // R2_NOT inverts whatever is under the pen, whatever the pen's colour, so drawing twice
    // restores the pixels. The previous mode is put back at the end.
    const int previous = SetROP2(dc, R2_NOT);
    LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
    // A cosmetic PS_ALTERNATE pen sets every other pixel, which gives the dotted look.
    const OwnedPen dotted(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr));
    const SelectedObject pen(dc, dotted.Get());
    if (vertical) Line(dc, at, clip.top, at, clip.bottom);
    else Line(dc, clip.left, at, clip.right, at);
    SetROP2(dc, previous);
}
