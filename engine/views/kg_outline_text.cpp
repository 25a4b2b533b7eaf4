// Summary rows: the cells of each row kind, lazy children, resorting and replacing the data.
#include "engine/views/kg_outline_text.h"

#include <algorithm>
#include <string_view>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/summary_build.h"
#include "engine/coverage/view_state.h"
#include "engine/coverage/summary_sort.h"
#include "engine/outline/qr_outline_actions.h"
#include "engine/outline/qr_outline_display.h"
#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_database.h"
#include "engine/settings/resource_table.h"
#include "engine/support/display_width.h"
#include "engine/views/cell_format.h"

// A single set of hooks, created on first use and shared by every row. Each hook may be empty, and
// callers test it before calling.
KG_SummaryHooks& kgSummaryHooks() {
  static KG_SummaryHooks hooks;
  return hooks;
}

namespace {
// Zero means no width has been chosen, and the name style then uses the width from the settings.
unsigned gChosenNameWidth = 0;
}  // namespace

// The chosen width goes through the same clamp as the setting, so both obey one range.
void kgSetChosenNameColumnWidth(unsigned width) { gChosenNameWidth = clamp_name_column_width(width); }

// A fresh style is built on each call from the current settings, so a cell rebuilt after a
// settings change follows it. showBits starts from showAllNameParts, and each set suppress setting
// clears one bit. For example, only suppressCplusplusArgumentList clears showArgumentList alone.
NameStyle kgNameStyleFromSettings() {
  KG_Settings& s = kgSettings();
  NameStyle n;
  n.directoryNames = s.directoryNames.value == KG_DirectoryStyleResource::rightmost ? rightmostSegment
                                                                                    : wholePathname;
  n.longDirectoryNames = static_cast<std::uint32_t>(s.longDirectoryNames.value);
  n.longFileNames = static_cast<std::uint32_t>(s.longFileNames.value);
  n.longFunctionNames = static_cast<std::uint32_t>(s.longFunctionNames.value);
  unsigned bits = showAllNameParts;
  if (s.suppressCplusplusClassName.value) bits &= ~unsigned(showClassQualifier);
  if (s.suppressCplusplusOperatorPrefix.value) bits &= ~unsigned(showOperatorKeyword);
  if (s.suppressCplusplusArgumentList.value) bits &= ~unsigned(showArgumentList);
  n.showBits = bits;
  n.nameColumnWidth = clamp_name_column_width(s.nameColumnWidth.value);
  n.chosenWidth = gChosenNameWidth != 0 ? gChosenNameWidth : n.nameColumnWidth;
  return n;
}

namespace {

// Bytes below 0x80 are single-byte characters. Any UTF-8 multibyte sequence sets the high bit, so
// a true result means bytes and columns agree.
bool plainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Puts text into the buffer at position, cut or padded to exactly width display columns: a
// name in UTF-8 takes more bytes than columns, and a wide character two columns.
void place(std::string& buffer, std::size_t position, std::uint32_t width, std::string_view text) {
  // The ASCII path overwrites only the cell's own width and keeps any bytes after it. Example:
  // width 5 turns "abcdefg" into "abcde" and "ab" into "ab" plus three blanks.
  if (plainAscii(text)) {
    if (buffer.size() < position + width) buffer.resize(position + width, ' ');
    std::size_t n = std::min<std::size_t>(text.size(), width);
    buffer.replace(position, n, text.data(), n);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(position + n),
              buffer.begin() + static_cast<std::ptrdiff_t>(position + width), ' ');
    return;
  }
  // Cells are placed one after another: what follows the position is rewritten.
  const std::string_view fits = kgLeadingColumns(text, width);
  // Any bytes after the position are dropped, then the fitted text is appended and padded with
  // blanks up to `width` display columns.
  buffer.resize(position);
  buffer.append(fits);
  buffer.append(width - kgDisplayWidth(fits), ' ');
}

// A right-justified text cut from the left so that its end stays in view.
std::string_view fitRight(const std::string& s, std::uint32_t width) {
  // The cut counts bytes: "123456" at width 4 gives "3456".
  std::string_view v(s);
  if (v.size() <= width) return v;
  return v.substr(v.size() - width);
}

// The tables of the actions that open the annotated source, made once for every row.
QR_CompiledActions* fileSourceActions() {
  static const QR_ActionSpec specs[] = {
      {KG_OpenDetailWindow, &QR_ActionCallWithArgument<KG_SummaryFile, &KG_SummaryFile::open_detail>},
      {KG_ScrollToFunction, &QR_ActionCall<KG_SummaryFile, &KG_SummaryFile::scroll_to_function>},
  };
  // The table is built on the first call, and the same pointer is attached to every file row.
  static QR_CompiledActions* table = new QR_CompiledActions(specs, 2);
  return table;
}

