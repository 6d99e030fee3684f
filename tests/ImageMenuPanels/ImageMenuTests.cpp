// The menu components drawn into dialog items: a menu's entries with their radio group and toggle,
// the current entry chosen by command, by live highlighting and through a real menu typed into;
// picture buttons that show the picture of their state, toggle on a release inside and open
// their menu; combo boxes that show the current entry beside the arrow. The ui steps photograph
// the dialog ("image-menu-combo.png", kept when QUORVEL_SHOTS names a folder).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ComboControl.h"
#include "ComponentTestDialog.h"
#include "ImageControl.h"
#include "MenuControl.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "TempFolder.h"
#include "TestPanels.h"
#include "UiShots.h"
#include "WindowShot.h"

namespace {

using namespace ControlLook;

// The fills of the tool buttons' pictures away from their glyphs: normal, selected, disabled.
constexpr COLORREF kToolFace = RGB(0x57, 0x57, 0x57);
constexpr COLORREF kToolFaceSelected = RGB(0x47, 0x47, 0x47);
constexpr COLORREF kToolFaceDisabled = RGB(0x4B, 0x4B, 0x4B);
// The pressed arrow's colour.
constexpr COLORREF kLight = RGB(0xE6, 0xE6, 0xE6);
// A point of a tool picture that shows its face: right of the glyph, inside the toggle's ring.
constexpr int kFaceX = 20, kFaceY = 4;
constexpr int kToolSize = 24;

void AddTool(ComponentTestDialog& d, int16_t item, int16_t normal, int16_t selected, int16_t disabled, bool toggle) {
    const Rect16 r = d.GetItemRect(item);
    // Rect16 is built top, left, bottom, right, as Point16 is vertical first, so this keeps the
    // item's top-left corner and makes it a 24 by 24 square; the face point (20, 4) then falls
    // inside it, and the scaling test doubles it to 48.
    d.MoveItem(item, Rect16{r.top, r.left, static_cast<int16_t>(r.top + kToolSize), static_cast<int16_t>(r.left + kToolSize)});
    // RecordEvent is the owner callback, so whatever the button reports lands in Events(), which
    // the dialog's constructor emptied before onInit ran.
    auto& tool = d.Add<ImageControl>(item, RecordEvent);
    tool.Init(kInterfaceArtworkBase, normal, selected, disabled);
    // Only toggles get the flag: zoom and rotate stay plain buttons, and the zoom test expects its
    // selection to stay off after a press.
    if (toggle) tool.SetHelperFlags(ItemHelper::kToggleButton);
}

// Sets a combo up in a fixed order: arrow art first, then the menu, then the current entry, since
// a current entry needs loaded entries (on an empty menu SetCurrent answers false). The setup
// leaves no event of the background combo in the log, which the command test relies on when it
// expects that combo's events to be empty.
ComboControl& AddCombo(ComponentTestDialog& d, int16_t item, int16_t menu, int16_t current) {
    auto& combo = d.Add<ComboControl>(item, RecordEvent);
    combo.Init();
    combo.SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
    combo.LoadMenu(menu);
    combo.SetCurrent(current, false);
    return combo;
}

// The tool strip of the preview dialog's kind over a column of combo boxes.
void MakeImageDialog(ComponentTestDialog& d) {
    // Picture numbers come in normal, selected and disabled triples; eyedropper, hand and move are
    // the toggles.
    AddTool(d, IMAGE_EYEDROPPER, 37, 38, 39, true);
    AddTool(d, IMAGE_HAND, 40, 41, 42, true);
    AddTool(d, IMAGE_MOVE, 43, 44, 45, true);
    // Zoom is no toggle; it gets a menu with entry 1 current, so two Down presses and Return in
    // the menu test land on entry 2.
    AddTool(d, IMAGE_ZOOM, 46, 47, 48, false);
    d.Get<ImageControl>(IMAGE_ZOOM).LoadMenu(TEST_ZOOM_MENU);
    d.Get<ImageControl>(IMAGE_ZOOM).SetCurrent(1, false);
    // Rotate has no disabled picture (0); disabled, it is expected to show its selected picture
    // instead.
    AddTool(d, IMAGE_ROTATE, 80, 81, 0, false);
    // Text buttons get no pictures at all, only text; the drawing test expects Reset in the text
    // colour and Apply in the dimmed one.
    for (const auto& [item, text] : {std::pair{IMAGE_RESET_TEXT, "Reset"}, std::pair{IMAGE_APPLY_TEXT, "Apply"}}) {
        auto& button = d.Add<ImageControl>(static_cast<int16_t>(item), RecordEvent);
        button.Init(kInterfaceArtworkBase, 0, 0, 0);
        button.SetText(text);
    }
    // Blend starts on entry 2, the entry whose text the combo drawing test expects beside the
    // arrow.
    AddCombo(d, IMAGE_BLEND_COMBO, TEST_BLEND_MENU, 2);
    ComboControl& background = AddCombo(d, IMAGE_BACKGROUND_COMBO, TEST_BACKGROUND_MENU, 1);
    // Entry 4 must become the toggle before SetCurrent(4): done the other way, entry 4 would
    // become the group's current entry, whereas here it is only checked and entry 1 stays current.
    background.MakeEntry4Toggle();
    background.SetCurrent(4, false);
    // The arrow combo is the tall item, where only the arrow shows; later tests also empty or
    // replace it.
    AddCombo(d, IMAGE_ARROW_COMBO, TEST_BLEND_MENU, 1);
    AddCombo(d, IMAGE_DISABLED_COMBO, TEST_BLEND_MENU, 5);
}

// Runs the dialog with the test at its first idle tick; the test ends it.
void RunImageDialog(const std::function<void(ComponentTestDialog&)>& test) {
    // A fresh dialog per test; its constructor also resets the shared event log and answer.
    ComponentTestDialog dialog(TEST_IMAGE_MENU_DIALOG);
    dialog.onInit = MakeImageDialog;
    // The test runs at the first idle tick, with the dialog on screen. EndDialog still runs when
    // an ASSERT inside the test fails, because that only returns from the inner lambda, so
    // RunModal ends with IMAGE_OK either way.
    dialog.onFirstIdle = [&](ComponentTestDialog& d) {
        test(d);
        d.EndDialog(IMAGE_OK);
    };
    EXPECT_EQ(dialog.RunModal(), IMAGE_OK);
}

// Filters the shared log by component address, so events of other components in the same dialog
// don't count; a component that was removed is matched only by its old address.
std::vector<ComponentEvent> EventsOf(const DialogComponent& component) {
    std::vector<ComponentEvent> mine;
    for (const ComponentEvent& e : Events().events)
        if (e.component == &component) mine.push_back(e);
    return mine;
}

// ---- Menus

TEST(MenuComponent, LoadsItsEntriesAsOneGroupAndAnswersWhetherACurrentEntryChangedAnything) {
    RunImageDialog([](ComponentTestDialog& d) {
        ComboControl& blend = d.Get<ComboControl>(IMAGE_BLEND_COMBO);
        EXPECT_EQ(blend.EntryCount(), 6);
        EXPECT_EQ(blend.GroupCount(), 1);
        EXPECT_TRUE(blend.EntryState(1).groupHead);
        EXPECT_TRUE(blend.EntryState(4).separator);
        // The separator at 4 does not split the group: entries 1 to 6 form it, while the separator
        // itself belongs to no group (0, 0).
        EXPECT_EQ(blend.GroupBounds(1), std::make_pair(int16_t{1}, int16_t{6})) << "separators stay inside a group";
        EXPECT_EQ(blend.GroupBounds(4), std::make_pair(int16_t{0}, int16_t{0}));

        struct Case {
            int16_t entry;
            bool changed;
            int16_t currentAfter;
        };
        // The blend combo starts on entry 2.
        const Case cases[] = {
            {2, false, 2},   // already current and checked
            {3, true, 3},    {3, false, 3},
            {4, false, 3},   // a separator
            {0, false, 3},   {7, false, 3}, {-1, false, 3},   // outside the menu: nothing changed
            {6, true, 6},
        };
        // The cases run in order on one combo, so each depends on the one before: after {3, true},
        // setting 3 again answers false; separator 4 and the out-of-range 0, 7 and -1 leave entry
        // 3 current; only 6 changes it again.
        for (const Case& c : cases) {
            EXPECT_EQ(blend.SetCurrent(c.entry, true), c.changed) << "entry " << c.entry;
            EXPECT_EQ(blend.Current(), c.currentAfter) << "entry " << c.entry;
        }
        // Exactly one entry is checked: the last one made current, entry 6.
        for (int16_t n = 1; n <= blend.EntryCount(); ++n) EXPECT_EQ(blend.IsChecked(n), n == 6) << "entry " << n;

        // Select tells the owner only of a change.
        Events().events.clear();
        // Entry 6 is already current and 0 is outside the menu, so both answer false and log
        // nothing; Select(1) changes and logs one event, code 0, argument 0.
        EXPECT_FALSE(blend.Select(6));
        EXPECT_FALSE(blend.Select(0));
        EXPECT_TRUE(blend.Select(1));
        EXPECT_EQ(Events().events, (std::vector<ComponentEvent>{{&blend, 0, 0}}));

        // A missing menu leaves no entries.
        MenuControl bare(d, IMAGE_ARROW_COMBO);
        // A menu that cannot be loaded answers false and leaves the control with zero entries, so
        // SetCurrent(1) has nothing to choose.
        EXPECT_FALSE(bare.LoadMenu(TEST_MISSING_MENU));
        EXPECT_EQ(bare.EntryCount(), 0);
        EXPECT_FALSE(bare.SetCurrent(1, false));

        // Leading separators: entry 4 heads the group, and made a toggle it heads none.
        EXPECT_TRUE(bare.LoadMenu(TEST_LEADING_SEPARATOR_MENU));
        EXPECT_TRUE(bare.EntryState(4).groupHead);
        EXPECT_EQ(bare.GroupCount(), 1);
        // Making entry 4 a toggle takes it out of the only group, so the count drops from 1 to 0.
        bare.MakeEntry4Toggle();
        EXPECT_TRUE(bare.EntryState(4).toggle);
        EXPECT_FALSE(bare.EntryState(4).groupHead);
        EXPECT_EQ(bare.GroupCount(), 0);
    });
}

TEST(MenuComponent, TheToggleEntryFlipsOnEverySelectionAndKeepsItsMarkWhileTheGroupChanges) {
    RunImageDialog([](ComponentTestDialog& d) {
        ComboControl& background = d.Get<ComboControl>(IMAGE_BACKGROUND_COMBO);
        // Set up as White with "None if Realistic" checked.
        EXPECT_EQ(background.Current(), 1);
        EXPECT_TRUE(background.IsChecked(4));
        // With entry 4 a toggle, entries 1 to 3 form one group, 4 belongs to none, and 5 opens a
        // new one-entry group.
        EXPECT_EQ(background.GroupBounds(1), std::make_pair(int16_t{1}, int16_t{3}));
        EXPECT_EQ(background.GroupBounds(4), std::make_pair(int16_t{0}, int16_t{0}));
        EXPECT_EQ(background.GroupBounds(5), std::make_pair(int16_t{5}, int16_t{5})) << "a group begins after a toggle";

        // Moving the group from 1 to 2 answers true and unchecks 1, but leaves the toggle's mark
        // untouched.
        EXPECT_TRUE(background.SetCurrent(2, false));
        EXPECT_TRUE(background.IsChecked(4)) << "the group's change leaves the toggle alone";
        EXPECT_FALSE(background.IsChecked(1));

        Events().events.clear();
        // Each Select of the toggle flips its mark and answers true, and logs one event per flip:
        // two in all. The current entry stays 2.
        EXPECT_TRUE(background.Select(4));
        EXPECT_FALSE(background.IsChecked(4));
        EXPECT_EQ(background.Current(), 2) << "a toggle never becomes current";
        EXPECT_TRUE(background.Select(4));
        EXPECT_TRUE(background.IsChecked(4));
        EXPECT_EQ(EventsOf(background).size(), 2u);
    });
}

TEST(MenuComponent, TheItemWindowTakesTheMenusCommandsAndHighlightsWhileLive) {
    RunImageDialog([](ComponentTestDialog& d) {
        ComboControl& blend = d.Get<ComboControl>(IMAGE_BLEND_COMBO);
        const HWND item = blend.ItemWindow();
        ASSERT_NE(item, nullptr);
        // The control stores itself as a property of its item's window; the test reads it back to
        // find which control owns the window.
        EXPECT_EQ(GetPropA(item, MenuControl::kWindowProperty), &blend);

        Events().events.clear();
        // A command carrying BLEND_OVERLAY's id makes entry 5 current and logs one change.
        SendMessageW(item, WM_COMMAND, BLEND_OVERLAY, 0);
        EXPECT_EQ(blend.Current(), 5);
        EXPECT_EQ(EventsOf(blend).size(), 1u);

        // A greyed entry's command matches nothing: the entry saved at opening (none yet) stays.
        ComboControl& background = d.Get<ComboControl>(IMAGE_BACKGROUND_COMBO);
        SendMessageW(background.ItemWindow(), WM_COMMAND, BACKGROUND_DISABLED, 0);
        EXPECT_EQ(background.Current(), 1);
        EXPECT_TRUE(EventsOf(background).empty());

        // Highlighting previews the entry while live, and does nothing otherwise.
        const LPARAM menu = reinterpret_cast<LPARAM>(blend.Entries());
        // The lParam is the blend combo's own entry menu. While the menu flags hold their earlier
        // value, highlighting Multiply previews it and makes entry 2 current; after
        // SetMenuFlags(0) the same message changes nothing, so the log holds two blend events: the
        // command and the preview.
        SendMessageW(item, WM_MENUSELECT, MAKEWPARAM(BLEND_MULTIPLY, MF_HILITE), menu);
        EXPECT_EQ(blend.Current(), 2);
        blend.SetMenuFlags(0);
        SendMessageW(item, WM_MENUSELECT, MAKEWPARAM(BLEND_SCREEN, MF_HILITE), menu);
        EXPECT_EQ(blend.Current(), 2);
        EXPECT_EQ(EventsOf(blend).size(), 2u);

        // Other messages still reach the item's own procedure: it takes a position (1), which the
        // default procedure would not.
        EXPECT_EQ(SendMessageW(item, ControlMessage::kSetPosition, 0, 0), 1);

        // One control to an item's window.
        const HWND arrowItem = d.ItemWindow(IMAGE_ARROW_COMBO);
        // A second control on a window that already has one fails to attach, and the property
        // still names the first.
        MenuControl intruder(d, IMAGE_ARROW_COMBO);
        EXPECT_FALSE(intruder.Attach());
        EXPECT_EQ(GetPropA(arrowItem, MenuControl::kWindowProperty), &d.Get<ComboControl>(IMAGE_ARROW_COMBO));

        // A control that goes from under a later subclass leaves the chain whole.
        d.Remove(IMAGE_ARROW_COMBO);
        EXPECT_EQ(GetPropA(arrowItem, MenuControl::kWindowProperty), nullptr);
        {
            auto second = std::make_unique<MenuControl>(d, IMAGE_ARROW_COMBO);
            ASSERT_TRUE(second->Attach());
            // The new procedure is a captureless lambda, turned into a plain function pointer by
            // the unary +, so it can reach the procedure below it only through a static.
            static WNDPROC below = nullptr;
            below = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                arrowItem, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                    return CallWindowProcA(below, w, m, wp, lp);
                })));
            // The control is destroyed while another procedure sits above it in the chain; the
            // message that follows must still reach the item's own procedure, which answers 1.
            second.reset();
            EXPECT_EQ(SendMessageW(arrowItem, ControlMessage::kSetPosition, 0, 0), 1);
            // Puts back the procedure that was below, so the later check and the dialog's teardown
            // see the item's own chain.
            SetWindowLongPtrA(arrowItem, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(below));
        }
        EXPECT_EQ(SendMessageW(arrowItem, ControlMessage::kSetPosition, 0, 0), 1);
    });
}

