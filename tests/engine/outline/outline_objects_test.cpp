// The blocks under the rows: links, action strings and tables, and the family hooks clients use.
#include "tests/engine/outline/outline_support.h"

using Lines = std::vector<std::string>;

namespace {

// Records the address of each linked object that reports its own destruction, so the link test can
// compare it with the address of the deleted watcher.
struct Watcher : QR_Object {
  std::vector<std::uintptr_t> gone;  // addresses only: the objects no longer exist
  // Called on the survivor when a linked object is destroyed; the link test expects exactly one
  // entry after deleting b.
  void linked_object_destroyed(QR_Object* o) override { gone.push_back(reinterpret_cast<std::uintptr_t>(o)); }
};

// A client row with an action table of its own, as the summary rows have; one action clears
// its whole group, itself included, as a "remove these" command might.
struct ReportRow : QR_OutlineText {
  explicit ReportRow(const char* t) : QR_OutlineText(t) {}
  void open_report() { ++opened; }
  void count_argument(void* arg) { last_argument = arg; }
  // Deletes the parent's first child until none is left; the loop relies on each delete taking the
  // row out of its parent, so child_count falls. This row is one of those children, so nothing
  // after the loop may touch its members.
  void clear_group() {
    QR_FamilyObject* group = parent();
    while (group->child_count() > 0) delete group->child(0);
  }
  // Counts calls to open_report; last_argument keeps the pointer passed with KG_Argument.
  int opened = 0;
  void* last_argument = nullptr;
};

// Function-local statics give every caller the same table pointer, so a later detach_actions with
// the same pointer finds the table attached earlier.
QR_CompiledActions* reportTable() {
  static const QR_ActionSpec specs[] = {
      {"KG_OpenReport", &QR_ActionCall<ReportRow, &ReportRow::open_report>},
      {"KG_Argument", &QR_ActionCallWithArgument<ReportRow, &ReportRow::count_argument>},
      {"KG_ClearGroup", &QR_ActionCall<ReportRow, &ReportRow::clear_group>},
  };
  // The count of 3 matches the three entries of specs.
  static QR_CompiledActions table(specs, 3);
  return &table;
}

}  // namespace

TEST(Links, AreMutualAndTheSurvivorHearsOfTheOthersEnd) {
  Watcher a;
  auto* b = new Watcher;
  // One call links both sides.
  a.link(b);
  EXPECT_TRUE(a.is_linked(b));
  EXPECT_TRUE(b->is_linked(&a));
  b->unlink(&a);
  EXPECT_FALSE(a.is_linked(b));
  EXPECT_FALSE(b->is_linked(&a));
  // Linking twice keeps a single entry, as the count of 1 shows.
  b->link(&a);
  b->link(&a);
  EXPECT_EQ(a.linked_objects()->count(), 1u);
  // The address is taken through QR_Object* so that it equals the pointer linked_object_destroyed
  // receives.
  const auto b_address = reinterpret_cast<std::uintptr_t>(static_cast<QR_Object*>(b));
  delete b;
  // Deleting b both tells a and drops the link from a's list.
  EXPECT_EQ(a.gone, std::vector<std::uintptr_t>{b_address});
  EXPECT_EQ(a.linked_objects()->count(), 0u);
}

