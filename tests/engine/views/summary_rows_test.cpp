// The summary outline as a user reads it: row lines under the headings, stripes, lazy
// children, resorting, new data, and adjustment counts walking up to the overall row.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/coverage/sort_orders.h"
#include "engine/settings/resource_table.h"
#include "engine/views/cell_format.h"
#include "engine/views/kg_columns.h"
#include "engine/views/kg_outline_text.h"
#include "tests/engine/coverage/summary_support.h"
#include "tests/engine/outline/recording_display.h"

namespace {

// Two directories; one file without functions; one function never called.
const char kProgram[] =
    "clockTime 125\n"
    "cpuTime 37\n"
    "record src/app/main.c build=1700000000 first=1700000100 last=1700000200 sessions=3\n"
    "function main line=3 calls=1\nblock 4 hits=1\nblockline 5\n"
    "function helper line=10 calls=0\nblock 11 hits=0\nblock 12 hits=0\n"
    "record src/app/empty.c first=1700000100 last=1700000100\n"
    "record lib/util.c first=1700000100 last=1700000300\n"
    "function util_sum line=2 calls=7\nblock 3 hits=7\nblock 4 hits=0\n";

// The cell of a shown column, read off a line by the column's place.
std::string cellOf(const std::string& line, std::uint32_t id) {
  for (const KG_ShownColumn& s : kgShownColumns()) {
    if (s.column->id == id) return line.substr(s.start, s.width);
  }
  return "<not shown>";
}

// The summary window's outline over the data, the overall row expanded.
struct Viewer {
  explicit Viewer(const std::string& text = kProgram) {
    auto built = kgtest::build(text, {}, 1, hitsMax);
    EXPECT_EQ(built->rc, allOK);
    display = new RecordingDisplay();
    root = std::make_unique<KG_OutlineRoot>(display);
    overall = new KG_SummaryOverall(std::move(built->data), std::move(built->root));
    root->add_child(overall);
    overall->expand();
  }
  // The screen line whose text starts with the name, after the indentation.
  std::string lineOf(const std::string& name) const {
    for (const std::string& l : display->screen()) {
      std::size_t at = l.find_first_not_of(" >v?");
      if (at != std::string::npos && l.compare(at, name.size() + 1, name + " ") == 0) return l;
    }
    return "";
  }
  // The trimmed text of a shown column in the row of that name.
  std::string cell(const std::string& name, std::uint32_t id) const {
    const std::string c = cellOf(lineOf(name), id);
    std::size_t a = c.find_first_not_of(' ');
    return a == std::string::npos ? "" : c.substr(a, c.find_last_not_of(' ') - a + 1);
  }
  KG_OutlineText* row(const std::string& name) const {
    for (std::uint32_t i = 0; i < root->total_lines(); ++i) {
      auto* t = dynamic_cast<KG_OutlineText*>(root->object_at_line(i));
      if (t != nullptr && name == t->name()) return t;
    }
    return nullptr;
  }
  std::string selected() const {
    return root->selection_count() == 1 ? static_cast<KG_OutlineText*>(root->selected(0))->name() : "";
  }
  ~Viewer() {
    for (const auto& f : display->faults) ADD_FAILURE() << f;
  }
  kgtest::TempDir dir;
  RecordingDisplay* display;
  std::unique_ptr<KG_OutlineRoot> root;
  KG_SummaryOverall* overall;
};

// The settings are process-wide: each test starts from the defaults and leaves them so.
class SummaryRows : public ::testing::Test {
 protected:
  void SetUp() override {
    buildSettings(ResourceSource{});
    set_format_date_now(1700000000 + 86400);
  }
  void TearDown() override { buildSettings(ResourceSource{}); }
};

TEST_F(SummaryRows, DefaultColumnsLineUpUnderTheHeadings) {
  Viewer v;
  const KG_Headings h = kgBuildHeadings(kgShownColumns(), sort_order_label(1), 1);
  const std::uint32_t width = kgShownWidth(kgShownColumns());
  // Name 32, Runs, Calls, three function columns, three adjusted-lines columns, adjustments
  // total, branches taken%.
  EXPECT_EQ(width, 33u + 7 + 6 + 8 + 8 + 6 + 8 + 8 + 6 + 8 + 7);
  EXPECT_EQ(h.first.size(), width);
  EXPECT_EQ(h.second.size(), width);
  EXPECT_NE(h.first.find("FUNCTIONS"), std::string::npos);
  EXPECT_NE(h.first.find("ADJUSTED LINES"), std::string::npos);
  // The adjustments group is one 7-wide column: its title is too long, the short one is used.
  EXPECT_NE(h.first.find(" ADJS "), std::string::npos);
  // So is the branches group's, one 6-wide column at the end of the line.
  EXPECT_EQ(h.first.substr(width - 8), "  BRCH  ");
  EXPECT_EQ(cellOf(h.second, 41), "taken%");
  EXPECT_EQ(h.second.substr(0, 32), justify_left(sort_order_label(1), 32).substr(0, 32));
  EXPECT_EQ(cellOf(h.second, 4), "  Runs");
  // Four titled groups are marked; the misc group is a blank span.
  EXPECT_EQ(h.marked.size(), 4u);

  // Children are made when a row is first expanded; an empty file has nothing to expand.
  ASSERT_EQ(v.overall->child_count(), 2u);
  KG_OutlineText* app = v.row("src/app/");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->child_count(), 0u);
  app->expand();
  ASSERT_EQ(app->child_count(), 2u);
  EXPECT_FALSE(v.row("empty.c")->is_expandable_or_collapsible());
  v.row("main.c")->expand();
  for (const char* name : {"Total Coverage", "src/app/", "main.c", "main", "helper"})  // and end in a blank
    EXPECT_TRUE(v.lineOf(name).size() == width && v.lineOf(name).back() == ' ') << name << ": " << v.lineOf(name);
  // Function rows: calls and the used/unused marks; a file row: sessions, functions used of
  // total; the overall row leaves Runs and Calls blank and counts every function.
  const std::tuple<const char*, std::uint32_t, const char*> cells[] = {
      {"main", 5, "1"},      {"main", 13, "used"},   {"main", 11, ""},      {"helper", 11, "unused"},
      {"helper", 13, ""},    {"helper", 26, "0%"},   {"main.c", 4, "3"},    {"main.c", 11, "1"},
      {"main.c", 14, "50%"}, {"Total Coverage", 4, ""}, {"Total Coverage", 5, ""},
      {"Total Coverage", 13, "2"}, {"Total Coverage", 11, "1"},
      // Data without branch outcomes: the branches taken% column is blank in every row.
      {"Total Coverage", 41, ""}, {"main.c", 41, ""}, {"main", 41, ""}};
  for (const auto& [row, column, text] : cells) EXPECT_EQ(v.cell(row, column), text) << row << " column " << column;
  // Expanding the whole tree makes every function row.
  v.overall->expand_all();
  EXPECT_NE(v.row("util_sum"), nullptr);
  EXPECT_EQ(v.root->total_lines(), 1u + 2 + 3 + 3);
}