TEST(MenuComponent, ALiveMenuDismissedAfterHighlightingEndsOnTheEntryItOpenedOn) {
    RunImageDialog([](ComponentTestDialog& d) {
        ComboControl& blend = d.Get<ComboControl>(IMAGE_BLEND_COMBO);
        blend.SetCurrent(3, false);
        const Rect16 r = d.GetItemRect(IMAGE_BLEND_COMBO);
        // The menu is opened at the item's bottom-left corner in screen coordinates.
        const POINT at = d.ScreenPoint(r.left, r.bottom);
        Events().events.clear();
        {
            // The hand types Down, Down, Escape into the menu from another thread while TrackMenu
            // blocks this one; each highlight previews an entry, and Escape brings back the entry
            // saved when the menu opened (3).
            MenuHand hand(blend.ItemWindow(), {VK_DOWN, VK_DOWN, VK_ESCAPE});
            blend.TrackMenu(&at);
            EXPECT_TRUE(hand.Finish());
        }
        // Lets the messages the dismissal posted run before the state is read.
        PumpPending();
        EXPECT_EQ(blend.SavedEntry(), 3);
        EXPECT_EQ(blend.Current(), 3);
        EXPECT_TRUE(blend.IsChecked(3));
        EXPECT_FALSE(blend.IsChecked(2));
        // Entries 1 and 2 were previewed, then entry 3 came back.
        ASSERT_GE(EventsOf(blend).size(), 3u);

        // Chosen with Return, the highlighted entry stays.
        {
            // With Return the highlighted entry (2) is chosen and stays current instead of going
            // back to 3.
            MenuHand hand(blend.ItemWindow(), {VK_DOWN, VK_DOWN, VK_RETURN});
            blend.TrackMenu(&at);
            EXPECT_TRUE(hand.Finish());
        }
        // The choice arrives as a message after TrackMenu returns, so the test pumps until entry 2
        // is current.
        PumpUntil([&] { return blend.Current() == 2; });
        EXPECT_EQ(blend.Current(), 2);
        EXPECT_TRUE(blend.IsChecked(2));
    });
}

