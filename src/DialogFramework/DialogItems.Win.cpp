// The dialog's items: the table built from the template's child windows, the value every item
// carries, typed numbers checked against their bounds, focus, the default item, item texts and
// rectangles, control notifications and scroll messages, and the items of an appended template.
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "AlertTexts.h"
#include "Alerts.h"
#include "DialogNumbers.h"
#include "DialogState.h"
#include "Errors.h"
#include "MorvaneDialog.h"
#include "ThisModule.h"
#include "ToolkitState.h"
#include "Utf.h"
#include "WindowServices.h"

namespace {

// Items are parked by moving their windows this far, and GetItemRect adds it back so that callers
// see the place the item stands for.
constexpr int kParkOffset = 10000;   // how far a parked item's window stands from its place

// The kind of a window by its class name: the upper-cased first letter after the name's first
// '_' (within its first 63 characters): "msctls_progress32" is a progress bar, "msctls_trackbar32"
// a track bar, "SysTabControl32" a tab control, "Static" static text, an edit control editable
// text.
uint8_t KindOfWindow(HWND window) {
    // GetClassNameA truncates the class name to 63 characters and terminates it, so the zeroed
    // buffer is always a valid string.
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (_stricmp(name, "Edit") == 0) return ItemKind::kTextEdit;
    const char* start = name;
    // A name without '_' is read from its start, so "SysTabControl32" gives 'S','Y', "Static"
    // gives 'S','T' and "ScrollBar" gives 'S','C', which falls to the scroll bar case;
    // "msctls_progress32" gives 'P'.
    if (const char* underscore = std::strchr(name, '_')) start = underscore + 1;
    const auto upper = [](char c) { return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    const uint8_t first = upper(start[0]);
    // The second letter is read only when there is a first one, so an empty class name never reads
    // past its terminator.
    const uint8_t second = start[0] ? upper(start[1]) : 0;
    if (first == 'S' && second == 'Y') return ItemKind::kTabControl;
    if (first == 'S' && second == 'T') return ItemKind::kStaticText;
    if (first == 'S') return ItemKind::kScrollBar;
    // Any other class is identified by its first letter alone, for example 'B' for "Button", 'C'
    // for "ComboBox" and 'L' for "ListBox".
    return first;
}

// Splits a tab control's window text into its tabs: each blank-separated word, in order.
void SplitTabLabels(HWND tabs) {
    // Only the first 255 bytes of the window text are split, so later words are dropped.
    char text[256] = {};
    GetWindowTextA(tabs, text, sizeof text);
    // Existing tabs are removed first, so calling this again rebuilds the tabs instead of adding
    // to them.
    SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0);
    int index = 0;
    const char* p = text;
    while (*p) {
        while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
        if (!*p) break;
        char word[256] = {};
        size_t length = 0;
        // The limit keeps room for a two-byte character plus the terminator: a word is cut at 253
        // bytes and the rest of it becomes the next tab.
        while (*p && static_cast<unsigned char>(*p) > ' ' && length + 2 < sizeof word) {
            // A DBCS lead byte is copied together with its trail byte, so a double-byte character
            // is never split between two tabs.
            if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) word[length++] = *p++;
            word[length++] = *p++;
        }
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = word;
        // Tabs are inserted at increasing indexes, so they keep the order of the words in the
        // text.
        SendMessageA(tabs, TCM_INSERTITEMA, index++, reinterpret_cast<LPARAM>(&item));
    }
}

// Themes draw the controls in colours of their own; the dialogs draw in theirs.
void ClearVisualTheme(HWND window) {
    using SetWindowThemeProc = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // The lookup runs once per process and the library is left loaded; when uxtheme.dll or its
    // export is missing, controls keep their theme.
    static const SetWindowThemeProc setTheme = [] {
        const HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
        return uxtheme ? reinterpret_cast<SetWindowThemeProc>(
                             reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme")))
                       : nullptr;
    }();
    // A theme name of a single blank matches no visual style class, so the control falls back to
    // classic drawing in the dialog's colours.
    if (setTheme) setTheme(window, L" ", L" ");
}

// These accessors return the stored bounds, which GetItemRange then overrides for kinds whose
// control keeps its own range.
double MinimumOf(const DialogItemRecord& r) { return r.minimum; }
double MaximumOf(const DialogItemRecord& r) { return r.maximum; }

}  // namespace

// ---- The table