QR_CompiledActions* functionSourceActions() {
  static const QR_ActionSpec specs[] = {
      {KG_ScrollToFunction, &QR_ActionCall<KG_SummaryFunc, &KG_SummaryFunc::scroll_to_function>},
      // A function row has no children: Return and space open its source instead.
      {QR_OutlineExpandCollapse, &QR_ActionCall<KG_SummaryFunc, &KG_SummaryFunc::scroll_to_function>},
  };
  static QR_CompiledActions* table = new QR_CompiledActions(specs, 2);
  return table;
}

// The glyph in front of a function row: a few indented lines of text, 11 x 11.
const unsigned char* sourceGlyphBits() {
  static const char* const picture[11] = {
      "...........", ".#######...", "...........", "...######..", "...........", "...#######.",
      "...........", ".#####.....", "...........", "...####....", "...........",
  };
  // Each 11-pixel row takes two bytes. Pixel x of row y sets bit x%8 of byte y*2+x/8, lowest bit
  // leftmost; for example, pixel (9, 1) is bit 1 of byte 3.
  static unsigned char bits[22] = {};
  static const bool made = [] {
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 11; ++x)
        if (picture[y][x] == '#') bits[y * 2 + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
    return true;
  }();
  (void)made;
  return bits;
}

void adjustFuncCounts(std::uint32_t& deadFuncs, int deadDelta) {
  // The count clamps at zero instead of wrapping: 0 with delta -1 stays 0, and 3 with +1 becomes
  // 4.
  if (deadDelta < 0 && deadFuncs < static_cast<std::uint32_t>(-deadDelta)) {
    deadFuncs = 0;
  } else {
    deadFuncs = static_cast<std::uint32_t>(static_cast<int>(deadFuncs) + deadDelta);
  }
}

void countDirectoryAdded(SumDir& dir, std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  // An added adjustment moves the line from kind 0 to `kind`, and a removal moves it back. These
  // helpers also serve directories that have no row in the flat listing.
  moveUnusedLine(dir.counts, 0, kind, changedLine);
  adjustFuncCounts(dir.deadFuncs, deadFunctionDelta);
}

void countDirectoryRemoved(SumDir& dir, std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  moveUnusedLine(dir.counts, kind, 0, changedLine);
  adjustFuncCounts(dir.deadFuncs, deadFunctionDelta);
}

}  // namespace

std::string kgMessageText(const char* resource, const char* fallback) {
  std::string value;
  // The fallback is returned when no resource database exists or the lookup fails.
  if (XrmDatabase db = resourceDatabase(); db != nullptr && lookupResourceString(db, resource, value)) {
    return value;
  }
  return fallback;
}

// ---- KG_OutlineText

KG_OutlineText* KG_OutlineText::parent_text() const {
  QR_OutlineObject* p = parent_row();
  // Stopping at the outline root keeps refresh's upward walk among summary rows.
  if (p == nullptr || p->is_root()) return nullptr;
  return static_cast<KG_OutlineText*>(p);
}

std::string KG_OutlineText::build_line() {
  const std::vector<KG_ShownColumn>& shown = kgShownColumnsCached();
  std::string line;
  line.reserve(kgShownWidth(shown));
  QR_OutlineDisplay* d = display();
  // The name column loses the row's indent so that the columns after it line up at every level.
  // Without a display the indent is 3*level+3; for example, level 2 gives 9, so a 30-wide name
  // column gets 21.
  const std::uint32_t indent = d != nullptr ? d->text_column(level()) : 3 * level() + 3;
  for (const KG_ShownColumn& s : shown) {
    std::uint32_t width = s.width;
    if (s.column->id == kNameColumnId) width = width > indent ? width - indent : 0;
    const std::size_t at = line.size();
    cell_text(s.column->id, line, at, width);
    // A cell of UTF-8 takes more bytes than columns; one that wrote nothing is blank.
    if (line.size() < at + width) line.resize(at + width, ' ');
    else if (plainAscii(std::string_view(line).substr(at))) line.resize(at + width);
    line += s.column->separator;
  }
  return line;
}

void KG_OutlineText::give_first_line() {
  // Rows get their line only once, so a second call adds nothing.
  if (text_count() == 0) append_line(build_line().c_str());
}

// The parent's line is rebuilt as well, so changed totals show at every level up to the overall
// row.
void KG_OutlineText::refresh() {
  if (text_count() == 0) {
    append_line(build_line().c_str());
  } else {
    replace_line(build_line().c_str(), 0);
  }
  if (KG_OutlineText* p = parent_text()) p->refresh();
}

