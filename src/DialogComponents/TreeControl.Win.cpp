// The category tree: building and deleting nodes, the layout of the visible rows, drawing, hit
// testing, clicks and keys, and the coupling to the scroll bar. The item window's procedure is a
// border: nothing thrown inside it leaves it.
#include "TreeControl.h"

#include <algorithm>

#include "Categories.h"
#include "DrawingGuards.h"
#include "MorvaneDialog.h"

namespace {

// The window property that leads from the item's window to its tree, and the one that keeps the
// procedure the tree replaced, for messages that arrive after the tree has gone while a later
// subclass still calls us.
constexpr char kTreeProperty[] = "QVTreeCtrl";
// Removed on WM_NCDESTROY, whichever procedure sees it. The destructor removes it only when it
// could put the old procedure back.
constexpr char kReplacedProperty[] = "QVTreeCtrl.Replaced";
// One notch of a mouse wheel.
constexpr int kWheelNotch = WHEEL_DELTA;
// The root the browser hangs its categories under.
constexpr char kRootName[] = "_root";

// Whether node lies strictly below ancestor.
bool IsInside(const TreeNode* node, const TreeNode* ancestor) {
    // A null node or ancestor is inside nothing.
    if (!node || !ancestor) return false;
    // The walk starts at the parent, so a node never counts as inside itself. It costs one step
    // per level of the node's depth.
    for (const TreeNode* p = node->parent; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

// DeleteItem uses this to catch every pointer that leads into the subtree it removes, the removed
// node included. A null node gives false.
bool IsSelfOrInside(const TreeNode* node, const TreeNode* ancestor) {
    return node && (node == ancestor || IsInside(node, ancestor));
}

// The dialog key code of a key the tree takes from its window, or 0.
int16_t TreeKeyOf(WPARAM virtualKey) {
    // Any other key gives 0, and WindowMessage then passes WM_KEYDOWN on to the replaced
    // procedure.
    switch (virtualKey) {
        case VK_UP: return DialogKeyCode::kUp;
        case VK_DOWN: return DialogKeyCode::kDown;
        case VK_LEFT: return DialogKeyCode::kLeft;
        case VK_RIGHT: return DialogKeyCode::kRight;
        case VK_HOME: return DialogKeyCode::kHome;
        case VK_END: return DialogKeyCode::kEnd;
        case VK_PRIOR: return DialogKeyCode::kPageUp;
        case VK_NEXT: return DialogKeyCode::kPageDown;
        default: return 0;
    }
}

// Each category is appended after the siblings added before it, so the order of the vector is the
// order of the rows. A node's children are added under it before its next sibling.
void AddCategoryNodes(QVTreeCtrl& tree, TreeNode* parent, const std::vector<CategoryNode>& categories) {
    for (const CategoryNode& category : categories) {
        // The parent is never null here, so AppendChild never falls through to SetRoot.
        TreeNode* node = tree.AppendChild(parent, category.name, nullptr, category.label);
        // The reader bounds the depth of the file's nesting.
        if (node) AddCategoryNodes(tree, node, category.children);
    }
}

}  // namespace

// Only the items and callback are recorded here. The window, row height, glyphs and scroll
// coupling wait for Init.
QVTreeCtrl::QVTreeCtrl(MorvaneDialog& owner, int16_t item, int16_t scrollBarItem, ComponentCallback callback)
    : DialogComponent(owner, item, callback), scrollBarItem_(scrollBarItem) {
    SetColors(kFace, kFace);
}

QVTreeCtrl::~QVTreeCtrl() {
    // The pointers and nodes are still intact while the tree is unlinked.
    Unlink();
    if (window_) {
        // With the property gone, a later subclass that still forwards to ItemWindowProc finds no
        // tree and is sent on to the procedure kept under kReplacedProperty.
        RemovePropA(window_, kTreeProperty);
        // Put the old procedure back only while ours is the window's: someone who subclassed the
        // window after us keeps theirs, and ours then passes everything on to the replaced one.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window_, GWLP_WNDPROC)) == &QVTreeCtrl::ItemWindowProc) {
            SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacedProc_));
            RemovePropA(window_, kReplacedProperty);
        }
    }
    // Cleared before the nodes are freed, so no member points into memory that root_.reset()
    // releases.
    selected_ = anchor_ = remembered_ = hover_ = nullptr;
    root_.reset();
}