void MorvaneDialog::BuildItemTable() {
    // Items are the consecutive control ids starting at 1; counting stops at the first missing id,
    // so a control placed after a gap never enters the table.
    const HWND window = port_.window;
    int16_t count = 0;
    while (count < 32767 && GetDlgItem(window, count + 1)) ++count;
    // The table is emptied before it is reallocated, so a failed allocation leaves no stale
    // records behind.
    items_.clear();
    try {
        items_.assign(static_cast<size_t>(count), DialogItemRecord{});
    } catch (const std::bad_alloc&) {
        // After a failed allocation, zeroing the count keeps ItemRecord from indexing the empty
        // vector before the error is thrown.
        itemCount_ = 0;
        THROW_IF_ERROR(Err::MemoryFull);
    }
    itemCount_ = count;
    HWND previous = nullptr;
    for (int16_t n = 1; n <= count; ++n) {
        DialogItemRecord& record = items_[n - 1];
        // Each record's index is its id minus 1, which is the mapping ItemRecord relies on.
        record.window = GetDlgItem(window, n);
        record.kind = KindOfWindow(record.window);
        // Tab controls get their tabs here from their template text, once for each rebuild.
        if (record.kind == ItemKind::kTabControl) SplitTabLabels(record.window);
        // The status item stretches with the dialog's width and keeps its distance from the bottom
        // edge.
        if (n == statusItem_) record.flags |= kItemStretchesWidth | kItemFollowsBottom;
        // Tab order follows the item numbers.
        SetWindowPos(record.window, previous ? previous : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        // Each window is inserted just after the previous one in the z-order (the first goes to
        // the top), and dialogs move keyboard focus in z-order.
        previous = record.window;
        ClearVisualTheme(record.window);
    }
}

// The listed items are placed at the top of the z-order in the given order, and any unlisted items
// keep their relative order after them.
void MorvaneDialog::SetTabOrder(std::span<const int16_t> items) {
    HWND previous = HWND_TOP;
    for (const int16_t item : items) {
        const HWND window = ItemWindow(item);
        // Numbers that name no item are skipped, and the next valid item follows the last one
        // placed.
        if (!window) continue;
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        previous = window;
    }
}

// Returns null for any number outside 1 to itemCount_.
HWND MorvaneDialog::ItemWindow(int16_t item) const {
    const DialogItemRecord* record = ItemRecord(item);
    return record ? record->window : nullptr;
}

// Both the count and the vector size are checked, so a number is valid only while both cover it.
const DialogItemRecord* MorvaneDialog::ItemRecord(int16_t item) const {
    if (item < 1 || item > itemCount_ || static_cast<size_t>(item) > items_.size()) return nullptr;
    return &items_[item - 1];
}

DialogItemRecord* MorvaneDialog::ItemRecord(int16_t item) {
    // The non-const overload reuses the const bounds check instead of repeating it.
    return const_cast<DialogItemRecord*>(static_cast<const MorvaneDialog*>(this)->ItemRecord(item));
}

// ---- Values

void MorvaneDialog::SetItemValue(int16_t item, double value, bool select) {
    // Non-finite values are ignored entirely, and the stored value stays unchanged.
    DialogItemRecord* record = ItemRecord(item);
    if (!record || !std::isfinite(value)) return;
    const HWND control = record->window;
    // Controls take whole numbers: 2.5 and 2.4 differ here only after RoundToInt has been applied.
    const int rounded = RoundToInt(value);
    switch (ItemKind::Letter(record->kind)) {
        case ItemKind::kButton:
            // Any value of 1 or more checks the button, and anything lower unchecks it.
            CheckDlgButton(port_.window, item, rounded >= 1 ? BST_CHECKED : BST_UNCHECKED);
            break;
        // Combo box, list box and tab values count from 1, so a value of 3 selects index 2 and a
        // value of 0 passes -1.
        case ItemKind::kComboBox: SendMessageA(control, CB_SETCURSEL, rounded - 1, 0); break;
        case ItemKind::kListBox: SendMessageA(control, LB_SETCURSEL, rounded - 1, 0); break;
        case ItemKind::kProgressBar: SendMessageA(control, PBM_SETPOS, rounded, 0); break;
        case ItemKind::kScrollBar:
            // The position is set only when the rounded range is not empty; for an unset range the
            // value is stored but not shown.
            if (RoundToInt(record->minimum) < RoundToInt(record->maximum)) {
                SCROLLINFO info{sizeof info, SIF_POS};
                info.nPos = rounded;
                SetScrollInfo(control, SB_CTL, &info, TRUE);
            }
            break;
        // The position is truncated to 16 bits before it is sent.
        case ItemKind::kTrackBar: SendMessageA(control, TBM_SETPOS, TRUE, static_cast<int16_t>(rounded)); break;
        case ItemKind::kTabControl: SendMessageA(control, TCM_SETCURSEL, rounded - 1, 0); break;
        case ItemKind::kInteger:
        case ItemKind::kReal:
        case ItemKind::kStaticText:
            // Number text is rewritten only when the value moves by more than half a unit or the
            // text is marked as not current, so the user's own formatting is not replaced by a
            // tiny change.
            if (std::fabs(value - record->value) > HalfUnit(*record) || !record->textCurrent) {
                record->textCurrent = 1;
                char text[kItemTextMax + 1] = {};
                // The text is set only when formatting succeeds; otherwise the old text stays
                // while the stored value still changes.
                if (FormatNumber(text, sizeof text, value, record, Dialogs().chars) == 0) SetItemText(item, text, select);
            }
            break;
        default:
            break;
    }
    // Every kind, including those without a control state, stores the value as a float, which
    // limits its precision.
    record->value = static_cast<float>(value);
}

double MorvaneDialog::GetItemValue(int16_t item) {
    DialogItemRecord* record = ItemRecord(item);
    if (!record) return 0.0;
    const HWND control = record->window;
    double value = 0.0;
    switch (ItemKind::Letter(record->kind)) {
        case ItemKind::kInteger:
        case ItemKind::kReal:
            // Number items return the value that validation last stored, not a fresh parse of
            // their text.
            return record->value;
        case ItemKind::kButton: value = IsDlgButtonChecked(port_.window, item) == BST_CHECKED ? 1 : 0; break;
        // Combo and list boxes return the raw selected index, which is -1 when nothing is
        // selected.
        case ItemKind::kComboBox: value = static_cast<double>(SendMessageA(control, CB_GETCURSEL, 0, 0)); break;
        case ItemKind::kListBox: value = static_cast<double>(SendMessageA(control, LB_GETCURSEL, 0, 0)); break;
        case ItemKind::kProgressBar: value = static_cast<double>(SendMessageA(control, PBM_GETPOS, 0, 0)); break;
        case ItemKind::kScrollBar: {
            SCROLLINFO info{sizeof info, SIF_POS};
            GetScrollInfo(control, SB_CTL, &info);
            value = info.nPos;
            break;
        }
        case ItemKind::kTrackBar:
            // Track bar positions are read as signed 16-bit values, the width they were set with.
            value = static_cast<int16_t>(SendMessageA(control, TBM_GETPOS, 0, 0));
            break;
        // Tabs are numbered from 1, so the first tab gives 1.
        case ItemKind::kTabControl: value = static_cast<double>(SendMessageA(control, TCM_GETCURSEL, 0, 0)) + 1; break;
        default:
            // Kinds without a readable state return 0 and leave the stored value untouched.
            return 0.0;
    }
    record->value = static_cast<float>(value);
    return value;
}

int16_t MorvaneDialog::GetItemRounded(int16_t item) {
    // Numbers below 1 return 0 without a lookup.
    if (item < 1) return 0;
    return RoundToInt16(GetItemValue(item));
}

void MorvaneDialog::SetItemRange(int16_t item, double minimum, double maximum) {
    DialogItemRecord* record = ItemRecord(item);
    if (!record || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
    // A bound at or beyond kNoBoundMagnitude leaves the stored bound as it was.
    if (minimum > -kNoBoundMagnitude) record->minimum = static_cast<float>(minimum);
    // The maximum is never below the minimum: SetItemRange(n, 5, 2) stores 5 and 5.
    const double top = std::max(minimum, maximum);
    if (top < kNoBoundMagnitude) record->maximum = static_cast<float>(top);
    const HWND control = record->window;
    // Controls get the stored bounds, which may include bounds kept from an earlier call.
    const int low = RoundToInt(record->minimum), high = RoundToInt(record->maximum);
    switch (ItemKind::Letter(record->kind)) {
        case ItemKind::kProgressBar:
            // Progress bar and track bar ranges are packed as two signed 16-bit halves, so larger
            // bounds wrap.
            SendMessageA(control, PBM_SETRANGE, 0, MAKELPARAM(static_cast<int16_t>(low), static_cast<int16_t>(high)));
            break;
        case ItemKind::kScrollBar: {
            SCROLLINFO info{sizeof info, SIF_RANGE | SIF_DISABLENOSCROLL};
            info.nMin = low;
            info.nMax = high;
            if (record->pageStep >= 1) {
                info.fMask |= SIF_PAGE;
                info.nPage = record->pageStep;
                // With a page the scroll maximum grows by page minus 1 so that the thumb's leading
                // edge can reach high: low 0, high 100 and page 10 give nMax 109.
                info.nMax = high + record->pageStep - 1;
            }
            SetScrollInfo(control, SB_CTL, &info, TRUE);
            break;
        }
        case ItemKind::kTrackBar:
            SendMessageA(control, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<int16_t>(low), static_cast<int16_t>(high)));
            break;
        default:
            break;
    }
}

// Both outputs are 0 for an unknown item.
void MorvaneDialog::GetItemRange(int16_t item, double& minimum, double& maximum) {
    const DialogItemRecord* record = ItemRecord(item);
    minimum = maximum = 0.0;
    if (!record) return;
    minimum = MinimumOf(*record);
    maximum = MaximumOf(*record);
    const HWND control = record->window;
    switch (ItemKind::Letter(record->kind)) {
        case ItemKind::kComboBox:
            minimum = 1;
            // Combo and list ranges are always 1 to the entry count, matching the 1-based values
            // SetItemValue takes.
            maximum = static_cast<double>(SendMessageA(control, CB_GETCOUNT, 0, 0));
            break;
        case ItemKind::kListBox:
            minimum = 1;
            maximum = static_cast<double>(SendMessageA(control, LB_GETCOUNT, 0, 0));
            break;
        case ItemKind::kProgressBar:
            // PBM_GETRANGE with TRUE returns the low limit and with FALSE the high limit.
            minimum = static_cast<double>(SendMessageA(control, PBM_GETRANGE, TRUE, 0));
            maximum = static_cast<double>(SendMessageA(control, PBM_GETRANGE, FALSE, 0));
            break;
        case ItemKind::kScrollBar: {
            SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE};
            GetScrollInfo(control, SB_CTL, &info);
            minimum = info.nMin;
            // This undoes the page extension made by SetItemRange: nMax 109 with page 10 gives
            // back 100.
            maximum = info.nMax - static_cast<int>(info.nPage) + 1;
            break;
        }
        case ItemKind::kTrackBar:
            minimum = static_cast<int16_t>(SendMessageA(control, TBM_GETRANGEMIN, 0, 0));
            maximum = static_cast<int16_t>(SendMessageA(control, TBM_GETRANGEMAX, 0, 0));
            break;
        default:
            break;
    }
}

