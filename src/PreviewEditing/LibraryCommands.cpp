// The preview's own commands that reach the library browser: showing it, importing frames into
// it, and Random, which picks from the frames it shows. The browser's requests come the other way
// (LibrarySelection.cpp) and carry what they need, and the editor's answer tells the browser
// whether it hides; nothing they run asks the browser back.
#include <optional>
#include <vector>

#include "LibraryWindow.h"
#include "PreviewEditor.h"

void PreviewEditor::SetLibraryWindow(std::unique_ptr<LibraryWindow> library) { library_ = std::move(library); }

void PreviewEditor::ShowFrameLibrary() {
    if (library_) library_->Show();
}

void PreviewEditor::ImportFrames() {
    if (library_) library_->ImportFrames();
}

void PreviewEditor::AddRandomFrames(bool invertSource) {
    // Taken before the stack changes: the list is what the user saw when asking.
    const std::optional<std::vector<int32_t>> shown = library_ ? library_->ShownFrames() : std::nullopt;
    AddRandomFramesFrom(shown ? &*shown : nullptr, invertSource);
}
