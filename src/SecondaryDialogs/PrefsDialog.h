// The preferences dialog: the modal window in which the user edits the preference record (rotation,
// background processing, the start-up stack, the preview's and the guides' colours, the rulers,
// keeping the library open) and the randomizer's bounds and choices, and from which the library
// is moved. Nothing reaches the record before Apply; Cancel leaves it as it was. The caller learns
// from RedrawNeeded whether the preview shows something that changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PSDialog.h"
#include "PreferenceEdits.h"

class CBControl;
class ColorPopup;
class ComboControl;
struct HostCall;
struct PreferenceSettings;
namespace Toolkit {
class SliderPopupOwner;
}

namespace PrefsIds {
inline constexpr int16_t kTemplate = 16560;   // "Preferences"
inline constexpr int16_t kStringBase = 14500; // an item's label is string base + item
inline constexpr int16_t kApply = 1;
inline constexpr int16_t kCancel = 2;
inline constexpr int16_t kAutomaticRotation = 3;
inline constexpr int16_t kBackgroundProcessing = 4;
inline constexpr int16_t kStartWithLastStack = 5;
inline constexpr int16_t kPreviewAreaLabel = 6;
inline constexpr int16_t kPreviewAreaColour = 7;
inline constexpr int16_t kFrameBackgroundLabel = 8;   // kept in the template, never shown
inline constexpr int16_t kFrameBackgroundColour = 9;
inline constexpr int16_t kFirstRule = 10;
inline constexpr int16_t kGuideLabel = 11;
inline constexpr int16_t kGuideColour = 12;
inline constexpr int16_t kRulerUnitsLabel = 13;
inline constexpr int16_t kRulerUnits = 14;             // a menu of the six units, in their stored order
inline constexpr int16_t kCentreRulers = 15;
inline constexpr int16_t kLibraryLabel = 16;
inline constexpr int16_t kMoveLibrary = 17;
inline constexpr int16_t kLibraryFolder = 18;
inline constexpr int16_t kSecondRule = 19;
inline constexpr int16_t kRandomizerLabel = 20;
inline constexpr int16_t kResetRandomizer = 21;
inline constexpr int16_t kLowerLabel = 22;
inline constexpr int16_t kUpperLabel = 23;
inline constexpr int16_t kKeepLibraryOpen = 85;
inline constexpr int16_t kLastItem = 85;

inline constexpr int16_t kRulerUnitsMenu = 14514;
inline constexpr int16_t kChooseFolderTitle = 14590;  // "Choose New Library Location"
}  // namespace PrefsIds

// What the dialog edits and where the library stands, handed in by its caller.
struct PrefsContext {
    // The call whose host's colour picker the swatches may offer (an empty call outside one).
    const HostCall& call;
    PreferenceSettings& settings;
    // The library folder as it stands now, as the user reads it.
    std::function<std::string()> libraryFolder;
    // Moves the library into the folder the user chose (one that is not where it is now).
    std::function<void(const std::string& folder)> moveLibrary;
};

class PrefsDialog final : public PSDialog {
public:
    // The modal dialog over `owner` (null: the host's window).
    PrefsDialog(PrefsContext context, MorvaneDialog* owner);
    ~PrefsDialog() override;

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;
    int16_t HandleKey(int16_t key, uint16_t modifiers) override;
    void DrawItem(int16_t item) override;
    // A dialog of settings renders nothing in its ticks.
    void Idle() override {}

    // After the dialog ended with Apply: whether the preview shows a setting that changed.
    bool RedrawNeeded() const { return redrawNeeded_; }

protected:
    // A typed number whose edit was left is settled.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) override;

private:
    // The controls show the record: the randomizer's bounds and choices, then the preferences.
    void LoadValues();
    void SetLayoutTabOrder();
    void LoadRandomizer(const RandomizerOptions& options);
    void ShowBound(const PreferenceEdits::RandomizerBound& bound, PreferenceEdits::BoundPair pair);
    // A bound's edit, spinner or popup changed: the pair stays in order.
    void BoundChanged(const PreferenceEdits::RandomizerBound& bound, bool lower, int16_t item);
    PreferenceEdits::BoundPair ShownBound(const PreferenceEdits::RandomizerBound& bound);
    // The number typed in the focused edit is taken and its pair put in order (true), or refused
    // with the framework's alert.
    bool SettleTypedNumber();
    void Apply();
    void MoveLibrary();
    void ShowLibraryFolder();
    // The button that pressed a check box came up at `point` (the item's client coordinates): a
    // release inside the box it went down on changes it.
    void BoxReleased(HWND itemWindow, LPARAM point);
    bool Checked(int16_t item) const;
    void SetChecked(int16_t item, bool checked);
    CBControl* Box(int16_t item) const;

    PrefsContext context_;
    std::unique_ptr<Toolkit::SliderPopupOwner> sliderPopup_;
    std::unique_ptr<ColorPopup> previewArea_;
    std::unique_ptr<ColorPopup> guides_;
    std::unique_ptr<ComboControl> rulerUnits_;
    std::unique_ptr<CBControl> boxes_[PrefsIds::kLastItem + 1];
    int16_t pressedBox_ = 0;  // the check box a press went down on, until its button comes up
    int16_t typedEdit_ = 0;  // the edit whose typed number waits to be entered or left
    bool redrawNeeded_ = false;
};
