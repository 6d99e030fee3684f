// The controls on real windows: the track-bar protocol, the WM_HSCROLL and WM_APP notices they
// send their parent, mouse interactions that hold the capture and the tracking depth exactly
// once, keys, the menus' entries, registration, and controls whose artwork is missing.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Alerts.h"
#include "ButtonControls.h"
#include "ControlGallery.h"
#include "ControlTestSupport.h"
#include "MenuControls.h"
#include "PopupWindow.h"
#include "SliderControls.h"
#include "SliderGeometry.h"
#include "ToolkitState.h"

namespace {

using namespace ControlMessage;

// One host window for the tests of a suite: under Wine without a window manager a top-level
// window takes seconds to go away. Each test leaves it empty.
class Controls : public testing::Test {
protected:
    // Each suite gets its own host: gtest runs SetUpTestSuite once per fixture class, so
    // PopupSliders and PopupMenus each create and delete a host through this inherited static.
    static void SetUpTestSuite() { host_ = new ControlHost; }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override {
        // Every test registers again, so a test that unregisters the classes leaves the next one
        // working; registering while the classes already exist still succeeds.
        ASSERT_TRUE(RegisterCustomControls());
        Toolkit::SetResourceBase(GALLERY_DIALOG);
        // A pointer left published by an earlier test may name a popup that no longer exists, so
        // each test starts with no slider popup.
        Toolkit::SetSliderPopup(nullptr);
        host.notices.clear();
    }
    void TearDown() override {
        // The depth is checked, then drained, so one test's unreleased hold fails only that test
        // and not every test after it.
        EXPECT_EQ(Toolkit::TrackingDepth(), 0) << "every interaction gave the tracking depth back";
        while (Toolkit::TrackingDepth() > 0) Toolkit::LowerTrackingDepth();
        while (const HWND child = GetWindow(host.Window(), GW_CHILD)) DestroyWindow(child);
        // Notices sent while the children were destroyed are dropped here.
        host.notices.clear();
        Toolkit::SetSliderPopup(nullptr);
        // Resets the base that MissingArtworkLeavesControlsBareAndWorking moves away from the
        // gallery's.
        Toolkit::SetResourceBase(0);
    }

    // The geometry a slider window of the given size lays its track on.
    static SliderGeometry GeometryOf(HWND slider, bool linear) {
        // The track is laid one pixel inside the client rectangle on every side. Minimum and
        // maximum are read back from the control and narrowed to 16 bits, so the geometry matches
        // whatever range the control actually kept. The final argument is the value, which only
        // affects the thumb and not the value-to-pixel mapping these tests use.
        RECT client{};
        GetClientRect(slider, &client);
        return MakeSliderGeometry(1, 1, client.right - 1, client.bottom - 1,
                                  static_cast<int16_t>(Send(slider, kGetMinimum)),
                                  static_cast<int16_t>(Send(slider, kGetMaximum)), linear, 0);
    }

