// The summary's column table, the heading lines and the stripe positions.
#include "engine/views/kg_columns.h"

#include "engine/settings/resource_table.h"
#include "engine/views/cell_format.h"

// The order of entries is the display order, not the id order. The 4, 6 sequence shows this: id 6
// comes before id 4. Column switches and the shown-column cache index by position in this table,
// so inserting or moving an entry shifts those indexes too. Each group's columns must stay next to
// one another, because kgBuildHeadings puts one title over each run of consecutive columns of one
// group. Every heading fits its width, so the second heading line stays aligned with the cells.
const std::vector<KG_Column>& kgColumnTable() {
  static const std::vector<KG_Column> table = {
      {1, 1, 0, ' ', false, "", "", nullptr, true},
      {2, 2, 4, ' ', true, "Dirs", "Number of directories", "showNumberOfDirectories", false},
      {3, 2, 5, ' ', false, "Files", "Number of files", "showNumberOfFiles", false},
      {6, 2, 11, ' ', true, "Compiled", "Time of instrumentation", "showCompilationDate", false},
      {4, 2, 6, ' ', false, "Runs", "Number of sessions", "showNumberOfRuns", true},
      {7, 2, 11, ' ', false, "Oldest Run", "Oldest session", "showOldestSessionDate", false},
      {8, 2, 11, ' ', false, "Newest Run", "Newest session", "showNewestSessionDate", false},
      {10, 2, 13, ' ', true, "Clock time", "Data collection clock time", "showRealTime", false},
      {9, 2, 13, ' ', true, "CPU time", "Data collection cpu time", "showCpuTime", false},
      {5, 2, 5, ' ', false, "Calls", "Function calls", "showNumberOfCalls", true},
      {11, 3, 7, ' ', false, "unused", "Unused", "showFunctionsUnused", true},
      {12, 3, 7, ' ', false, "unused%", "Percent unused", "showFunctionsPercentUnused", false},
      {13, 3, 7, ' ', false, "used", "Used", "showFunctionsUsed", true},
      {14, 3, 5, ' ', false, "used%", "Percent used", "showFunctionsPercentUsed", true},
      {15, 3, 7, ' ', false, "total", "Total", "showFunctionsTotal", false},
      {16, 3, 7, ' ', false, "dead", "Deadcode", "showFunctionsDeadcode", false},
      {17, 3, 5, ' ', false, "dead%", "Percent deadcode", "showFunctionsPercentDeadcode", false},
      {23, 5, 7, ' ', false, "unused", "Unused", "showAdjustedLinesUnused", true},
      {24, 5, 7, ' ', false, "unused%", "Percent unused", "showAdjustedLinesPercentUnused", false},
      {25, 5, 7, ' ', false, "used", "Used", "showAdjustedLinesUsed", true},
      {26, 5, 5, ' ', false, "used%", "Percent used", "showAdjustedLinesPercentUsed", true},
      {27, 5, 7, ' ', false, "total", "Total", "showAdjustedLinesTotal", false},
      {18, 4, 7, ' ', false, "unused", "Unused", "showLinesUnused", false},
      {19, 4, 7, ' ', false, "unused%", "Percent unused", "showLinesPercentUnused", false},
      {20, 4, 7, ' ', false, "used", "Used", "showLinesUsed", false},
      {21, 4, 5, ' ', false, "used%", "Percent used", "showLinesPercentUsed", false},
      {22, 4, 7, ' ', false, "total", "Total", "showLinesTotal", false},
      {28, 6, 8, ' ', false, "deadcode", "Number of deadcode lines", "showDeadcodeAdjustments", false},
      {29, 6, 9, ' ', false, "inspected", "Number of inspected lines", "showInspectedAdjustments", false},
      {30, 6, 7, ' ', false, "tested", "Number of tested lines", "showTestedAdjustments", false},
      {31, 6, 7, ' ', false, "total", "Total", "showTotalAdjustments", true},
      {32, 7, 7, ' ', false, "unused", "Unused", "showBlocksUnused", false},
      {33, 7, 7, ' ', false, "unused%", "Percent unused", "showBlocksPercentUnused", false},
      {34, 7, 7, ' ', false, "used", "Used", "showBlocksUsed", false},
      {35, 7, 5, ' ', false, "used%", "Percent used", "showBlocksPercentUsed", false},
      {36, 7, 7, ' ', false, "total", "Total", "showBlocksTotal", false},
      {38, 9, 7, ' ', false, "untaken", "Branches not taken", "showBranchesUntaken", false},
      {39, 9, 8, ' ', false, "untaken%", "Percent not taken", "showBranchesPercentUntaken", false},
      {40, 9, 7, ' ', false, "taken", "Branches taken", "showBranchesTaken", false},
      {41, 9, 6, ' ', false, "taken%", "Percent taken", "showBranchesPercentTaken", true},
      {42, 9, 7, ' ', false, "total", "Branches", "showBranchesTotal", false},
      {43, 10, 7, ' ', false, "changed", "Changed lines", "showChangedLines", true},
      {44, 10, 7, ' ', false, "unused", "Changed unused", "showChangedUnused", true},
      {45, 10, 7, ' ', false, "unused%", "Percent changed unused", "showChangedPercentUnused", true},
      {37, 8, 0, ' ', false, "", "", "", false},
  };
  return table;
}