void QVTreeCtrl::Init() {
    // Init sets the style outright, whatever was set before.
    style_ = kBrowserStyle;
    // A hidden root is never toggled, so its flag is cleared here once. The flag then agrees with
    // the rows it shows.
    if (root_ && HidesRoot()) root_->flags &= ~TreeNode::kCollapsed;
    const HWND window = Owner().ItemWindow(Item());
    // The property is set before subclassing, so ItemWindowProc can find the tree from the first
    // message on. The test of window_ keeps a second Init from subclassing twice. If SetPropA
    // fails, the window is left unsubclassed and the tree gets none of its keys or wheel messages.
    if (window && !window_ && SetPropA(window, kTreeProperty, this)) {
        window_ = window;
        // SetWindowLongPtrA answers the procedure it replaced, which every unhandled message is
        // forwarded to.
        replacedProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QVTreeCtrl::ItemWindowProc)));
        // Kept on the window as well, for messages that arrive after the tree itself is gone.
        SetPropA(window, kReplacedProperty, reinterpret_cast<HANDLE>(replacedProc_));
    }
    // The row height comes before the scroll bar's page, which counts whole rows.
    rowHeight_ = std::max<int32_t>(Owner().FontHeight(), 1) + kRowPadding;
    expandedGlyph_.LoadPNG(kInterfaceArtworkBase, kExpandedGlyph);
    collapsedGlyph_.LoadPNG(kInterfaceArtworkBase, kCollapsedGlyph);
    // UpdateScroll takes treeRect_ from the item and needs rowHeight_ for the scroll bar's page
    // step.
    UpdateScroll();
}

// ---- Building

TreeNode* QVTreeCtrl::SetRoot(const std::string& name, std::unique_ptr<TreeItemData> data,
                              const std::optional<std::string>& displayText) {
    // Only one root: a second call answers nullptr. An Insert with a null parent then fails the
    // same way.
    if (root_) return nullptr;
    root_ = std::make_unique<TreeNode>();
    root_->name = name;
    root_->displayText = displayText;
    if (data) {
        // The data points back at its node. The node owns the data from here on.
        data->node = root_.get();
        root_->data = std::move(data);
    }
    // Nothing is laid out or drawn yet; Invalidate or EnsureVisible does that later.
    layoutDirty_ = true;
    if (HidesRoot()) root_->flags &= ~TreeNode::kCollapsed;
    if (!(style_ & kNoAutomaticSelection)) {
        // The new root is the selection at once, without telling the owner of it.
        root_->flags |= TreeNode::kSelected;
        selected_ = anchor_ = root_.get();
    }
    return root_.get();
}

// With a null parent, the node becomes the root. rootGetsText decides whether the root keeps
// displayText: InsertFirstChild passes false, so a root made through it has none.
TreeNode* QVTreeCtrl::Insert(TreeNode* parent, size_t index, const std::string& name, std::unique_ptr<TreeItemData> data,
                             const std::optional<std::string>& displayText, bool rootGetsText) {
    if (!parent) return SetRoot(name, std::move(data), rootGetsText ? displayText : std::nullopt);
    auto node = std::make_unique<TreeNode>();
    node->name = name;
    node->displayText = displayText;
    node->parent = parent;
    if (data) {
        data->node = node.get();
        node->data = std::move(data);
    }
    TreeNode* made = node.get();
    // An index past the end appends. For example, index 9 among 3 children inserts at 3.
    index = std::min(index, parent->children.size());
    parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
    // Only marked dirty: the new row appears after the next Invalidate or EnsureVisible.
    layoutDirty_ = true;
    return made;
}

TreeNode* QVTreeCtrl::InsertFirstChild(TreeNode* parent, const std::string& name, std::unique_ptr<TreeItemData> data,
                                       const std::optional<std::string>& displayText) {
    return Insert(parent, 0, name, std::move(data), displayText, false);
}

TreeNode* QVTreeCtrl::InsertChildAt(TreeNode* parent, size_t index, const std::string& name,
                                    std::unique_ptr<TreeItemData> data, const std::optional<std::string>& displayText) {
    return Insert(parent, index, name, std::move(data), displayText, true);
}