void MorvaneDialog::SetItemNumber(int16_t item, const char* format, double minimum, double maximum) {
    DialogItemRecord* record = ItemRecord(item);
    // An unknown item is reported as a bad format.
    if (!record) THROW_IF_ERROR(NumberParse::kBadFormat);
    if (const ErrorCode code = ApplyNumberFormat(*record, format)) THROW_IF_ERROR(code);
    // The format is applied first, and the default button is re-enabled or disabled before the
    // range is set.
    UpdateDefaultEnable();
    SetItemRange(item, minimum, maximum);
}

// ---- Typed numbers

int16_t MorvaneDialog::ValidateEditItem(int16_t item) {
    DialogItemRecord* record = ItemRecord(item);
    // Non-editable items and unknown numbers are returned unchanged.
    if (!record || !ItemKind::IsEditable(record->kind)) return item;
    char text[kItemTextMax + 1] = {};
    GetItemText(item, text, sizeof text);
    if (item == focus_.item && focus_.stepped) {
        // A step by Up or Down is a hit even at a bound, where the text stayed as it was.
        focus_.stepped = false;
        lstrcpynA(focus_.acceptedText, text, sizeof focus_.acceptedText);
        return item;
    }
    // Text that matches the last accepted text, ignoring case, is no change.
    if (item == focus_.item && _stricmp(text, focus_.acceptedText) == 0) return 0;
    if (record->kind == ItemKind::kTextEdit) {
        // A width of 0 means no length limit.
        if (record->width > 0 && std::strlen(text) > record->width) {
            char limit[16];
            wsprintfA(limit, "%u", static_cast<unsigned>(record->width));
            if (!alertsOff_) Alert(this, ItemAlert::kTextTooLong, limit);
            // Too long text is replaced by the last accepted text when the item has focus and by
            // empty text otherwise.
            SetItemText(item, focus_.item == item ? focus_.acceptedText : "", true);
            return 0;
        }
        if (item == focus_.item) lstrcpynA(focus_.acceptedText, text, sizeof focus_.acceptedText);
        return item;
    }
    // Editable items that are neither plain text nor numbers are returned as hits without parsing.
    if (!ItemKind::IsNumber(record->kind)) return item;
    // Pending state is cleared first and is set again below only for text that is still
    // incomplete.
    if (item == focus_.item) focus_.pendingEdit = false;
    double typed = 0.0;
    const ErrorCode result = ParseNumber(text, typed, *record, Dialogs().chars);
    if (result == NumberParse::kValid) {
        // The tolerance is a millionth of the last shown digit: with 2 decimals a parsed number
        // within 1e-8 of the stored value is the same number.
        const double tolerance = std::pow(10.0, -record->decimals) * 1e-6;
        const bool same = std::fabs(typed - record->value) < tolerance;
        // The stored value changes only for a different number, so validating the same text twice
        // reports a hit only once.
        if (!same) record->value = static_cast<float>(typed);
        if (item == focus_.item) lstrcpynA(focus_.acceptedText, text, sizeof focus_.acceptedText);
        return same ? 0 : item;
    }
    // For example, with a minimum of 10, typing "1" on the way to "15" stores 10 and reports a
    // hit, with no alert.
    if (result == NumberParse::kBelowMinimum && record->minimum > 0 && typed >= 0) {
        // A number still being typed towards the minimum: hold the minimum, say nothing yet.
        record->value = record->minimum;
        if (item == focus_.item) focus_.pendingEdit = true;
        return item;
    }
    // Empty text is not an error and is no hit; TrackFocus restores the item when focus leaves.
    if (result == NumberParse::kEmpty) {
        if (item == focus_.item) focus_.pendingEdit = true;
        return 0;
    }
    RunAlertForNumber(item, result);
    return 0;
}