// Children come first and no parent is refreshed. This suits a whole subtree whose rows all need
// rebuilding.
void KG_OutlineText::refresh_subtree() {
  for (std::uint32_t i = 0; i < child_count(); ++i) {
    if (auto* c = dynamic_cast<KG_OutlineText*>(child(i))) c->refresh_subtree();
  }
  if (text_count() == 0) {
    append_line(build_line().c_str());
  } else {
    replace_line(build_line().c_str(), 0);
  }
}

void KG_OutlineText::expand() {
  // Rows are made lazily, so they must exist before the base class opens this row.
  create_children();
  QR_OutlineText::expand();
}

void KG_OutlineText::expand_all() {
  QR_OutlineRoot* r = root();
  if (r == nullptr || !is_expandable_or_collapsible()) return;
  // The previous hold state is passed back on release, so a nested hold does not release an outer
  // one.
  const bool was = r->hold_updates();
  const bool shown = is_displayed();
  // Collapsing a shown, open row first means the descendants are opened while out of sight. This
  // row is expanded last.
  if (shown && is_expanded()) collapse();
  create_children();
  // While this row is closed its descendants are out of sight: opening them draws nothing.
  for (std::uint32_t i = 0; i < child_count(); ++i) {
    QR_OutlineObject* c = child_row(i);
    if (c->is_expandable_or_collapsible()) c->expand_all();
  }
  expand();
  r->release_updates(was);
}

// True means the column is one of the shared figures, even when it is left blank. False lets the
// caller's own switch fill the cell.
bool KG_OutlineText::common_cell(std::uint32_t column, std::string& out, std::uint32_t width) {
  const SumCounts& c = counts();
  switch (column) {
    case 18: out = format_count(width, c.unusedLines); return true;
    case 19: out = format_percent(width, c.unusedLines, c.lines); return true;
    case 20: out = format_count(width, c.usedLines()); return true;
    case 21: out = format_percent(width, c.usedLines(), c.lines); return true;
    case 22: out = format_count(width, c.lines); return true;
    case 23: out = format_count(width, c.adjUnusedLines); return true;
    case 24: out = format_percent(width, c.adjUnusedLines, c.adjLines); return true;
    case 25: out = format_count(width, c.adjUsedLines()); return true;
    case 26: out = format_percent(width, c.adjUsedLines(), c.adjLines); return true;
    case 27: out = format_count(width, c.adjLines); return true;
    case 28: out = format_count(width, c.deadLines); return true;
    case 29: out = format_count(width, c.inspectedLines); return true;
    case 30: out = format_count(width, c.testedLines); return true;
    case 31:
      out = format_count(width, c.deadLines + c.testedLines + c.inspectedLines);
      return true;
    case 32: out = format_count(width, c.unusedBlocks); return true;
    case 33: out = format_percent(width, c.unusedBlocks, c.blocks); return true;
    case 34: out = format_count(width, c.usedBlocks()); return true;
    case 35: out = format_percent(width, c.usedBlocks(), c.blocks); return true;
    case 36: out = format_count(width, c.blocks); return true;
    case 38: case 39: case 40: case 41: case 42:
      // Data without branch outcomes leave every branch cell blank.
      if (!branchData_) return true;
      switch (column) {
        case 38: out = format_count(width, c.branches - c.branchesTaken); break;
        case 39: out = format_percent(width, c.branches - c.branchesTaken, c.branches); break;
        case 40: out = format_count(width, c.branchesTaken); break;
        case 41: out = format_percent(width, c.branchesTaken, c.branches); break;
        default: out = format_count(width, c.branches); break;
      }
      return true;
    case 43: out = format_count(width, c.changedLines); return true;
    case 44: out = format_count(width, c.changedUnused); return true;
    case 45: out = format_percent(width, c.changedUnused, c.changedLines); return true;
    default: return false;
  }
}

void KG_OutlineText::function_count_cell(std::uint32_t column, std::string& out, std::uint32_t width,
                                         std::uint32_t funcs, std::uint32_t unused, std::uint32_t dead) {
  switch (column) {
    case 11: out = format_count(width, unused); break;
    case 12: out = format_percent(width, unused, funcs); break;
    // Clamping keeps the used count from going below zero: 5 functions with 7 unused give 0.
    case 13: out = format_count(width, funcs - std::min(unused, funcs)); break;
    case 14: out = format_percent(width, funcs - std::min(unused, funcs), funcs); break;
    case 15: out = format_count(width, funcs); break;
    case 16: out = format_count(width, dead); break;
    case 17: out = format_percent(width, dead, funcs); break;
    default: break;
  }
}