// ---- Picture buttons

TEST(ImageComponent, ShowsThePictureOfItsStateAndTheSelectedOneWhenDisabledWithoutADisabledPicture) {
    RunImageDialog([](ComponentTestDialog& d) {
        // Reads the screen copy of the dialog at the face point of a tool, right of its glyph,
        // where only the picture's fill shows.
        const auto face = [&](int16_t item) {
            const Rect16 r = d.GetItemRect(item);
            return d.Picture().At(r.left + kFaceX, r.top + kFaceY);
        };
        EXPECT_EQ(face(IMAGE_EYEDROPPER), kToolFace);
        // SetSelected and then ToggleSelected bring the eyedropper back to unselected, which shows
        // the normal face again.
        d.Get<ImageControl>(IMAGE_EYEDROPPER).SetSelected(true);
        EXPECT_EQ(face(IMAGE_EYEDROPPER), kToolFaceSelected) << "a selected toggle";
        d.Get<ImageControl>(IMAGE_EYEDROPPER).ToggleSelected();
        EXPECT_EQ(face(IMAGE_EYEDROPPER), kToolFace);
        EXPECT_EQ(face(IMAGE_MOVE), kToolFaceDisabled);
        EXPECT_EQ(face(IMAGE_ROTATE), kToolFaceSelected) << "disabled, without a disabled picture";
        // Selected, a button that is no toggle still shows its normal picture.
        d.Get<ImageControl>(IMAGE_ZOOM).SetSelected(true);
        EXPECT_EQ(face(IMAGE_ZOOM), kToolFace);

        // Text buttons: the text in the interface's text colour, dimmed when disabled.
        const ClientPicture picture = d.Picture();
        const RECT reset = ToRECTOf(d.GetItemRect(IMAGE_RESET_TEXT));
        const RECT apply = ToRECTOf(d.GetItemRect(IMAGE_APPLY_TEXT));
        // Reset must show more than 10 text pixels, and background over more than half of its
        // area.
        EXPECT_GT(picture.Count(reset, kText), 10);
        EXPECT_GT(picture.Count(reset, kBackground), (reset.right - reset.left) * (reset.bottom - reset.top) / 2);
        EXPECT_GT(picture.Count(apply, kDisabledText), 10);
        EXPECT_EQ(picture.Count(apply, kText), 0);
    });
}

