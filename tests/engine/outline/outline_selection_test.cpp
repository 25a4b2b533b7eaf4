// Moving the selection through an outline with the navigation actions, and what the root offers.
#include "tests/engine/outline/outline_support.h"

using Lines = std::vector<std::string>;

namespace {

// dir1 (open: f1 f2), dir2 (closed: g1), dir3 (open: h1)
struct Tree {
  Outline o;
  QR_OutlineText* dir1 = o.add_with_children(o.root.get(), "dir1", "f", 2);
  QR_OutlineText* dir2 = o.add_with_children(o.root.get(), "dir2", "g", 1);
  QR_OutlineText* dir3 = o.add_with_children(o.root.get(), "dir3", "h", 1);
  Tree() {
    dir1->expand();
    dir3->expand();
  }
  QR_OutlineObject* row(const char* text) {
    for (std::uint32_t l = 0; l < o.root->total_lines(); ++l) {
      QR_OutlineObject* r = o.root->object_at_line(l);
      if (RecordingDisplay::name(r) == text) return r;
    }
    return nullptr;
  }
};

}  // namespace

// From a selected row, each move selects the next row shown, the next of the same depth
// or an end of what is shown, and stays at the end it reached.
TEST(Navigation, EveryMoveGoesToTheRowItNamesAmongThoseShown) {
  struct Case {
    const char* from;
    const char* action;
    const char* to;
  };
  for (const Case& c : {Case{"dir1", QR_OutlineNext, "f1"}, {"f1", QR_OutlineNext, "f2"}, {"f2", QR_OutlineNext, "dir2"},
                        {"dir2", QR_OutlineNext, "dir3"}, {"dir3", QR_OutlineNext, "h1"}, {"h1", QR_OutlineNext, "h1"},
                        {"h1", QR_OutlinePrevious, "dir3"}, {"dir3", QR_OutlinePrevious, "dir2"},
                        {"dir2", QR_OutlinePrevious, "f2"}, {"f1", QR_OutlinePrevious, "dir1"},
                        {"dir1", QR_OutlinePrevious, "dir1"}, {"dir1", QR_OutlineNextSameLevel, "dir2"},
                        {"dir2", QR_OutlineNextSameLevel, "dir3"}, {"dir3", QR_OutlineNextSameLevel, "dir3"},
                        {"f2", QR_OutlineNextSameLevel, "h1"},  // past two rows of another depth
                        {"h1", QR_OutlinePreviousSameLevel, "f2"}, {"f2", QR_OutlinePreviousSameLevel, "f1"},
                        {"f1", QR_OutlinePreviousSameLevel, "f1"}, {"dir2", QR_OutlineLast, "h1"},
                        {"h1", QR_OutlineFirst, "dir1"}}) {
    Tree t;
    t.row(c.from)->select();
    t.o.display->take_log();
    t.o.act(c.action);
    EXPECT_EQ(t.o.selection(), (Lines{c.to})) << c.from << " " << c.action;
    // Staying where it is selects nothing anew.
    Lines log = t.o.display->take_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("selected ") + c.to), std::string(c.from) == c.to ? 0 : 1);
  }
  // Nothing to move to at the ends; the last row shown depends on what is open.
  Tree t;
  t.row("h1")->select();
  EXPECT_FALSE(t.o.root->has_action(QR_OutlineNext));
  EXPECT_FALSE(t.o.root->has_action(QR_OutlineExpand));  // nor anything to open on a leaf
  t.dir1->select();
  EXPECT_FALSE(t.o.root->has_action(QR_OutlinePrevious));
  t.dir3->collapse();
  t.dir2->select();
  t.o.act(QR_OutlineLast);
  EXPECT_EQ(t.o.selection(), (Lines{"dir3"}));
}

TEST(Navigation, NextMovesFromTheLowerOfTwoSelectedRowsAndPreviousFromTheUpper) {
  Tree t;
  t.o.root->select_exclusively(t.row("f1"));
  t.o.root->add_to_selection(t.dir2);
  EXPECT_EQ(t.o.selection(), (Lines{"f1", "dir2"}));
  t.o.act(QR_OutlineNext);
  EXPECT_EQ(t.o.selection(), (Lines{"dir3"}));

  // Added in the other order, the selection is still kept in line order.
  t.o.root->select_exclusively(t.dir2);
  t.o.root->add_to_selection(t.row("f1"));
  EXPECT_EQ(t.o.selection(), (Lines{"f1", "dir2"}));
  t.o.act(QR_OutlinePrevious);
  EXPECT_EQ(t.o.selection(), (Lines{"dir1"}));
}

TEST(Navigation, LastOnAnOutlineWithoutSelectableRowsLeavesNothingSelected) {
  Outline o;
  QR_OutlineText* title = new QR_OutlineText("title");  // neither selectable nor expandable
  o.root->add_child(title);
  QR_OutlineText* only = o.add(o.root.get(), "only");
  only->hide();  // a hidden row cannot be selected
  o.root->select_exclusively(title);
  EXPECT_EQ(o.selection(), (Lines{"title"}));
  // Performed on a row directly, as a glyph's menu does.
  EXPECT_TRUE(only->perform_action(QR_OutlineLast, nullptr));
  EXPECT_EQ(o.root->selection_count(), 0u);

  only->show();
  EXPECT_TRUE(only->perform_action(QR_OutlineLast, nullptr));
  EXPECT_EQ(o.selection(), (Lines{"only"}));
  expectConsistent(o);
}

// Row actions reach the root only through the selection; each dispatch, however many rows it
// opens or closes, recomputes what is offered once.
TEST(Navigation, TheRootOffersRowActionsThroughTheSelectionAndRecomputesThemOncePerDispatch) {
  Tree t;
  QR_OutlineRoot& root = *t.o.root;
  EXPECT_FALSE(root.has_action(QR_OutlineNext));
  EXPECT_FALSE(root.has_action(QR_OutlineExpand));
  EXPECT_TRUE(root.has_action(QR_OutlineCollapseChildren));  // dir1 and dir3 are open
  EXPECT_FALSE(t.o.act(QR_OutlineNext));
  EXPECT_EQ(root.selection_count(), 0u);

  t.dir2->select();
  EXPECT_TRUE(root.has_action(QR_OutlinePrevious));
  EXPECT_TRUE(root.has_action(QR_OutlineExpand));
  EXPECT_FALSE(root.has_action(QR_OutlineCollapse));
  EXPECT_TRUE(root.has_action("QR_OutlineCollapse, QR_OutlineExpand"));
  EXPECT_FALSE(root.has_action("NoSuchAction"));
  for (const char* a : {QR_OutlineNext, QR_OutlinePrevious, QR_OutlineExpandCollapse, "QR_OutlineExpand,QR_OutlineMakeVisible",
                        QR_OutlineCollapseChildren, QR_OutlineExpandAll, QR_OutlineCollapseAll}) {
    const int before = t.o.display->actions_changed_calls;
    t.o.act(a);
    EXPECT_EQ(t.o.display->actions_changed_calls, before + 1) << a;
  }
}
