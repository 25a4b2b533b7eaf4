// The annotated source window's file: loading, adjustment edits, saving and snapshots.
#include "gui/source_window/kg_detail.h"

#include <algorithm>

#include "engine/adjust/adjustments_file.h"
#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/summary_build.h"
#include "engine/settings/resource_table.h"
#include "gui/source_window/detail_windows.h"
#include "gui/source_window/kg_panes.h"
#include "engine/views/kg_outline_text.h"
#include "gui/dialogs/message_dialogs.h"
#include "engine/support/message_sink.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_dialogs.h"
#include "gui/toolkit/oi_menu.h"
#include "gui/toolkit/oi_multi_text.h"

namespace {

// The questions of the source-file code asked with the viewer's dialogs over the window.
class WindowPrompter : public SourcePrompter {
 public:
  // parent_ may be null; the file dialog then opens over kgDialogHome(), while the other questions
  // pass the null parent on as is.
  explicit WindowPrompter(Widget parent) : parent_(parent) {}
  // False both when the dialog is cancelled and when it is accepted with an empty name.
  bool askFileName(const std::string& prompt, std::string& name) override {
    return oiAskFileName(parent_ ? parent_ : kgDialogHome(), "kgFileDialog", "Kestrelgauge", prompt, "", name) &&
           !name.empty();
  }
  bool askContinue(const std::string& message) override { return ask_continue(message, parent_); }
  // A removed file offers only Recreate or Cancel; a changed one offers Overwrite, Reload or
  // Cancel.
  ChangedFileAnswer askChangedFile(const std::string& message, bool removed) override {
    std::vector<OI_DialogButton> buttons;
    if (removed) buttons = {{"kgRecreateSource", "Recreate"}, {"kgCancel", "Cancel"}};
    else buttons = {{"kgOverwriteSource", "Overwrite"}, {"kgReloadSource", "Reload"}, {"kgCancel", "Cancel"}};
    const std::string answer = ask(message, parent_, "Source changed on disk", buttons);
    // The first button of either set counts as overwrite, so "kgRecreateSource" also yields
    // ChangedFileAnswer::overwrite. Any other answer, such as a closed dialog, is cancel.
    if (answer == buttons[0].name) return ChangedFileAnswer::overwrite;
    if (answer == "kgReloadSource") return ChangedFileAnswer::reload;
    return ChangedFileAnswer::cancel;
  }
  void showError(const std::string& context, ErrorCode code) override { show_error(code, context, parent_); }

 private:
  Widget parent_;
};

// Recounts the summary after the adjustment list changed and redraws the outline.
void recountSummary(KG_OutlineRoot* outline) {
  // Without an outline or an overall row there is nothing to recount.
  KG_SummaryOverall* all = outline ? outline->overall() : nullptr;
  if (!all) return;
  ConsoleMessages console;
  ErrorCode rc = recomputeSummary(all->summary(), all->summary().hitsPolicy, adjustmentList(), console);
  // A failed recount is reported, but the subtree is still redrawn.
  if (rc != allOK) show_error(rc, "Couldn't summarize information");
  all->refresh_subtree();
}

}  // namespace

