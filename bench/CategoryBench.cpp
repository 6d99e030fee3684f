// The library browser's frame tree opened over a wide category file, as the browser builds it: the
// file read, the categories that hold frames found in the library, the tree filled, laid out and
// drawn on its dialog, and the category of a saved view found and selected. All of it runs on the
// dialog's thread while the browser opens: the figure is how long opening holds the dialog (the
// dialog's window itself is made before, as the browser's is). Flat files of 10,000 and 20,000
// entries (the most a category file may hold), half of whose categories hold a frame; and the
// files refused as damaged: 200,000 entries (18 MB), and 80,000 of the shortest entries that still
// fit in the 4 MB a file may take. Milliseconds, the median of several runs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FramesDatabaseHelper.h"
#include "LibraryModel.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "TempFolder.h"
#include "TreeDialog.h"
#include "Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

double Milliseconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string CategoryName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Category %06d", n);
    return name;
}

// A flat category file of `count` entries, each with a label of its own, or only its name (short).
bool WriteCategoryFile(const std::string& path, int count, bool shortEntries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>\n";
    for (int n = 0; n < count; ++n) {
        if (shortEntries) {
            xml += "<dict><key>name</key><string>" + std::to_string(n) + "</string></dict>";
            continue;
        }
        xml += "<dict><key>name</key><string>" + CategoryName(n) + "</string><key>displayName</key><string>Frames " +
               std::to_string(n) + "</string></dict>\n";
    }
    xml += "</array></plist>\n";
    FILE* out = _wfopen(Utf8ToUtf16(path).c_str(), L"wb");
    if (!out) return false;
    const bool written = std::fwrite(xml.data(), 1, xml.size(), out) == xml.size();
    return std::fclose(out) == 0 && written;
}

// One frame in every other category.
void FillFrames(QVDatabase& frames, int categories) {
    frames.ExecDML("begin;");
    for (int n = 0; n < categories; n += 2) {
        const std::string name = CategoryName(n) + " frame.jpg";
        QVFrameDatabaseRecord record(&frames);
        record.SetText(FramesDatabaseHelper::kFilenameColumn, name.c_str());
        record.SetInteger(2, PathType::RelativePath);
        record.SetText(3, ("Frames\\" + name).c_str());
        record.SetText(FramesDatabaseHelper::kCategoryColumn, CategoryName(n).c_str());
        record.Save();
    }
    frames.ExecDML("commit;");
}

struct Opening {
    double milliseconds = 0;
    size_t rows = 0;
    bool damaged = false;
};

// The browser's frame tree opened once on the dialog: the tree of the model, shown and drawn at
// once, with the last category that holds frames selected (a saved view's restore).
Opening OpenOnce(TreeDialog& dialog, LibraryModel& model, const std::string& categoriesPath, int categories) {
    Opening opening;
    QVTreeCtrl& tree = dialog.Tree();
    if (TreeNode* old = tree.Root()) tree.DeleteItem(old);
    tree.Invalidate();
    const std::string last = CategoryName((categories - 1) / 2 * 2);
    opening.milliseconds = Milliseconds([&] {
        CategoryFileFault fault;
        std::vector<CategoryNode> categoriesShown = model.FrameCategoryTree(categoriesPath, "User", &fault);
        opening.damaged = fault.kind != CategoryFileFault::Kind::kNone;
        opening.rows = categoriesShown.size();
        tree.AddCategories(categoriesShown);
        tree.Invalidate();
        RedrawWindow(dialog.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        if (TreeNode* node = tree.FindNode(last)) tree.SelectItem(node);
        tree.Invalidate();
        RedrawWindow(dialog.Window(), nullptr, nullptr, RDW_UPDATENOW);
    });
    return opening;
}

}  // namespace

int main() {
    OleInitialize(nullptr);
    TreeDialog dialog;
    if (!dialog.CreateModeless()) {
        std::printf("cannot make the tree's dialog\n");
        return 1;
    }
    int status = 0;
    const struct {
        int categories;
        bool shortEntries;
        double target;
    } kFiles[] = {{10000, false, 500}, {20000, false, 2000}, {200000, false, 2000}, {80000, true, 2000}};
    for (const auto& file : kFiles) {
        TempFolder folder("Quorvel category bench");
        const std::string categoriesPath = folder / "QuorvelCategories.xml";
        QVDatabase frames;
        if (!WriteCategoryFile(categoriesPath, file.categories, file.shortEntries) ||
            frames.OpenAt((folder / "Quorvel.sdb").c_str()) != 0) {
            std::printf("cannot make the library in %s\n", folder.Path().c_str());
            return 1;
        }
        FillFrames(frames, file.categories);
        LibraryModel model(&frames, nullptr);
        std::vector<double> times;
        Opening opening;
        for (int run = 0; run < kRuns; ++run) {
            opening = OpenOnce(dialog, model, categoriesPath, file.categories);
            times.push_back(opening.milliseconds);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%d %s categories: %s, %.0f ms, slowest %.0f ms (target %.0f)\n", file.categories,
                    file.shortEntries ? "short" : "flat",
                    opening.damaged ? "refused as damaged" : (std::to_string(opening.rows) + " shown").c_str(),
                    median, times.back(), file.target);
        // The accepted files show the half of their categories that hold frames; the others none.
        const bool accepted = file.categories <= 20000;
        if (opening.damaged == accepted || opening.rows != (accepted ? size_t(file.categories / 2) : 0)) status = 1;
    }
    dialog.EndDialog(TREE_CANCEL);
    OleUninitialize();
    return status;
}
