// Rows arriving and leaving while the outline is shown, and outlines far larger than a screen.
#include "tests/engine/outline/outline_support.h"

using Lines = std::vector<std::string>;

TEST(Children, WithAutoSelectAppendedRowsAreSelectedOneAfterAnother) {
  Outline o(4);
  o.root->set_auto_select(true);
  QR_OutlineText* log = o.add(o.root.get(), "run log", true);
  log->expand();
  EXPECT_EQ(o.selection(), (Lines{"run log"}));  // the first row was selected when it came
  for (int i = 1; i <= 9; ++i) {
    o.add(log, ("step " + std::to_string(i)).c_str());
    EXPECT_EQ(o.selection(), (Lines{"step " + std::to_string(i)}));
  }
  // The view followed the selection down.
  EXPECT_TRUE(o.display->is_line_visible(9));
  EXPECT_FALSE(o.display->is_line_visible(5));
  expectConsistent(o);
}

TEST(Children, WithoutAutoSelectTheSelectionStaysAndTheViewFollowsOnlyWhileItsEndIsShown) {
  Outline o(4);
  QR_OutlineText* log = o.add(o.root.get(), "run log", true);
  log->expand();
  for (int i = 1; i <= 3; ++i) o.add(log, ("step " + std::to_string(i)).c_str());
  EXPECT_EQ(o.root->selection_count(), 0u);
  o.display->take_log();
  o.add(log, "step 4");  // line 4: the line above it is on screen, so the view moves down
  EXPECT_EQ(o.display->take_log().back(), "show_line 4");
  EXPECT_TRUE(o.display->is_line_visible(4));
  o.display->top = 0;  // the user scrolls back up
  o.add(log, "step 5");
  Lines calls = o.display->take_log();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("show_line", 0) == 0; }), 0);

  // A selected row on screen keeps the view where it is.
  log->select();
  o.display->take_log();
  o.add(log, "step 6");
  calls = o.display->take_log();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("show_line", 0) == 0; }), 0);
  EXPECT_EQ(o.selection(), (Lines{"run log"}));
  expectConsistent(o);
}

// (That the display follows every insertion and removal: the random sessions.)
TEST(Children, RemovingAnOpenRowDeselectsItsRowsAndDestroyingTheRootEndsEverything) {
  Outline o;
  QR_OutlineText* a = o.add_with_children(o.root.get(), "a", "a", 3);
  QR_OutlineText* b = o.add_with_children(o.root.get(), "b", "b", 2);
  QR_OutlineText* c = o.add_with_children(o.root.get(), "c", "c", 2);
  a->expand();
  b->expand();
  c->expand();
  o.root->select_exclusively(b->child_row(1));
  o.root->add_to_selection(a->child_row(2));
  o.display->take_log();
  o.root->remove_child(b);
  EXPECT_EQ(o.selection(), (Lines{"a3"}));
  Lines log = o.display->take_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "deselected b2"), log.end());
  delete b;
  // Deleting a row that is still in the outline takes it out first.
  delete a;
  EXPECT_EQ(o.screen(), (Lines{"v  c", "      c1", "      c2"}));
  expectConsistent(o);
  // A row's own lines change in place; a line past the last is not made.
  c->replace_line("renamed", 0);
  c->replace_line("ignored", 7);
  EXPECT_EQ(o.screen()[0], "v  renamed");
  EXPECT_EQ(c->line_text(1), nullptr);
  // Destroying the root, a row still selected, destroys the display and every row.
  o.root->select_exclusively(c->child_row(0));
  o.root.reset();
  EXPECT_TRUE(o.display_destroyed);
}

TEST(Children, ARowWithMoreThanSixtyFiveThousandChildrenShowsThemAll) {
  Outline o;
  QR_OutlineText* dir = o.add(o.root.get(), "big directory", true);
  const int n = 70000;
  for (int i = 0; i < n; ++i) o.add(dir, ("file" + std::to_string(i)).c_str());
  QR_OutlineText* after = o.add(o.root.get(), "after");
  EXPECT_EQ(dir->child_count(), std::uint32_t(n));
  dir->expand();
  EXPECT_EQ(o.root->total_lines(), std::uint32_t(n + 2));
  EXPECT_EQ(after->first_line(), std::uint32_t(n + 1));
  EXPECT_EQ(RecordingDisplay::name(o.root->object_at_line(n)), "file69999");
  EXPECT_EQ(o.display->lines[n], "      file69999");
  EXPECT_EQ(o.display->lines[65536], "      file65535");
  dir->child_row(n - 1)->select();
  o.act(QR_OutlineNext);
  EXPECT_EQ(o.selection(), (Lines{"after"}));
  o.act(QR_OutlinePrevious);
  EXPECT_EQ(o.selection(), (Lines{"file69999"}));
  dir->collapse();
  EXPECT_EQ(o.screen(), (Lines{">  big directory", "   after"}));
}
