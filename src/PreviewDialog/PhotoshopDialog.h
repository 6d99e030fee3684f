// The preview dialog of a Start call: the live preview of the frame stack, its picture buttons,
// status line, menu bar and keys. The stack itself belongs to the product's filter object the
// dialog drives: while its window is open, an editor over that filter (PreviewEditor) runs what
// the items, keys, tools and stack commands do to the stack, and the settings tabs stand beside it.
// The dialog keeps for its own the preview's geometry (zoom and scroll), the drawing of the
// rendered tiles through the host's displayPixels, the undo and redo lists, the preferences' round
// trip and the command table (PreviewCommands.h) that runs its menu commands and decides when they
// are enabled. The libraries it shows are opened by the start routine before it is built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "File.h"
#include "GdiOwner.h"
#include "GuideSet.h"
#include "PSDialog.h"
#include "PreviewCommands.h"
#include "PreviewOwner.h"
#include "PreviewIds.h"
#include "PreviewZoom.h"
#include "RulerDrawing.h"
#include "ShownImage.h"
#include "ToolkitState.h"
#include "UndoList.h"

class DropTargetHelper;
struct BatchJob;
class FlickerControl;
class HelpTextWindow;
class ImageControl;
class PresetsDatabaseBuilder;
class PhotoshopFilter;
class PreviewEditor;
class Quorvel;
struct HostCall;
struct FilterRecord;

// The maker's libraries the dialog's Help and Window commands open, handed in by the plug-in's
// entry (they stand beside the plug-in, not below the dialog). A missing one leaves its command
// without effect.
struct MakerServices {
    void (*about)(HWND hostWindow) = nullptr;
    void (*welcome)(uint8_t* showFlag) = nullptr;
    // Told the host's window; its box is owned by the dialog.
    void (*updateCheck)(HWND hostWindow, HWND owner) = nullptr;
};

class PhotoshopDialog final : public PSDialog {
public:
    // The dialog of the host call over `filter` (the preview instance it drives) and `secondPreview`
    // (the instance that renders the overview). A null filter (a plug-in built round another filter
    // class) fails the dialog's start with -108.
    PhotoshopDialog(int16_t templateId, HostCall& call, Quorvel* filter, PhotoshopFilter* secondPreview);
    ~PhotoshopDialog() override;

    void SetMakerServices(const MakerServices& services) { services_ = services; }
    // The outside batch runner's job this run was handed (none without one): Batch... can be chosen
    // only with one.
    void SetBatchJob(BatchJob* job) { batchJob_ = job; }
    // Whether the call brought settings of its own (a recorded step played with its dialog): the
    // dialog then opens on them, not on the stack the preferences start from.
    void SetCallSettings(bool given) { callSettings_ = given; }

    // ---- The dialog's operations.
    void InitDialog() override;
    void EndDialog(int16_t result) override;
    int16_t ItemHit(int16_t item) override;
    int16_t HandleKey(int16_t key, uint16_t modifiers) override;
    // Runs the command's row of the command table; a command the table does not run is the
    // dialog framework's.
    int16_t DoEditCommand(int16_t command) override;
    void PressCancel() override;
    int16_t DefaultItemIfEnabled() override;
    void PostItemHit(int16_t item) override;
    // The framework's edit commands, then every command the table gives an enabled test.
    void UpdateMenus() override;
    void DeviceArrived() override;
    int16_t Close() override;
    void MoveBy(int widthChange, int heightChange) override;
    int16_t CursorForItem(int16_t item) override;
    int32_t HelpStringId(int16_t item) override;
    void SetActive(bool active) override;
    void Update(HRGN region) override;
    void DrawItem(int16_t item) override;
    void Idle() override;
    // The help of the item under the cursor: in the status line, and, while hot help is on, in the
    // tool tip beside the cursor.
    void SetStatusText(const char* text) override;

    // ---- The preview services the tools and tabs reach through the dialog they are given.
    bool TrackMouse(Point16& point, Point16& delta, bool constrain) override;
    bool PreviewToImage(Point16& point) override;
    bool GetImageColor(Point16 point, ColorRecord& color) override;
    void GetZoom(int32_t& out, int32_t& in) override;
    bool PushUndoState() override;
    void SetTool(int16_t tool) override;
    int16_t GetTool() override { return tool_; }
    void DrawOverlayLine(Point16 from, Point16 to) override;
    void DrawOverlayHandle(Point16 point) override;

    // ---- What the framework and the renderer ask of the dialog that runs their objects: they
    // reach it only as the PreviewOwner it hands them while its window is open (HandOver).
    void ShowRenderedTile(PhotoshopFilter& instance);
    void ShowRenderProgress(PhotoshopFilter& instance, double done, double total);
    void TurnOffCompositeView();
    File& DialogSettingsFile() { return settingsFile_; }
    // Leaves an alert for the next tick or event (PreviewOwner::LeaveAlert).
    void LeaveAlertForNextEvent(int16_t alertId, const std::string& text, const std::string& text1 = {});
    // Whether the dialog is taking the frames of a drop, which holds the program they came from.
    bool TakingDrop() const { return takingDrop_; }
    // Frees every saved undo and redo state.
    void ReleaseUndoStates() noexcept { undo_.Release(); }