    static ControlHost* host_;
    // Bound when each test object is constructed, which gtest does after SetUpTestSuite, so host_
    // is already set.
    ControlHost& host = *host_;
};

ControlHost* Controls::host_ = nullptr;

// The position comes back as an LRESULT; the tests compare it as a plain int.
int Position(HWND control) { return static_cast<int>(Send(control, kGetPosition)); }

// Each row gives the range sent and the value set beforehand, then the range and value read back
// afterwards.
TEST_F(Controls, TrackBarRangeAndPositionAreKeptInOrder) {
    struct Case {
        int16_t minimum, maximum, valueBefore;
        int16_t wantMinimum, wantMaximum, wantValue;
    };
    const Case cases[] = {
        {-20, 80, 0, -20, 80, 0},
        {40, 40, 0, 40, 41, 40},      // an empty range gets one value more; the value is pulled in
        {10, 5, 30, 10, 11, 11},      // an inverted one too, the value pulled to the nearer end
        {-300, -200, -250, -300, -200, -250},
    };
    // A fresh linear slider starts at 0 in the range 0..100.
    const HWND slider = host.Add("tLinearSlider", 7, {10, 10, 141, 28});
    EXPECT_EQ(Position(slider), 0);
    EXPECT_EQ(Send(slider, kGetMinimum), 0);
    EXPECT_EQ(Send(slider, kGetMaximum), 100);
    for (const Case& c : cases) {
        // Opening the range to the full 16-bit span first means valueBefore is stored as written,
        // not clamped to the previous row's range. MAKELPARAM carries the minimum in the low word
        // and the maximum in the high word, both as 16-bit patterns.
        Send(slider, kSetRange, 0, MAKELPARAM(static_cast<WORD>(-32768), 32767));
        Send(slider, kSetPosition, 0, static_cast<WORD>(c.valueBefore));
        // Row {10, 5, 30} traced: the inverted range becomes 10..11 and the value 30 is pulled to
        // 11, the nearer end. Row {40, 40, 0} becomes 40..41 with the value raised to 40.
        EXPECT_EQ(Send(slider, kSetRange, 1, MAKELPARAM(static_cast<WORD>(c.minimum), static_cast<WORD>(c.maximum))), 0);
        EXPECT_EQ(Send(slider, kGetMinimum), c.wantMinimum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(Send(slider, kGetMaximum), c.wantMaximum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(Position(slider), c.wantValue) << c.minimum << ".." << c.maximum;
    }
    Send(slider, kSetRange, 0, MAKELPARAM(static_cast<WORD>(-100), 100));
    // Setting a position answers 1 even when the value has to be clamped, here from 500 to the
    // maximum 100.
    EXPECT_EQ(Send(slider, kSetPosition, 0, 500), 1);
    EXPECT_EQ(Position(slider), 100) << "clamped";
    // The WORD cast of -500 is read back as a signed 16-bit value, -500, which is then clamped to
    // the minimum -100.
    Send(slider, kSetPosition, 0, static_cast<WORD>(-500));
    EXPECT_EQ(Position(slider), -100) << "negative values travel as their 16-bit pattern";
    EXPECT_TRUE(host.notices.empty()) << "setting a value tells nobody";
}

TEST_F(Controls, SliderDragReportsMovingValuesThenTheEnd) {
    const HWND slider = host.Add("tLinearSlider", 7, {10, 10, 141, 28});
    Send(slider, kSetRange, 0, MAKELPARAM(static_cast<WORD>(-100), 100));
    // The range -100..100 is narrowed into the geometry, so the pixel positions below match the
    // control's own mapping.
    const SliderGeometry g = GeometryOf(slider, true);
    // The pointer's height stays fixed; a horizontal slider reads only x.
    const int y = 9;
    // Two values to the pixel: a position stands for the value it reads back as.
    const int x30 = SliderPositionOfValue(g, 30), xMinus40 = SliderPositionOfValue(g, -40);
    // The expected notices use the values these pixels map back to, not 30 and -40 themselves,
    // because rounding to whole pixels can shift a value by one. The assertion bounds that shift
    // to 1.
    const int16_t at30 = static_cast<int16_t>(SliderValueAtPosition(g, x30));
    const int16_t atMinus40 = static_cast<int16_t>(SliderValueAtPosition(g, xMinus40));
    ASSERT_NEAR(at30, 30, 1);

    // The press itself moves the thumb and sends the first moving notice. It takes the capture and
    // raises the tracking depth exactly once.
    Press(slider, x30, y);
    EXPECT_EQ(GetCapture(), slider);
    EXPECT_EQ(Toolkit::TrackingDepth(), 1);
    Drag(slider, xMinus40, y);
    Drag(slider, SliderPositionOfValue(g, 0), y);
    Drag(slider, -500, y);  // beyond the track's start: the minimum
    Drag(slider, -600, y);  // the same value again: nothing to tell
    // The release hands back the capture and the depth and sends one set notice with the final
    // value. No moving notice follows, because -600 gives the same minimum as -500.
    Release(slider, -600, y);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    const std::vector<Notice> want = {Scroll(kValueMoving, at30, slider), Scroll(kValueMoving, atMinus40, slider),
                                      Scroll(kValueMoving, 0, slider), Scroll(kValueMoving, -100, slider),
                                      Scroll(kValueSet, -100, slider)};
    EXPECT_EQ(host.notices, want);
    EXPECT_EQ(Position(slider), -100);
}

// A non-linear slider of the same size puts about 25 of the default 0..100 at half the track's
// length. The geometry g is reused for the linear slider because both windows are 131 by 18
// pixels, so their tracks match.
TEST_F(Controls, NonLinearSliderPutsAQuarterAtHalfLength) {
    const HWND slider = host.Add("tNonLinearSlider", 8, {10, 40, 141, 58});
    const SliderGeometry g = GeometryOf(slider, false);
    Press(slider, g.trackStart + g.trackLength / 2, 9);
    Release(slider, g.trackStart + g.trackLength / 2, 9);
    EXPECT_NEAR(Position(slider), 25, 1);
    const HWND linear = host.Add("tLinearSlider", 9, {10, 70, 141, 88});
    Press(linear, g.trackStart + g.trackLength / 2, 9);
    Release(linear, g.trackStart + g.trackLength / 2, 9);
    EXPECT_NEAR(Position(linear), 50, 1);
}

// A window taller than it is wide gets a vertical track. Only y decides the value, so x = 5 merely
// lies inside the control.
TEST_F(Controls, VerticalSliderFollowsThePointersHeight) {
    const HWND slider = host.Add("tLinearSlider", 7, {10, 10, 30, 141});
    const SliderGeometry g = GeometryOf(slider, true);
    ASSERT_TRUE(g.vertical);
    Press(slider, 5, SliderPositionOfValue(g, 80));
    Release(slider, 5, SliderPositionOfValue(g, 80));
    EXPECT_EQ(Position(slider), 80);
}

// With the default range 0..100: Home goes to the maximum and End to the minimum. Page Up and Page
// Down step by 20, and the arrows step by 1. Down at 0 stays at 0, which is the one row that sends
// no notice.
TEST_F(Controls, SliderKeysReportEveryChangeAsSet) {
    const HWND slider = host.Add("tLinearSlider", 7, {10, 10, 141, 28});
    struct Case {
        WPARAM key;
        int16_t before, after;
    };
    const Case cases[] = {
        {VK_HOME, 50, 100}, {VK_END, 50, 0},  {VK_PRIOR, 50, 70}, {VK_NEXT, 50, 30},
        {VK_UP, 50, 51},    {VK_RIGHT, 50, 51}, {VK_LEFT, 50, 49}, {VK_DOWN, 0, 0},
    };
    for (const Case& c : cases) {
        // Each row starts from its own value, and the notices from setting it are cleared, so only
        // the key's own notice is compared.
        Send(slider, kSetPosition, 0, c.before);
        host.notices.clear();
        Send(slider, WM_KEYDOWN, c.key);
        EXPECT_EQ(Position(slider), c.after) << "key " << c.key;
        const std::vector<Notice> want =
            c.after == c.before ? std::vector<Notice>{} : std::vector<Notice>{Scroll(kValueSet, c.after, slider)};
        EXPECT_EQ(host.notices, want) << "key " << c.key;
    }
    // An unhandled letter key must neither crash nor move anything; the control asks the dialog
    // for the arrow keys and nothing more.
    Send(slider, WM_KEYDOWN, 'A');
    EXPECT_EQ(Send(slider, WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(Controls, ShiftMakesArrowStepsTen) {
    const HWND slider = host.Add("tLinearSlider", 7, {10, 10, 141, 28});
    Send(slider, kSetPosition, 0, 50);
    // The slider reads the live Shift state, not a flag in the message, so a real key press is
    // injected and the test waits until the system reports Shift as held.
    SendKeys({VK_SHIFT}, false);
    ASSERT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }));
    Send(slider, WM_KEYDOWN, VK_RIGHT);
    // Shift is released before the check, so a failed assertion cannot leave the key down for
    // later tests.
    SendKeys({VK_SHIFT}, true);
    EXPECT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    EXPECT_EQ(Position(slider), 60);
    Send(slider, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(Position(slider), 61);
}

TEST_F(Controls, SpinnerAtItsEndHoldsNothing) {
    const HWND spinner = host.Add("tSpinner", 5, {10, 10, 24, 34});
    // A spinner's default range is the full 16-bit signed span.
    EXPECT_EQ(Send(spinner, kGetMinimum), -32768);
    EXPECT_EQ(Send(spinner, kGetMaximum), 32767);
    Send(spinner, kSetRange, 0, MAKELPARAM(0, 10));
    Send(spinner, kSetPosition, 0, 10);

    // A press that cannot step, because the value is already at the maximum, starts no hold: there
    // is no capture, no depth and no timer. KillTimer returning false shows that no timer with
    // that id exists.
    Press(spinner, 5, 3);  // the upper half, at the maximum
    EXPECT_NE(GetCapture(), spinner);
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    EXPECT_FALSE(KillTimer(spinner, Spinner::kRepeatTimer)) << "no repeat timer runs";
    Release(spinner, 5, 3);
    EXPECT_TRUE(host.notices.empty());

    // Below the maximum the same press steps, holds the mouse and repeats.
    Send(spinner, kSetPosition, 0, 5);
    Press(spinner, 5, 3);
    EXPECT_EQ(GetCapture(), spinner);
    EXPECT_EQ(Toolkit::TrackingDepth(), 1);
    // The press steps to 6 at once, and the repeat timer carries the value on; waiting for 8
    // proves at least two repeats happened.
    EXPECT_TRUE(PumpUntil([&] { return Position(spinner) >= 8; })) << "the timer repeats the step";
    Release(spinner, 5, 3);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(KillTimer(spinner, Spinner::kRepeatTimer)) << "the release stopped the timer";
    const int reached = Position(spinner);
    // Steps to 6, 7 and 8 give at least three moving notices, and the release adds the set notice,
    // hence the minimum of four.
    ASSERT_GE(host.notices.size(), 4u);
    EXPECT_EQ(host.notices.front(), Scroll(kValueMoving, 6, spinner));
    EXPECT_EQ(host.notices.back(), Scroll(kValueSet, static_cast<int16_t>(reached), spinner));

    // The lower half with Shift steps ten down, stopping at the minimum.
    host.notices.clear();
    // The lower half with Shift steps down by ten from the reached value, which is at least 8, and
    // clamps at the minimum 0. That single step gives one moving and one set notice, both 0.
    Press(spinner, 5, 20, MK_SHIFT);
    Release(spinner, 5, 20);
    EXPECT_EQ(Position(spinner), 0);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueMoving, 0, spinner), Scroll(kValueSet, 0, spinner)}));
}