TreeNode* QVTreeCtrl::InsertAfter(TreeNode* parent, const TreeNode* sibling, const std::string& name,
                                  std::unique_ptr<TreeItemData> data, const std::optional<std::string>& displayText) {
    // An unknown or null sibling gives index 0, the first child. A sibling at index 2 puts the new
    // node at 3.
    size_t index = 0;
    if (parent) {
        const int at = IndexOfChild(parent->children, sibling);
        if (at >= 0) index = static_cast<size_t>(at) + 1;
    }
    return Insert(parent, index, name, std::move(data), displayText, true);
}

TreeNode* QVTreeCtrl::AppendChild(TreeNode* parent, const std::string& name, std::unique_ptr<TreeItemData> data,
                                  const std::optional<std::string>& displayText) {
    // With no parent there is nothing to count, and Insert makes the root instead.
    const size_t end = parent ? parent->children.size() : 0;
    return Insert(parent, end, name, std::move(data), displayText, true);
}

void QVTreeCtrl::AddCategories(const std::vector<CategoryNode>& categories) {
    // A tree with no root yet gets the browser's own root, and the categories hang under it.
    TreeNode* root = root_ ? root_.get() : SetRoot(kRootName);
    AddCategoryNodes(*this, root, categories);
}

void QVTreeCtrl::DeleteItem(TreeNode* node) {
    // A null node is ignored. Otherwise only the layout is marked dirty: redrawing waits for
    // Invalidate.
    if (!node) return;
    layoutDirty_ = true;
    if (IsSelfOrInside(anchor_, node)) anchor_ = nullptr;
    // The parent becomes the row Invalidate selects, in place of the removed node.
    if (IsSelfOrInside(remembered_, node)) remembered_ = node->parent;
    // The selection is dropped without telling the owner. With automatic selection on, the next
    // Invalidate selects the parent and notifies then.
    if (IsSelfOrInside(selected_, node)) {
        selected_ = nullptr;
        remembered_ = node->parent;
    }
    // The last click's row is only redrawn later: it must not outlive its node.
    if (IsSelfOrInside(hover_, node)) hover_ = nullptr;
    // Freeing the root frees the whole tree. The pointers into it have already been cleared above.
    if (node == root_.get()) {
        root_.reset();
        return;
    }
    if (TreeNode* parent = node->parent) {
        const int at = IndexOfChild(parent->children, node);
        // Erasing the owning pointer frees the node and everything below it.
        if (at >= 0) parent->children.erase(parent->children.begin() + at);
    }
}

// ---- Reading

TreeNode* QVTreeCtrl::NextNode(const TreeNode* node) {
    // The pre-order successor, collapsed or not. Null is the answer after the last node.
    if (!node) return nullptr;
    if (!node->children.empty()) return node->children.front().get();
    // Climbs until some ancestor has a later sibling. Each step searches a sibling list from its
    // start.
    for (const TreeNode* n = node; n->parent; n = n->parent) {
        const auto& siblings = n->parent->children;
        const int at = IndexOfChild(siblings, n);
        if (at >= 0 && static_cast<size_t>(at) + 1 < siblings.size()) return siblings[static_cast<size_t>(at) + 1].get();
    }
    return nullptr;
}

int QVTreeCtrl::IndexOfChild(const std::vector<std::unique_ptr<TreeNode>>& children, const TreeNode* node) {
    // A linear search that answers -1 when the node is not among the children.
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == node) return static_cast<int>(i);
    return -1;
}

// With duplicate names, the first in pre-order is found.
TreeNode* QVTreeCtrl::FindNode(const std::string& name) const {
    // Pre-order with an explicit stack: NextNode looks each node up among its siblings, which over
    // a level of many thousand categories would cost their square.
    std::vector<TreeNode*> stack;
    if (root_) stack.push_back(root_.get());
    while (!stack.empty()) {
        TreeNode* node = stack.back();
        stack.pop_back();
        if (node->name == name) return node;
        // Children are pushed last to first, so the first child is popped first, as in pre-order.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(child->get());
    }
    return nullptr;
}