TEST(ImageComponent, AToggleChangesOnAReleaseInsideAndShowsThePressedLookWhileTheMouseIsIn) {
    RunImageDialog([](ComponentTestDialog& d) {
        ImageControl& hand = d.Get<ImageControl>(IMAGE_HAND);
        const Rect16 r = d.GetItemRect(IMAGE_HAND);
        const POINT inside = CentreOf(r);
        // A point 30 pixels below and right of the item, surely off the button.
        const POINT outside{r.right + 30, r.bottom + 30};
        COLORREF whilePressed = 0, whileOutside = 0;
        // First a move with no button so the pointer sits inside; then the press, held for 150
        // milliseconds while the screen is read; then the release at the same place.
        Play(d, {Gesture{inside},
                 Gesture{inside, MOUSEEVENTF_LEFTDOWN, 150,
                         [&] { whilePressed = ScreenPixelAt(d, r.left + kFaceX, r.top + kFaceY); }},
                 Gesture{inside, MOUSEEVENTF_LEFTUP, 100}});
        EXPECT_EQ(whilePressed, kToolFaceSelected) << "pressed: the selected picture";
        // The press is answered true because it was released inside, and the toggle is now
        // selected.
        ASSERT_EQ(d.trackAnswers, std::vector<bool>{true});
        EXPECT_TRUE(hand.IsSelected());
        EXPECT_EQ(d.Picture().At(r.left + kFaceX, r.top + kFaceY), kToolFaceSelected);

        // Pressed again, dragged out and released there: no change; a selected toggle's pressed
        // look is its normal picture.
        Play(d, {Gesture{inside},
                 Gesture{inside, MOUSEEVENTF_LEFTDOWN, 150,
                         [&] { whilePressed = ScreenPixelAt(d, r.left + kFaceX, r.top + kFaceY); }},
                 Gesture{outside, 0, 150, [&] { whileOutside = ScreenPixelAt(d, r.left + kFaceX, r.top + kFaceY); }},
                 Gesture{outside, MOUSEEVENTF_LEFTUP, 100}});
        // Pressed, a selected toggle shows its normal face; dragged out it shows its state, the
        // selected face, and releasing outside answers false and leaves it selected.
        EXPECT_EQ(whilePressed, kToolFace);
        EXPECT_EQ(whileOutside, kToolFaceSelected);
        EXPECT_EQ(d.trackAnswers, (std::vector<bool>{true, false}));
        EXPECT_TRUE(hand.IsSelected());
        // Neither press went through RecordEvent; the buttons report only through Track's answer.
        EXPECT_TRUE(Events().events.empty()) << "a button tells through its press's answer, not its callback";
    });
}