TEST_F(Controls, NumberGroupControlsMoveBesideTheirEdit) {
    const HWND edit = host.Add("EDIT", 4, {100, 10, 160, 30}, WS_BORDER);
    const HWND spinner = host.Add("tSpinner", 5, {20, 12, 34, 28});
    const HWND popup = host.Add("tPopupSlider", 6, {200, 12, 214, 28});
    const HWND lonely = host.Add("tSpinner", 9, {20, 60, 34, 76});  // no edit at id 8
    const RECT e = ChildRect(edit), s = ChildRect(spinner), p = ChildRect(popup), l = ChildRect(lonely);
    // The spinner slides to overlap the edit's left edge by 2 pixels: its right edge goes to 102,
    // and with its width of 14 its left edge goes to 88.
    EXPECT_EQ(s.right, e.left + 2);
    EXPECT_EQ(s.right - s.left, 14) << "the spinner keeps its width";
    EXPECT_EQ(s.bottom - s.top, 16) << "and its height";
    // The popup slider instead stretches left to 2 pixels inside the edit's right edge, 158 here,
    // while its right edge stays at 214. Its width therefore changes from 14 to 56.
    EXPECT_EQ(p.left, e.right - 2);
    EXPECT_EQ(p.right, 214) << "the popup slider keeps its right edge";
    EXPECT_EQ(l.left, 20) << "without its edit a control keeps its place";
}

class PopupSliders : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        // kNoCapture keeps this popup from taking the mouse, so the capture assertions below see
        // only the slider's own hold.
        popup_ = std::make_unique<PopupWindow>(nullptr, PopupWindow::kNoCapture);
        Toolkit::SetSliderPopup(popup_.get());
        // The edit's text "50" matches the slider's value of 50, and the close tests check that
        // this text is selected.
        edit = host.Add("EDIT", 4, {100, 10, 160, 30}, WS_BORDER, "50");
        slider = host.Add("tPopupSlider", 6, {160, 10, 174, 30});
        Send(slider, kSetPosition, 0, 50);
    }
    void TearDown() override {
        Toolkit::SetSliderPopup(nullptr);
        if (slider) DestroyWindow(slider);  // before the popup it may show
        popup_.reset();
        Controls::TearDown();
    }

    bool Open() const { return IsWindowVisible(popup_->Window()) != FALSE; }
    // A point of the slider's client area that lies at popupY in the popup.
    POINT FromPopup(int popupY) const {
        POINT point{5, popupY};
        ClientToScreen(popup_->Window(), &point);
        ScreenToClient(slider, &point);
        return point;
    }

    std::unique_ptr<PopupWindow> popup_;
    HWND edit = nullptr;
    HWND slider = nullptr;
};