    bool Undo();
    bool Redo();
    // The filter the dialog drives, and the editor over it while the window is open (null
    // otherwise).
    Quorvel* Filter() const { return filter_; }
    PreviewEditor* Editor() const { return editor_.get(); }

    // ---- Zoom and scroll.
    ZoomRatio Zoom() const { return zoom_; }
    PreviewPoint Origin() const { return origin_; }
    // The part of the scaled image the view shows, in preview units.
    const PreviewRect& VisibleRect() const { return visible_; }
    // The preview's rectangle in client coordinates.
    const PreviewRect& PreviewArea() const { return previewArea_; }
    // Sets the ratio keeping the unit under `fixed` (client point; the view's centre without one)
    // in place, or moving the origin to `origin` when given.
    void SetZoom(ZoomRatio ratio, std::optional<PreviewPoint> fixed, std::optional<PreviewPoint> origin = {});
    void ZoomStep(bool in, std::optional<PreviewPoint> fixed);
    // Shows the document rectangle (the filter rectangle without one) whole, centred.
    void ZoomToFit(std::optional<PreviewRect> documentRect, bool allowEnlarge);
    void ScrollBy(int32_t dv, int32_t dh);
    void RenderUncovered();
    // The window title at the current zoom.
    const std::string& TitleText() const { return title_; }
    // Whether every tile of the view has been drawn since the last change.
    bool PreviewFinished() const;
    bool CanUndo() const { return undo_.CanUndo(); }
    bool CanRedo() const { return undo_.CanRedo(); }

    // ---- Rulers and guides (PreviewRulers.Win.cpp).
    bool RulersShown() const { return showRulers_; }
    bool GuidesShown() const { return showGuides_; }
    // The guides the preview shows, which presets saved and loaded over it keep.
    GuideSet& Guides() { return guides_; }
    const GuideSet& Guides() const { return guides_; }

private:
    void InitWindowedDialog();
    void InitImageControls();
    void OpenDropTarget();
    // Shows the alert left for this event, if one waits, and forgets it.
    void ShowPendingAlert();
    void ResetToPreferredStack();
    void LayOut();
    void UpdateScrollLimits();
    void UpdateVisibleRect();
    void UpdateTitle();
    PreviewViewport Viewport() const { return {previewArea_, origin_, zoom_}; }
    void FillOutsideImage(HDC dc, HRGN region);
    // Lays the preview out again and has its whole area painted from the shown image.
    void DrawPreview();
    // Has the preview's area of the window painted again (no render).
    void InvalidatePreviewArea();
    void DrawOverlayRect(Point16 from, Point16 to);
    // The part of the window just painted (null: all of it) was painted over the on-image
    // overlay: it is drawn there again, and only there, before it follows the block.
    void OverlayAfterPaint(HRGN painted);
    void TrackPreviewPress();
    void TrackHand();
    void TrackZoomMarquee();
    int16_t PreviewCursor(uint16_t modifiers) const;
    int16_t TrackButton(int16_t item);
    void CommitPendingEdit();
    void StoreWindowBounds();
    void RestoreWindowBounds();
    // Where the buttons (Apply, Cancel, the tools, Open Library) stand on the screen.
    Rect16 ButtonsOnScreen() const;
    void WriteLastUsedPreset();
    // Notes the output choices of the stack the dialog opened on (see openedOutputOption_).
    void RememberOpenedOutputChoices(bool userStack);
    // One step of the presets library's rebuild, when the previews have nothing to render.
    void StepPresetsBuilder();
    void RestartPreviews();
    // Gives every running filter object the dialog's owner side, or takes it back (null).
    void HandOver(PreviewOwner* owner);
    // Every command the table gives an enabled test, enabled or greyed as the test says.
    void ApplyCommandStates();
    void SetToggleText(int16_t menuItem, int16_t stringBase, bool state);
    // Makes the tool tip beside the cursor and turns hot help on.
    void CreateToolTips();
    // On, off, or (below 0) the other way; the Help menu names what choosing it again does. The
    // state it leaves.
    bool SetHotHelp(int16_t on);
    void LoadPreferences();
    void SavePreferences();

    // The dialog's own messages: a right click on the preview item.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) override;

    // ---- Rulers (PreviewRulers.Win.cpp)
    // The ruler's box, label step, zero and mark as they stand now.
    RulerPicture RulerView(bool vertical) const;
    RECT RulerCorner() const;
    // Draws both rulers and their corner (nothing while they are hidden).
    void DrawRulers(HDC dc);
    void RedrawRulers();
    // Moves the mouse's marks on the rulers to a client point, or takes them off (none).
    void SetRulerMarks(std::optional<Point16> client);
    // A press in a ruler or their corner: a guide dragged out, or the zero point. False for a
    // press elsewhere.
    bool TrackRulerPress(Point16 press);
    // Drags the point the rulers count from out of their corner; a double click there puts it back.
    void TrackZeroPoint(Point16 press);
    // The units popup at a client point inside a ruler: a unit chosen goes into the preferences and
    // onto both rulers.
    void ChooseRulerUnit(Point16 client);
    bool InRulers(Point16 client) const;