TEST(ImageComponent, ATextButtonIsLitWhilePressedAndPicturesAtTheTopLeftKeepTheirSize) {
    RunImageDialog([](ComponentTestDialog& d) {
        const Rect16 reset = d.GetItemRect(IMAGE_RESET_TEXT);
        // Two pixels in from the corner, away from the text, so the point shows the fill: kPressed
        // while held, background after.
        const POINT inside{reset.left + 2, reset.top + 2};
        COLORREF pressed = 0;
        Play(d, {Gesture{inside}, Gesture{inside, MOUSEEVENTF_LEFTDOWN, 150, [&] { pressed = ScreenPixelAt(d, inside.x, inside.y); }},
                 Gesture{inside, MOUSEEVENTF_LEFTUP}});
        EXPECT_EQ(pressed, kPressed);
        EXPECT_EQ(d.Picture().At(inside.x, inside.y), kBackground);
        EXPECT_EQ(d.trackAnswers, std::vector<bool>{true});

        // Twice the picture's size: scaled into the item, or at its top-left as it is.
        ImageControl& eyedropper = d.Get<ImageControl>(IMAGE_EYEDROPPER);
        const Rect16 r = d.GetItemRect(IMAGE_EYEDROPPER);
        // The item doubles to 48 square; drawn scaled, the face point doubles too, to (40, 8).
        d.MoveItem(IMAGE_EYEDROPPER, Rect16{r.top, r.left, static_cast<int16_t>(r.top + 2 * kToolSize),
                                            static_cast<int16_t>(r.left + 2 * kToolSize)});
        eyedropper.Draw();
        EXPECT_EQ(d.Picture().At(r.left + 2 * kFaceX, r.top + 2 * kFaceY), kToolFace) << "scaled";
        // With kImageAtTopLeft the picture keeps its 24-pixel size, so the original face point
        // shows the face and the doubled one the item's fill.
        eyedropper.SetHelperFlags(eyedropper.HelperFlags() | ItemHelper::kImageAtTopLeft);
        eyedropper.Draw();
        const ClientPicture picture = d.Picture();
        EXPECT_EQ(picture.At(r.left + kFaceX, r.top + kFaceY), kToolFace);
        EXPECT_EQ(picture.At(r.left + 2 * kFaceX, r.top + 2 * kFaceY), kBackground) << "beyond the picture: the fill";
    });
}