TEST_F(PopupSliders, AClickOpensAndAClickOutsideCloses) {
    // Opening leaves the slider with the capture and a depth of 1 even though the popup itself
    // takes no capture.
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    ASSERT_TRUE(Open()) << "a click without a drag leaves the popup open";
    EXPECT_EQ(GetCapture(), slider);
    EXPECT_EQ(Toolkit::TrackingDepth(), 1);

    // The popup stands right of the control's left edge with the value's thumb under the pointer.
    RECT popupRect{}, own{};
    GetClientRect(popup_->Window(), &popupRect);
    // The popup's client rectangle is mapped to screen coordinates so it can be compared with the
    // slider's window rectangle.
    MapWindowPoints(popup_->Window(), nullptr, reinterpret_cast<POINT*>(&popupRect), 2);
    GetWindowRect(slider, &own);
    EXPECT_EQ(popupRect.left, own.left + 1);
    EXPECT_EQ(popupRect.right - popupRect.left, PopupSlider::kPopupWidth);
    // The popup track holds 0..100 with the value 50. The thumb's offset plus the popup's top
    // equals the pointer's screen y, so the thumb opens under the pointer.
    const SliderGeometry g = MakeSliderGeometry(PopupSlider::kPopupTrack.left, PopupSlider::kPopupTrack.top,
                                                PopupSlider::kPopupTrack.right, PopupSlider::kPopupTrack.bottom, 0, 100,
                                                true, 50);
    POINT pointer{5, 5};
    ClientToScreen(slider, &pointer);
    EXPECT_EQ(popupRect.top + g.thumbPosition, pointer.y);
    bool settled = false;
    // The screen is grabbed to check the drawn thumb. More than eight frame-coloured pixels in the
    // band 4 pixels either side of the thumb count as the thumb being drawn there.
    const ClientPicture picture = OnScreen(popup_->Window(), &settled);
    EXPECT_TRUE(settled) << "the screen shows the popup as it drew itself, above the dialog";
    EXPECT_GT(picture.Count({g.trackLeft, g.thumbPosition - 4, g.trackRight, g.thumbPosition + 4}, ControlLook::kFrame), 8)
        << "the thumb is drawn at the value";
    EXPECT_EQ(Send(slider, WM_GETDLGCODE) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS) << "Return and Escape go to the popup";

    // A click inside moves the thumb and leaves it open.
    const POINT inside = FromPopup(SliderPositionOfValue(g, 80));
    // Through the whole session only one moving and one set notice, both 80, reach the parent; the
    // opening click at 50 reports nothing.
    Press(slider, inside.x, inside.y);
    Release(slider, inside.x, inside.y);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Position(slider), 80);

    // A press far outside both windows closes the popup and gives back the capture and the depth.
    Press(slider, -300, -300);
    EXPECT_FALSE(Open());
    EXPECT_NE(GetCapture(), slider);
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueMoving, 80, slider), Scroll(kValueSet, 80, slider)}));
    EXPECT_EQ(GetFocus(), edit) << "the edit takes the focus back";
    // The initial values 1 and 0 would fail both checks if EM_GETSEL wrote nothing. The end of 2
    // covers the edit's whole text "50".
    DWORD start = 1, end = 0;
    Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u) << "with its text selected";
}

TEST_F(PopupSliders, ADragFromTheOpeningClickClosesOnRelease) {
    Press(slider, 5, 5);
    ASSERT_TRUE(Open());
    // Here the value in the geometry is 0; only the mapping from value to pixel is used, and that
    // does not depend on the thumb.
    const SliderGeometry g = MakeSliderGeometry(PopupSlider::kPopupTrack.left, PopupSlider::kPopupTrack.top,
                                                PopupSlider::kPopupTrack.right, PopupSlider::kPopupTrack.bottom, 0, 100,
                                                true, 0);
    const POINT to = FromPopup(SliderPositionOfValue(g, 20));
    Drag(slider, to.x, to.y);
    // The move carries no button flags, so it must not move the thumb away from 20.
    Send(slider, WM_MOUSEMOVE, 0, MAKELPARAM(to.x, to.y - 30));  // no button: the thumb stays
    // A release after a drag that began with the opening press closes the popup, whereas a release
    // after a plain click leaves it open.
    Release(slider, to.x, to.y);
    EXPECT_FALSE(Open());
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueMoving, 20, slider), Scroll(kValueSet, 20, slider)}));
}

TEST_F(PopupSliders, EscapeRestoresAndReturnKeeps) {
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    ASSERT_TRUE(Open());
    // Up steps 50 to 51 and Page Up adds 20 to give 71. While the popup is open, each key change
    // is reported as a set notice.
    Send(slider, WM_KEYDOWN, VK_UP);
    Send(slider, WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(Position(slider), 71);
    // Escape puts back the value from the opening, 50, reports it, and ends the hold.
    Send(slider, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Position(slider), 50);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 51, slider), Scroll(kValueSet, 71, slider),
                                                 Scroll(kValueSet, 50, slider)}));
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);

    host.notices.clear();
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    Send(slider, WM_KEYDOWN, VK_HOME);
    // Return keeps the 100 that Home reached and reports it again, although the value did not
    // change.
    Send(slider, WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Position(slider), 100);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 100, slider), Scroll(kValueSet, 100, slider)}));
    EXPECT_FALSE(Send(slider, WM_GETDLGCODE) & DLGC_WANTALLKEYS) << "closed, the dialog has its keys back";
}

TEST_F(PopupSliders, CaptureTakenByAnotherWindowClosesThePopup) {
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    ASSERT_TRUE(Open());
    // Losing the capture to another window closes the popup and ends the hold.
    SetCapture(host.Window());
    EXPECT_FALSE(Open());
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    // The host gives the capture back so no later test starts with it held.
    ReleaseCapture();
}

TEST_F(Controls, PopupSliderShowsInAPopupThatTakesTheMouseItself) {
    // Even though this popup takes the capture itself while shown, the slider must hold the mouse
    // while it is open.
    PopupWindow popup;  // takes the capture and raises the modal depth while shown
    Toolkit::SetSliderPopup(&popup);
    const HWND slider = host.Add("tPopupSlider", 6, {160, 10, 174, 30});
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    EXPECT_TRUE(IsWindowVisible(popup.Window()));
    EXPECT_EQ(GetCapture(), slider) << "the slider holds the mouse while it is open";
    Press(slider, -300, -300);
    EXPECT_FALSE(IsWindowVisible(popup.Window()));
    EXPECT_EQ(GetCapture(), nullptr);
    // Closing must also lower the modal depth the popup raised.
    EXPECT_EQ(AlertState::ModalDepth(), 0);
    // The slider never moved from its starting value of 0; the close reports that value once.
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 0, slider)}));
    // The slider is destroyed and the pointer unpublished before the local popup is destroyed at
    // the end of scope, so neither outlives the popup.
    DestroyWindow(slider);
    Toolkit::SetSliderPopup(nullptr);
}