    // ---- Guides (PreviewRulers.Win.cpp)
    // The guide the move tool would take at a client point inside the preview, if any.
    std::optional<Guide> GuideUnderMouse(Point16 client) const;
    // Drags a guide: a new one out of a ruler, or one that is there; it lands where the mouse comes
    // up inside the preview, and a guide already there that is dropped outside goes.
    void DragGuide(Guide guide, bool existing);
    // Draws every guide, clipped to the preview and `clip` (client coordinates).
    void DrawGuides(HDC dc, const RECT& clip);
    // The guide's line painted over from the shown image.
    void EraseGuide(Guide guide);
    // The guide's line in client coordinates (its x for a vertical guide); none when it falls
    // outside the preview.
    std::optional<int32_t> GuideLine(Guide guide) const;
    // Shows or hides the rulers: the preview gives them its top and left edges, or takes them back.
    void SetRulersShown(bool shown);
    // Shows or hides the guides, clears them, and keeps Clear Guides in step.
    void SetGuidesShown(bool shown);
    void ClearGuides();
    // The host's document resolution (pixels per inch), as the rulers take it.
    double DocumentResolution() const;

    // The command table reads and runs the dialog's own state.
    friend struct PreviewCommands;

    HostCall& call_;
    // The dialog as the objects it runs see it: the one face of it that code below it holds.
    std::unique_ptr<PreviewOwner> ownerSide_;
    Quorvel* filter_;
    PhotoshopFilter* secondPreview_;
    std::unique_ptr<PreviewEditor> editor_;
    // Brings the presets library in line with the presets folder, a step at a time in the idle
    // ticks the previews leave, while the window is open (none without a presets library).
    std::unique_ptr<PresetsDatabaseBuilder> presetsBuilder_;
    ZoomRatio zoom_;
    PreviewPoint origin_;
    OriginLimits limitsV_, limitsH_;
    PreviewRect previewArea_;   // client coordinates
    // While the overlay is restored after a paint: the painted part, to which its drawing is
    // clipped (an XOR line drawn again where it still shows would take it away). Not owned.
    HRGN overlayRepaint_ = nullptr;
    PreviewRect visible_;       // preview units
    PreviewRect scaledFilter_;  // the filter rectangle in preview units
    int32_t marginRight_ = 0, marginBottom_ = 0;
    PreviewPoint scrollMargins_{16, 16};  // screen pixels: the system's scroll-bar thickness
    UndoList undo_;
    File settingsFile_;
    std::array<std::unique_ptr<ImageControl>, PreviewIds::kImageButtons> buttons_;
    std::unique_ptr<FlickerControl> statusLine_;
    // The popup the popup sliders of the dialog and its tabs open in, while the window is open.
    std::unique_ptr<Toolkit::SliderPopupOwner> sliderPopup_;
    // The tool tip of hot help, while the window is open.
    std::unique_ptr<HelpTextWindow> toolTips_;
    std::unique_ptr<DropTargetHelper> drops_;
    bool takingDrop_ = false;   // while the frames of a drop go onto the stack
    int16_t pendingAlert_ = 0;  // an alert left for the next event (LeaveAlert), or none
    std::string pendingAlertText_;
    std::string pendingAlertText1_;  // its "^1", when it has one
    int16_t tool_ = PreviewIds::kNoTool;
    std::string toolLetters_ = "hzv";
    bool showRulers_ = false;
    bool showGuides_ = true;
    GuideSet guides_;
    // The document position the rulers count from when the user set one, on each axis.
    std::optional<int32_t> zeroV_, zeroH_;
    // Where the mouse's marks stand on the rulers, client coordinates; none while off them.
    std::optional<Point16> rulerMark_;
    OwnedFont rulerFont_;
    bool hotHelp_ = false;
    bool closing_ = false;
    int initialised_ = 0;       // 1 after InitDialog, 2 after the first idle tick that took input
    bool maximiseWhenShown_ = false;  // opened maximised, until the system has shown the window
    bool maximisingAgain_ = false;    // the dialog takes the maximise again (kMaximiseAgain)
    static constexpr UINT kMaximiseAgain = WM_APP + 20;
    bool canViewComposite_ = false;
    std::string baseTitle_;
    std::string title_;
    ShownImage shown_;
    std::optional<Point16> dragAnchor_;
    Point16 lastDragPoint_{};
    AutoScrollPacer autoScroll_;
    int16_t rememberedCursor_ = 0;
    MakerServices services_;
    BatchJob* batchJob_ = nullptr;
    bool callSettings_ = false;
    // The output choices the stack opened with, before a host without the Option tab turned them
    // off: the last used stack keeps them for the next run in a host that shows the tab.
    uint8_t openedOutputOption_ = 0;
    uint8_t openedLayeredOutput_ = 0;
    int lastProgressTenth_ = -1;
};