TEST(ActionStrings, CommaListsRunEachKnownNameInOrder) {
  // Names are trimmed of spaces and tabs, and empty entries between commas are dropped.
  EXPECT_EQ(QR_SplitActionNames(" QR_OutlineExpand ,\tQR_OutlineMakeVisible,, "),
            (std::vector<std::string_view>{"QR_OutlineExpand", "QR_OutlineMakeVisible"}));
  EXPECT_EQ(QR_SplitActionNames("  QR_OutlineNext\t"), (std::vector<std::string_view>{"QR_OutlineNext"}));
  EXPECT_TRUE(QR_SplitActionNames(" , ,").empty());
  // The same name with surrounding blanks gives the same atom.
  EXPECT_EQ(QR_ActionAtom(" QR_OutlineNext "), QR_ActionAtom("QR_OutlineNext"));

  Outline o;
  QR_OutlineText* dir = o.add_with_children(o.root.get(), "dir", "f", 1);
  dir->select();
  o.display->take_log();
  // The unknown name is passed over and the string still succeeds, because later names run; each
  // name is bracketed by before and after calls on the selected row.
  EXPECT_TRUE(o.act("Unknown, QR_OutlineExpand ,QR_OutlineMakeVisible"));
  Lines log = o.display->take_log();
  EXPECT_EQ(log.front(), "begin_action Unknown, QR_OutlineExpand ,QR_OutlineMakeVisible");
  Lines rowCalls;
  for (const std::string& s : log) {
    if (s.rfind("before", 0) == 0 || s.rfind("after", 0) == 0 || s.rfind("make_visible", 0) == 0) rowCalls.push_back(s);
  }
  EXPECT_EQ(rowCalls, (Lines{"before dir QR_OutlineExpand", "after dir QR_OutlineExpand",
                             "before dir QR_OutlineMakeVisible", "make_visible dir",
                             "after dir QR_OutlineMakeVisible"}));
  // A string of only unknown names, an empty string or null reports false.
  EXPECT_FALSE(o.act("Unknown"));
  EXPECT_FALSE(o.act(""));
  EXPECT_FALSE(o.act(nullptr));
  EXPECT_FALSE(o.root->has_action(nullptr));
}

TEST(ActionStrings, ClientTablesTakePartLikeTheLibrarysOwnAndPassOverRowsAnEarlierActionDestroyed) {
  Outline o;
  auto* row = new ReportRow("report");
  row->make_selectable();
  row->attach_actions(reportTable());
  row->attach_actions(reportTable());
  // make_selectable supplied the select table; attaching the report table a second time did not
  // add another entry.
  EXPECT_EQ(row->action_tables()->count(), 2u);  // the select table and the report table
  o.root->add_child(row);
  // The root offers a row's actions only while that row is selected.
  EXPECT_FALSE(o.root->has_action("KG_OpenReport"));
  row->select();
  EXPECT_TRUE(o.root->has_action("KG_OpenReport"));
  int marker = 0;
  // Both names run on the selected row, and each receives &marker as its argument.
  EXPECT_TRUE(o.root->perform_action("KG_OpenReport,KG_Argument", &marker));
  EXPECT_EQ(row->opened, 1);
  EXPECT_EQ(row->last_argument, &marker);

  // A table written for another row class does nothing on a plain row.
  QR_OutlineText* plain = o.add(o.root.get(), "plain");
  plain->attach_actions(reportTable());
  // The plain row still reports true for KG_OpenReport from its attached table.
  EXPECT_TRUE(plain->perform_action("KG_OpenReport", nullptr));
  row->detach_actions(reportTable());
  // After detaching, the name is no longer known to the row and its counter stays at 1.
  EXPECT_FALSE(row->perform_action("KG_OpenReport", nullptr));
  EXPECT_EQ(row->opened, 1);
  // Rows destroyed by an earlier action of the string are passed over.
  QR_OutlineText* group = o.add(o.root.get(), "group", true);
  for (const char* n : {"one", "two", "three"}) {
    auto* r = new ReportRow(n);
    r->make_selectable();
    r->attach_actions(reportTable());
    group->add_child(r);
  }
  o.add(o.root.get(), "after");
  group->expand();
  o.root->select_exclusively(group->child_row(0));
  o.root->add_to_selection(group->child_row(2));
  // The first selected row's KG_ClearGroup deletes all three children, including the other
  // selected one. The dispatch must pass over that destroyed row, and QR_OutlineMakeVisible then
  // finds no selection left.
  EXPECT_TRUE(o.act("KG_ClearGroup,QR_OutlineMakeVisible"));
  EXPECT_EQ(group->child_count(), 0u);
  EXPECT_EQ(o.root->selection_count(), 0u);
  // The group keeps its open glyph even with no children.
  EXPECT_EQ(o.screen(), (Lines{"   report", "   plain", "v  group", "   after"}));
  expectConsistent(o);
}