// The rows in the order they are drawn, top to bottom.
std::vector<TreeNode*> QVTreeCtrl::VisibleNodes() const {
    std::vector<TreeNode*> nodes;
    if (!root_) return nodes;
    // Depth first with an explicit stack: no recursion depth follows from the tree's shape.
    std::vector<TreeNode*> stack{root_.get()};
    while (!stack.empty()) {
        TreeNode* node = stack.back();
        stack.pop_back();
        const bool hiddenRoot = IsHiddenRoot(node);
        if (!hiddenRoot) nodes.push_back(node);
        // A collapsed node's children are skipped. A hidden root's children always show, whatever
        // its flag.
        if (node->Collapsed() && !hiddenRoot) continue;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(child->get());
    }
    return nodes;
}

// ---- Layout

void QVTreeCtrl::LayOut() {
    // The n-th visible row (counting from 0) gets y = kTopInset + n * rowHeight_.
    int32_t y = kTopInset;
    if (!root_) return;
    if (HidesRoot()) {
        // The top-level children of a hidden root start at level 1, so they stand where a shown
        // root would.
        for (auto& child : root_->children) LayOutNode(*child, 1, y);
    } else {
        LayOutNode(*root_, 0, y);
    }
}

void QVTreeCtrl::LayOutNode(TreeNode& node, int level, int32_t& y) {
    // With the root shown every level stands one indent further right.
    const int32_t depth = HidesRoot() ? level : level + 1;
    node.x = margin_ + indent_ * depth;
    node.y = y;
    node.rowHeight = rowHeight_;
    y += rowHeight_;
    // A collapsed node's descendants keep their old y. They are not visible, so neither drawing
    // nor hit testing reads it.
    if (node.Collapsed()) return;
    for (auto& child : node.children) LayOutNode(*child, level + 1, y);
}

int32_t QVTreeCtrl::MeasureRow(TreeNode& node) {
    // Measured when first drawn or hit, not at every layout: a tree of many thousand rows shows a
    // few dozen of them, and the text of a row never changes.
    if (node.width == 0) node.width = std::max<int32_t>(MeasureTextWidth(Port(), node.Text()), 0) + 2;
    return node.width;
}

int32_t QVTreeCtrl::ContentHeight() const {
    int32_t height = 0;
    // The lowest row's bottom, in layout coordinates that include kTopInset.
    for (const TreeNode* node : VisibleNodes()) height = std::max(height, node->y + rowHeight_);
    return height;
}

// Whole rows only: a 200-pixel tree with 18-pixel rows shows 11.
int32_t QVTreeCtrl::VisibleRows() const { return rowHeight_ > 0 ? ClampedHeight(treeRect_) / rowHeight_ : 0; }

Rect16 QVTreeCtrl::RowRect(const TreeNode& node) const {
    // The first row (y = kTopInset) starts at treeRect_.top when scrollOffset_ is 0. Far rows are
    // clamped to the 16-bit range.
    const int32_t top = treeRect_.top + node.y - scrollOffset_ - kTopInset;
    return Rect16{ClampToInt16(top), treeRect_.left, ClampToInt16(top + rowHeight_), treeRect_.right};
}

// ---- Drawing

void QVTreeCtrl::Draw() {
    if (!root_ || !Owner().Window()) return;
    // Laid out on every draw, so rows match the current collapse state even if layoutDirty_ is
    // still set.
    LayOut();
    DrawingPort& port = Port();
    // Held until Draw returns.
    ColorState colors(*this);
    ClipState clip(*this);
    EraseRect(port, treeRect_);
    for (TreeNode* node : VisibleNodes()) {
        const Rect16 row = RowRect(*node);
        // Rows scrolled out of the item are skipped, so only the few that show are measured and
        // drawn.
        if (IsEmptyRect(IntersectRects(row, treeRect_))) continue;
        // Measured before drawing, so the selection bar in DrawRow has the text's width.
        MeasureRow(*node);
        DrawRow(*node, row);
    }
    PortColorState rule(port, kFace, kRowRule);
    // The rule along the top edge of the tree.
    PortLineTo(port, Point16{treeRect_.top, treeRect_.left}, Point16{treeRect_.top, treeRect_.right});
}