TEST_F(SummaryRows, NameCellsShrinkWithTheIndentationSoColumnsStayAligned) {
  Viewer v;
  v.overall->expand_all();
  // The screen adds 3 per level + 3 of indentation; the name cell gives that back.
  EXPECT_EQ(std::string(v.display->lines[v.row("main")->first_line()]).substr(12, 20), justify_left("main", 20));
  // Only the name column and Calls: name width + 1 + 5 + 1.
  KG_Settings& s = kgSettings();
  for (KG_BoolResource* r : {&s.showNumberOfRuns, &s.showFunctionsUnused, &s.showFunctionsUsed, &s.showFunctionsPercentUsed,
                             &s.showAdjustedLinesUnused, &s.showAdjustedLinesUsed, &s.showAdjustedLinesPercentUsed,
                             &s.showTotalAdjustments, &s.showBranchesPercentTaken})
    r->value = false;
  v.overall->refresh_subtree();
  EXPECT_EQ(v.row("helper")->line_text(0), std::string(20, ' ').replace(0, 6, "helper") + " " +
                                               justify_right("0", 5) + " ");
  EXPECT_EQ(std::string(v.overall->line_text(0)).size(), 32u - 3 + 1 + 5 + 1);
}

TEST_F(SummaryRows, StripesFallBetweenGroupsOrAfterEveryColumnAndHiddenColumnsShowWhenAsked) {
  const auto shown = kgShownColumns();
  EXPECT_EQ(kgStripePositions(shown, 2), (std::vector<std::uint32_t>{32, 45, 67, 89, 97}));
  EXPECT_EQ(kgStripePositions(shown, 3), (std::vector<std::uint32_t>{32, 39, 45, 53, 61, 67, 75, 83, 89, 97}));
  EXPECT_TRUE(kgStripePositions(shown, 1).empty());
  // Under every stripe the line has the separator blank.
  Viewer v;
  for (std::uint32_t p : kgStripePositions(shown, 3)) EXPECT_EQ(v.lineOf("Total Coverage")[p], ' ');
  // Hidden by default: the directory and file counts, the data times.
  KG_Settings& s = kgSettings();
  for (KG_BoolResource* r : {&s.showNumberOfDirectories, &s.showNumberOfFiles, &s.showRealTime, &s.showCpuTime})
    r->value = true;
  v.overall->refresh_subtree();
  for (const auto& [row, column, text] : {std::tuple{"Total Coverage", 2u, "2"}, {"Total Coverage", 3u, "3"},
                                           {"lib/", 3u, "1"}, {"lib/", 9u, ""}})
    EXPECT_EQ(v.cell(row, column), text) << row << " column " << column;
  EXPECT_EQ(cellOf(v.lineOf("Total Coverage"), 10), format_elapsed(13, 125));
  EXPECT_EQ(cellOf(v.lineOf("Total Coverage"), 9), format_elapsed(13, 37));
}

