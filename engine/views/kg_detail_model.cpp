// The annotated source window's contents: pane texts, highlights, titles and adjustment edits.
#include "engine/views/kg_detail_model.h"

#include <algorithm>
#include <cstdio>

#include "engine/adjust/adjustments_file.h"
#include "engine/reports/annotated_listing.h"
#include "engine/adjust/marker_comments.h"
#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/lazy_line_states.h"
#include "engine/settings/resource_table.h"
#include "engine/support/string_helpers.h"

namespace {

bool unusedCode(const LineState& s) { return (s.flags & LineHasCode) && s.count == 0; }

bool unusedMarked(const LineState& s, std::uint32_t mask) { return unusedCode(s) && (s.flags & mask); }

// The dominant kind of the flags, range kinds folded onto the one-line kinds.
CvgAdjust oneLineKind(std::uint32_t flags) {
  CvgAdjust k = dominantAdjust(flags);
  return k >= adjRangeDead ? k >> 4 : k;
}

// Display columns of UTF-8 text with tabs at every eighth column, up to the limit.
std::size_t displayWidth(std::string_view bytes) {
  std::size_t col = 0;
  for (unsigned char c : bytes) {
    if (c == '\t') col = (col / 8 + 1) * 8;
    else if ((c & 0xC0) != 0x80) ++col;
    if (col >= kDisplayLineLimit) return kDisplayLineLimit;
  }
  return col;
}

// Finds and reads a source; nothing is kept on failure.
ErrorCode readSource(const std::string& path, std::uint32_t buildTime, std::uint32_t signature,
                     SourcePrompter& prompter, std::unique_ptr<SrcFile>& src, SourceText& text) {
  src = std::make_unique<SrcFile>();
  src->setRecordedSignature(signature);
  ErrorCode rc = src->openForReading(path, kgSettings().fileNotFoundPrompt.value, buildTime, prompter);
  if (rc != allOK) return rc;
  rc = text.read(*src);
  src->closeReading();
  return rc;
}

}  // namespace

KG_LineHighlight kgLineHighlight(const LineState& s, bool adjusted, const KG_HighlightSwitches& on,
                                 bool codelessRegions, bool partlyTaken) {
  const bool dead = on.deadcode && unusedMarked(s, adjDeadMask);
  switch (adjusted ? s.adjustedClass : s.actualClass) {
    case ClassNothing:
      return dead ? KG_LineHighlight::deadcode : KG_LineHighlight::none;
    case ClassUsed:
      if (on.tested && unusedMarked(s, adjTestedMask)) return KG_LineHighlight::tested;
      if (on.inspected && unusedMarked(s, adjInspectedMask)) return KG_LineHighlight::inspected;
      if (on.partlyTaken && partlyTaken) return KG_LineHighlight::partlyTaken;
      return on.used ? KG_LineHighlight::used : KG_LineHighlight::none;
    case ClassBetweenUsed:
      if (dead) return KG_LineHighlight::deadcode;
      return codelessRegions && on.used ? KG_LineHighlight::used : KG_LineHighlight::none;
    case ClassUnused:
      return on.unused ? KG_LineHighlight::unused : KG_LineHighlight::none;
    case ClassBetweenUnused:
      if (dead) return KG_LineHighlight::deadcode;
      return codelessRegions && on.unused ? KG_LineHighlight::unused : KG_LineHighlight::none;
    default:
      return KG_LineHighlight::none;
  }
}

bool kgPartlyTaken(const LineBranches& b, const LineState& s) {
  return b.total != 0 && b.taken < b.total && s.count > 0;
}

std::string kgBranchCell(const LineBranches& b) {
  std::string text = std::to_string(b.taken) + "/" + std::to_string(b.total);
  if (text.size() < kBranchCellWidth) text.insert(0, kBranchCellWidth - text.size(), ' ');
  return text;
}

std::string kgCountCell(const LineState& s, bool adjusted, bool hideDeadcode) {
  std::string text = countText(adjusted, s.flags, s.count);
  if (hideDeadcode && text == "DEAD") text.clear();
  if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
  return text;
}

std::string kgMarkerText(std::uint32_t flags) {
  std::string t = "     ";
  if (flags & adjRangeDead) t[0] = 'd';
  if (flags & adjLineDead) t[0] = 'D';
  if (flags & adjRangeInspected) t[2] = 'i';
  if (flags & adjLineInspected) t[2] = 'I';
  if (flags & adjRangeTested) t[4] = 't';
  if (flags & adjLineTested) t[4] = 'T';
  return t;
}