// A file counts as new when the model is not already showing that directory and name. Only then
// are unsaved edits checked and the text read from disk. For the same file only the line states,
// panes and position are refreshed. The result is oprAborted when the user keeps unsaved edits, or
// the model's error when the text can't be read; the window is then unchanged.
ErrorCode KG_FileDetail::load(SumFile& file, std::uint32_t line) {
  const std::string dirName = file.dir ? file.dir->name : "";
  const bool newFile = !model_->shows(dirName, file.name);
  if (newFile && model_->modified() && !confirmModified(confirmUpdate)) return oprAborted;
  if (newFile) {
    WindowPrompter prompter(shell());
    // Both stamps are 0 when the summary file has no record.
    const std::uint32_t buildTime = file.record ? file.record->objHeader.buildTime : 0;
    const std::uint32_t signature = file.record ? file.record->objHeader.signature : 0;
    ErrorCode rc = model_->loadText(dirName + file.name, buildTime, signature, prompter);
    if (rc != allOK) return rc;
    // The text just read has no edits yet, so Save goes insensitive.
    setModified(false);
  }
  beginBusy(kgSettings().loadingSourceBusyMsg.c_str());
  // Markers in the text are what the adjustments of the file are.
  if (newFile) takeMarkers(model_->rescanMarkers(dirName, file.name), false);
  KG_SummaryOverall* all = outline_ ? outline_->overall() : nullptr;
  // With no overall summary the default hits policy is used and there are no changes to compare
  // against.
  model_->takeLineStates(file, all ? all->summary().hitsPolicy : getHitsPolicy(),
                         all ? all->summary().changes.get() : nullptr);
  refreshTitle();
  source_->measure();
  counts_->measure();
  lineNumbers_->measure();
  showBranchPane();
  // The steps over a change's lines are there only while one is compared.
  const bool compared = all && all->summary().changes;
  for (OI_Button* b : {search_.nextChanged, search_.previousChanged}) {
    if (compared) b->manage();
    else b->unmanage();
  }
  refreshAllLines();
  for (KG_AnnotationPane* p :
       std::initializer_list<KG_AnnotationPane*>{lineNumbers_, adjust_, counts_, branches_, source_})
    p->text()->setLeftColumn(0);
  source_->text()->setTopLine(0);
  lineNumbers_->setCurrentLine(0);
  goToLine(line == 0 ? 1 : line);
  endBusy();
  return allOK;
}

// Warnings found while reading the markers are listed in a note. The adjustments file is rewritten
// only when the markers changed the adjustment list. The summary is recounted then, or when
// recount is forced, as after a reload that dropped edits.
void KG_FileDetail::takeMarkers(const LoadedSourceAdjustments& found, bool recount) {
  if (!found.warnings.empty())
    noteList(kgSettings().compileAdjWindowErrorsPrompt.value, found.warnings, false, shell());
  message(adjustTotalsText(found.totals), false);
  if (found.listChanged) writeAdjustmentsFile();
  if (found.listChanged || recount) recountSummary(outline_);
}

// Only the Save cell follows this flag; whether there are edits is asked of the model.
void KG_FileDetail::setModified(bool on) {
  if (save_) save_->setSensitive(on);
}

KG_SummaryFile* KG_FileDetail::fileRow() const {
  // Under its directory, or under the total while files are listed flat.
  KG_SummaryOverall* all = outline_ ? outline_->overall() : nullptr;
  // Null without an outline, or when the row is not found.
  return all ? all->find_file_row(model_->dirName(), model_->fileName()) : nullptr;
}

// index is 0-based. A zero e.line from the model means nothing was edited, so nothing is redrawn.
// When the kind changed, the old kind's count is taken off and the new one's added for each
// function at the line. Kind 0 and dubious markers are skipped on either side.
void KG_FileDetail::editLine(CvgAdjust kind, std::uint32_t index) {
  const KG_DetailModel::LineEdit e = model_->editAdjustment(kind, index);
  if (e.line == 0) return;
  setModified(true);
  // The counts of every function holding the line follow, up to the overall row.
  if (KG_SummaryFile* row = fileRow(); row && e.oldKind != e.newKind) {
    const bool changed = model_->lineChanged(index);
    for (KG_SummaryFunc* f : row->functions_at_line(e.line)) {
      if (e.oldKind != 0 && !e.oldDubious) f->adjustment_removed(e.oldKind, changed);
      if (e.newKind != 0 && !e.newDubious) f->adjustment_added(e.newKind, changed);
    }
  }
  source_->measure();
  // Classes of the function may have changed around the line: every pane is redrawn.
  source_->text()->allLinesChanged();
  counts_->text()->allLinesChanged();
  branches_->text()->allLinesChanged();
  // In the adjustments pane only the edited line itself needs redrawing.
  adjust_->text()->linesChanged(index, index);
}