TEST_F(Controls, PopupSliderWithoutPopupDoesNothing) {
    // SetUp published no popup, so a press must start nothing.
    const HWND slider = host.Add("tNonLinearPopup", 6, {160, 10, 174, 30});
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    EXPECT_NE(GetCapture(), slider);
    EXPECT_TRUE(host.notices.empty());
}

// The preview dialog holds the popup its tabs' sliders open in through a SliderPopupOwner: while
// the owner lives the sliders open in its popup; once it has gone they stay closed, rather than
// open in a window destroyed with it.
TEST_F(Controls, APopupSliderOpensInThePopupItsDialogOwnsWhileTheDialogHoldsIt) {
    const HWND slider = host.Add("tPopupSlider", 6, {160, 10, 174, 30});
    {
        Toolkit::SliderPopupOwner owner;
        // Constructing an owner publishes the owner's own popup.
        ASSERT_EQ(Toolkit::SliderPopup(), &owner.Popup());
        Press(slider, 5, 5);
        Release(slider, 5, 5);
        EXPECT_TRUE(IsWindowVisible(owner.Popup().Window())) << "the slider opened in the owner's popup";
        EXPECT_EQ(GetCapture(), slider);
        Press(slider, -300, -300);
        EXPECT_FALSE(IsWindowVisible(owner.Popup().Window()));
    }
    EXPECT_EQ(Toolkit::SliderPopup(), nullptr) << "the owner took its popup back";
    // The first session's notices are not checked; they are cleared so the empty check below
    // concerns only the press after the owner has gone.
    host.notices.clear();
    Press(slider, 5, 5);
    Release(slider, 5, 5);
    EXPECT_NE(GetCapture(), slider) << "with no popup the slider stays closed";
    EXPECT_TRUE(host.notices.empty());

    // An owner takes back only its own publication.
    PopupWindow later;
    {
        Toolkit::SliderPopupOwner owner;
        // Another popup is published over the owner's. The owner's destructor must leave it in
        // place, because it withdraws only the pointer it published itself.
        Toolkit::SetSliderPopup(&later);
    }
    EXPECT_EQ(Toolkit::SliderPopup(), &later);
    // later stays published when the test ends; TearDown clears it.
    DestroyWindow(slider);
}

TEST_F(Controls, UserItemForwardsItsClicks) {
    const HWND item = host.Add("tUserItem", GALLERY_USER_ITEM, {10, 10, 110, 60});
    const LPARAM item_ = reinterpret_cast<LPARAM>(item);
    // Each press sends WM_APP with the item's id and window, including the second press of a
    // double click, which holds nothing further.
    Press(item, 7, 9);
    EXPECT_EQ(GetCapture(), item);
    EXPECT_EQ(Toolkit::TrackingDepth(), 1);
    Press(item, 7, 9);  // a double click holds once
    EXPECT_EQ(Toolkit::TrackingDepth(), 1);
    // The release sends WM_APP + 3 with the release point packed into wParam. The right-button
    // press sends WM_APP + 4 with the id and the point in lParam.
    Release(item, 8, 11);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    Send(item, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
    const std::vector<Notice> want = {{WM_APP, GALLERY_USER_ITEM, item_},
                                      {WM_APP, GALLERY_USER_ITEM, item_},
                                      {WM_APP + 3, static_cast<WPARAM>(MAKELPARAM(8, 11)), item_},
                                      {WM_APP + 4, GALLERY_USER_ITEM, MAKELPARAM(3, 4)}};
    EXPECT_EQ(host.notices, want);
    // The item also answers the track-bar protocol: its position is 0, setting a position answers
    // 1, and setting a range answers 0.
    EXPECT_EQ(Send(item, kGetPosition), 0);
    EXPECT_EQ(Send(item, kSetPosition, 0, 5), 1);
    EXPECT_EQ(Send(item, kSetRange, 0, MAKELPARAM(0, 9)), 0);

    // A hold ends when another window takes the mouse, and when the item goes.
    Press(item, 7, 9);
    SetCapture(host.Window());
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
    // The host gives back the capture it took before the next press.
    ReleaseCapture();
    Press(item, 7, 9);
    DestroyWindow(item);
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
}

TEST_F(Controls, ToolPaletteReportsEveryClickOnACell) {
    const HWND palette = host.Add("tToolPalette", GALLERY_TOOL_PALETTE, {10, 10, 114, 32});
    // The maximum packs the rows into the high byte and the columns into the low byte: one row of
    // four tools.
    EXPECT_EQ(Send(palette, kGetMaximum), (1 << 8) | 4) << "one row of four tools";
    // Tools count from 1, and the first tool is current when the palette is created.
    EXPECT_EQ(Position(palette), 1);
    const LPARAM palette_ = reinterpret_cast<LPARAM>(palette);
    Press(palette, 5, 5);  // the current tool
    EXPECT_EQ(Position(palette), 1);
    // Cells are 26 pixels wide, so x = 2 * 26 + 5 falls in the third cell.
    Press(palette, 2 * 26 + 5, 5);
    EXPECT_EQ(Position(palette), 3);
    Press(palette, 200, 5);  // right of every cell
    EXPECT_EQ(Position(palette), 3);
    // Two notices for three presses: both presses on cells report, even the one on the tool
    // already current, and the press outside every cell reports nothing.
    EXPECT_EQ(host.notices, (std::vector<Notice>{{WM_APP, GALLERY_TOOL_PALETTE, palette_},
                                                 {WM_APP, GALLERY_TOOL_PALETTE, palette_}}));
    EXPECT_NE(GetCapture(), palette);
}

TEST_F(Controls, PadLockTogglesAndReports) {
    const HWND lock = host.Add("tPadLock", GALLERY_PADLOCK, {10, 10, 32, 32});
    EXPECT_EQ(Send(lock, kGetMaximum), 1);
    // The lock toggles on the press, not the release: the first press sets 1 and the second sets
    // 0.
    Press(lock, 5, 5);
    Release(lock, 5, 5);
    Press(lock, 5, 5);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 1, lock), Scroll(kValueSet, 0, lock)}));
}