TEST(ImageComponent, AButtonWithAMenuOpensItAtItsBottomRightCornerAndAnswersFalse) {
    RunImageDialog([](ComponentTestDialog& d) {
        ImageControl& zoom = d.Get<ImageControl>(IMAGE_ZOOM);
        const Rect16 r = d.GetItemRect(IMAGE_ZOOM);
        const POINT corner = d.ScreenPoint(r.right, r.bottom);
        // The pointer is put on the button first so ClientCursor reads a point inside it; Track
        // opens the menu at the bottom-right corner and answers false.
        d.PointAt(CentreOf(r).x, CentreOf(r).y);
        MenuHand hand(zoom.ItemWindow(), {VK_DOWN, VK_DOWN, VK_RETURN});
        EXPECT_FALSE(zoom.Track(d.ClientCursor()));
        EXPECT_TRUE(hand.Finish());
        EXPECT_EQ(hand.MenuRect().left, corner.x);
        EXPECT_EQ(hand.MenuRect().top, corner.y);
        // Two Downs from no highlight reach entry 2, which Return chooses; the change arrives by
        // message, hence the pumping.
        PumpUntil([&] { return zoom.Current() == 2; });
        EXPECT_EQ(zoom.Current(), 2);
        EXPECT_FALSE(zoom.IsSelected()) << "a menu button does not toggle";
    });
}

