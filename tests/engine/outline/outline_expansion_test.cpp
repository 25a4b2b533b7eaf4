// Expanding and collapsing rows as a user sees it on the display, line by line.
#include "tests/engine/outline/outline_support.h"

using Lines = std::vector<std::string>;

TEST(Expansion, OpeningARowWithThreeLeavesInsertsThreeLinesAndReturnClosesItAgain) {
  Outline o;
  QR_OutlineText* src = o.add_with_children(o.root.get(), "src", "file", 3);
  o.add_with_children(o.root.get(), "lib", "obj", 1);
  o.add(o.root.get(), "NOTES");
  EXPECT_EQ(o.screen(), (Lines{">  src", ">  lib", "   NOTES"}));
  o.display->take_log();

  src->select();
  EXPECT_TRUE(o.act(QR_OutlineExpand));
  EXPECT_EQ(o.screen(), (Lines{"v  src", "      file1", "      file2", "      file3", ">  lib", "   NOTES"}));
  Lines log = o.display->take_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "insert 1 3"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("insert", 0) == 0; }), 1);
  expectConsistent(o);  // the later rows' first lines moved down with them

  // The row now offers collapsing instead of expanding.
  EXPECT_TRUE(src->has_action(QR_OutlineCollapse));
  EXPECT_FALSE(src->has_action(QR_OutlineExpand));
  EXPECT_EQ(src->flags() & 0xE, unsigned(QR_OutlineObject::kExpanded | QR_OutlineObject::kCollapsible));

  // Return performs two strings in turn: the open row closes, then is brought into view.
  o.display->take_log();
  o.act(QR_OutlineExpandCollapse);
  o.act(QR_OutlineMakeVisible);
  EXPECT_EQ(o.screen(), (Lines{">  src", ">  lib", "   NOTES"}));
  log = o.display->take_log();
  auto del = std::find(log.begin(), log.end(), "delete 1 3"), shown = std::find(log.begin(), log.end(), "make_visible src");
  ASSERT_NE(del, log.end());
  ASSERT_NE(shown, log.end());
  EXPECT_LT(del, shown);
  o.act(QR_OutlineExpandCollapse);  // and on a closed row opens it
  EXPECT_TRUE(src->is_expanded());
}

// (That the subtree shows as it was: the random sessions.)
TEST(Expansion, ACollapsedRowKeepsItsSubtreesStateAndRepeatingChangesNothing) {
  Outline o;
  QR_OutlineText* top = o.add(o.root.get(), "top", true);
  QR_OutlineText* a = o.add_with_children(top, "a", "a", 2);
  QR_OutlineText* end = o.add(o.root.get(), "end");
  top->expand();
  a->expand();
  top->collapse();
  EXPECT_EQ(a->first_line(), QR_OutlineObject::kNoLine);
  EXPECT_TRUE(a->is_expanded());
  // Collapsing a closed row, expanding an open one, expanding or collapsing a leaf: no call
  // reaches the display.
  o.display->take_log();
  top->collapse();
  end->expand();
  end->collapse();
  EXPECT_TRUE(o.display->take_log().empty());
  top->expand();
  o.display->take_log();
  top->expand();
  EXPECT_TRUE(o.display->take_log().empty());
}

// Expand all opens every level below the selection; Collapse children closes one level, the
// rows below keeping their state; Collapse all closes every level.
TEST(Expansion, ExpandAllOpensEveryLevelCollapseChildrenOneAndCollapseAllEvery) {
  Outline o;
  QR_OutlineText* top = o.add(o.root.get(), "top", true);
  QR_OutlineText* a = o.add(top, "a", true);
  o.add_with_children(a, "a1", "x", 2);
  o.add_with_children(top, "b", "y", 1);
  QR_OutlineText* other = o.add_with_children(o.root.get(), "other", "z", 1);
  EXPECT_FALSE(o.root->has_action(QR_OutlineCollapseChildren));
  top->select();
  EXPECT_TRUE(o.root->has_action(QR_OutlineExpandAll));
  EXPECT_TRUE(o.act(QR_OutlineExpandAll));
  const Lines open = {"v  top", "   v  a", "      v  a1", "            x1", "            x2", "   v  b", "         y1", ">  other"};
  EXPECT_EQ(o.screen(), open);
  EXPECT_FALSE(other->is_expanded());
  expectConsistent(o);
  EXPECT_FALSE(o.root->has_action(QR_OutlineExpandAll));  // nothing further to open below the selection

  o.root->clear_selection();
  EXPECT_TRUE(o.act(QR_OutlineCollapseChildren));
  EXPECT_EQ(o.screen(), (Lines{">  top", ">  other"}));
  EXPECT_TRUE(a->is_expanded());
  EXPECT_FALSE(o.root->has_action(QR_OutlineCollapseChildren));
  top->expand();
  EXPECT_EQ(o.screen(), open);
  expectConsistent(o);

  top->select();
  EXPECT_TRUE(o.root->has_action(QR_OutlineCollapseAll));
  EXPECT_TRUE(o.act(QR_OutlineCollapseAll));
  EXPECT_EQ(o.screen(), (Lines{">  top", ">  other"}));
  top->expand();
  EXPECT_EQ(o.screen(), (Lines{"v  top", "   >  a", "   >  b", ">  other"}));
  expectConsistent(o);
}

TEST(Expansion, SeveralSelectedRowsOpenFromTheFirstAndCloseFromTheLast) {
  Outline o;
  QR_OutlineText* a = o.add_with_children(o.root.get(), "a", "a", 2);
  QR_OutlineText* b = o.add_with_children(o.root.get(), "b", "b", 1);
  o.root->select_exclusively(a);
  o.root->add_to_selection(b);
  o.display->take_log();
  o.act(QR_OutlineExpand);
  Lines log = o.display->take_log();
  EXPECT_LT(std::find(log.begin(), log.end(), "before a QR_OutlineExpand"),
            std::find(log.begin(), log.end(), "before b QR_OutlineExpand"));
  EXPECT_EQ(o.screen(), (Lines{"v  a", "      a1", "      a2", "v  b", "      b1"}));
  EXPECT_EQ(o.selection(), (Lines{"a", "b"}));
  o.act(QR_OutlineCollapse);
  log = o.display->take_log();
  EXPECT_LT(std::find(log.begin(), log.end(), "before b QR_OutlineCollapse"),
            std::find(log.begin(), log.end(), "before a QR_OutlineCollapse"));
  EXPECT_EQ(o.screen(), (Lines{">  a", ">  b"}));
  expectConsistent(o);
}

TEST(Expansion, AHiddenRowLeavesTheSelectionAndComesBackWithItsGlyph) {
  Outline o;
  QR_OutlineText* a = o.add_with_children(o.root.get(), "a", "f", 2);
  o.add(o.root.get(), "z");
  a->expand();
  a->select();
  a->hide();
  EXPECT_EQ(o.screen(), (Lines{"   z"}));
  EXPECT_EQ(o.root->selection_count(), 0u);
  EXPECT_FALSE(a->is_selectable());
  a->show();
  EXPECT_EQ(o.screen(), (Lines{">  a", "   z"}));
  expectConsistent(o);
}