void QVTreeCtrl::DrawRow(const TreeNode& node, const Rect16& row) {
    DrawingPort& port = Port();
    const int32_t textLeft = treeRect_.left + node.x;
    // The text's back colour matches whatever lies under it: the bar or the face.
    const COLORREF face = node.Selected() ? kSelectionBar : kFace;
    if (node.Selected()) {
        PortColorState bar(port, kSelectionBar, kSelectionBar);
        // The bar runs from 2 pixels left of the text to the measured width.
        PaintRect(port, Rect16{row.top, ClampToInt16(textLeft - 2), row.bottom, ClampToInt16(textLeft + node.width)});
    }
    {
        PortColorState text(port, face, kTextColor);
        const int32_t ascent = Owner().FontAscent(), descent = Owner().FontDescent();
        // Centres the font in the row. For a row of 18, ascent 10 and descent 4, the baseline is
        // top + 2 + 10 = top + 12.
        const int32_t baseline = row.top + (rowHeight_ - (ascent + descent)) / 2 + ascent;
        DrawStringAt(port, Point16{ClampToInt16(baseline), ClampToInt16(textLeft)}, node.Text());
    }
    {
        PortColorState rule(port, kFace, kRowRule);
        // The rule sits on the row's last pixel line, inside the row.
        const int16_t bottom = ClampToInt16(row.bottom - 1);
        PortLineTo(port, Point16{bottom, treeRect_.left}, Point16{bottom, treeRect_.right});
    }
    if (ShowsGlyphs() && node.Opens()) {
        // The glyph sits margin_ left of the text, the same place GlyphHit tests.
        const int32_t left = treeRect_.left + node.x - margin_;
        const Rect16 glyph{row.top, ClampToInt16(left), row.bottom, ClampToInt16(left + kGlyphWidth)};
        (node.Collapsed() ? collapsedGlyph_ : expandedGlyph_).Draw(&port, &glyph, &treeRect_);
    }
}

void QVTreeCtrl::InvalidateRow(const TreeNode* node) {
    // A hidden root has no row to redraw.
    if (!node || IsHiddenRoot(node) || drawingSuspended_) return;
    const Rect16 row = IntersectRects(RowRect(*node), treeRect_);
    if (!IsEmptyRect(row)) Owner().InvalidateRect(row);
}

void QVTreeCtrl::InvalidateFrom(const TreeNode& node) {
    if (drawingSuspended_) return;
    Rect16 below = treeRect_;
    // Everything from this row down is redrawn, since rows below it moved. For a hidden root, that
    // is the whole tree.
    if (!IsHiddenRoot(&node)) below.top = std::max(treeRect_.top, RowRect(node).top);
    if (!IsEmptyRect(below)) Owner().InvalidateRect(below);
}

void QVTreeCtrl::InvalidateTree() {
    if (!drawingSuspended_ && !IsEmptyRect(treeRect_)) Owner().InvalidateRect(treeRect_);
}

// ---- Hit testing, clicks and keys

bool QVTreeCtrl::GlyphHit(const TreeNode& node, int32_t h) const {
    // h is measured from treeRect_.left, the same origin as node.x.
    const int32_t left = node.x - margin_;
    return ShowsGlyphs() && node.Opens() && h >= left && h < left + kGlyphWidth;
}

TreeHit QVTreeCtrl::HitTest(Point16 point) {
    TreeHit hit;
    // Points outside the tree rectangle answer an empty hit.
    if (!root_ || point.h < treeRect_.left || point.h >= treeRect_.right || point.v < treeRect_.top ||
        point.v >= treeRect_.bottom)
        return hit;
    // The layout is refreshed but stays marked dirty.
    if (layoutDirty_) LayOut();
    const int32_t h = point.h - treeRect_.left;
    // v is in layout coordinates: the scrolled-away pixels are added back.
    const int32_t v = point.v - treeRect_.top + scrollOffset_;
    for (TreeNode* node : VisibleNodes()) {
        // The row as it is drawn: from two pixels above y, one row high.
        const int32_t top = node->y - kTopInset;
        if (v < top || v >= top + rowHeight_) continue;
        hit.node = node;
        MeasureRow(*node);
        // For an 18-pixel row, offsets 0 to 8 are the upper half and 9 to 17 the lower.
        hit.flags = v < top + rowHeight_ / 2 ? TreeHitPart::kUpperHalf : TreeHitPart::kLowerHalf;
        if (GlyphHit(*node, h)) {
            hit.flags |= TreeHitPart::kGlyph;
        } else if (h >= node->x && h <= node->x + node->width) {
            hit.flags |= TreeHitPart::kOnText;
        } else {
            hit.flags |= h > node->x + node->width ? TreeHitPart::kRightOfText : TreeHitPart::kLeftOfText;
        }
        return hit;
    }
    return hit;
}

