// The New Preset dialog, in which the user names a preset of the current frame stack, files it
// under a category (a folder of the presets folder) and gives its creator and description, and the
// dialog that names a new category. The dialog checks everything before it ends with OK: a usable
// name, a category of its list, a presets folder that is there (made when missing), and the user's
// leave to replace a preset of that name; then it has its caller's writer write the file at the
// path it worked out, as a new file unless the user agreed to replace one. A name that another
// (a second host) took between the check and the write is asked about as a name already taken, and
// the dialog ends with OK only once the file is written.
//
// Names and categories become file and folder names, so they keep to the one rule of usable file
// names (IsUsableFileName): the characters a name may not hold are taken out as they come, typed
// or pasted, and what is left is checked again when the dialog ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileNames.h"
#include "PSDialog.h"

namespace PresetDialogIds {
inline constexpr int16_t kTemplate = 18100;  // "New Preset"
inline constexpr int16_t kOk = 1;
inline constexpr int16_t kCancel = 2;
inline constexpr int16_t kHidden = 3;        // never shown
inline constexpr int16_t kNameLabel = 4;
inline constexpr int16_t kName = 5;
inline constexpr int16_t kCategoryLabel = 6;
inline constexpr int16_t kCategory = 7;      // the categories, a separator, New Category...
inline constexpr int16_t kLine = 8;
inline constexpr int16_t kCreatorLabel = 9;
inline constexpr int16_t kCreator = 10;
inline constexpr int16_t kDescriptionLabel = 11;
inline constexpr int16_t kDescription = 12;

// Strings.
inline constexpr int kNameLabelText = 18104;         // "Preset Name:"
inline constexpr int kDefaultName = 18105;           // "My Preset"
inline constexpr int kCategoryLabelText = 18106;     // "Category:"
inline constexpr int kNewCategoryEntry = 18107;      // "New Category..."
inline constexpr int kCreatorLabelText = 18109;      // "Creator:"
inline constexpr int kDescriptionLabelText = 18111;  // "Description:"
inline constexpr int kNoName = 18112;                // "Please provide any preset name."
inline constexpr int kNoCategory = 18113;            // "Please select or create a preset category."
inline constexpr int kReplaceQuestion = 18114;       // a preset of that name is in the category
inline constexpr int kInvalidName = 18115;           // the name holds a character it may not
inline constexpr int kFolderNotMade = 18116;         // "%s": the folder that could not be made
inline constexpr int kFolderNotShown = 18122;        // "%s": the presets folder the shell could not show
inline constexpr int kPresetNotSaved = 18117;        // "%s": the preset file that could not be written
inline constexpr int kSavedWithoutPicture = 18118;   // "%s": a preset saved without its picture
inline constexpr int kSavedWithoutRenderedPicture = 18121;  // "%s": saved, its picture not rendered
inline constexpr int kNameEndsInSpaceOrDot = 18119;  // a name the file system would shorten
inline constexpr int kReservedName = 18120;          // a device name (CON, NUL, COM1...)
inline constexpr int kUnusableCategory = 18123;      // "%s": a category folder no preset can go in
inline constexpr int kFolderOfName = 18124;          // "%s": a folder in the category holds the name

// The longest texts, in characters (an accented or CJK character counts as one).
inline constexpr size_t kNameCharacters = 32;
inline constexpr size_t kCategoryCharacters = 32;
inline constexpr size_t kCreatorCharacters = 32;
inline constexpr size_t kDescriptionCharacters = 200;

inline constexpr std::string_view kPresetExtension = ".qvo";
}  // namespace PresetDialogIds

namespace NewCategoryIds {
inline constexpr int16_t kTemplate = 18101;  // "Create  Preset Category"
inline constexpr int16_t kOk = 1;
inline constexpr int16_t kCancel = 2;
inline constexpr int16_t kLabel = 3;
inline constexpr int16_t kName = 4;
}  // namespace NewCategoryIds

// The note that says what keeps a name from being usable (FileNameFault); 0 for a usable name.
int NameFaultText(NameFault fault);

// Runs alert 16013 over `dialog` with string `stringId`, its "%s" (if any) filled with `text`.
void ShowPresetAlert(MorvaneDialog* dialog, int stringId, std::string_view text = {});

// The name of a new category: OK is enabled only while there is a name; it ends with 1 only for a
// usable name (otherwise it says so and stays open with what was typed), with 2 for Cancel.
class NewCategoryDialog final : public PSDialog {
public:
    explicit NewCategoryDialog(MorvaneDialog* owner);

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;

    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

class PresetDialog final : public PSDialog {
public:
    // What the dialog collected when it ended with OK.
    struct Choices {
        std::string name;
        std::string category;  // the chosen category folder's own name, whatever its length
        std::string creator;
        std::string description;
        std::string path;  // presetsFolder\category\name.qvo
    };

    // What a writer did with the preset's file.
    enum class Written { kSaved, kNameTaken, kFailed };
    // Writes the preset the choices describe at choices.path: as a new file, which answers
    // kNameTaken when a file stands there by then, or, with replace set, in place of the file there.
    using Writer = std::function<Written(const Choices& choices, bool replace)>;

    // presetsFolder: where the presets folder is (made when the dialog needs it); categories: the
    // rows of the popup, in order; preferredCategory: the row chosen at the start when the list
    // holds it (in any case), otherwise the first row; writer: what writes the file at OK.
    PresetDialog(MorvaneDialog* owner, std::string presetsFolder, std::vector<std::string> categories,
                 std::string_view preferredCategory, Writer writer);

    void InitDialog() override;
    int16_t ItemHit(int16_t item) override;
    // The keys that go down the category popup move among the categories: New Category... opens
    // only when it is picked from the popup's menu.
    int16_t HandleKey(int16_t key, uint16_t modifiers) override;
    // Ended any other way than by OK, the dialog takes back the category folders it made that are
    // still empty: a category made for a preset never saved is no category of the user's.
    void EndDialog(int16_t result) override;

    const Choices& Result() const { return choices_; }
    const std::vector<std::string>& Categories() const { return categories_; }
    // The chosen category row, 1-based; 0 for none.
    int16_t ChosenRow() const { return chosenRow_; }

private:
    int16_t NewCategoryRow() const { return static_cast<int16_t>(categories_.size() + 2); }
    // The category row of a name compared without case; 0 when the list has none.
    int16_t RowOf(std::string_view category) const;
    void CategoryChosen();
    void AddCategory();
    void ChooseRow(int16_t row);
    // Makes the folder when it is missing: false, after telling the user, when it is not there.
    // *made, when given, tells whether this call made it.
    bool MakeFolder(const std::string& folder, bool* made = nullptr);
    // The edit's text, cut to at most maxCharacters characters.
    std::string ItemString(int16_t item, size_t maxCharacters) const;
    // The OK button's checks, in order, and the write: 1 to end the dialog, 0 to stay.
    int16_t Accept();
    // Whether the user agrees to replace the preset of that name.
    bool ReplaceAgreed();

    std::string presetsFolder_;
    std::vector<std::string> categories_;
    std::string preferredCategory_;
    int16_t chosenRow_ = 0;
    Choices choices_;
    Writer writer_;
    // The category folders this dialog made, in order.
    std::vector<std::string> madeFolders_;
};