void KG_OutlineText::cell_text(std::uint32_t column, std::string& buffer, std::size_t position,
                               std::uint32_t width) {
  std::string out;
  // The base row fills only the shared columns. Any other column is placed blank.
  common_cell(column, out, width);
  place(buffer, position, width, fitRight(out, width));
}

// ---- KG_SummaryOverall

KG_SummaryOverall::KG_SummaryOverall(std::unique_ptr<KgvData> data, std::unique_ptr<SumRoot> summary)
    : data_(std::move(data)), summary_(std::move(summary)) {
  // Null arguments become empty objects, so the rest of the class dereferences summary_ and data_
  // without checks.
  if (!summary_) summary_ = std::make_unique<SumRoot>();
  if (!data_) data_ = std::make_unique<KgvData>();
  kgSetChangedColumnsAvailable(summary_->changes != nullptr);
  give_first_line();
  // Children are made lazily in create_children. This only marks whether any directory would
  // appear.
  if (!summary_->dirOrder.empty()) make_expandable();
}

KG_SummaryOverall::~KG_SummaryOverall() {
  // The rows refer into the summary: they go first.
  destroy_children();
}

void KG_SummaryOverall::cell_text(std::uint32_t column, std::string& buffer, std::size_t position,
                                  std::uint32_t width) {
  const SumRoot& r = *summary_;
  // The overall row takes the branch flag from its summary on every cell, before common_cell reads
  // it.
  branchData_ = r.branchData;
  std::string out;
  if (!common_cell(column, out, width)) {
    switch (column) {
      case 1: out = justify_left(name(), width); break;
      case 2: out = format_count(width, r.dirs); break;
      case 3: out = format_count(width, r.files); break;
      case 7: out = format_date(width, r.firstTime); break;
      case 8: out = format_date(width, r.lastTime); break;
      case 9: out = format_elapsed(width, data_->header.cpuTime); break;
      case 10: out = format_elapsed(width, data_->header.clockTime); break;
      default: function_count_cell(column, out, width, r.funcs, r.unusedFuncs, r.deadFuncs); break;
    }
  }
  // The name column is already sized by justify_left. Other cells are cut from the left so their
  // ends show.
  place(buffer, position, width, column == 1 ? out : fitRight(out, width));
}

void KG_SummaryOverall::create_children() {
  // Existing children are kept, so expand and find_file_row can both call this and build the rows
  // once.
  if (child_count() != 0) return;
  QR_OutlineRoot* r = root();
  const bool was = r != nullptr ? r->hold_updates() : false;
  // The flat listing puts file rows directly under this row, in flatFileOrder for the current sort
  // order. No directory rows are made.
  if (flat_) {
    for (SumFile* f : flatFileOrder(*summary_, summary_->sortOrder)) {
      auto* row = new KG_SummaryFile(f, summary_->branchData, true);
      row->give_first_line();
      if (!f->funcOrder.empty()) row->make_expandable();
      // Only files with lines get the actions that open their source.
      if (f->lineCount != 0) row->attach_actions(fileSourceActions());
      add_child(row);
    }
    if (r != nullptr) r->release_updates(was);
    return;
  }
  for (SumDir* d : summary_->dirOrder) {
    auto* row = new KG_SummaryDir(d, summary_->branchData);
    row->give_first_line();
    if (!d->fileOrder.empty()) row->make_expandable();
    add_child(row);
  }
  if (r != nullptr) r->release_updates(was);
}

void KG_SummaryOverall::expand() {
  KG_OutlineText::expand();
  if (is_expanded()) to_top();
}

void KG_SummaryOverall::refresh() {
  if (text_count() == 0) {
    append_line(build_line().c_str());
  } else {
    replace_line(build_line().c_str(), 0);
  }
}

// Bit 2 records an open row and bit 4 a selected one. The directory states are saved before
// setViewState(…, 0) and written back afterward, keeping only bit 2. For example, a directory that
// was open and selected (6) keeps 2.
void KG_SummaryOverall::record_view_state() {
  // Listed flat, the directories have no rows: they keep whether they were open, for when
  // they come back (a selection there is over).
  std::vector<std::uint32_t> dirStates;
  if (flat_)
    for (const SumDir* d : summary_->dirOrder) dirStates.push_back(d->viewState & 2u);
  setViewState(*summary_, 0);
  for (std::size_t i = 0; i < dirStates.size(); ++i) summary_->dirOrder[i]->viewState = dirStates[i];
  // Every row from this one down gets its state, collapsed rows included.
  std::vector<QR_OutlineObject*> stack{this};
  while (!stack.empty()) {
    QR_OutlineObject* row = stack.back();
    stack.pop_back();
    auto* t = static_cast<KG_OutlineText*>(row);
    t->view_state() = (row->is_expanded() ? 2u : 0u) | (row->is_selected() ? 4u : 0u);
    for (std::uint32_t i = 0; i < row->child_count(); ++i) stack.push_back(row->child_row(i));
  }
}

