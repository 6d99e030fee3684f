// The Option tab: how Apply hands the result to the host, one radio button each way (a new layer,
// a new layer for each frame, the current layer, a layer mask, a clipping mask). The choice lives
// in the stack header's two output bytes (OutputOptions.h owns what they mean); the tab shows the
// mode they stand for, writes a mode the user picks, and offers only the ways this host and run
// can carry out. It is built for the hosts that take new layers only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "CheckControls.h"
#include "OutputOptions.h"
#include "QuorvelTab.h"

class OptionTab : public QuorvelTab {
public:
    // Item k is the button of OutputMode k.
    static constexpr int16_t kFirstChoice = 1;
    static constexpr int16_t kLastChoice = kOutputModeCount;

    explicit OptionTab(PreviewEditor& editor);
    ~OptionTab() override;

    void InitDialog() override;
    // Each button's label is its hot help too: string base + item.
    int32_t HelpStringId(int16_t item) override;
    void DrawItem(int16_t item) override;
    // Every button but the ways the host or the run cannot carry out, whether or not a layer can
    // be edited.
    void EnableControls() override;
    // The buttons follow the mode the block holds; nothing is written.
    void UpdateControls() override;
    // A press on a button that is not the chosen one follows it; its release chooses (SetChoice).
    // Never a change of its own: the undo step the item hit makes is the only one.
    bool HandleItem(int16_t item) override;

    // The user chose mode: it is shown and stored, and the preview is composed again when its
    // picture changes.
    void SetChoice(OutputMode mode);
    // The mode the buttons show.
    OutputMode ShownChoice() const { return shown_; }

private:
    static bool ChoiceChanged(DialogComponent& component, int16_t code, intptr_t argument);
    // Button k checked exactly when k is the shown mode.
    void ShowChoice();
    RBControl* Button(int16_t item) const;

    std::array<std::unique_ptr<RBControl>, kOutputModeCount> buttons_;
    OutputMode shown_ = OutputMode::kNewLayer;
};