TEST_F(Controls, BitmapButtonClicksOnlyWhenReleasedInside) {
    const HWND button = host.Add("bBitmapButton", GALLERY_BITMAP_BUTTON, {10, 10, 34, 32});
    const LPARAM button_ = reinterpret_cast<LPARAM>(button);
    Press(button, 5, 5);
    EXPECT_EQ(GetCapture(), button);
    Release(button, 5, 5);
    Press(button, 5, 5);
    // Released at x = 80, outside the 24-pixel-wide button, the second click sends nothing.
    Release(button, 80, 5);
    EXPECT_EQ(host.notices, (std::vector<Notice>{{WM_APP, GALLERY_BITMAP_BUTTON, button_}}));
    EXPECT_EQ(Send(button, 0x4EE), 0) << "no drop-down menu";
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
}

// Records what a bitmap button asks of its drop-down menu.
class RecordingDelegate : public BitmapButtonDelegate {
public:
    // Only the last menu seen by each call is kept.
    void UpdateMenu(HMENU menu) override { updated = menu; }
    void MenuCommand(HMENU menu, UINT command) override {
        picked = menu;
        this->command = command;
    }
    HMENU updated = nullptr, picked = nullptr;
    UINT command = 0;
};

TEST_F(Controls, BitmapButtonDropsItsMenuForItsDelegate) {
    // At the popup menu's id the button finds the gallery's blend menu: it drops it on a press.
    const HWND button = host.Add("bBitmapButton", GALLERY_POPUP_MENU, {10, 10, 34, 32});
    const auto menu = reinterpret_cast<HMENU>(Send(button, BitmapButton::kGetMenu));
    ASSERT_NE(menu, nullptr);
    RecordingDelegate delegate;
    // The delegate lives on this test's stack, so it is cleared again at the end of the test,
    // before TearDown destroys the button.
    Send(button, BitmapButton::kSetDelegate, 0, reinterpret_cast<LPARAM>(&delegate));
    // Press blocks inside the menu loop. The MenuHand types the keys into that loop, and Finish
    // reports whether all of them were delivered.
    MenuHand typist(button, {VK_DOWN, VK_DOWN, VK_RETURN});
    Press(button, 5, 5);
    ASSERT_TRUE(typist.Finish());
    EXPECT_EQ(delegate.updated, menu) << "brought up to date before it dropped";
    EXPECT_EQ(delegate.picked, menu);
    EXPECT_EQ(delegate.command, static_cast<UINT>(GALLERY_BLEND_MULTIPLY));
    EXPECT_NE(GetCapture(), button);
    EXPECT_TRUE(host.notices.empty()) << "a menu pick is no click";
    Send(button, BitmapButton::kSetDelegate, 0, 0);
}