// The row leaves its parent and loses its rows, then becomes a leaf, before the summary is sorted
// or replaced. record_view_state must run before this, since the rows holding the states are
// destroyed here.
void KG_SummaryOverall::take_down() {
  to_top();
  QR_FamilyObject* r = parent();
  if (r != nullptr) r->remove_child(this);
  destroy_children();
  if (is_expanded() || is_expandable_or_collapsible()) make_leaf();
}

void KG_SummaryOverall::put_back() {
  refresh();
  // Expandability is restored from the directory list. The caller re-adds the row to the root.
  if (!summary_->dirOrder.empty()) make_expandable();
}

void KG_SummaryOverall::restore_view_state() {
  QR_OutlineRoot* r = root();
  const bool was = r != nullptr ? r->hold_updates() : false;
  // Expanded rows again, depth first.
  std::vector<QR_OutlineObject*> stack;
  // Children are pushed in reverse, so they are popped in display order. Only rows with bit 2 are
  // expanded, and only their new children are visited.
  for (std::uint32_t i = child_count(); i-- > 0;) stack.push_back(child_row(i));
  while (!stack.empty()) {
    QR_OutlineObject* row = stack.back();
    stack.pop_back();
    if ((static_cast<KG_OutlineText*>(row)->view_state() & 2u) == 0) continue;
    row->expand();
    for (std::uint32_t i = row->child_count(); i-- > 0;) stack.push_back(row->child_row(i));
  }
  // Then the first selected row in display order.
  QR_OutlineObject* chosen = nullptr;
  // The walk stays among this row's descendants in display order, and the first row with bit 4
  // wins. This row is chosen only when no descendant was selected.
  for (QR_OutlineObject* row = next_row(); row != nullptr && is_ancestor_of(row); row = row->next_row()) {
    if ((static_cast<KG_OutlineText*>(row)->view_state() & 4u) != 0) {
      chosen = row;
      break;
    }
  }
  if ((summary_->viewState & 4u) != 0 && chosen == nullptr) chosen = this;
  if (r != nullptr) r->release_updates(was);
  // The selection is made after updates are released.
  if (chosen != nullptr) {
    chosen->select();
    chosen->make_visible();
  }
}

void KG_SummaryOverall::resort(std::uint32_t order, bool force) {
  // The same order is skipped unless forced. set_changes forces it because the figures changed
  // although the order did not.
  if (order == summary_->sortOrder && !force) return;
  KG_SummaryHooks& hooks = kgSummaryHooks();
  if (hooks.beginBusy) hooks.beginBusy(kgSettings().outlineSortBusyMsg.c_str());
  QR_OutlineRoot* r = root();
  // The order matters: states are recorded, the rows taken down, the summary sorted, the row put
  // back and re-added, then opened and restored.
  record_view_state();
  take_down();
  sortSummary(*summary_, order);
  put_back();
  if (r != nullptr) r->add_child(this);
  expand();
  restore_view_state();
  if (hooks.endBusy) hooks.endBusy();
}

void KG_SummaryOverall::set_files_flat(bool on) {
  if (on == flat_) return;
  QR_OutlineRoot* r = root();
  // A row neither attached nor populated only needs the flag, since its rows will be built the new
  // way on first expansion.
  if (r == nullptr && child_count() == 0) {  // not shown yet: its rows come in the new way
    flat_ = on;
    return;
  }
  KG_SummaryHooks& hooks = kgSummaryHooks();
  if (hooks.beginBusy) hooks.beginBusy(nullptr);
  // A row not attached to a root counts as open, so it is expanded after switching.
  const bool open = is_expanded() || r == nullptr;
  record_view_state();
  take_down();
  flat_ = on;
  put_back();
  if (r != nullptr) r->add_child(this);
  if (open) expand();
  restore_view_state();
  if (hooks.endBusy) hooks.endBusy();
}

KG_SummaryFile* KG_SummaryOverall::find_file_row(const std::string& dirName, const std::string& fileName) {
  // Rows are created as a side effect, at both levels, so the search sees every file.
  create_children();
  for (std::uint32_t i = 0; i < child_count(); ++i) {
    if (auto* file = dynamic_cast<KG_SummaryFile*>(child(i))) {
      const SumFile* f = file->record();
      // In the flat listing, a file row matches on its record's directory and file names; a file
      // without a directory never matches.
      if (f->dir != nullptr && dirName == f->dir->name && fileName == f->name) return file;
      continue;
    }
    auto* dir = dynamic_cast<KG_SummaryDir*>(child(i));
    if (dir == nullptr || dirName != dir->name()) continue;
    dir->create_children();
    for (std::uint32_t k = 0; k < dir->child_count(); ++k) {
      auto* file = dynamic_cast<KG_SummaryFile*>(dir->child(k));
      if (file != nullptr && fileName == file->name()) return file;
    }
  }
  return nullptr;
}