// Another sort order or new data for the window: the rows the user opened stay open and the
// selection stays on its row, found by name.
TEST_F(SummaryRows, ResortingAndNewDataKeepOpenRowsAndTheSelection) {
  Viewer v;
  v.row("src/app/")->expand();
  v.row("main.c")->expand();
  v.row("helper")->select();
  const auto before = v.display->screen().size();
  v.display->take_log();
  v.overall->resort(1, false);  // same order, not forced: nothing happens
  EXPECT_TRUE(v.display->take_log().empty());
  v.overall->resort(1, true);
  EXPECT_EQ(v.display->screen().size(), before);
  EXPECT_EQ(v.selected(), "helper");
  // Another order: the same rows stay open, and the overall row's totals are unchanged.
  const std::string total = v.overall->line_text(0);
  v.overall->resort(kDefaultSortOrder, false);
  EXPECT_EQ(v.overall->sort_order(), kDefaultSortOrder);
  EXPECT_EQ(std::string(v.overall->line_text(0)), total);
  EXPECT_TRUE(v.row("main.c")->is_expanded());
  EXPECT_EQ(v.selected(), "helper");

  std::string more = kProgram;
  more += "record lib/extra.c first=1700000100 last=1700000300\nfunction extra line=1 calls=0\nblock 2\n";
  auto data = kgtest::readOk(kgtest::makeKgv(v.dir, "b.kgv", more));
  ASSERT_EQ(v.overall->replace_data(std::move(data), kgtest::gMessages), allOK);
  EXPECT_TRUE(v.row("main.c")->is_expanded());
  EXPECT_EQ(v.selected(), "helper");
  EXPECT_EQ(v.cell("Total Coverage", 11), "2");  // helper and extra unused
}