// ---- Combo boxes

TEST(ComboComponent, ShowsTheCurrentEntryBesideItsArrowAndOnlyTheArrowWhenTall) {
    RunImageDialog([](ComponentTestDialog& d) {
        const ClientPicture picture = d.Picture();
        const Rect16 blend = d.GetItemRect(IMAGE_BLEND_COMBO);
        const ResourceImage& arrow = d.Get<ComboControl>(IMAGE_BLEND_COMBO).Arrow();
        ASSERT_NE(arrow.Image(), nullptr);
        // The arrow's width comes from its loaded image: the text area ends one pixel left of the
        // arrow, and the arrow area starts kArrowTop below the item's top.
        const int arrowWidth = static_cast<int>(arrow.Image()->Width());
        const RECT text{blend.left, blend.top, blend.right - arrowWidth - 1, blend.bottom};
        const RECT arrowArea{blend.right - arrowWidth, blend.top + ComboControl::kArrowTop, blend.right, blend.bottom};
        EXPECT_GT(picture.Count(text, kText), 10) << "\"Multiply\"";
        EXPECT_GT(picture.Count(arrowArea, kText), 5) << "the arrow";

        // Disabled: the dim text and the pressed arrow.
        const Rect16 off = d.GetItemRect(IMAGE_DISABLED_COMBO);
        EXPECT_GT(picture.Count(RECT{off.left, off.top, off.right - arrowWidth - 1, off.bottom}, kDisabledText), 10);
        EXPECT_EQ(picture.Count(ToRECTOf(off), kText), 0);
        // Disabled, the combo draws its pressed arrow, counted by the light colour.
        EXPECT_GT(picture.Count(RECT{off.right - arrowWidth, off.top, off.right, off.bottom}, kLight), 5);

        // Tall: the arrow at the top-left, and no text.
        const Rect16 tall = d.GetItemRect(IMAGE_ARROW_COMBO);
        // The tall combo draws its arrow as a square at the top-left corner, and nothing in the
        // text colour below it.
        EXPECT_GT(picture.Count(RECT{tall.left, tall.top, tall.left + arrowWidth, tall.top + arrowWidth}, kText), 5);
        EXPECT_EQ(picture.Count(RECT{tall.left, tall.top + arrowWidth, tall.right, tall.bottom}, kText), 0);

        // Without a current entry only the arrow shows.
        ComboControl& combo = d.Get<ComboControl>(IMAGE_BLEND_COMBO);
        // Reloading the menu leaves no current entry, so a fresh Draw shows no text beside the
        // arrow.
        combo.LoadMenu(TEST_BLEND_MENU);
        combo.Draw();
        EXPECT_EQ(d.Picture().Count(text, kText), 0);
    });
}