// Returns a hit either for a change found by validation or for Enter on text that was already
// accepted.
int16_t MorvaneDialog::EnterEditItem(int16_t item) {
    if (const int16_t validated = ValidateEditItem(item)) return validated;
    // Taken already as it was typed: entering it is a hit all the same. Text that is no number,
    // or none, stays unentered (the validation has said why).
    char text[kItemTextMax + 1] = {};
    GetItemText(item, text, sizeof text);
    // Text that is still pending, or that differs from the accepted text, is not entered.
    const bool accepted = item == focus_.item && !focus_.pendingEdit && _stricmp(text, focus_.acceptedText) == 0;
    return accepted ? item : 0;
}

void MorvaneDialog::RunAlertForNumber(int16_t item, ErrorCode parseResult) {
    // The caller must pass a valid item number, because the vector is indexed without a bounds
    // check.
    DialogItemRecord& record = items_[item - 1];
    const NumberChars& chars = Dialogs().chars;
    const bool integer = ItemKind::Letter(record.kind) == ItemKind::kInteger;
    char low[64] = {}, high[64] = {};
    // A bound counts only when it is set and can be formatted, and this chooses which alert and
    // texts are used.
    const bool hasMinimum = record.minimum > -kNoBoundMagnitude &&
                            FormatNumber(low, sizeof low, record.minimum, &record, chars) == 0;
    const bool hasMaximum = record.maximum < kNoBoundMagnitude &&
                            FormatNumber(high, sizeof high, record.maximum, &record, chars) == 0;
    const bool outside = parseResult == NumberParse::kAboveMaximum || parseResult == NumberParse::kBelowMinimum;
    // With alerts off the answer defaults to 1, so a number outside its range is clamped silently.
    int16_t answer = 1;
    if (!alertsOff_) {
        const int16_t alert = NumberAlertFor(parseResult, integer, hasMinimum, hasMaximum);
        // The first text is the minimum when it exists and otherwise the maximum; the second text
        // is given only when both bounds exist.
        const char* first = hasMinimum ? low : (hasMaximum ? high : nullptr);
        const char* second = hasMinimum && hasMaximum ? high : nullptr;
        // The blanks that pad a number to its width do not belong in a sentence.
        while (first && *first == ' ') ++first;
        while (second && *second == ' ') ++second;
        answer = Alert(this, alert, first, second);
    }
    // When the number is outside its range and the alert is answered with 1, the value becomes the
    // bound it crossed and is shown and selected in the item.
    if (outside && answer == 1) {
        const double bound = parseResult == NumberParse::kAboveMaximum ? record.maximum : record.minimum;
        record.value = static_cast<float>(bound);
        // The hit for the item is reported before the hit for 0.
        ItemHit(item);
        ItemHit(0);
        char text[kItemTextMax + 1] = {};
        FormatNumber(text, sizeof text, bound, &record, chars);
        SetItemText(item, text, true);
        // The clamped text becomes the accepted text, so validating it again reports no change.
        if (item == focus_.item) lstrcpynA(focus_.acceptedText, text, sizeof focus_.acceptedText);
        return;
    }
    // Every other result shows the stored value again in place of the rejected text.
    WriteValueBack(item);
}

