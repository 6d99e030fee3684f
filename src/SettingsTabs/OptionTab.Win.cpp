/*
 * Shows the output mode held in the parameter block as radio buttons, one per OutputMode, and
 * writes the mode the user picks back into the block. UpdateControls reads the block into shown_
 * and checks the matching button. A completed click reaches ChoiceChanged, which stores the mode
 * through SetChoice; the preview is composed again only when StoreOutputMode reports a change.
 * Item numbers equal mode values, so ModeOfItem is a plain cast.
 */
#include "OptionTab.h"

#include <windows.h>

#include <memory>

#include "Alerts.h"
#include "LockedParameters.h"
#include "Quorvel.h"
#include "WindowServices.h"

namespace {

OutputMode ModeOfItem(int16_t item) { return static_cast<OutputMode>(item); }

}  // namespace

OptionTab::OptionTab(PreviewEditor& editor) : QuorvelTab(editor, kOptionTab) {}

OptionTab::~OptionTab() = default;

void OptionTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    const int16_t base = ControlBase();
    char text[256];
    for (int16_t item = kFirstChoice; item <= kLastChoice; ++item) {
        auto button = std::make_unique<RBControl>(*this, item, &OptionTab::ChoiceChanged);
        // Button k's label is string ControlBase() + k; when that string is missing, the button is
        // left without a label.
        if (LoadResourceString(base + item, text, sizeof text)) button->SetLabel(text);
        buttons_[static_cast<size_t>(item - kFirstChoice)] = std::move(button);
    }
    UpdateControls();
}

RBControl* OptionTab::Button(int16_t item) const {
    if (item < kFirstChoice || item > kLastChoice) return nullptr;
    return buttons_[static_cast<size_t>(item - kFirstChoice)].get();
}

int32_t OptionTab::HelpStringId(int16_t item) {
    if (item < 1 || item > ItemCount()) return 0;
    return int32_t{ControlBase()} * 65536 + item;
}

// ---- Following the block

void OptionTab::UpdateControls() {
    {
        const LockedParameters parameters = Stack().Lock();
        // A block that cannot be locked leaves shown_ as it was.
        if (parameters) shown_ = OutputModeOf(parameters.View().Block());
    }
    ShowChoice();
    EnableControls();
}

void OptionTab::ShowChoice() {
    for (int16_t item = kFirstChoice; item <= kLastChoice; ++item)
        if (RBControl* button = Button(item)) button->SetChecked(ModeOfItem(item) == shown_);
}

void OptionTab::EnableControls() {
    // The choice is the whole stack's, not the current layer's: it is offered before the first
    // frame is added, and whichever row is selected.
    const OutputHost host = Filter().OutputHostOfRun();
    for (int16_t item = 1; item <= ItemCount(); ++item) {
        // Items outside the choice range are always enabled; each choice depends only on the host
        // of this run.
        const bool offered = item < kFirstChoice || item > kLastChoice || OutputModeOffered(ModeOfItem(item), host);
        EnableItem(item, offered);
    }
    // The buttons are drawn by the tab: a change of their state shows once they are drawn again.
    if (Window()) ::InvalidateRect(Window(), nullptr, FALSE);
}

// ---- Choosing

bool OptionTab::HandleItem(int16_t item) {
    RBControl* button = Button(item);
    const HWND window = ItemWindow(item);
    // A click on the mode already shown, or on a disabled button, is ignored. The hit never
    // reports a change itself, because ChoiceChanged does the storing.
    if (!button || ModeOfItem(item) == shown_ || !window || !IsWindowEnabled(window)) return false;
    button->Track(MousePoint());
    return false;
}

bool OptionTab::ChoiceChanged(DialogComponent& component, int16_t /*code*/, intptr_t /*argument*/) {
    auto& tab = static_cast<OptionTab&>(component.Owner());
    tab.SetChoice(ModeOfItem(component.Item()));
    return true;
}

void OptionTab::SetChoice(OutputMode mode) {
    shown_ = mode;
    ShowChoice();
    bool recompose = false;
    {
        const LockedParameters parameters = Stack().Lock();
        // Without a lock, the buttons already show the new mode but nothing is stored. The scope
        // releases the lock before the preview is composed again.
        if (!parameters) return;
        recompose = StoreOutputMode(parameters.View().Block(), mode);
    }
    if (recompose) Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

// ---- Drawing

void OptionTab::DrawItem(int16_t item) {
    if (RBControl* button = Button(item)) {
        button->Draw();
        return;
    }
    QuorvelTab::DrawItem(item);
}