TEST_F(Controls, PictureButtonsKeepTheirCheckAndTheirOwnPicture) {
    const HWND picture = host.Add("bPicButton", GALLERY_PICTURE_BUTTON, {10, 10, 90, 32}, WS_TABSTOP, "Picture");
    const HWND icon = host.Add("bIconButton", GALLERY_ICON_BUTTON, {100, 10, 116, 26});
    for (HWND button : {picture, icon}) {
        // Both button classes are owner-drawn BUTTONs.
        EXPECT_EQ(GetWindowLongPtrA(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
        EXPECT_EQ(Send(button, BM_GETCHECK), BST_UNCHECKED);
        Send(button, BM_SETCHECK, BST_CHECKED);
        EXPECT_EQ(Send(button, BM_GETCHECK), BST_CHECKED);
        // An image handed in is taken and let go: the button keeps its own.
        const HICON given = CopyIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(Send(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(given)), 0);
        EXPECT_FALSE(DestroyIcon(given)) << "already destroyed";
    }
    // A click on the picture button is a button's click: BN_CLICKED through BUTTON's own procedure.
    Press(picture, 5, 5);
    EXPECT_EQ(GetCapture(), picture);
    Release(picture, 5, 5);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(host.notices, (std::vector<Notice>{{WM_COMMAND, MAKEWPARAM(GALLERY_PICTURE_BUTTON, BN_CLICKED),
                                                  reinterpret_cast<LPARAM>(picture)}}));
}

// The popup menu's entries as the gallery's menu has them: Normal, Multiply, Screen, a separator,
// Overlay and Soft Light.
class PopupMenus : public Controls {
protected:
    HMENU EntriesOf(HWND control) const {
        // The control keeps its menu in the "PopupMenu" window property, and the entries are that
        // menu's first submenu. The result is null when the control has no menu.
        const auto menu = static_cast<HMENU>(GetPropA(control, "PopupMenu"));
        return menu ? GetSubMenu(menu, 0) : nullptr;
    }
};

TEST_F(PopupMenus, KeysSkipSeparatorsAndGreyedEntries) {
    const HWND control = host.Add("tPopupMenu", GALLERY_POPUP_MENU, {10, 10, 200, 30}, 0, "Blend:\t");
    const HMENU entries = EntriesOf(control);
    ASSERT_NE(entries, nullptr);
    // Six entries, the separator included.
    EXPECT_EQ(Send(control, kGetMaximum), 6);
    // Separators at both ends: Home and End land on the nearest usable entries.
    InsertMenuW(entries, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    AppendMenuW(entries, MF_SEPARATOR, 0, nullptr);
    struct Case {
        WPARAM key;
        int16_t before, after;
    };
    // For example, Home from 5 skips the leading separator and lands on 2, Down from 4 skips the
    // separator at 5 to reach 6, and End skips the trailing separator to land on 7. Page Up from 2
    // has nothing usable before it, so it stays and sends no notice.
    const Case cases[] = {
        {VK_HOME, 5, 2}, {VK_DOWN, 4, 6}, {VK_UP, 6, 4}, {VK_PRIOR, 2, 2}, {VK_NEXT, 6, 7}, {VK_END, 2, 7},
    };
    for (const Case& c : cases) {
        Send(control, kSetPosition, 0, c.before);
        host.notices.clear();
        // Handled keys answer 0.
        EXPECT_EQ(Send(control, WM_KEYDOWN, c.key), 0);
        EXPECT_EQ(Position(control), c.after) << "key " << c.key << " from " << c.before;
        const std::vector<Notice> want =
            c.after == c.before ? std::vector<Notice>{} : std::vector<Notice>{Scroll(kValueSet, c.after, control)};
        EXPECT_EQ(host.notices, want) << "key " << c.key << " from " << c.before;
    }
    host.notices.clear();
    Send(control, WM_KEYDOWN, VK_NEXT);  // nothing usable after the last entry
    EXPECT_EQ(Position(control), 7);
    EXPECT_TRUE(host.notices.empty());
    // Greyed entries are passed over too.
    EXPECT_EQ(Send(control, CB_SETITEMDATA, 5, 0), 0);  // Overlay
    Send(control, kSetPosition, 0, 4);
    Send(control, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(Position(control), 7);
    EXPECT_EQ(Send(control, CB_SETITEMDATA, 6, 0), 0);  // Soft Light
    Send(control, WM_KEYDOWN, VK_END);
    // With Soft Light greyed as well, End passes the separator at 8, Soft Light and Overlay, and
    // the separator at 5, landing on 4. Data 1 makes Overlay usable again, so End then stops at 6.
    EXPECT_EQ(Position(control), 4);
    Send(control, CB_SETITEMDATA, 5, 1);
    Send(control, WM_KEYDOWN, VK_END);
    EXPECT_EQ(Position(control), 6);
}

TEST_F(PopupMenus, EntriesAnswerComboMessages) {
    const HWND control = host.Add("tPopupMenu", GALLERY_POPUP_MENU, {10, 10, 200, 30});
    const HMENU entries = EntriesOf(control);
    Send(control, kSetPosition, 0, 3);
    // Inserting at index 0 answers with that index. The current entry has shifted, so the position
    // drops to 0, meaning no entry is current.
    EXPECT_EQ(Send(control, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Dissolve")), 0);
    EXPECT_EQ(Position(control), 0) << "the current entry moved: none is current";
    EXPECT_EQ(Send(control, kGetMaximum), 7);
    // The inserted entry gets a command id one above Soft Light's.
    EXPECT_EQ(GetMenuItemID(entries, 0), static_cast<UINT>(GALLERY_BLEND_SOFT_LIGHT + 1));
    EXPECT_EQ(Send(control, CB_GETCOUNT), 6);

    char text[300] = {};
    EXPECT_EQ(Send(control, CB_GETLBTEXTLEN, 0), 8);
    EXPECT_EQ(Send(control, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 8);
    EXPECT_STREQ(text, "Dissolve");
    const std::string umlaut = "\xC3\x9C" "berlagern";  // UTF-8 in and out
    EXPECT_EQ(Send(control, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(umlaut.c_str())), 7);
    Send(control, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), umlaut);
    const std::string longName(400, 'x');
    Send(control, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(longName.c_str()));
    // The 400-character text is reported as 255 long.
    EXPECT_EQ(Send(control, CB_GETLBTEXTLEN, 8), 255) << "texts are handed out bounded";
    EXPECT_EQ(Send(control, CB_GETLBTEXT, 42, reinterpret_cast<LPARAM>(text)), CB_ERR);

    // Removing an entry after the current one keeps it; removing one before it clears it.
    Send(control, kSetPosition, 0, 3);
    // CB_DELETESTRING answers the number of entries left. Index 5 lies after the current position
    // 3, so the position is kept.
    EXPECT_EQ(Send(control, CB_DELETESTRING, 5), 8);
    EXPECT_EQ(Position(control), 3);
    // Index 1 lies before the current entry, so the position is cleared to 0.
    EXPECT_EQ(Send(control, CB_DELETESTRING, 1), 7);
    EXPECT_EQ(Position(control), 0);
    EXPECT_EQ(Send(control, CB_DELETESTRING, 99), CB_ERR);
    // None of these combo messages notify the parent.
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(PopupMenus, PlainMenuReportsAPickedEntryAsAClick) {
    const HWND control = host.Add("tPopupMenu", GALLERY_POPUP_MENU, {10, 10, 200, 30}, WS_TABSTOP, "Blend:\t");
    Send(control, kSetPosition, 0, 3);
    MenuHand typist(control, {VK_DOWN, VK_DOWN, VK_RETURN});
    Press(control, 150, 5);
    ASSERT_TRUE(typist.Finish());
    EXPECT_EQ(Position(control), 2);
    // A pick sends one WM_APP notice, and the menu's tracking ends with the depth back at 0.
    EXPECT_EQ(host.notices, (std::vector<Notice>{{WM_APP, GALLERY_POPUP_MENU, reinterpret_cast<LPARAM>(control)}}));
    EXPECT_EQ(Toolkit::TrackingDepth(), 0);
}

TEST_F(PopupMenus, RealtimeMenuShowsHighlightedEntriesAndRestoresOnEscape) {
    const HWND control = host.Add("tRealtimeMenu", GALLERY_REALTIME_MENU, {10, 10, 200, 30}, WS_TABSTOP, "Edge:\t");
    MenuHand typist(control, {VK_DOWN, VK_DOWN, VK_DOWN, VK_ESCAPE});
    Press(control, 150, 5);
    ASSERT_TRUE(typist.Finish());
    EXPECT_EQ(Position(control), 1);
    // Each highlighted entry is sent as a set notice while the menu is open. Escape then restores
    // the value at opening, 1, and reports it once.
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 2, control), Scroll(kValueSet, 3, control),
                                                 Scroll(kValueSet, 1, control)}))
        << "each highlighted entry, then the value at opening once";

    host.notices.clear();
    MenuHand picker(control, {VK_DOWN, VK_DOWN, VK_RETURN});
    Press(control, 150, 5);
    ASSERT_TRUE(picker.Finish());
    EXPECT_EQ(Position(control), 2) << "a picked entry stays";
    // After a pick, only the picked entry's value is reported; no restoring notice follows.
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 2, control)}));
}