ErrorCode KG_SummaryOverall::replace_data(std::unique_ptr<KgvData> data, MessageSink& messages) {
  KG_SummaryHooks& hooks = kgSummaryHooks();
  // Null data changes nothing and reports success.
  if (!data) return allOK;
  std::unique_ptr<SumRoot> fresh;
  ErrorCode rc =
      buildSummary(*data, summary_->sortOrder, summary_->hitsPolicy, adjustmentList(), messages, fresh,
                   summary_->lineStatesKept, summary_->changes);
  // On failure the old summary and rows stay as they were. A success code with no summary is
  // reported as corruptKgvFile.
  if (rc != allOK || !fresh) {
    if (hooks.showError) hooks.showError(kgMessageText("sortCombinedData", "Unable to sort combined data"), rc);
    return rc == allOK ? corruptKgvFile : rc;
  }
  kgSetChangedColumnsAvailable(fresh->changes != nullptr);
  // The states are recorded into the old summary and carried onto the new one before the old
  // summary is dropped. take_down runs before summary_ is reassigned, because the rows refer into
  // it.
  record_view_state();
  carryViewState(fresh.get(), summary_.get(), 0);
  fresh->viewState = summary_->viewState;
  QR_OutlineRoot* r = root();
  take_down();
  summary_ = std::move(fresh);
  data_ = std::move(data);
  put_back();
  if (r != nullptr) r->add_child(this);
  expand();
  restore_view_state();
  if (hooks.summaryReplaced) hooks.summaryReplaced(*summary_);
  return allOK;
}

ErrorCode KG_SummaryOverall::set_changes(std::shared_ptr<const ChangedLines> changes, MessageSink& messages) {
  // The previous changes are kept so that a failed recompute can restore them. The second
  // recompute's result is ignored, and the first error is returned.
  std::shared_ptr<const ChangedLines> before = std::move(summary_->changes);
  summary_->changes = std::move(changes);
  ErrorCode rc = recomputeSummary(*summary_, summary_->hitsPolicy, adjustmentList(), messages);
  if (rc != allOK) {
    summary_->changes = std::move(before);
    const ErrorCode again = recomputeSummary(*summary_, summary_->hitsPolicy, adjustmentList(), messages);
    (void)again;  // the figures of before, as far as they can be had
  }
  kgSetChangedColumnsAvailable(summary_->changes != nullptr);
  // Rows by the changed-line figures change places; every row's line changes its columns.
  resort(summary_->sortOrder, true);
  if (KG_SummaryHooks& hooks = kgSummaryHooks(); hooks.summaryReplaced) hooks.summaryReplaced(*summary_);
  return rc;
}

void KG_SummaryOverall::count_adjustment_added(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  // The overall row uses the same moves as its directories, on the summary's own totals.
  moveUnusedLine(summary_->counts, 0, kind, changedLine);
  adjustFuncCounts(summary_->deadFuncs, deadFunctionDelta);
}

void KG_SummaryOverall::count_adjustment_removed(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  moveUnusedLine(summary_->counts, kind, 0, changedLine);
  adjustFuncCounts(summary_->deadFuncs, deadFunctionDelta);
}

// ---- KG_SummaryDir

void KG_SummaryDir::cell_text(std::uint32_t column, std::string& buffer, std::size_t position,
                              std::uint32_t width) {
  std::string out;
  if (!common_cell(column, out, width)) {
    switch (column) {
      // The name style is read on every call, so a settings change shows on the next rebuild.
      case 1: out = directory_name_cell(dir_->name, width, kgNameStyleFromSettings()); break;
      case 3: out = format_count(width, dir_->files); break;
      case 7: out = format_date(width, dir_->firstTime); break;
      case 8: out = format_date(width, dir_->lastTime); break;
      default:
        function_count_cell(column, out, width, dir_->funcs, dir_->unusedFuncs, dir_->deadFuncs);
        break;
    }
  }
  place(buffer, position, width, column == 1 ? out : fitRight(out, width));
}