TEST(ComboComponent, APressOpensTheMenuAtTheItemsLeftEdgeAndTheChosenEntryArrivesAsAChange) {
    RunImageDialog([](ComponentTestDialog& d) {
        ComboControl& blend = d.Get<ComboControl>(IMAGE_BLEND_COMBO);
        const Rect16 r = d.GetItemRect(IMAGE_BLEND_COMBO);
        // The actual cursor position is read after the move, since the menu is expected to open at
        // its height and at the item's left edge.
        d.PointAt(r.left + 10, r.top + 5);
        POINT cursor{};
        GetCursorPos(&cursor);
        const POINT left = d.ScreenPoint(r.left, 0);
        Events().events.clear();
        {
            // Down from no highlight: Normal, Multiply, Screen, then Overlay over the separator.
            MenuHand hand(blend.ItemWindow(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, d.ScreenPoint(r.left, r.top - 40));
            EXPECT_FALSE(blend.Track(d.ClientCursor()));
            EXPECT_TRUE(hand.Finish());
            EXPECT_EQ(hand.MenuRect().left, left.x);
            EXPECT_EQ(hand.MenuRect().top, cursor.y);
        }
        PumpUntil([&] { return blend.Current() == 5; });
        EXPECT_EQ(blend.Current(), 5);
        ASSERT_FALSE(EventsOf(blend).empty());
        // The choice reaches the owner as a change with code 0 and argument 0, and the combo is no
        // longer drawn pressed.
        EXPECT_EQ(EventsOf(blend).back(), (ComponentEvent{&blend, 0, 0}));
        EXPECT_FALSE(blend.Pressed());

        // A combo without entries opens nothing and changes nothing.
        ComboControl& empty = d.Get<ComboControl>(IMAGE_ARROW_COMBO);
        // A missing menu leaves the combo without entries, so its press opens nothing, answers
        // false and logs nothing.
        empty.LoadMenu(TEST_MISSING_MENU);
        Events().events.clear();
        EXPECT_FALSE(empty.Track(d.ClientCursor()));
        EXPECT_TRUE(Events().events.empty());
    });
}

// ---- The picture

TEST(ImageMenuPicture, TheUiStepsPhotographTheButtonsAndCombosAndCloseWithCancel) {
    TempFolder temporary("QuorvelImageMenu");
    // The shot goes to the folder ShotFolder names, or else to the temporary folder; adding an
    // empty name gives its path with a trailing separator.
    const std::string folder = ShotFolder().empty() ? std::string(temporary / "") : ShotFolder();
    const std::string shot = (std::filesystem::path(folder) / "image-menu-combo.png").string();
    ComponentTestDialog dialog(TEST_IMAGE_MENU_DIALOG);
    dialog.onInit = [](ComponentTestDialog& d) {
        MakeImageDialog(d);
        d.Get<ImageControl>(IMAGE_HAND).SetSelected(true);
    };
    int16_t result = 0;
    // The steps photograph the dialog into the shot file and then press item 2; the test expects
    // that to end RunModal with IMAGE_CANCEL.
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps("shot \"" + shot + "\"; press 2"), {},
                                                         [&] { result = dialog.RunModal(); });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(result, IMAGE_CANCEL);

    qvhost::RasterImage image;
    std::string error;
    ASSERT_TRUE(qvhost::ReadImageFile(shot, image, error)) << error;
    int background = 0, face = 0, text = 0, probes = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x, ++probes) {
            const COLORREF c = PixelAt(image, x, y);
            background += c == kBackground;
            face += c == kToolFace || c == kToolFaceSelected || c == kToolFaceDisabled;
            text += c == kText;
        }
    EXPECT_GT(background, probes / 3);
    // The three fills together must exceed 800 pixels, the text colour 60, and background over a
    // third of the picture.
    EXPECT_GT(face, 4 * 200) << "five tool buttons";
    EXPECT_GT(text, 60);
}

}  // namespace