TEST(Annotations, OnePerPlaceAndTheDisplayHearsOfEachChange) {
  Outline o;
  QR_OutlineText* row = o.add(o.root.get(), "row");
  row->append_line("second");
  o.display->take_log();
  const int changes = o.display->row_changed_calls;
  row->put_annotation("KG_Mark", 1, 5);
  row->put_annotation("KG_Other", 1, 5);
  // Each put counts as one row change, even when it replaces an earlier annotation.
  EXPECT_EQ(o.display->row_changed_calls, changes + 2);
  ASSERT_NE(row->annotation_at(1, 5), nullptr);
  EXPECT_STREQ(row->annotation_at(1, 5)->name_text(), "KG_Other");
  EXPECT_EQ(row->annotations()->count(), 1u);
  // The second annotation at (1, 5) replaced the first, and the display heard of KG_Mark's
  // removal.
  EXPECT_EQ(o.display->take_log(), (Lines{"annotation removed KG_Mark"}));
  row->remove_annotation(1, 5);
  // Removing from a place that is already empty logs nothing.
  row->remove_annotation(1, 5);
  EXPECT_EQ(o.display->take_log(), (Lines{"annotation removed KG_Other"}));

  // Making a row a leaf takes its glyph away, making it expandable brings it back.
  QR_OutlineText* dir = o.add_with_children(o.root.get(), "dir", "f", 1);
  EXPECT_EQ(o.screen()[2], ">  dir");
  dir->make_leaf();
  EXPECT_EQ(o.screen()[2], "   dir");
  EXPECT_FALSE(dir->has_action(QR_OutlineExpand));
  dir->expand();
  // A leaf cannot be expanded.
  EXPECT_FALSE(dir->is_expanded());
  dir->make_expandable();
  EXPECT_EQ(o.screen()[2], ">  dir");
}

TEST(Family, ATreeCannotBeMadeIntoALoopAndAMovedRowLeavesItsOldParent) {
  Outline o;
  QR_OutlineText* a = o.add(o.root.get(), "a", true);
  QR_OutlineText* b = o.add(a, "b", true);
  // A row cannot be added under its own descendant or under itself, and null is refused.
  EXPECT_FALSE(b->add_child(a));
  EXPECT_FALSE(a->add_child(a));
  EXPECT_FALSE(a->add_child(nullptr));
  // Removing a row that is not a direct child fails.
  EXPECT_FALSE(o.root->remove_child(b));
  a->expand();
  // Adding b under the root moves it out of a, so its depth becomes 0.
  o.root->add_child(b);
  EXPECT_EQ(a->child_count(), 0u);
  EXPECT_EQ(b->parent(), o.root.get());
  EXPECT_EQ(o.screen(), (Lines{"v  a", ">  b"}));
  EXPECT_EQ(b->depth(), 0u);
  expectConsistent(o);
}

TEST(Family, AnOutlineWithoutADisplayStillNumbersItsRowsAndMovesTheSelection) {
  // A root built with a null display still keeps the line map and the selection.
  QR_OutlineRoot root(nullptr);
  auto* dir = new QR_OutlineText("dir");
  dir->make_expandable();
  for (const char* n : {"a", "b"}) {
    auto* f = new QR_OutlineText(n);
    f->make_selectable();
    dir->add_child(f);
  }
  root.add_child(dir);
  dir->select();
  EXPECT_TRUE(root.perform_action("QR_OutlineExpand", nullptr));
  EXPECT_EQ(root.total_lines(), 3u);
  EXPECT_EQ(root.object_at_line(2), dir->child_row(1));
  root.perform_action(QR_OutlineLast, nullptr);
  // QR_OutlineLast selected the last line's row, b.
  EXPECT_EQ(root.selected(0), dir->child_row(1));
}
