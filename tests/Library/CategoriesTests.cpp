/*
 * Checks how Categories reads a property-list file of categories into a tree of named, labelled
 * nodes, and how it reports files it cannot use. Small helpers build the XML text. TreeOf writes
 * that text to a scratch folder, loads it into a fresh Categories object and flattens Tree() into
 * "depth:name|label" lines, so a whole tree is compared as one vector. The later tests load files
 * directly and check Damaged() and Fault(). Those tell a missing file, which is no fault, apart
 * from a present file that yields no categories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Categories.h"
#include "LibraryTestSupport.h"

namespace {

// The root is inserted as given, so callers can pass a malformed root or one that is not an array.
std::string PropertyList(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + root + "</plist>\n";
}

std::string Entry(const std::string& body) { return "<dict>" + body + "</dict>"; }
// The value text follows the key unchanged, so it may be any element, including one of the wrong
// type or <true/>.
std::string Key(const std::string& key, const std::string& value) { return "<key>" + key + "</key>" + value; }
std::string Text(const std::string& text) { return "<string>" + text + "</string>"; }

// The tree as lines "depth:name|label".
void Flatten(const std::vector<CategoryNode>& nodes, int depth, std::vector<std::string>& out) {
    // Preorder walk: a node's line comes before its children's lines, which carry depth + 1, so
    // the vector follows document order.
    for (const CategoryNode& node : nodes) {
        out.push_back(std::to_string(depth) + ":" + node.name + "|" + node.label);
        Flatten(node.children, depth + 1, out);
    }
}

std::vector<std::string> TreeOf(const ScratchFolder& folder, const std::string& xml) {
    // Every call writes the same file name, so each call replaces the file written by the previous
    // one. The Categories object is new each time, so nothing carries over from an earlier load.
    const std::string path = folder.File("QuorvelCategories.xml");
    WriteBytes(path, std::vector<unsigned char>(xml.begin(), xml.end()));
    Categories categories;
    categories.LoadCategories(path);
    std::vector<std::string> lines;
    // Top-level nodes get depth 1.
    Flatten(categories.Tree(), 1, lines);
    return lines;
}

}  // namespace

TEST(Categories, EntriesNestInDisplayOrderWithoutSeparators) {
    ScratchFolder folder;
    const std::string xml = PropertyList(
        "<array>" + Entry(Key("name", Text("Classic")) + Key("displayName", Text("Classic Frames"))) +
        Entry(Key("separator", "<true/>") + Key("name", Text("Hidden"))) +
        Entry(Key("name", Text("Film")) +
              Key("categories", "<array>" +
                                    Entry(Key("name", Text("35mm")) +
                                          Key("categories", "<array>" + Entry(Key("name", Text("Slide"))) + "</array>")) +
                                    "</array>")) +
        Entry(Key("displayName", Text("No name")) + Key("categories", "<array>" + Entry(Key("name", Text("Orphan"))) + "</array>")) +
        "</array>");
    // Each entry traced: Classic takes its displayName as label. The separator entry is dropped
    // even though it has a name. Film, 35mm and Slide have no displayName, so the label repeats
    // the name. The last entry has no name and is dropped together with its Orphan child.
    EXPECT_EQ(TreeOf(folder, xml),
              (std::vector<std::string>{"1:Classic|Classic Frames", "1:Film|Film", "2:35mm|35mm", "3:Slide|Slide"}));
}

TEST(Categories, ValuesOfTheWrongTypeAndDeepLevelsAreLeftOut) {
    ScratchFolder folder;
    std::string deep = Entry(Key("name", Text("Level 20")));
    // The chain is built from the innermost entry outward, so Level 1 is outermost and Level 20
    // deepest.
    for (int level = 19; level >= 1; --level) {
        deep = Entry(Key("name", Text("Level " + std::to_string(level))) + Key("categories", "<array>" + deep + "</array>"));
    }
    // The stray string at the root and the entry whose name is an integer give no lines. The
    // 300-character entry still gives a node: its integer displayName makes the label fall back to
    // the name, and its categories string gives no children.
    const std::string xml = PropertyList("<array>" + Text("stray") + Entry(Key("name", "<integer>5</integer>")) +
                                         Entry(Key("name", Text(std::string(300, 'n'))) +
                                               Key("displayName", "<integer>1</integer>") +
                                               Key("categories", Text("not an array"))) +
                                         deep + "</array>");
    const std::vector<std::string> lines = TreeOf(folder, xml);
    // One line for the long-named entry plus kMaxDepth lines from the chain.
    ASSERT_EQ(lines.size(), 1u + Categories::kMaxDepth);
    // The name is cut to 255 characters, and the label falls back to the cut name.
    EXPECT_EQ(lines[0], "1:" + std::string(255, 'n') + "|" + std::string(255, 'n'));
    // The chain's last line is Level 16 at depth 16, so deeper levels are cut off rather than
    // moved up a level.
    EXPECT_EQ(lines.back(), "16:Level 16|Level 16");
}

TEST(Categories, AMissingOrMalformedFileGivesAnEmptyTree) {
    ScratchFolder folder;
    Categories missing;
    missing.LoadCategories(folder.File("none.xml"));
    // A missing file leaves PropertyList() null, not an empty list.
    EXPECT_EQ(missing.PropertyList(), nullptr);
    EXPECT_TRUE(missing.Tree().empty());
    // Truncated XML, a dict root and an empty file each give an empty tree, as the missing file
    // does.
    EXPECT_TRUE(TreeOf(folder, "<plist><array><dict><key>name</key>").empty());
    EXPECT_TRUE(TreeOf(folder, PropertyList(Entry(Key("name", Text("Root is no array"))))).empty());
    EXPECT_TRUE(TreeOf(folder, "").empty());
}

// A file of more categories than a tree can show, or larger than a category file can be, is taken
// for a damaged one (the caller says so): no tree, and it is told apart from a missing file. At the
// limits the file is read.
TEST(Categories, AFileTooWideOrTooLargeIsTakenForADamagedOne) {
    ScratchFolder folder;
    // Makes count top-level entries. When nested is above zero, a parent entry holding nested
    // children goes before them, giving count + 1 + nested nodes.
    const auto flat = [](size_t count, size_t nested) {
        std::string entries;
        for (size_t n = 0; n < count; ++n) entries += Entry(Key("name", Text("c" + std::to_string(n))));
        // A further level under the first entry counts as well.
        std::string children;
        for (size_t n = 0; n < nested; ++n) children += Entry(Key("name", Text("n" + std::to_string(n))));
        if (nested > 0) entries = Entry(Key("name", Text("parent")) + Key("categories", "<array>" + children + "</array>")) + entries;
        return PropertyList("<array>" + entries + "</array>");
    };
    // With kMaxCategories flat nodes the file is read. kMaxCategories + 1 flat nodes is damaged.
    // kMaxCategories - 1 flat nodes plus a parent and one child also makes kMaxCategories + 1, so
    // nested nodes count toward the same limit. The oversized file holds one valid entry padded by
    // a comment of kMaxFileBytes spaces, so only its size can refuse it.
    const struct {
        const char* what;
        std::string xml;
        bool damaged;
    } kCases[] = {
        {"the most categories, flat", flat(CategoryTree::kMaxCategories, 0), false},
        {"one more, flat", flat(CategoryTree::kMaxCategories + 1, 0), true},
        {"one more, one of them nested", flat(CategoryTree::kMaxCategories - 1, 1), true},
        {"a file just larger than allowed",
         PropertyList("<array>" + Entry(Key("name", Text("a"))) + "</array><!--" +
                      std::string(CategoryTree::kMaxFileBytes, ' ') + "-->"),
         true},
        {"malformed, and small", "<plist><array>", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.File("QuorvelCategories.xml");
        WriteBytes(path, std::vector<unsigned char>(c.xml.begin(), c.xml.end()));
        Categories categories;
        categories.LoadCategories(path);
        EXPECT_EQ(categories.Damaged(), c.damaged);
        // Only damaged cases must have an empty tree; the case within the limits checks Damaged()
        // alone.
        if (c.damaged) {
            EXPECT_TRUE(categories.Tree().empty());
        }
    }
    // The missing file is checked last and must not count as damaged.
    Categories missing;
    missing.LoadCategories(folder.File("none.xml"));
    EXPECT_FALSE(missing.Damaged());
}

// Every file that is there and shows no categories is told, each with why; only no file at all is
// no fault. A file nested far deeper than a tree shows, or not in UTF-8, is told as the over-large
// one is.
TEST(Categories, EveryFileThatShowsNoCategoriesIsTakenForADamagedOneWithItsReason) {
    using Kind = CategoryFileFault::Kind;
    ScratchFolder folder;
    // 10,000 nested empty arrays are well-formed XML but nested beyond what the reader accepts.
    std::string deep;
    for (int level = 0; level < 10000; ++level) deep += "<array>";
    for (int level = 0; level < 10000; ++level) deep += "</array>";
    const struct {
        const char* what;
        std::string xml;
        Kind kind;
        const char* detail;  // the start of the reader's reason, for a file it refused
    } kCases[] = {
        {"10,000 levels deep", PropertyList(deep), Kind::kNotAPropertyList, "containers nested too deeply"},
        {"a Latin-1 name", PropertyList("<array>" + Entry(Key("name", Text("Caf\xE9"))) + "</array>"),
         Kind::kNotAPropertyList, "a string that is not UTF-8 text"},
        {"unclosed", "<plist><array>", Kind::kNotAPropertyList, "not XML"},
        {"empty", "", Kind::kNotAPropertyList, "not XML"},
        {"a root that is no array", PropertyList(Entry(Key("name", Text("Wood")))), Kind::kNotAList, ""},
        {"larger than 4 MB",
         PropertyList("<array/>") + "<!--" + std::string(CategoryTree::kMaxFileBytes, ' ') + "-->", Kind::kTooLarge, ""},
        {"a usable file", PropertyList("<array>" + Entry(Key("name", Text("Wood"))) + "</array>"), Kind::kNone, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.File("QuorvelCategories.xml");
        WriteBytes(path, std::vector<unsigned char>(c.xml.begin(), c.xml.end()));
        Categories categories;
        categories.LoadCategories(path);
        EXPECT_EQ(categories.Fault().kind, c.kind);
        // Damaged() and an empty tree both follow the kind: each is true exactly when the kind is
        // not kNone.
        EXPECT_EQ(categories.Damaged(), c.kind != Kind::kNone);
        // rfind(prefix, 0) == 0 tests that detail starts with the expected text. An empty expected
        // text matches any detail, so the cases given "" leave detail unchecked.
        EXPECT_EQ(categories.Fault().detail.rfind(c.detail, 0), 0u) << categories.Fault().detail;
        EXPECT_EQ(categories.Tree().empty(), c.kind != Kind::kNone);
    }
}

TEST(Categories, TheFileLivesInTheFramesLibraryDefaultFolder) {
    const std::string path = Categories::DefaultPath();
    // Only a fragment is checked: the program's folders and the file name, not the drive or base
    // folder before them.
    EXPECT_NE(path.find("\\Vantrel Software\\Quorvel 4.6\\QuorvelCategories.xml"), std::string::npos) << path;
}