TEST_F(SummaryRows, FilesListedFlatStandUnderTheTotalInTheSortOrderAndGoBackIntoTheirDirectories) {
  Viewer v;
  const std::uint32_t width = kgShownWidth(kgShownColumns());
  v.row("src/app/")->expand();
  v.overall->resort(kDefaultSortOrder, false);
  v.overall->set_files_flat(true);
  // Worst first across directories: main.c (2 unused lines), util.c (1), empty.c; the tree
  // would put empty.c, in the worse directory, before util.c.
  ASSERT_EQ(v.overall->child_count(), 3u);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < 3; ++i) names.push_back(static_cast<KG_OutlineText*>(v.overall->child(i))->full_name());
  EXPECT_EQ(names, (std::vector<std::string>{"src/app/main.c", "lib/util.c", "src/app/empty.c"}));
  // Each names its directory, one level deep, as wide as the headings.
  const std::string line = v.lineOf("src/app/main.c");
  EXPECT_EQ(line.find("src/app/main.c "), 6u) << line;
  EXPECT_EQ(line.size(), width);
  EXPECT_EQ(v.cell("src/app/main.c", 11), "1");
  // By name: by the whole path.
  v.overall->resort(1, false);
  names.clear();
  for (std::uint32_t i = 0; i < 3; ++i) names.push_back(static_cast<KG_OutlineText*>(v.overall->child(i))->full_name());
  EXPECT_EQ(names, (std::vector<std::string>{"lib/util.c", "src/app/empty.c", "src/app/main.c"}));
  // A file opens to its functions, two levels deep; a mark in one reaches the directory's
  // figures though it has no row.
  KG_SummaryFile* main = v.overall->find_file_row("src/app/", "main.c");
  ASSERT_NE(main, nullptr);
  main->expand();
  auto* helper = dynamic_cast<KG_SummaryFunc*>(v.row("helper"));
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(std::string(v.display->lines[helper->first_line()]).find("helper "), 9u);
  EXPECT_EQ(std::string(v.display->lines[helper->first_line()]).size(), width);
  helper->select();
  helper->adjustment_added(adjLineDead);
  EXPECT_EQ(v.cell("Total Coverage", 31), "1");
  EXPECT_EQ(v.cell("src/app/main.c", 31), "1");
  // Back: the directories again, the one open before open again, the selection kept.
  v.overall->set_files_flat(false);
  ASSERT_EQ(v.overall->child_count(), 2u);
  EXPECT_TRUE(v.row("src/app/")->is_expanded());
  EXPECT_TRUE(v.row("main.c")->is_expanded());
  EXPECT_EQ(v.selected(), "helper");
  EXPECT_EQ(v.cell("src/app/", 31), "1");
  EXPECT_EQ(v.overall->find_file_row("lib/", "util.c")->full_name(), "lib/util.c");
  EXPECT_EQ(v.overall->find_file_row("lib/", "main.c"), nullptr);
}

// main.c marks its branch outcomes: main has three (line 4: two, one taken; line 5: one, not
// taken), helper none; lib/util.c has two blocks on a line but does not mark them.
const char kBranchProgram[] =
    "record src/app/main.c branches=1 first=1700000100 last=1700000200\n"
    "function main line=3 calls=1\nblock 4 hits=1\nblock 4 hits=1\nblock 4 hits=0\nblock 5 hits=2\nblock 5 hits=0\n"
    "function helper line=10 calls=0\nblock 11 hits=0\nblock 12 hits=0\n"
    "record lib/util.c first=1700000100 last=1700000300\n"
    "function util_sum line=2 calls=7\nblock 3 hits=7\nblock 3 hits=0\n";