// Titles are found by group number through titleOf, so their order here does not matter. Groups
// with no entry here get blank heading text. Group 1, which holds only the name column, is
// left-justified and has no short title.
const std::vector<KG_GroupTitle>& kgGroupTitles() {
  static const std::vector<KG_GroupTitle> titles = {
      {1, "Sorting order:", nullptr, false},   {7, "BASIC BLOCKS", "BLOCKS", true},
      {9, "BRANCHES", "BRCH", true},           {10, "CHANGED LINES", "CHANGED", true},
      {4, "ACTUAL LINES", "LINES", true},      {6, "ADJUSTMENTS", "ADJS", true},
      {5, "ADJUSTED LINES", "ADJ LINES", true}, {3, "FUNCTIONS", "FUNCS", true},
  };
  return titles;
}

namespace {

// The switch of each column of the table, found once per settings table.
const std::vector<const KG_BoolResource*>& columnSwitches() {
  // The switches are rebuilt whenever kgSettings() returns an object at a different address than
  // the last time.
  static const KG_Settings* forTable = nullptr;
  static std::vector<const KG_BoolResource*> switches;
  KG_Settings& s = kgSettings();
  if (forTable == &s) return switches;
  const KG_BoolResource* all[] = {
      &s.showNumberOfDirectories, &s.showNumberOfFiles, &s.showCompilationDate,
      &s.showNumberOfRuns, &s.showOldestSessionDate, &s.showNewestSessionDate,
      &s.showRealTime, &s.showCpuTime, &s.showNumberOfCalls, &s.showFunctionsUnused,
      &s.showFunctionsPercentUnused, &s.showFunctionsUsed, &s.showFunctionsPercentUsed,
      &s.showFunctionsTotal, &s.showFunctionsDeadcode, &s.showFunctionsPercentDeadcode,
      &s.showAdjustedLinesUnused, &s.showAdjustedLinesPercentUnused, &s.showAdjustedLinesUsed,
      &s.showAdjustedLinesPercentUsed, &s.showAdjustedLinesTotal, &s.showLinesUnused,
      &s.showLinesPercentUnused, &s.showLinesUsed, &s.showLinesPercentUsed, &s.showLinesTotal,
      &s.showDeadcodeAdjustments, &s.showInspectedAdjustments, &s.showTestedAdjustments,
      &s.showTotalAdjustments, &s.showBlocksUnused, &s.showBlocksPercentUnused,
      &s.showBlocksUsed, &s.showBlocksPercentUsed, &s.showBlocksTotal, &s.showBranchesUntaken,
      &s.showBranchesPercentUntaken, &s.showBranchesTaken, &s.showBranchesPercentTaken,
      &s.showBranchesTotal, &s.showChangedLines, &s.showChangedUnused, &s.showChangedPercentUnused,
  };
  switches.clear();
  for (const KG_Column& c : kgColumnTable()) {
    const KG_BoolResource* found = nullptr;
    if (c.resource != nullptr) {
      // The search does not stop at a match, so if two resources had the same name, the last one
      // in `all` would win.
      for (const KG_BoolResource* r : all) {
        if (std::string(r->name()) == c.resource) found = r;
      }
    }
    // A null entry is pushed for a column with no match or no resource. This keeps the vector's
    // positions equal to the table's.
    switches.push_back(found);
  }
  // This is set only after the vector is complete.
  forTable = &s;
  return switches;
}

// The changed-lines group stays hidden until this is switched on.
bool gChangedColumnsAvailable = false;

}  // namespace

void kgSetChangedColumnsAvailable(bool on) { gChangedColumnsAvailable = on; }

bool kgChangedColumnsAvailable() { return gChangedColumnsAvailable; }

// A column with no resource is always shown. `c` must be an element of kgColumnTable() itself,
// because its index is taken from its address. Changed-lines columns are hidden while they are not
// available, and so is any column without a switch.
bool kgColumnShownBySettings(const KG_Column& c) {
  if (c.resource == nullptr) return true;
  if (c.group == kgGroupChanged && !gChangedColumnsAvailable) return false;
  const std::size_t index = static_cast<std::size_t>(&c - kgColumnTable().data());
  const auto& switches = columnSwitches();
  if (index >= switches.size() || switches[index] == nullptr) return false;
  return switches[index]->value;
}

// Each column starts one character after the end of the one before it, leaving room for its
// separator. Example: with a name width of 30, the name column starts at 0, a 6-wide column at 31
// and a 5-wide column after it at 38. Only the name column takes its width from the argument.
std::vector<KG_ShownColumn> kgShownColumns(unsigned nameWidth, bool (*shown)(const KG_Column&)) {
  std::vector<KG_ShownColumn> out;
  std::uint32_t at = 0;
  for (const KG_Column& c : kgColumnTable()) {
    if (c.group == kgGroupEnd || !shown(c)) continue;
    std::uint32_t w = c.id == kNameColumnId ? nameWidth : c.width;
    out.push_back({&c, at, w});
    at += w + 1;
  }
  return out;
}