void KG_FileDetail::editAdjustments(CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
  if (first == 0 || last < first) return;
  for (std::uint32_t l = first; l <= last; ++l) editLine(kind, l - 1);
  goToLine(last + 1);
}

bool KG_FileDetail::pressInAdjustments(XEvent* ev) {
  // Anything but a button press is let through untouched.
  if (!ev || ev->type != ButtonPress) return true;
  // The character cell under the pointer (a selection rounds to the nearest gap instead).
  OI_MultiText* t = adjust_->text();
  // std::max keeps a press in the left margin on column 0. For example, leftColumn 0, x 21, margin
  // 5 and cell width 8 give (21 - 5) / 8 = column 2.
  const std::uint32_t col =
      t->leftColumn() + static_cast<std::uint32_t>(std::max(0, ev->xbutton.x - OI_MultiText::margin) / t->cellWidth());
  const std::uint32_t line = adjust_->text()->lineAtY(ev->xbutton.y);
  // A press below the last line leaves the current line alone, but the model still judges whether
  // that line may be edited.
  if (line < model_->lineCount()) lineNumbers_->setCurrentLine(line + 1);
  const KG_Settings& s = kgSettings();
  switch (model_->canEdit(line)) {
    case KG_DetailModel::EditRefusal::readOnly: message(s.readOnlyWarningPrompt.value); return true;
    case KG_DetailModel::EditRefusal::actualShown: message(s.actualCoverageShown.value); return true;
    case KG_DetailModel::EditRefusal::noCode: message(s.noCodeTherePrompt.value); return true;
    case KG_DetailModel::EditRefusal::none: break;
  }
  // A negative kind means the column hit no adjustment cell, so nothing is edited.
  const long kind = model_->clickKind(line, col);
  if (kind >= 0) editLine(static_cast<CvgAdjust>(kind), line);
  clearMessage();
  return true;
}

// Returns true when the text was saved, or reloaded and shown again. It returns false when the
// user aborted, or when writing or rereading failed.
bool KG_FileDetail::saveSource() {
  WindowPrompter prompter(shell());
  const KG_DetailModel::SaveResult r = model_->save(prompter);
  if (r.source == oprAborted) return false;  // the file on disk was changed and is kept, as are the edits
  if (r.reloaded) {
    if (r.source != allOK) {
      // noFileName means no name was given, which is not reported as an error.
      if (r.source != noFileName)
        show_error(r.source, kgMessageText("rereadSourceFile", "Unable to read the source again"), shell());
      return false;
    }
    // The text from disk is shown with its own markers and the lines of the recounted summary.
    setModified(false);
    beginBusy(kgSettings().loadingSourceBusyMsg.c_str());
    takeMarkers(r.markers, r.editsDropped);
    endBusy();
    KG_SummaryOverall* all = outline_ ? outline_->overall() : nullptr;
    // The reloaded file is shown again at the reference line. If it is no longer in the summary,
    // the window keeps what it shows.
    if (SumFile* file = all ? findSumFile(all->summary(), model_->summaryPath()) : nullptr)
      load(*file, referenceLine(2));
    return true;
  }
  if (r.source != allOK) {
    show_error(r.source, kgMessageText("writeSourceToFile", "Unable to write source to file"), shell());
    return false;
  }
  setModified(false);
  clearMessage();
  // A failed adjustments file is reported, but the source itself was saved, so the result is still
  // true.
  if (r.adjustments != allOK)
    show_error(r.adjustments, "Couldn't write the adjustments file " + adjustmentsFilePath(), shell());
  return true;
}

void KG_FileDetail::writeAnnotatedSource() {
  WindowPrompter prompter(shell());
  const ErrorCode rc = model_->writeAnnotated(kgSettings().writeAnnotatedPrompt.value, prompter);
  // noFileName means the user gave no name; nothing is reported then.
  if (rc != allOK && rc != noFileName)
    show_error(rc, kgMessageText("writeAnnotatedSrcFile", "Unable to write annotated source to file"), shell());
}