TEST_F(SummaryRows, BranchColumnsShowTheOutcomesOrNothingForDataWithoutThem) {
  KG_Settings& s = kgSettings();
  for (KG_BoolResource* r : {&s.showBranchesUntaken, &s.showBranchesPercentUntaken, &s.showBranchesTaken,
                             &s.showBranchesTotal})
    r->value = true;
  // The group after the basic blocks, its columns in table order.
  const std::vector<KG_ShownColumn> shown = kgShownColumns();
  const KG_Headings h = kgBuildHeadings(shown, sort_order_label(19), 2);
  const std::uint32_t width = kgShownWidth(shown);
  EXPECT_EQ(h.second.substr(width - 40), "untaken untaken%   taken taken%   total ");
  EXPECT_EQ(h.first.substr(width - 40), std::string(15, ' ') + "BRANCHES" + std::string(16, ' ') + " ");
  EXPECT_EQ(h.marked.back().start, width - 40);
  EXPECT_EQ(h.marked.back().length, 39u);
  EXPECT_EQ(h.stripes.back(), width - 41);  // between the adjustments and the branches

  Viewer v(kBranchProgram);
  v.overall->expand_all();
  // Counts and percentages for every kind of row; with branch data a row without outcomes
  // has 0 and the usual "--".
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"Total Coverage", {"2", "66%", "1", "33%", "3"}}, {"src/app/", {"2", "66%", "1", "33%", "3"}},
      {"main.c", {"2", "66%", "1", "33%", "3"}},         {"main", {"2", "66%", "1", "33%", "3"}},
      {"helper", {"0", "--", "0", "--", "0"}},           {"lib/", {"0", "--", "0", "--", "0"}},
      {"util.c", {"0", "--", "0", "--", "0"}},           {"util_sum", {"0", "--", "0", "--", "0"}}};
  for (const auto& [row, cells] : rows)
    for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(v.cell(row, 38 + k), cells[k]) << row << " column " << 38 + k;
  EXPECT_EQ(v.lineOf("main").size(), width);
  // Sorted by branches not taken: the file with untaken outcomes first, whatever the names.
  v.overall->resort(18, false);
  ASSERT_EQ(v.overall->child_count(), 2u);
  EXPECT_STREQ(static_cast<KG_OutlineText*>(v.overall->child(0))->name(), "src/app/");
  v.overall->resort(21, false);  // taken%: lib/ has no outcomes and comes first
  EXPECT_STREQ(static_cast<KG_OutlineText*>(v.overall->child(0))->name(), "lib/");
  EXPECT_EQ(v.cell("main", 41), "33%");

  // The same program without any mark: every branch cell is blank; new data with marks fill them.
  Viewer plain;
  plain.overall->expand_all();
  for (std::uint32_t id = 38; id <= 42; ++id) EXPECT_EQ(plain.cell("main", id), "") << "column " << id;
  EXPECT_EQ(plain.lineOf("main").size(), width);
  auto data = kgtest::readOk(kgtest::makeKgv(plain.dir, "branches.kgv", kBranchProgram));
  ASSERT_EQ(plain.overall->replace_data(std::move(data), kgtest::gMessages), allOK);
  plain.overall->expand_all();
  EXPECT_EQ(plain.cell("Total Coverage", 42), "3");
  EXPECT_EQ(plain.cell("util_sum", 39), "--");
}

TEST_F(SummaryRows, DeadcodeAdjustmentsMakeAFunctionDeadAndReachTheTotals) {
  Viewer v;
  kgSettings().showFunctionsDeadcode.value = true;
  v.overall->expand_all();
  auto* helper = dynamic_cast<KG_SummaryFunc*>(v.row("helper"));
  ASSERT_NE(helper, nullptr);
  const std::uint32_t unused = helper->counts().adjUnusedLines;
  ASSERT_GT(unused, 0u);
  for (std::uint32_t i = 0; i < unused; ++i) helper->adjustment_added(adjLineDead);
  for (std::uint32_t id : {11u, 13u, 16u}) EXPECT_EQ(v.cell("helper", id), "dead");
  EXPECT_EQ(v.cell("Total Coverage", 16), "1");
  EXPECT_EQ(v.cell("main.c", 16), "1");
  EXPECT_EQ(v.cell("Total Coverage", 31), std::to_string(unused));
  // Taking one back: no longer all dead, the ancestors lose the dead function.
  helper->adjustment_removed(adjLineDead);
  EXPECT_EQ(v.cell("helper", 11), "unused");
  EXPECT_EQ(v.cell("src/app/", 16), "0");
  EXPECT_EQ(v.cell("Total Coverage", 31), std::to_string(unused - 1));
  // The file row finds the function by a line inside it.
  auto* file = dynamic_cast<KG_SummaryFile*>(v.row("main.c"));
  ASSERT_NE(file, nullptr);
  auto at = file->functions_at_line(helper->record()->firstLine);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], helper);
  EXPECT_TRUE(file->functions_at_line(100000).empty());
}