bool QVTreeCtrl::Track(Point16 point) {
    const TreeHit hit = HitTest(point);
    const bool onGlyph = (hit.flags & TreeHitPart::kGlyph) != 0;
    TreeNode* const before = hover_;
    // A click on a glyph leaves no hover row.
    hover_ = onGlyph ? nullptr : hit.node;
    // Both the row left and the row entered are redrawn.
    InvalidateRow(before);
    InvalidateRow(hover_);
    if (!hit.node) return false;
    bool toggle = onGlyph;
    if (!onGlyph) {
        // A click on the selected row does not select it again or notify.
        if (!hit.node->Selected()) SelectItem(hit.node);
        // A double click toggles only a node that can open.
        toggle = MorvaneDialog::DoubleClicked() && hit.node->Opens();
    }
    if (toggle) Toggle(hit.node);
    // Answers false in every case.
    return false;
}

void QVTreeCtrl::Toggle(TreeNode* node) {
    if (!node || IsHiddenRoot(node)) return;
    if (node->Collapsed()) {
        // A collapsed node that cannot open stays as it is.
        if (!node->Opens()) return;
        Expand(*node);
    } else {
        Collapse(*node);
    }
    // Laid out at once, so InvalidateFrom and the scroll range use the new rows.
    LayOut();
    InvalidateFrom(*node);
    UpdateRangeAfterChange();
    // A selection that the closing hid moves to the closed node now, not at some later
    // Invalidate: the owner shows what the tree shows selected.
    Invalidate();
}

void QVTreeCtrl::Expand(TreeNode& node) {
    // Only a node that can open is expanded.
    if (node.Opens()) node.flags &= ~TreeNode::kCollapsed;
}

void QVTreeCtrl::Collapse(TreeNode& node) {
    // IsInside is strict: a selected node that is itself collapsed stays selected.
    if (IsInside(anchor_, &node)) anchor_ = nullptr;
    if (IsInside(remembered_, &node)) remembered_ = &node;
    if (IsInside(selected_, &node)) {
        selected_->flags &= ~TreeNode::kSelected;
        selected_ = nullptr;
        // The collapsed node is remembered, so Invalidate selects it and tells the owner.
        remembered_ = &node;
    }
    node.flags |= TreeNode::kCollapsed;
}

void QVTreeCtrl::OpenAncestors(TreeNode& node) {
    bool opened = false;
    for (TreeNode* p = node.parent; p; p = p->parent) {
        // Only ancestors that can open are opened; a hidden root is left alone.
        if (p->Collapsed() && p->Opens() && !IsHiddenRoot(p)) {
            p->flags &= ~TreeNode::kCollapsed;
            opened = true;
        }
    }
    // Layout and a full redraw follow only when some ancestor was opened.
    if (opened) {
        LayOut();
        InvalidateTree();
    }
}

void QVTreeCtrl::SelectItem(TreeNode* node) {
    if (!node) return;
    // Cleared even when the node is already selected, so Invalidate will not move the selection
    // later.
    remembered_ = nullptr;
    // Reselecting the same node neither scrolls nor notifies.
    if (node->Selected()) return;
    OpenAncestors(*node);
    if (selected_) {
        selected_->flags &= ~TreeNode::kSelected;
        InvalidateRow(selected_);
    }
    anchor_ = selected_ = node;
    node->flags |= TreeNode::kSelected;
    InvalidateRow(node);
    EnsureVisible(node);
    // The owner receives the node itself as the notification's value.
    Notify(kTreeSelectionChanged, reinterpret_cast<intptr_t>(node));
}

void QVTreeCtrl::EnsureVisible(TreeNode* node) {
    if (!node) return;
    OpenAncestors(*node);
    if (layoutDirty_) {
        layoutDirty_ = false;
        LayOut();
        InvalidateTree();
    }
    const int32_t visibleHeight = ClampedHeight(treeRect_);
    const int32_t top = node->y - kTopInset;
    int32_t position = scrollOffset_;
    // The row already shows when its y is at least 3 past the offset and its bottom fits the
    // visible height.
    if (node->y >= scrollOffset_ + 3 && top - scrollOffset_ + rowHeight_ <= visibleHeight) {
        // It shows already.
    } else if (node->y >= scrollOffset_ + 3) {
        // Scrolls so the row sits near the bottom, with a row to spare. With visible height 200,
        // rows of 18 and y = 300, the position is 138, which SetScrollRange turns into 7 rows.
        position = node->y + 2 * rowHeight_ + 2 - visibleHeight;
    } else {
        // A row above the view is brought to the top.
        position = node->y;
    }
    // The range gets one more row and 2 pixels, so the last row can be scrolled fully into view.
    SetScrollRange(ContentHeight() + rowHeight_ + 2, position);
}