// True when there is nothing to save. ask_save answers 3 for save, 2 for going on without saving,
// and anything else for cancel, which keeps the window as it is.
bool KG_FileDetail::confirmModified(ConfirmMode mode) {
  if (!model_->modified()) return true;
  const AskSaveKind kind = mode == confirmExit    ? AskSaveKind::exiting
                           : mode == confirmClose ? AskSaveKind::closing
                                                  : AskSaveKind::updating;
  switch (ask_save(kgSettings().sourceNeedsSavePrompt.value, kind, shell())) {
    case 3: return saveSource();
    case 2:
      // Going on without saving: the adjustments go back to what they were before the edits.
      if (mode != confirmExit && model_->discardEdits()) recountSummary(outline_);
      setModified(false);
      return true;
    default: return false;
  }
}

void KG_FileDetail::snapshot() {
  KG_DetailWindows* keeper = KG_DetailWindows::instance();
  if (!keeper) return;
  // The copy is built against the same outline and is marked as a snapshot.
  auto copy = std::make_unique<KG_FileDetail>(true, outline_);
  // The model is swapped in before create(), because create builds panes that hold a reference to
  // *model_. Replacing it afterwards would leave them pointing at a destroyed model.
  copy->model_ = model_->snapshot();
  std::string error;
  if (copy->create(error) != allOK) {
    show_error(errorOccured, kgMessageText("noSnapshotWndw", "Can't make the snapshot window"), shell());
    return;
  }
  // A null text keeps the busy label's previous wording.
  beginBusy(nullptr);
  KG_FileDetail* snap = keeper->adoptSnapshot(std::move(copy));
  snap->refreshTitle();
  snap->source_->measure();
  snap->counts_->measure();
  snap->lineNumbers_->measure();
  snap->refreshAllLines();
  snap->show();
  // The snapshot opens at the same sideways scroll and the same reference line as this window.
  snap->source_->text()->setLeftColumn(source_->text()->leftColumn());
  snap->goToLine(referenceLine(2));
  endBusy();
}

void KG_FileDetail::setAdjustments(const std::string& kindWord) {
  const KG_Settings& s = kgSettings();
  // A read-only model or an actual-coverage view refuses edits before any range is worked out.
  if (model_->readOnly()) {
    message(s.readOnlyWarningPrompt.value);
    return;
  }
  if (!model_->showAdjusted()) {
    message(s.actualCoverageShown.value);
    return;
  }
  std::uint32_t first = 0, last = 0;
  OI_MultiText* t = source_->text();
  // Selection lines are 0-based, while first and last are 1-based.
  if (t->hasSelection()) {
    first = t->selectionStart().line + 1;
    last = t->selectionEnd().line + 1;
    // A selection that ends before a line's first character does not take that line.
    if (t->selectionEnd().col == 0 && last > first) --last;
  } else if (const std::uint32_t current = lineNumbers_->currentLine();
             current != 0 && current >= source_->firstVisibleLine() &&
             current < source_->firstVisibleLine() + source_->visibleLineCount()) {
    first = last = current;
  } else {
    message(s.noLinesSelectedPrompt.value);
    return;
  }
  // A range starting past the lines that have states has no code to adjust; its end is cut to that
  // count.
  if (first > model_->lineStateCount()) {
    message(s.noCodeTherePrompt.value);
    return;
  }
  last = std::min(last, model_->lineStateCount());
  // Any other word, including a misspelt one, clears the adjustment.
  CvgAdjust kind = 0;  // "none" and any other word
  if (kindWord == "deadcode") kind = adjLineDead;
  else if (kindWord == "tested") kind = adjLineTested;
  else if (kindWord == "inspected") kind = adjLineInspected;
  editAdjustments(kind, first, last);
}