void MorvaneDialog::WriteValueBack(int16_t item) {
    DialogItemRecord& record = items_[item - 1];
    char text[kItemTextMax + 1] = {};
    // When formatting fails, the item keeps the rejected text.
    if (FormatNumber(text, sizeof text, record.value, &record, Dialogs().chars) != 0) return;
    SetItemText(item, text, true);
    if (item == focus_.item) lstrcpynA(focus_.acceptedText, text, sizeof focus_.acceptedText);
}

int16_t MorvaneDialog::StepNumberEdit(int16_t key, uint16_t modifiers) {
    DialogItemRecord* record = ItemRecord(focus_.item);
    // Returns -1 when no item has focus.
    if (!record) return -1;
    // One step is one unit of the last decimal, ten with Shift: with 1 decimal, 2.5 becomes 2.6 on
    // Up and 3.5 on Shift+Up.
    const double unit = std::pow(10.0, -record->decimals) * ((modifiers & kModifierShift) ? 10 : 1);
    double value = record->value + (key == DialogKeyCode::kUp ? unit : -unit);
    // The step stops at the stored bounds, so at a bound the text can remain as it was.
    value = std::clamp(value, static_cast<double>(record->minimum), static_cast<double>(record->maximum));
    record->value = static_cast<float>(value);
    char text[kItemTextMax + 1] = {};
    if (FormatNumber(text, sizeof text, value, record, Dialogs().chars) == 0) {
        record->textCurrent = 1;
        SetItemText(focus_.item, text, true);
    }
    // The flag makes the next validation report the step as a hit even when the text did not
    // change.
    focus_.stepped = true;
    return focus_.item;
}

bool MorvaneDialog::FilterNumberKey(int16_t key) {
    const DialogItemRecord* record = ItemRecord(focus_.item);
    const NumberChars& chars = Dialogs().chars;
    // Only the low byte of the key is compared.
    const char c = static_cast<char>(key);
    // Without a focused record no key counts as a real number, so the decimal character is
    // refused.
    const bool real = record && ItemKind::Letter(record->kind) == ItemKind::kReal;
    if ((c >= '0' && c <= '9') || c == chars.plus || c == chars.minus || c == chars.thousands ||
        (real && c == chars.decimal))
        return true;
    MessageBeep(MB_ICONEXCLAMATION);
    return false;
}

// ---- Texts

void MorvaneDialog::SetItemText(int16_t item, const char* text, bool select) {
    // Unknown items are ignored.
    const HWND control = ItemWindow(item);
    if (!control) return;
    // While this count is raised CommandToItem reports nothing, so the EN_CHANGE caused by setting
    // text here is not taken as a user edit.
    ++notificationSuppress_;
    struct Lower {
        int32_t& count;
        ~Lower() { --count; }
    } lower{notificationSuppress_};
    // New text replaces anything the user was still typing.
    if (item == focus_.item) focus_.pendingEdit = false;
    // Null text changes nothing and only applies the selection.
    if (text) {
        // The texts inside are UTF-8, as the string table's labels and the layers' names come.
        SetWindowTextW(control, Utf8ToUtf16(text).c_str());
        ::InvalidateRect(control, nullptr, FALSE);
    }
    // With select set the item takes focus and all of its text is selected; otherwise all text is
    // selected only if the item already had focus.
    if (select) {
        SetFocus(control);
        SendMessageA(control, EM_SETSEL, 0, -1);
    } else if (GetFocus() == control) {
        SendMessageA(control, EM_SETSEL, 0, -1);
    }
}

size_t MorvaneDialog::GetItemText(int16_t item, char* buffer, size_t bufferSize) const {
    // Returns 0 without writing when there is no buffer.
    if (!buffer || bufferSize == 0) return 0;
    // The buffer is emptied first, so an unknown item gives empty text.
    buffer[0] = 0;
    const HWND control = ItemWindow(item);
    if (!control) return 0;
    wchar_t wide[kItemTextMax + 1] = {};
    // At most kItemTextMax UTF-16 units are read; a negative length is treated as 0.
    const int length = GetWindowTextW(control, wide, static_cast<int>(kItemTextMax + 1));
    const std::string utf8 = Utf16ToUtf8(std::wstring_view(wide, static_cast<size_t>(std::max(0, length))));
    // The copy is limited to the smaller of the buffer and kItemTextMax + 1 bytes.
    CopyBoundedUtf8(utf8.data(), utf8.size(), buffer, std::min(bufferSize, kItemTextMax + 1));
    // Returns the length in bytes of the UTF-8 text that was written.
    return std::strlen(buffer);
}

// ---- Enabling, focus and the default item

void MorvaneDialog::MoveFocusOnBeforeDisabling(HWND control) {
    // This acts only when the control has focus.
    if (GetFocus() != control) return;
    const HWND window = Window();
    // Focus goes to the next tab stop, then to the owner's window and then to the dialog itself,
    // so the focus never stays on a disabled window.
    const HWND next = window ? GetNextDlgTabItem(window, control, FALSE) : nullptr;
    if (next && next != control) {
        SetFocus(next);
    } else if (owner_ && owner_->Window()) {
        SetFocus(owner_->Window());
    } else if (window) {
        SetFocus(window);
    }
}