void KG_SummaryDir::create_children() {
  if (child_count() != 0) return;
  QR_OutlineRoot* r = root();
  const bool was = r != nullptr ? r->hold_updates() : false;
  for (SumFile* f : dir_->fileOrder) {
    // Files under a directory row are built without the flat flag, so their names omit the
    // directory.
    auto* row = new KG_SummaryFile(f, branchData_);
    row->give_first_line();
    if (!f->funcOrder.empty()) row->make_expandable();
    if (f->lineCount != 0) row->attach_actions(fileSourceActions());
    add_child(row);
  }
  if (r != nullptr) r->release_updates(was);
}

void KG_SummaryDir::count_adjustment_added(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  // The shared helpers give directory rows and row-less flat directories the same arithmetic.
  countDirectoryAdded(*dir_, kind, deadFunctionDelta, changedLine);
}

void KG_SummaryDir::count_adjustment_removed(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  countDirectoryRemoved(*dir_, kind, deadFunctionDelta, changedLine);
}

// ---- KG_SummaryFile

void KG_SummaryFile::cell_text(std::uint32_t column, std::string& buffer, std::size_t position,
                               std::uint32_t width) {
  std::string out;
  if (!common_cell(column, out, width)) {
    switch (column) {
      case 1: out = flat_ ? flat_name_cell(width) : file_name_cell(file_->name, width, kgNameStyleFromSettings()); break;
      case 4: out = format_small_count(width, file_->sessions); break;
      case 6:
        if (file_->record != nullptr) out = format_date(width, file_->record->objHeader.buildTime);
        break;
      case 7: out = format_date(width, file_->firstTime); break;
      case 8: out = format_date(width, file_->lastTime); break;
      default:
        function_count_cell(column, out, width, file_->funcs, file_->unusedFuncs, file_->deadFuncs);
        break;
    }
  }
  place(buffer, position, width, column == 1 ? out : fitRight(out, width));
}

std::string KG_SummaryFile::flat_name_cell(std::uint32_t width) const {
  // Among all files the directory tells them apart; cut from the left, the file's own name
  // stays in view. The directory style still says whole path or last segment.
  const NameStyle style = kgNameStyleFromSettings();
  std::string dir = file_->dir != nullptr ? file_->dir->name : "";
  // The no-directory name shows as nothing. With the rightmost style only the last segment is
  // kept, and shortening from the left keeps the file name visible.
  if (dir == kNoDirectoryName) dir.clear();
  if (style.directoryNames == rightmostSegment) dir = directory_segment(dir);
  return justify_left(shorten_path_rightmost(dir + file_->name, width).c_str(), width);
}

void KG_SummaryFile::create_children() {
  if (child_count() != 0) return;
  QR_OutlineRoot* r = root();
  const bool was = r != nullptr ? r->hold_updates() : false;
  for (SumFunc* f : file_->funcOrder) {
    auto* row = new KG_SummaryFunc(f, file_, branchData_, flat_);
    row->give_first_line();
    // Functions without a first line get no actions, no glyph and no selection, since there is no
    // source line to open.
    if (f->firstLine != 0) {
      row->make_selectable();
      row->attach_actions(functionSourceActions());
      row->put_annotation(KG_ScrollToFunction, 0, 0, sourceGlyphBits(), 11, 11);
    }
    add_child(row);
  }
  if (r != nullptr) r->release_updates(was);
}

std::vector<KG_SummaryFunc*> KG_SummaryFile::functions_at_line(std::uint32_t line) {
  create_children();
  std::vector<KG_SummaryFunc*> out;
  for (std::uint32_t i = 0; i < child_count(); ++i) {
    auto* f = dynamic_cast<KG_SummaryFunc*>(child(i));
    if (f == nullptr) continue;
    const SumFunc* r = f->record();
    // The range is inclusive, and every function covering the line is returned in child order.
    // Functions without a first line are skipped.
    if (r->firstLine != 0 && line >= r->firstLine && line <= r->lastLine) out.push_back(f);
  }
  return out;
}

void KG_SummaryFile::open_detail(void* line) {
  KG_SummaryHooks& hooks = kgSummaryHooks();
  if (hooks.openSource) hooks.openSource(*file_, line != nullptr ? *static_cast<std::uint32_t*>(line) : 0);
}

void KG_SummaryFile::scroll_to_function() { open_detail(nullptr); }

void KG_SummaryFile::count_adjustment_added(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  moveUnusedLine(file_->counts, 0, kind, changedLine);
  adjustFuncCounts(file_->deadFuncs, deadFunctionDelta);
}

void KG_SummaryFile::count_adjustment_removed(std::uint32_t kind, int deadFunctionDelta, bool changedLine) {
  moveUnusedLine(file_->counts, kind, 0, changedLine);
  adjustFuncCounts(file_->deadFuncs, deadFunctionDelta);
}

// ---- KG_SummaryFunc