void QVTreeCtrl::Invalidate() {
    // With automatic selection, a tree with nothing selected selects the remembered node, or else
    // the root.
    if (!(style_ & kNoAutomaticSelection) && !selected_ && root_) SelectItem(remembered_ ? remembered_ : root_.get());
    // While drawing is suspended, the layout stays dirty and is done at a later Invalidate.
    if (layoutDirty_ && !drawingSuspended_) {
        layoutDirty_ = false;
        LayOut();
        InvalidateTree();
        UpdateRangeAfterChange();
    }
}

bool QVTreeCtrl::HandleKey(int16_t key) {
    const std::vector<TreeNode*> rows = VisibleNodes();
    if (rows.empty()) return false;
    const auto current = std::find(rows.begin(), rows.end(), selected_);
    // When the selection is not a visible row, every movement key goes to the first row.
    const bool onRow = current != rows.end();
    const std::ptrdiff_t at = onRow ? current - rows.begin() : -1;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
    // A page moves one row fewer than shows, at least 1: 11 rows give 10.
    const std::ptrdiff_t page = std::max<int32_t>(VisibleRows() - 1, 1);
    // Indexes past either end stop at the first or last row.
    auto go = [&](std::ptrdiff_t index) { SelectItem(rows[static_cast<size_t>(std::clamp<std::ptrdiff_t>(index, 0, last))]); };
    switch (key) {
        case DialogKeyCode::kDown: go(onRow ? at + 1 : 0); return true;
        case DialogKeyCode::kUp: go(onRow ? at - 1 : 0); return true;
        case DialogKeyCode::kHome: go(0); return true;
        case DialogKeyCode::kEnd: go(last); return true;
        case DialogKeyCode::kPageDown: go(onRow ? at + page : 0); return true;
        case DialogKeyCode::kPageUp: go(onRow ? at - page : 0); return true;
        case DialogKeyCode::kRight:
            // Right on a node that cannot open is still taken, so the focus stays in the tree.
            if (!onRow || !selected_->Opens()) return true;
            if (selected_->Collapsed()) {
                Toggle(selected_);
            } else if (!selected_->children.empty()) {
                // Right on an open node moves to its first child.
                SelectItem(selected_->children.front().get());
            }
            return true;
        case DialogKeyCode::kLeft:
            if (!onRow) return true;
            // Left closes an open node. On a closed one, it moves to the parent, unless the parent
            // is the hidden root.
            if (!selected_->Collapsed() && selected_->Opens()) {
                Toggle(selected_);
            } else if (selected_->parent && !IsHiddenRoot(selected_->parent)) {
                SelectItem(selected_->parent);
            }
            return true;
        default:
            // Other keys are not taken, and the window passes them on.
            return false;
    }
}

// ---- Scrolling

void QVTreeCtrl::SetScrollRange(int32_t contentHeight, int32_t position) {
    // Nothing is done without a scroll bar item or a row height.
    if (scrollBarItem_ <= 0 || rowHeight_ <= 0 || !Owner().ItemRecord(scrollBarItem_)) return;
    // The range counts rows. Content of 400 pixels in rows of 18 is 22 rows; with 11 showing, the
    // maximum is 11.
    const int32_t maximum = std::max(contentHeight / rowHeight_ - VisibleRows(), 0);
    Owner().SetItemRange(scrollBarItem_, 0, maximum);
    // Position 138 with rows of 18 gives value 7. A negative position gives 0.
    const int32_t value = position < 0 ? 0 : std::min(contentHeight, position) / rowHeight_;
    Owner().SetItemValue(scrollBarItem_, std::clamp(value, 0, maximum));
    // The offset follows the value the bar now holds.
    SyncScroll();
}