// The changed-line columns are there only while a change is compared, filled for every kind of
// row; a mark on a changed gap moves the figures up to the total.
TEST_F(SummaryRows, ChangedLineColumnsShowOnlyWithAChangeAndMarksMoveTheirFigures) {
  Viewer v;
  v.overall->expand_all();
  const std::uint32_t plainWidth = kgShownWidth(kgShownColumns());
  for (std::uint32_t id : {43u, 44u, 45u}) EXPECT_EQ(v.cell("main", id), "<not shown>");
  EXPECT_EQ(kgBuildHeadings(kgShownColumns(), "", 2).first.find("CHANGED"), std::string::npos);

  auto changes = std::make_shared<ChangedLines>();
  changes->add("src/app/main.c", {4, 11, 20});
  changes->add("lib/util.c", {4});
  ASSERT_EQ(v.overall->set_changes(changes, kgtest::gMessages), allOK);
  v.overall->expand_all();
  const std::vector<KG_ShownColumn> shown = kgShownColumns();
  const std::uint32_t width = kgShownWidth(shown);
  EXPECT_EQ(width, plainWidth + 24);
  const KG_Headings h = kgBuildHeadings(shown, "", 2);
  EXPECT_EQ(h.second.substr(width - 24), "changed  unused unused% ");
  EXPECT_EQ(h.first.substr(width - 24), "     CHANGED LINES      ");
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"Total Coverage", {"3", "2", "66%"}}, {"src/app/", {"2", "1", "50%"}}, {"main.c", {"2", "1", "50%"}},
      {"main", {"1", "0", "0%"}},           {"helper", {"1", "1", "100%"}}, {"empty.c", {"0", "0", "--"}},
      {"lib/", {"1", "1", "100%"}},         {"util.c", {"1", "1", "100%"}}, {"util_sum", {"1", "1", "100%"}}};
  for (const auto& [row, cells] : rows)
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(v.cell(row, 43 + k), cells[k]) << row << " column " << 43 + k;

  auto* helper = dynamic_cast<KG_SummaryFunc*>(v.row("helper"));
  ASSERT_NE(helper, nullptr);
  helper->adjustment_added(adjLineDead, true);
  EXPECT_EQ(v.cell("helper", 44), "0");
  EXPECT_EQ(v.cell("main.c", 45), "0%");
  EXPECT_EQ(v.cell("Total Coverage", 44), "1");
  helper->adjustment_removed(adjLineDead, true);
  EXPECT_EQ(v.cell("Total Coverage", 44), "2");

  // Ordered by the gaps' share: lib/ (all of its one line) before src/app/.
  v.overall->resort(25, false);
  EXPECT_STREQ(static_cast<KG_OutlineText*>(v.overall->child(0))->name(), "lib/");
  // New data keep the change; taking it away takes the columns with it.
  auto data = kgtest::readOk(kgtest::makeKgv(v.dir, "again.kgv", kProgram));
  ASSERT_EQ(v.overall->replace_data(std::move(data), kgtest::gMessages), allOK);
  v.overall->expand_all();
  EXPECT_EQ(v.cell("Total Coverage", 43), "3");
  ASSERT_EQ(v.overall->set_changes(nullptr, kgtest::gMessages), allOK);
  v.overall->expand_all();
  EXPECT_EQ(v.cell("Total Coverage", 43), "<not shown>");
  EXPECT_EQ(v.lineOf("main").size(), plainWidth);
}

}  // namespace