std::vector<KG_ShownColumn> kgShownColumns() {
  return kgShownColumns(static_cast<unsigned>(kgSettings().nameColumnWidth.value),
                        &kgColumnShownBySettings);
}

// The cache is kept while the name width, the changed-lines flag and every switch's value match
// those used to build it. When the switch count differs from kColumnCount, the cache is rebuilt on
// every call. The reference points at storage that a later call replaces.
const std::vector<KG_ShownColumn>& kgShownColumnsCached() {
  // Rows ask for every line they build: the answer is kept while the choice is the same, and
  // the check is one look at each switch.
  static std::vector<KG_ShownColumn> cached;
  static bool cachedShown[kColumnCount] = {};
  static unsigned cachedWidth = 0;
  static bool cachedChanged = false;
  static bool valid = false;
  const unsigned width = static_cast<unsigned>(kgSettings().nameColumnWidth.value);
  const auto& switches = columnSwitches();
  bool same = valid && width == cachedWidth && cachedChanged == gChangedColumnsAvailable &&
              switches.size() == kColumnCount;
  for (std::size_t i = 0; same && i < kColumnCount; ++i) {
    same = cachedShown[i] == (switches[i] != nullptr && switches[i]->value);
  }
  if (!same) {
    cached = kgShownColumns(width, &kgColumnShownBySettings);
    for (std::size_t i = 0; i < kColumnCount && i < switches.size(); ++i) {
      cachedShown[i] = switches[i] != nullptr && switches[i]->value;
    }
    cachedWidth = width;
    cachedChanged = gChangedColumnsAvailable;
    valid = true;
  }
  return cached;
}

std::uint32_t kgShownWidth(const std::vector<KG_ShownColumn>& shown) {
  // The total is the last column's end plus its separator. Example: a last column starting at 38
  // and 5 wide gives 44. An empty list gives 0.
  return shown.empty() ? 0 : shown.back().start + shown.back().width + 1;
}

std::vector<std::uint32_t> kgStripePositions(const std::vector<KG_ShownColumn>& shown, int setting) {
  std::vector<std::uint32_t> out;
  // Setting 2 puts a stripe only where the group changes, and setting 3 puts one between every
  // pair of columns. Any other value gives no stripes.
  if (setting != 2 && setting != 3) return out;
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    if (setting == 3 || shown[i].column->group != shown[i + 1].column->group) {
      // The stripe sits on the separator character just after column i. None follows the last
      // column.
      out.push_back(shown[i].start + shown[i].width);
    }
  }
  return out;
}

// This returns the first title of the group, or null when the group has none.
static const KG_GroupTitle* titleOf(std::uint32_t group) {
  for (const KG_GroupTitle& t : kgGroupTitles()) {
    if (t.group == group) return &t;
  }
  return nullptr;
}

KG_Headings kgBuildHeadings(const std::vector<KG_ShownColumn>& shown, const char* sortLabel,
                            int headerSeparators) {
  KG_Headings h;
  for (std::size_t i = 0; i < shown.size();) {
    std::size_t j = i;
    while (j + 1 < shown.size() && shown[j + 1].column->group == shown[i].column->group) ++j;
    const std::uint32_t start = shown[i].start;
    // The span covers the run's columns and the separators between them. Example: widths 7 and 5
    // at starts 40 and 48 give a span of 13. "FUNCTIONS" (9 characters) is then centred with 2
    // blanks on each side.
    const std::uint32_t span = shown[j].start + shown[j].width - start;
    const KG_GroupTitle* t = titleOf(shown[i].column->group);
    std::string text;
    if (t == nullptr) {
      text = std::string(span, ' ');
    } else {
      const char* title = t->title;
      // The short title is used only when the full title is wider than the span. The justify
      // functions return a longer text unchanged, so the resize below cuts it to the span.
      if (std::string(title).size() > span && t->shortTitle != nullptr) title = t->shortTitle;
      text = t->centred ? justify_centre(title, span) : justify_left(title, span);
      text.resize(span, ' ');
      // Only centred titles are recorded here, each with its start and span.
      if (t->centred) h.marked.push_back({start, span});
    }
    h.first += text;
    // This blank stands for the separator after the run's last column, so the next title starts at
    // its first column's start.
    h.first += ' ';
    i = j + 1;
  }
  for (const KG_ShownColumn& s : shown) {
    if (s.column->id == kNameColumnId) {
      // The name column's heading is the sort label, padded by display columns. Every other
      // heading is right-justified to its column's width.
      h.second += justify_left(sortLabel ? sortLabel : "", s.width);
    } else {
      h.second += justify_right(s.column->heading, s.width);
    }
    h.second += s.column->separator;
  }
  h.stripes = kgStripePositions(shown, headerSeparators);
  return h;
}