void KG_SummaryFunc::cell_text(std::uint32_t column, std::string& buffer, std::size_t position,
                               std::uint32_t width) {
  std::string out;
  if (!common_cell(column, out, width)) {
    KG_Settings& s = kgSettings();
    switch (column) {
      case 1: out = function_name_cell(func_->name, width, kgNameStyleFromSettings()); break;
      case 5: out = format_small_count(width, func_->calls); break;
      case 11:
        // A wholly dead function shows the dead-code text in place of the unused or used text.
        if (func_->allDead) out = justify_right(s.deadcodeFunctionText.c_str(), width);
        else if (func_->calls == 0) out = justify_right(s.unusedFunctionText.c_str(), width);
        break;
      case 13:
        if (func_->allDead) out = justify_right(s.deadcodeFunctionText.c_str(), width);
        else if (func_->calls != 0) out = justify_right(s.usedFunctionText.c_str(), width);
        break;
      case 16:
        if (func_->allDead) out = justify_right(s.deadcodeFunctionText.c_str(), width);
        break;
      default: break;
    }
  }
  place(buffer, position, width, column == 1 ? out : fitRight(out, width));
}

void KG_SummaryFunc::scroll_to_function() {
  std::uint32_t line = func_->firstLine;
  // Going through the parent file row runs its open_detail action with this function's first line.
  // A function without a parent row calls the hook directly.
  if (QR_OutlineObject* fileRow = parent_row()) {
    fileRow->perform_action(KG_OpenDetailWindow, &line);
  } else if (kgSummaryHooks().openSource) {
    kgSummaryHooks().openSource(*file_, line);
  }
}

void KG_SummaryFunc::adjustment_added(std::uint32_t kind, bool changedLine) {
  moveUnusedLine(func_->counts, 0, kind, changedLine);
  const bool was = func_->allDead;
  func_->allDead = func_->counts.lines > 0 && func_->counts.adjLines == 0;
  const int dead = (!was && func_->allDead) ? 1 : 0;
  auto* fileRow = dynamic_cast<KG_SummaryFile*>(parent_text());
  if (fileRow != nullptr) fileRow->count_adjustment_added(kind, dead, changedLine);
  // The counts are passed up through the file row, then the directory row, or the directory record
  // when listed flat, then the overall row.
  QR_OutlineObject* above = fileRow != nullptr ? fileRow->parent_row() : nullptr;
  if (auto* dirRow = dynamic_cast<KG_SummaryDir*>(above)) {
    dirRow->count_adjustment_added(kind, dead, changedLine);
    above = dirRow->parent_row();
  } else if (fileRow != nullptr && file_->dir != nullptr) {
    // Files listed flat: their directory has no row, but its figures still count.
    countDirectoryAdded(*file_->dir, kind, dead, changedLine);
  }
  auto* all = dynamic_cast<KG_SummaryOverall*>(above);
  if (all != nullptr) all->count_adjustment_added(kind, dead, changedLine);
  // This row's line is rebuilt, and then each ancestor's line through parent_text.
  refresh();
}

void KG_SummaryFunc::adjustment_removed(std::uint32_t kind, bool changedLine) {
  moveUnusedLine(func_->counts, kind, 0, changedLine);
  const bool was = func_->allDead;
  func_->allDead = func_->counts.lines > 0 && func_->counts.adjLines == 0;
  // The mirror of adjustment_added: the delta is -1 only when this removal ended the function
  // being wholly dead.
  const int dead = (was && !func_->allDead) ? -1 : 0;
  auto* fileRow = dynamic_cast<KG_SummaryFile*>(parent_text());
  if (fileRow != nullptr) fileRow->count_adjustment_removed(kind, dead, changedLine);
  QR_OutlineObject* above = fileRow != nullptr ? fileRow->parent_row() : nullptr;
  if (auto* dirRow = dynamic_cast<KG_SummaryDir*>(above)) {
    dirRow->count_adjustment_removed(kind, dead, changedLine);
    above = dirRow->parent_row();
  } else if (fileRow != nullptr && file_->dir != nullptr) {
    // Files listed flat: their directory has no row, but its figures still count.
    countDirectoryRemoved(*file_->dir, kind, dead, changedLine);
  }
  auto* all = dynamic_cast<KG_SummaryOverall*>(above);
  if (all != nullptr) all->count_adjustment_removed(kind, dead, changedLine);
  refresh();
}

// ---- KG_OutlineRoot

KG_SummaryOverall* KG_OutlineRoot::overall() const {
  // The root's first child is the overall row. Null is returned when there are no children or that
  // child is of another kind.
  return child_count() == 0 ? nullptr : dynamic_cast<KG_SummaryOverall*>(child(0));
}