TEST_F(Controls, RegistrationIsIdempotentAndUndone) {
    const char* const names[] = {"tToolPalette", "tPopupMenu", "tRealtimeMenu", "tLinearSlider", "tNonLinearSlider",
                                 "tPopupSlider", "tNonLinearPopup", "tPopupSliderSansSpinner",
                                 "tNonLinearPopupSansSpinner", "tSpinner", "tPadLock", "tUserItem", "bPicButton",
                                 "bIconButton", "bBitmapButton"};
    // A class counts as registered when GetClassInfoExA finds it in this module.
    auto registered = [](const char* name) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        return GetClassInfoExA(ThisModule(), name, &wc) != FALSE;
    };
    EXPECT_TRUE(RegisterCustomControls());
    for (const char* name : names) EXPECT_TRUE(registered(name)) << name;

    UnregisterCustomControls();
    for (const char* name : names) EXPECT_FALSE(registered(name)) << name;
    // Unregistering twice must be harmless.
    UnregisterCustomControls();  // nothing left to undo

    EXPECT_TRUE(RegisterCustomControls());
    // A class whose window still lives stays registered, and registering again still succeeds.
    const HWND spinner = host.Add("tSpinner", 5, {10, 10, 24, 34});
    UnregisterCustomControls();
    EXPECT_TRUE(registered("tSpinner"));
    EXPECT_FALSE(registered("tLinearSlider"));
    EXPECT_TRUE(RegisterCustomControls());
    DestroyWindow(spinner);
    UnregisterCustomControls();
    EXPECT_FALSE(registered("tSpinner"));
    // The test ends with the classes registered, as every other test expects.
    EXPECT_TRUE(RegisterCustomControls());
}

TEST_F(Controls, MissingArtworkLeavesControlsBareAndWorking) {
    // Every artwork and menu lookup misses from this base, so each control must fall back to
    // drawing without pictures.
    Toolkit::SetResourceBase(30000);  // no artwork or menu at any item id above it
    const HWND palette = host.Add("tToolPalette", GALLERY_TOOL_PALETTE, {10, 10, 114, 32});
    const HWND lock = host.Add("tPadLock", GALLERY_PADLOCK, {130, 10, 152, 32});
    const HWND button = host.Add("bBitmapButton", GALLERY_BITMAP_BUTTON, {170, 10, 194, 32});
    const HWND picture = host.Add("bPicButton", GALLERY_PICTURE_BUTTON, {210, 10, 250, 32});
    const HWND icon = host.Add("bIconButton", GALLERY_ICON_BUTTON, {270, 10, 286, 26});
    const HWND menu = host.Add("tPopupMenu", GALLERY_POPUP_MENU, {10, 50, 200, 70}, 0, "Blend:\t");
    host.Paint();

    const ClientPicture shot = OnScreen(host.Window());
    // A control that shows only its background has every pixel of its rectangle in the background
    // colour.
    auto area = [](const RECT& r) { return static_cast<int>((r.right - r.left) * (r.bottom - r.top)); };
    const RECT p = ChildRect(palette), b = ChildRect(button), i = ChildRect(icon);
    EXPECT_EQ(shot.Count(p, ControlLook::kBackground), area(p)) << "the palette draws no tools";
    EXPECT_EQ(shot.Count(b, ControlLook::kBackground), area(b)) << "the bitmap button only its background";
    EXPECT_EQ(shot.Count(i, ControlLook::kBackground), area(i)) << "the icon button only its background";
    EXPECT_EQ(shot.Count(ChildRect(lock), ControlLook::kText), 0) << "the padlock has no picture";
    EXPECT_EQ(shot.Count(ChildRect(picture), ControlLook::kSurface), 0) << "the picture button has no icon";
    EXPECT_GT(shot.Count(ChildRect(lock), ControlLook::kFrame), 20) << "but its edge";

    // With no artwork the palette reports no cells, and its press sends nothing.
    EXPECT_EQ(Send(palette, kGetMaximum), 0);
    Press(palette, 5, 5);
    // The padlock still toggles without its picture, which is why its set notice is the only one
    // expected.
    Press(lock, 5, 5);
    Press(menu, 150, 5);  // no menu: ignored, nothing tracks
    EXPECT_EQ(Send(menu, WM_KEYDOWN, VK_DOWN), 0);
    // Without its menu, the control refuses the insert with CB_ERR.
    EXPECT_EQ(Send(menu, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Dissolve")), CB_ERR);
    EXPECT_EQ(Send(menu, kGetMaximum), 0);
    EXPECT_EQ(host.notices, (std::vector<Notice>{Scroll(kValueSet, 1, lock)}));
}

TEST_F(Controls, GalleryResourcesCarryThePlugInsOwn) {
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr) << "version";
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(GALLERY_DIALOG), MAKEINTRESOURCEW(5)), nullptr) << "dialog";
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(GALLERY_TOOLS_BITMAP), MAKEINTRESOURCEW(2)), nullptr);
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(GALLERY_BUTTON_PRESSED_BITMAP), MAKEINTRESOURCEW(2)),
              nullptr);
    // Each icon shows its own images: 17000's frame is the accent colour, the gallery's grey.
    const OwnedIcon gallery(static_cast<HICON>(
        LoadImageW(ThisModule(), MAKEINTRESOURCEW(GALLERY_ICON_ICON), IMAGE_ICON, 16, 16, 0)));
    ASSERT_TRUE(gallery);
    const OwnedMemoryDC dc(CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    // A 16-by-16, 32-bit DIB; the negative height makes it top-down, so row 0 is the top row of
    // the icon.
    info.bmiHeader = {sizeof info.bmiHeader, 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const OwnedBitmap target(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(target);
    {
        // The scope keeps the bitmap selected into the DC only while the icon is drawn.
        const ControlLook::SelectionScope selected(dc.Get(), target.Get());
        DrawIconEx(dc.Get(), 0, 0, gallery.Get(), 16, 16, 0, nullptr, DI_NORMAL);
    }
    // GdiFlush makes sure queued drawing has reached the DIB's bits before they are read.
    GdiFlush();
    // Index 16 * 1 + 0 is row 1, column 0 of the 16-pixel-wide image. The mask drops the top byte
    // and compares only the colour.
    EXPECT_EQ(static_cast<const uint32_t*>(bits)[16 * 1 + 0] & 0xFFFFFF, 0xBABABAu) << "the frame's top-left";
}

}  // namespace