void MorvaneDialog::EnableItem(int16_t item, bool enable, int16_t entry) {
    DialogItemRecord* record = ItemRecord(item);
    if (!record) return;
    // An entry of 1 or more enables or disables one entry, storing 1 or 0 as its item data at
    // index entry minus 1, and leaves the window enabled.
    if (entry >= 1) {
        // Any kind other than a list box gets the combo box message.
        const UINT message = ItemKind::Letter(record->kind) == ItemKind::kListBox ? LB_SETITEMDATA : CB_SETITEMDATA;
        SendMessageA(record->window, message, entry - 1, enable ? 1 : 0);
        return;
    }
    // Focus moves on before the window is disabled.
    if (!enable) MoveFocusOnBeforeDisabling(record->window);
    EnableWindow(record->window, enable);
}

void MorvaneDialog::SetFocusItem(int16_t item) {
    // Focus changes made here produce no item notifications.
    ++notificationSuppress_;
    struct Lower {
        int32_t& count;
        ~Lower() { --count; }
    } lower{notificationSuppress_};
    if (item == 0) {
        // Item 0 hands focus to the owner's window, if there is one.
        if (owner_ && owner_->Window()) SetFocus(owner_->Window());
        return;
    }
    const DialogItemRecord* record = ItemRecord(item);
    if (!record) return;
    SetFocus(record->window);
    // Editable items get all of their text selected.
    if (ItemKind::IsEditable(record->kind)) SendMessageA(record->window, EM_SETSEL, 0, -1);
}

int16_t MorvaneDialog::GetFocusedItem() const {
    const HWND focus = GetFocus();
    const HWND window = Window();
    // Only a direct child of the dialog counts, so focus inside a child of a control gives 0.
    if (!focus || !window || GetParent(focus) != window) return 0;
    const int id = GetDlgCtrlID(focus);
    // Ids outside the item table, such as those of windows the table does not list, give 0.
    return (id >= 1 && id <= itemCount_) ? static_cast<int16_t>(id) : 0;
}