// Keeps the current scroll position within the new range.
void QVTreeCtrl::UpdateRangeAfterChange() { SetScrollRange(ContentHeight(), scrollOffset_); }

void QVTreeCtrl::SyncScroll() {
    if (scrollBarItem_ <= 0 || !Owner().ItemRecord(scrollBarItem_)) return;
    // The bar's value is rounded to whole rows; a negative value counts as 0.
    const int32_t rows = std::max(RoundToInt(Owner().GetItemValue(scrollBarItem_)), 0);
    const int32_t offset = rows * rowHeight_;
    // An unchanged offset redraws nothing.
    if (offset == scrollOffset_) return;
    scrollOffset_ = offset;
    InvalidateTree();
}

void QVTreeCtrl::UpdateScroll() {
    treeRect_ = ItemRect();
    if (DialogItemRecord* record = Owner().ItemRecord(scrollBarItem_)) {
        // The scroll bar counts rows: an arrow moves one, a page the rows that show.
        record->pageStep = static_cast<uint16_t>(std::clamp<int32_t>(VisibleRows(), 1, UINT16_MAX));
        record->lineStep = 1;
        double minimum = 0, maximum = 0;
        // The range is read and set back unchanged after the steps are written.
        Owner().GetItemRange(scrollBarItem_, minimum, maximum);
        Owner().SetItemRange(scrollBarItem_, minimum, maximum);
    }
    LayOut();
    InvalidateTree();
    UpdateRangeAfterChange();
}

// ---- The item's window

LRESULT CALLBACK QVTreeCtrl::ItemWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tree = static_cast<QVTreeCtrl*>(GetPropA(window, kTreeProperty));
    // Without a tree, messages go to the procedure the tree replaced, or to DefWindowProcA when
    // none was kept.
    if (!tree) {
        const auto replaced = reinterpret_cast<WNDPROC>(GetPropA(window, kReplacedProperty));
        // The property is dropped on the window's last message, before forwarding it.
        if (message == WM_NCDESTROY) RemovePropA(window, kReplacedProperty);
        return replaced ? CallWindowProcA(replaced, window, message, wParam, lParam)
                        : DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        // Only here do exceptions stop; none crosses into the system's message dispatch.
        return tree->WindowMessage(window, message, wParam, lParam);
    } catch (...) {
        // A failed message (a pen that could not be made) is a message not acted on: the user
        // may try again, the host goes on.
        return 0;
    }
}

LRESULT QVTreeCtrl::WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Taken here and not forwarded.
        case WM_VSCROLL:
            // The owner couples the scroll bar and calls SyncScroll.
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Focus first, so later key messages reach this procedure; the click itself is still
            // forwarded.
            SetFocus(window);
            break;
        case WM_MOUSEWHEEL: {
            double minimum = 0, maximum = 0;
            Owner().GetItemRange(scrollBarItem_, minimum, maximum);
            // One notch up (delta +120) gives -1, one row up. Deltas smaller than a notch give 0.
            const int notches = -GET_WHEEL_DELTA_WPARAM(wParam) / kWheelNotch;
            // max(minimum, maximum) keeps the bounds in order for std::clamp even if the range is
            // inverted.
            const double value = std::clamp(Owner().GetItemValue(scrollBarItem_) + notches, minimum, std::max(minimum, maximum));
            Owner().SetItemValue(scrollBarItem_, value);
            SyncScroll();
            return 0;
        }
        case WM_NCDESTROY: {
            // The window goes before the tree: the tree holds no window any more.
            RemovePropA(window, kTreeProperty);
            RemovePropA(window, kReplacedProperty);
            // Copied before window_ is cleared, so the last message is still forwarded.
            const WNDPROC replaced = replacedProc_;
            window_ = nullptr;
            return CallWindowProcA(replaced, window, message, wParam, lParam);
        }
        case WM_GETDLGCODE:
            // The arrow keys move through the rows rather than to the next control.
            return CallWindowProcA(replacedProc_, window, message, wParam, lParam) | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            // Only keys that HandleKey takes are swallowed; the rest are forwarded.
            if (const int16_t key = TreeKeyOf(wParam); key != 0 && HandleKey(key)) return 0;
            break;
        default:
            break;
    }
    return CallWindowProcA(replacedProc_, window, message, wParam, lParam);
}