bool kgDubiousAdjustment(const LineState& s) { return (s.flags & adjAnyMask) && !unusedCode(s); }

namespace {

// Tabs expanded, up to `limit` columns; `cut` is where in `shown` that stopped (its size when
// the whole line fits).
std::string expandTabs(const std::string& shown, std::size_t limit, std::size_t& cut) {
  std::string out;
  out.reserve(std::min(shown.size(), limit) + 16);
  std::size_t col = 0;
  cut = shown.size();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    const bool continuation = (c & 0xC0) == 0x80;
    // Stop at the limit, but never between the bytes of one character.
    if (!continuation && col >= limit) {
      cut = i;
      break;
    }
    if (c == '\t') {
      const std::size_t next = std::min((col / 8 + 1) * 8, limit);
      out.append(next - col, ' ');
      col = next;
      continue;
    }
    if (!continuation) ++col;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

std::string kgDisplayLine(std::string_view bytes, std::uint32_t displayCodeSet) {
  std::string shown = sourceDisplayForm(bytes, displayCodeSet);
  if (shown.find('\t') == std::string::npos && shown.size() <= kDisplayLineLimit) return shown;
  std::size_t cut = 0;
  std::string out = expandTabs(shown, kDisplayLineLimit, cut);
  if (cut == shown.size()) return out;
  // Cut: the end says so, and a marker the cut part holds (one appended by this window goes
  // at the end) is shown after it, so that the letters' pane is not the only sign of it.
  std::string tail;
  if (const std::size_t marker = shown.rfind("kestrel:"); marker != std::string::npos && marker >= cut) {
    std::size_t ignored = 0;
    tail = " " + expandTabs(shown.substr(marker), 200, ignored);
  }
  std::size_t tailColumns = 1;  // the ellipsis
  for (unsigned char c : tail) tailColumns += (c & 0xC0) != 0x80;
  out = expandTabs(shown, kDisplayLineLimit - tailColumns, cut);
  return out + "\u2026" + tail;
}

// ---- KG_DetailModel

KG_DetailModel::KG_DetailModel(bool snapshot) : snapshot_(snapshot) {
  const KG_Settings& s = kgSettings();
  showAdjusted_ = s.showAdjustedAnnotations.value;
  showCounts_ = s.showCounts.value;
  showLineNumbers_ = s.showLineNumbers.value;
  switches_.deadcode = s.highlightDeadcodeLines.value;
  switches_.inspected = s.highlightInspectedLines.value;
  switches_.tested = s.highlightTestedLines.value;
  switches_.used = s.highlightUsedLines.value;
  switches_.unused = s.highlightUnusedLines.value;
  switches_.partlyTaken = s.highlightPartlyTakenLines.value;
  showBranches_ = s.showBranches.value;
  highlightChanged_ = s.highlightChangedLines.value;
}

bool KG_DetailModel::shows(const std::string& dirName, const std::string& fileName) const {
  return src_ != nullptr && dirName == dirName_ && fileName == fileName_;
}

ErrorCode KG_DetailModel::loadText(const std::string& path, std::uint32_t buildTime, std::uint32_t signature,
                                   SourcePrompter& prompter) {
  std::unique_ptr<SrcFile> src;
  SourceText text;
  const ErrorCode rc = readSource(path, buildTime, signature, prompter, src, text);
  if (rc != allOK) return rc;
  src_ = std::move(src);
  text_ = std::move(text);
  modified_ = false;
  savedAdjustments_.reset();
  liveAdjustments_ = nullptr;
  return allOK;
}

LoadedSourceAdjustments KG_DetailModel::rescanMarkers(const std::string& dirName, const std::string& fileName) {
  return applyLoadedSourceMarkers(dirName + fileName, text_, adjustmentList(), adjustmentTimeNow());
}

void KG_DetailModel::takeLineStates(const SumFile& file, std::uint32_t hitsPolicy, const ChangedLines* changes) {
  // A tree that keeps no line states has them made here for this file. Notices of damaged
  // line numbers are not wanted now: when they are, every file's states were made up front.
  MessageList notices;
  LazyLineStates lazy(adjustmentList(), hitsPolicy, notices);
  lazy.setChanges(changes);
  const LineStates& lines = lazy.of(file);
  // The text's lines, and those the data has beyond a source that shrank since; but a line
  // number far past the text's end costs no memory here.
  const auto textLines = static_cast<std::uint32_t>(std::min<std::size_t>(text_.lineCount(), 0x0FFFFFFF));
  const std::uint32_t beyond = std::min<std::uint32_t>(lines.size(), textLines + 100000);
  states_ = lines.dense(std::max<std::uint32_t>({1, textLines, beyond}));
  // A few words per line with outcomes, looked up by line when a line is drawn.
  branches_ = lineBranches(file);
  fileName_ = file.name;
  dirName_ = file.dir != nullptr ? file.dir->name : "";
  // The change's lines as they are now: a tree that kept its states may have been counted
  // against another change (or none).
  const std::vector<std::uint32_t>* ofFile = changes ? changes->of(summaryPath()) : nullptr;
  changed_ = ofFile ? *ofFile : std::vector<std::uint32_t>();
  for (LineState& s : states_) s.flags &= ~LineChanged;
  for (std::uint32_t line : changed_)
    if (line >= 1 && line <= states_.size()) states_[line - 1].flags |= LineChanged;
  // The summary's lines carry the adjustments of when it was counted; edits not saved since
  // are in the adjustment list only, and the window shows them.
  const CvgAdjustSet* set = adjustmentList().findSet(summaryPath());
  bool changed = false;
  for (std::uint32_t i = 0; i < states_.size(); ++i) {
    const std::uint32_t flags = (states_[i].flags & ~adjAnyMask) | (set ? set->lineKinds(i + 1) : 0);
    changed = changed || flags != states_[i].flags;
    states_[i].flags = flags;
  }
  if (changed) classifyLines(states_);
}

std::uint32_t KG_DetailModel::lineCount() const {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(text_.lineCount()));
}

const LineState* KG_DetailModel::lineState(std::uint32_t index) const {
  return index < states_.size() ? &states_[index] : nullptr;
}

std::string KG_DetailModel::displayLine(std::uint32_t index) const {
  if (index >= text_.lineCount()) return index == 0 ? " " : "";
  return kgDisplayLine(text_.view(index + 1), src_ ? src_->displayCodeSet() : 1);
}

std::size_t KG_DetailModel::longestDisplayLine() const {
  // The bytes are an upper bound but for tabs; a look at each line settles it once per text.
  std::size_t longest = 1;
  for (std::size_t n = 1; n <= text_.lineCount(); ++n) longest = std::max(longest, displayWidth(text_.view(n)));
  return longest;
}

std::string KG_DetailModel::adjustTotals() const {
  const CvgAdjustSet* set = adjustmentList().findSet(summaryPath());
  return adjustTotalsText(set ? set->countLines() : AdjustLineTotals{});
}

std::uint32_t KG_DetailModel::lineNumberWidth() const {
  return std::max<std::uint32_t>(5, static_cast<std::uint32_t>(std::to_string(lineCount()).size()));
}

std::string KG_DetailModel::countCell(std::uint32_t index) const {
  const LineState* s = lineState(index);
  return s ? kgCountCell(*s, showAdjusted_, kgSettings().hideDeadcodeCounts.value) : std::string();
}

std::string KG_DetailModel::markerText(std::uint32_t index) const {
  const LineState* s = lineState(index);
  return s ? kgMarkerText(s->flags) : std::string();
}

bool KG_DetailModel::dubious(std::uint32_t index) const {
  const LineState* s = lineState(index);
  return s && kgDubiousAdjustment(*s);
}

KG_LineHighlight KG_DetailModel::highlight(std::uint32_t index) const {
  const LineState* s = lineState(index);
  if (!s) return KG_LineHighlight::none;
  return kgLineHighlight(*s, showAdjusted_, switches_, kgSettings().highlightCodelessRegions.value,
                         partlyTaken(index));
}

const LineBranches* KG_DetailModel::branchesAt(std::uint32_t index) const {
  const std::uint32_t line = index + 1;
  auto it = std::lower_bound(branches_.begin(), branches_.end(), line,
                             [](const LineBranches& b, std::uint32_t l) { return b.line < l; });
  return it != branches_.end() && it->line == line ? &*it : nullptr;
}

std::string KG_DetailModel::branchCell(std::uint32_t index) const {
  const LineBranches* b = index < lineCount() ? branchesAt(index) : nullptr;
  return b ? kgBranchCell(*b) : std::string();
}

bool KG_DetailModel::lineChanged(std::uint32_t index) const {
  return std::binary_search(changed_.begin(), changed_.end(), index + 1);
}

bool KG_DetailModel::partlyTaken(std::uint32_t index) const {
  const LineState* s = lineState(index);
  const LineBranches* b = s && !branches_.empty() ? branchesAt(index) : nullptr;
  return b && kgPartlyTaken(*b, *s);
}

void KG_DetailModel::setView(bool adjusted, bool counts, bool lineNumbers, const KG_HighlightSwitches& switches) {
  showAdjusted_ = adjusted;
  showCounts_ = counts;
  showLineNumbers_ = lineNumbers;
  switches_ = switches;
}

void KG_DetailModel::storeViewInResources() const {
  KG_Settings& s = kgSettings();
  s.showAdjustedAnnotations = showAdjusted_;
  s.showCounts = showCounts_;
  s.showLineNumbers = showLineNumbers_;
  s.highlightDeadcodeLines = switches_.deadcode;
  s.highlightInspectedLines = switches_.inspected;
  s.highlightTestedLines = switches_.tested;
  s.highlightUsedLines = switches_.used;
  s.highlightUnusedLines = switches_.unused;
  s.highlightPartlyTakenLines = switches_.partlyTaken;
  s.showBranches = showBranches_;
  s.highlightChangedLines = highlightChanged_;
}

bool KG_DetailModel::readOnly() const {
  return snapshot_ || !src_ || !src_->writable() || !adjustmentsWritable();
}

std::string KG_DetailModel::title() const {
  const KG_Settings& s = kgSettings();
  // A snapshot stays marked read only whatever its view: it never writes.
  std::string suffix;
  if (snapshot_ || !src_ || !src_->writable()) suffix = s.readOnlySourcePrompt.value;
  else if (!adjustmentsWritable()) suffix = s.readOnlyAdjustmentsPrompt.value;
  const std::string& prompt = showAdjusted_ ? s.coverageAdjustedPrompt.value : s.coverageActualPrompt.value;
  return std::string(snapshot_ ? "Snapshot of " : "") + fileName_ + " " + prompt + suffix;
}

const std::string& KG_DetailModel::sourcePath() const {
  static const std::string none;
  return src_ ? src_->foundName() : none;
}

KG_DetailModel::EditRefusal KG_DetailModel::canEdit(std::uint32_t index) const {
  if (readOnly()) return EditRefusal::readOnly;
  if (!showAdjusted_) return EditRefusal::actualShown;
  if (index >= states_.size()) return EditRefusal::noCode;
  return EditRefusal::none;
}

long KG_DetailModel::clickKind(std::uint32_t index, std::uint32_t col) const {
  CvgAdjust kind;
  if (col == 0) kind = adjLineDead;
  else if (col == 2) kind = adjLineInspected;
  else if (col == 4 || col == 5) kind = adjLineTested;
  else return -1;
  const LineState* s = lineState(index);
  return s && (s->flags & kind) ? 0 : static_cast<long>(kind);
}

KG_DetailModel::LineEdit KG_DetailModel::editAdjustment(CvgAdjust kind, std::uint32_t index) {
  LineEdit e;
  if (index >= states_.size() || (kind != 0 && kind != adjLineDead && kind != adjLineTested &&
                                  kind != adjLineInspected))
    return e;
  LineState& s = states_[index];
  e.line = index + 1;
  e.oldKind = oneLineKind(s.flags);
  e.oldDubious = kgDubiousAdjustment(s);
  s.flags = (s.flags & ~adjLineMask) | kind;
  e.newKind = oneLineKind(s.flags);
  e.newDubious = kgDubiousAdjustment(s);
  // The lines around it may change class with it (a stretch of unused lines broken by a line
  // now counted as used): the classes are worked out again.
  classifyLines(states_);
  if (!liveAdjustments_) {
    // The first edit since the text was loaded or saved: keep what to go back to.
    AdjustmentList& list = adjustmentList();
    const std::string path = summaryPath();
    CvgAdjustSet* live = list.findSet(path);
    savedAdjustments_ = copyAdjustSet(live);
    liveAdjustments_ = live ? live : list.setForPath(path, nullptr, adjustmentTimeNow());
  }
  editAdjustmentLine(text_, e.line, kind, *liveAdjustments_);
  modified_ = true;
  return e;
}

KG_DetailModel::SaveResult KG_DetailModel::save(SourcePrompter& prompter) {
  SaveResult r;
  if (!src_) {
    r.source = errorOccured;
    return r;
  }
  // Another editor may have changed or removed the file since it was read: writing over it
  // without a word would lose that work, or bring back a file someone meant to delete.
  if (const SrcFile::DiskChange change = src_->diskChange(); change != SrcFile::DiskChange::none) {
    const bool removed = change == SrcFile::DiskChange::removed;
    const KG_Settings& s = kgSettings();
    const std::string question = formatWithString(
        removed ? s.sourceRemovedOnDiskPrompt.value : s.sourceChangedOnDiskPrompt.value, src_->foundName());
    const SourcePrompter::ChangedFileAnswer answer = prompter.askChangedFile(question, removed);
    if (answer == SourcePrompter::ChangedFileAnswer::reload && !removed) return reload(prompter);
    if (answer != SourcePrompter::ChangedFileAnswer::overwrite) {
      r.source = oprAborted;
      return r;
    }
  }
  r.source = src_->openForWriting(src_->foundName(), kgSettings().writeSourcePrompt.value, true, prompter);
  if (r.source != allOK) return r;
  r.source = text_.write(*src_);
  if (r.source == allOK) {
    r.source = src_->finishWriting();
  } else {
    src_->finishWriting();  // the failure stands; the source is left as it was
  }
  if (r.source != allOK) return r;
  modified_ = false;
  r.adjustments = writeAdjustmentsFile();
  savedAdjustments_.reset();
  liveAdjustments_ = nullptr;
  return r;
}

KG_DetailModel::SaveResult KG_DetailModel::reload(SourcePrompter& prompter) {
  SaveResult r;
  r.reloaded = true;
  std::unique_ptr<SrcFile> src;
  SourceText text;
  // No "newer than the build" question: the file is newer, and the user knows why.
  r.source = readSource(src_->foundName(), 0, 0, prompter, src, text);
  if (r.source != allOK) return r;  // the edits stay with the text they were made in
  r.editsDropped = discardEdits();
  modified_ = false;
  src_ = std::move(src);
  text_ = std::move(text);
  r.markers = rescanMarkers(dirName_, fileName_);
  return r;
}

bool KG_DetailModel::discardEdits() {
  if (!liveAdjustments_) return false;
  AdjustmentList& list = adjustmentList();
  const std::string path = summaryPath();
  bool changed;
  if (savedAdjustments_) {
    changed = list.storeSet(std::move(savedAdjustments_), path, adjustmentTimeNow());
  } else {
    // There was no set before the edits: the entry made for them goes.
    int at = list.position(path);
    changed = at >= 0;
    list.removeEntry(at);
  }
  savedAdjustments_.reset();
  liveAdjustments_ = nullptr;
  modified_ = false;
  return changed;
}

ErrorCode KG_DetailModel::writeAnnotated(const std::string& prompt, SourcePrompter& prompter) {
  if (!src_) return errorOccured;
  std::vector<AnnotatedLine> lines;
  lines.reserve(lineCount());
  for (std::uint32_t i = 0; i < lineCount(); ++i)
    lines.push_back({countCell(i), displayLine(i), hasBranches() ? branchCell(i) : std::string()});
  return writeAnnotatedListing(*src_, lines, hasBranches(), prompt, "", prompter);
}

std::unique_ptr<KG_DetailModel> KG_DetailModel::snapshot() const {
  auto copy = std::make_unique<KG_DetailModel>(true);
  if (src_) copy->src_ = src_->closedCopy();
  copy->text_.assign(text_.bytes());
  copy->states_ = states_;
  copy->branches_ = branches_;
  copy->changed_ = changed_;
  copy->highlightChanged_ = highlightChanged_;
  copy->dirName_ = dirName_;
  copy->fileName_ = fileName_;
  copy->setView(showAdjusted_, showCounts_, showLineNumbers_, switches_);
  copy->showBranches_ = showBranches_;
  return copy;
}