void MorvaneDialog::SetDefaultItem(int16_t item) {
    // The flag is set even for item 0.
    hasDefault_ = true;
    const HWND window = port_.window;
    // Button styles are swapped only before the dialog is open; once it is open, DM_SETDEFID alone
    // marks the default.
    if (window && !open_) {
        if (const HWND button = ItemWindow(item)) SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // The old default loses its style only when it is a different item.
        if (const HWND old = ItemWindow(defaultItem_); old && defaultItem_ != item)
            SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    if (window) SendMessageA(window, DM_SETDEFID, item, 0);
    defaultItem_ = item;
}

// Returns true when any record is flagged invalid.
bool MorvaneDialog::HasInvalidItem() const {
    for (const DialogItemRecord& record : items_)
        if (record.flags & kItemValueInvalid) return true;
    return false;
}

void MorvaneDialog::UpdateDefaultEnable() {
    const HWND button = ItemWindow(defaultItem_);
    if (!button) return;
    // The default button stays disabled while any item holds an invalid value.
    const bool enable = !HasInvalidItem();
    if (!enable) MoveFocusOnBeforeDisabling(button);
    EnableWindow(button, enable);
}

// ---- Rectangles and regions

Rect16 MorvaneDialog::GetItemRect(int16_t item) const {
    const DialogItemRecord* record = ItemRecord(item);
    const HWND window = port_.window;
    // Unknown items, items without a window and a dialog without a window give an empty rectangle.
    if (!record || !record->window || !window) return Rect16{};
    RECT r{};
    GetWindowRect(record->window, &r);
    // Screen coordinates are converted to the dialog's client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    // For a parked item this gives the place the item stands for, not where its window is.
    if (record->parked) OffsetRect(&r, kParkOffset, kParkOffset);
    return ToRect16(r);
}

void MorvaneDialog::HideItems23To25() {
    // Only items that exist are hidden, so a dialog with fewer than 25 items hides fewer of them.
    for (int16_t n = 23; n <= 25 && n <= itemCount_; ++n) ShowWindow(ItemWindow(n), SW_HIDE);
}

void MorvaneDialog::DrawItemText(const char* text, const Rect16& rect, uint16_t style, bool erase) {
    // Null text draws nothing and also erases nothing.
    if (!text) return;
    PortDC dc(port_);
    if (!dc) return;
    RECT r = ToRECT(rect);
    if (erase) FillRect(dc.Get(), &r, port_.backBrush.Get());
    if (port_.font) SelectObject(dc.Get(), port_.font.Get());
    SetTextColor(dc.Get(), port_.foreColor);
    SetBkColor(dc.Get(), port_.backColor);
    SetBkMode(dc.Get(), TRANSPARENT);
    // Style 0x80 ends cut text with a path ellipsis and any other style with an end ellipsis; the
    // text is always one line and '&' is not a prefix.
    UINT format = DT_NOPREFIX | DT_SINGLELINE | ((style & 0x80) ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS);
    if (style & 2) format |= DT_CENTER;
    if (style & 4) format |= DT_RIGHT;
    // Vertical placement needs the text's height, which DT_CALCRECT measures without drawing.
    if (style & (16 | 32)) {
        RECT measured = r;
        DrawTextExA(dc.Get(), const_cast<char*>(text), -1, &measured, format | DT_CALCRECT, nullptr);
        const int height = measured.bottom - measured.top;
        // For example, a rectangle 40 high and a text 16 high move the top down by 12.
        if (style & 16) r.top += ((r.bottom - r.top) - height) / 2;
        // With both bits set, bottom placement wins because it is applied last.
        if (style & 32) r.top = r.bottom - height;
    }
    DrawTextExA(dc.Get(), const_cast<char*>(text), -1, &r, format, nullptr);
}

void MorvaneDialog::UpdateRegion() {
    const HWND window = port_.window;
    if (!window) return;
    RECT client{};
    GetClientRect(window, &client);
    // The region starts as the whole client area, and the rectangle of each visible item is cut
    // out of it.
    OwnedRgn region = NewRectRgn(ToRect16(client));
    for (int16_t n = 1; n <= itemCount_; ++n) {
        const HWND control = ItemWindow(n);
        // Hidden items leave their area in the drawing region.
        if (!control || !IsWindowVisible(control)) continue;
        const Rect16 r = GetItemRect(n);
        OwnedRgn itemRegion = RegionOf(r);
        DiffRgn(region.Get(), itemRegion.Get(), region.Get());
    }
    // The new region replaces the old one, which the move releases.
    drawingRegion_ = std::move(region);
}

// ---- Focus tracking

void MorvaneDialog::TrackFocus(int16_t item) {
    // When focus leaves an item whose text is still pending, that item is restored before the new
    // focus is recorded.
    if (focus_.item != item && focus_.pendingEdit) {
        focus_.pendingEdit = false;
        if (DialogItemRecord* record = ItemRecord(focus_.item)) {
            if (ItemKind::IsNumber(record->kind)) {
                // Marking the text as not current forces SetItemValue to rewrite it from the
                // stored value even when the value did not change.
                record->textCurrent = 0;
                SetItemValue(focus_.item, record->value, false);
            } else {
                // Items that are not numbers get back the last text that was accepted.
                SetItemText(focus_.item, focus_.acceptedText, false);
            }
        }
    }
    // When focus stays on the same item, its accepted text is kept.
    if (focus_.item == item) return;
    focus_.item = item;
    const DialogItemRecord* record = ItemRecord(item);
    focus_.kind = record ? record->kind : 0;
    focus_.window = record ? record->window : nullptr;
    // The accepted text is cleared first, so items that are not editable have none.
    focus_.acceptedText[0] = 0;
    // The text of the newly focused editable item becomes its accepted text, which
    // ValidateEditItem compares against.
    if (record && ItemKind::IsEditable(record->kind)) GetItemText(item, focus_.acceptedText, sizeof focus_.acceptedText);
}

// ---- Notifications and scrolling

int16_t MorvaneDialog::CommandToItem(WORD id, WORD notification, HWND control) {
    // Returns -1 for notifications that are no hit, including every notification raised while text
    // or focus is set by code.
    if (notificationSuppress_ > 0) return -1;
    const DialogItemRecord* record = ItemRecord(static_cast<int16_t>(id));
    // An id must belong to the same window the table holds, which rejects commands from windows
    // that are not items.
    if (!record || record->window != control) return -1;
    const auto item = static_cast<int16_t>(id);
    // Editable items report only text changes.
    if (ItemKind::IsEditable(record->kind)) return notification == EN_CHANGE ? item : -1;
    switch (ItemKind::Letter(record->kind)) {
        case ItemKind::kListBox:
            // A double click is recorded globally and also reported as a hit.
            if (notification == LBN_DBLCLK) Dialogs().doubleClick = true;
            return item;
        case ItemKind::kInteger:
        case ItemKind::kReal:
        case ItemKind::kStaticText:
            // These kinds report only notification codes 0 and 1.
            return notification <= 1 ? item : -1;
        default:
            return item;
    }
}

bool MorvaneDialog::IsSystemCancel(WORD id, WORD notification) const {
    // A cancel command counts as a system cancel only when the dialog's cancel item is not
    // IDCANCEL and no button item has that id.
    if (id != IDCANCEL || notification != BN_CLICKED || cancelItem_ == IDCANCEL) return false;
    const DialogItemRecord* record = ItemRecord(static_cast<int16_t>(id));
    return !record || ItemKind::Letter(record->kind) != ItemKind::kButton;
}

void MorvaneDialog::HandleScroll(HWND control, WORD code, WORD trackPosition, int16_t& item) {
    const int id = GetDlgCtrlID(control);
    DialogItemRecord* record = ItemRecord(static_cast<int16_t>(id));
    // A scroll from a window that is not an item is ignored.
    if (!record || record->window != control) return;
    const uint8_t kind = ItemKind::Letter(record->kind);
    if (kind != ItemKind::kScrollBar && kind != ItemKind::kTrackBar) return;
    const bool scrollBar = kind == ItemKind::kScrollBar;
    int position = 0;
    if (scrollBar) {
        SCROLLINFO info{sizeof info, SIF_POS};
        GetScrollInfo(control, SB_CTL, &info);
        position = info.nPos;
    } else {
        // Track bars pass their position in the message, truncated to 16 bits and read as signed.
        position = static_cast<int16_t>(trackPosition);
    }
    // Codes beyond SB_ENDSCROLL are ignored before any tracking starts.
    if (code > SB_ENDSCROLL) return;
    // The first scroll code of a drag raises the tracking depth once, and the end of the drag
    // lowers it.
    if (!record->dragging) {
        record->dragging = 1;
        Toolkit::RaiseTrackingDepth();
    }
    switch (code) {
        // Line and page codes move by the item's steps: at 50 with a line step of 1, SB_LINEDOWN
        // gives 51.
        case SB_LINEUP: position -= record->lineStep; break;
        case SB_LINEDOWN: position += record->lineStep; break;
        case SB_PAGEUP: position -= record->pageStep; break;
        case SB_PAGEDOWN: position += record->pageStep; break;
        case SB_THUMBTRACK:
            // Scroll bars do not move their own thumb while it is dragged, so the tracked position
            // is written back here.
            if (scrollBar) {
                SCROLLINFO info{sizeof info, SIF_TRACKPOS};
                GetScrollInfo(control, SB_CTL, &info);
                position = info.nTrackPos;
                info.fMask = SIF_POS;
                info.nPos = position;
                SetScrollInfo(control, SB_CTL, &info, TRUE);
            }
            break;
        case SB_TOP:
        case SB_BOTTOM:
            return;
        default:
            break;
    }
    // At the end of a drag or scroll the item is reported as a hit only when its position differs
    // from the stored value.
    if (code == SB_THUMBPOSITION || code == SB_ENDSCROLL) {
        if (record->dragging) {
            record->dragging = 0;
            Toolkit::LowerTrackingDepth();
        }
        if (position == RoundToInt(record->value)) {
            ItemHit(0);
            return;
        }
        record->value = static_cast<float>(position);
        item = static_cast<int16_t>(id);
        return;
    }
    const int low = RoundToInt(record->minimum), high = RoundToInt(record->maximum);
    // Positions during a drag are clamped to the stored range, even when the range is inverted.
    const int clamped = std::clamp(position, low, std::max(low, high));
    if (clamped != position && scrollBar) {
        SCROLLINFO info{sizeof info, SIF_POS};
        info.nPos = clamped;
        SetScrollInfo(control, SB_CTL, &info, TRUE);
    }
    // The stored value changes only when the forwarded hit is accepted.
    if (clamped != RoundToInt(record->value) && ForwardItemHit(static_cast<int16_t>(id), clamped))
        record->value = static_cast<float>(clamped);
}

// ---- Appended templates

namespace {

// Carries the target dialog, the id given to the first copy, the number of copies made and whether
// any copy failed, from AppendItems to AppendProc.
struct AppendContext {
    MorvaneDialog* dialog;
    HWND target;
    int16_t firstId;
    int16_t added;
    bool failed;
};

// A control may keep what it loaded (a menu) as a window property: the copy keeps the first one.
void CarryFirstProperty(HWND source, HWND copy) {
    // Holds the name and handle of the first property with a text name, and a count of the
    // properties examined.
    struct First {
        char name[64] = {};
        HANDLE data = nullptr;
        int seen = 0;
    } first;
    EnumPropsExA(
        source,
        [](HWND, LPSTR name, HANDLE data, ULONG_PTR context) -> BOOL {
            auto* f = reinterpret_cast<First*>(context);
            // Atoms (not texts) name the system's own properties: they are not ours to carry.
            if (++f->seen > 4) return FALSE;
            if (IS_INTRESOURCE(name)) return TRUE;
            lstrcpynA(f->name, name, sizeof f->name);
            f->data = data;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&first));
    // The copy gets the same handle rather than a duplicate, so both windows refer to the same
    // data.
    if (first.name[0]) SetPropA(copy, first.name, first.data);
}

INT_PTR CALLBACK AppendProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    // Only WM_INITDIALOG does any work, and returning 0 leaves the temporary dialog's focus unset.
    if (message != WM_INITDIALOG) return 0;
    auto* context = reinterpret_cast<AppendContext*>(lParam);
    try {
        const HFONT font = reinterpret_cast<HFONT>(SendMessageA(context->target, WM_GETFONT, 0, 0));
        // Template controls are copied in id order from 1, stopping at the first missing id.
        for (int k = 1; k < 32767; ++k) {
            const HWND source = GetDlgItem(window, k);
            if (!source) break;
            char className[64] = {}, text[256] = {};
            GetClassNameA(source, className, sizeof className);
            GetWindowTextA(source, text, sizeof text);
            RECT r{};
            GetWindowRect(source, &r);
            // The copy keeps the control's position within the template dialog's client area.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            const auto style = static_cast<DWORD>(GetWindowLongA(source, GWL_STYLE));
            const auto exStyle = static_cast<DWORD>(GetWindowLongA(source, GWL_EXSTYLE));
            // Each copy keeps the class, text (up to 255 bytes) and styles of its source, and gets
            // the id of the template's id shifted past the current items: with 12 items, template
            // item 1 becomes item 13.
            const HWND copy = CreateWindowExA(exStyle, className, text, style, r.left, r.top, r.right - r.left,
                                              r.bottom - r.top, context->target,
                                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(context->firstId + k - 1)),
                                              ThisModule(), nullptr);
            // The first failed copy stops the loop, and any copies already made stay in place.
            if (!copy) {
                context->failed = true;
                break;
            }
            // Copies use the target dialog's font rather than the template's font.
            SendMessageA(copy, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            CarryFirstProperty(source, copy);
            ++context->added;
        }
    } catch (...) {
        // A failure while copying controls is reported by the caller as a failed creation.
        context->failed = true;
    }
    return 0;
}

}  // namespace

// Invalid template numbers and a dialog without a window are ignored.
void MorvaneDialog::AppendItems(int16_t templateId) {
    const HWND window = Window();
    if (!window || templateId < 1) return;
    // The resource base is set before the template dialog is created.
    Toolkit::SetResourceBase(static_cast<uint16_t>(primaryTemplate_));
    // Copies start right after the current items, so the item ids remain consecutive.
    AppendContext context{this, window, static_cast<int16_t>(itemCount_ + 1), 0, false};
    const HWND child = CreateDialogParamA(ThisModule(), MAKEINTRESOURCEA(templateId), window, AppendProc,
                                          reinterpret_cast<LPARAM>(&context));
    // The template dialog exists only so that AppendProc can copy its controls during creation, so
    // it is destroyed right away.
    if (!child) THROW_IF_ERROR(Err::MemoryFull);
    DestroyWindow(child);
    if (context.failed) THROW_IF_ERROR(Err::MemoryFull);
    // The table is rebuilt to cover the copied items, and the drawing region is then rebuilt from
    // the new table.
    BuildItemTable();
    UpdateRegion();
}
