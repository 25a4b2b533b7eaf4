// The annotated source window: building it, its menus, panes and search bar; showing, the
// View menu's choices, and moving through the file with keys, buttons and the search bar.
#include "gui/source_window/kg_detail.h"

#include <X11/Xmu/CurUtil.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <map>

#include "gui/outline/qr_oi_scroll_text.h"
#include "engine/settings/resource_table.h"
#include "engine/views/kg_navigation.h"
#include "gui/source_window/kg_panes.h"
#include "gui/dialogs/help_browser.h"
#include "gui/dialogs/message_dialogs.h"
#include "engine/support/self_timing.h"
#include "gui/toolkit/oi_application.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_grid_box.h"
#include "gui/toolkit/oi_menu.h"
#include "gui/toolkit/oi_multi_text.h"
#include "gui/toolkit/oi_scroll_bar.h"
#include "gui/toolkit/oi_window.h"

namespace {

// The windows by the texts of their panes, for the key action.
std::map<Widget, KG_FileDetail*>& paneOwners() {
  // Keys are the text widgets of the panes and the search fields, mapped to their window. Entries
  // are added while the panes and search bar are built and erased by the destructor, so a key
  // never reaches a destroyed window.
  static std::map<Widget, KG_FileDetail*> owners;
  return owners;
}

// The panes' keys. Everything not named here is swallowed, so typing never changes the text.
const char kDetailTranslations[] =
    "#override\n"
    "<Key>R15: kg_detail_action(page_down)\n"
    "<Key>R9: kg_detail_action(page_up)\n"
    "<Key>osfPageDown: kg_detail_action(page_down)\n"
    "<Key>osfPageUp: kg_detail_action(page_up)\n"
    "Ctrl<Key>d: kg_detail_action(page_down)\n"
    "Ctrl<Key>u: kg_detail_action(page_up)\n"
    "Ctrl<Key>f: kg_detail_action(page_down)\n"
    "Ctrl<Key>b: kg_detail_action(page_up)\n"
    "Ctrl<Key>v: kg_detail_action(page_down)\n"
    "Mod1<Key>v: kg_detail_action(page_up)\n"
    "Ctrl<Key>c: copy_clipboard()\n"
    "<Key>osfBeginLine: kg_detail_action(home)\n"
    "<Key>osfDown: kg_detail_action(line_down)\n"
    "<Key>osfUp: kg_detail_action(line_up)\n"
    "<Key>R14: kg_detail_action(line_down)\n"
    "<Key>R8: kg_detail_action(line_up)\n"
    "<Key>j: kg_detail_action(line_down)\n"
    "<Key>k: kg_detail_action(line_up)\n"
    "<Key>n: kg_detail_action(next_unused)\n"
    "<Key>p: kg_detail_action(prev_unused)\n"
    "Shift<Key>b: kg_detail_action(prev_partly_taken)\n"
    "<Key>b: kg_detail_action(next_partly_taken)\n"
    "Shift<Key>c: kg_detail_action(prev_unused_changed)\n"
    "<Key>c: kg_detail_action(next_unused_changed)\n"
    "<Key>d: kg_detail_action(set_adjusts, deadcode)\n"
    "<Key>i: kg_detail_action(set_adjusts, inspected)\n"
    "<Key>t: kg_detail_action(set_adjusts, tested)\n"
    "<Key>space: kg_detail_action(set_adjusts, none)\n"
    "<Key>osfDelete: kg_detail_action(set_adjusts, none)\n"
    "<Key>osfBackSpace: kg_detail_action(set_adjusts, none)\n"
    "~Shift<Key>Tab: kg_detail_action(focus_next)\n"
    "Shift<Key>Tab: kg_detail_action(focus_previous)\n"
    "<Key>ISO_Left_Tab: kg_detail_action(focus_previous)\n"
    "<Key>Return: kg_detail_action(find_next)\n"
    "<Key>:\t\tkg_detail_action(KEY_UNDEF)\n";

// The search bar's fields: Tab goes on to the next field or back to the panes.
const char kFieldTranslations[] =
    "#override\n"
    "~Shift<Key>Tab: kg_detail_action(focus_next)\n"
    "Shift<Key>Tab: kg_detail_action(focus_previous)\n"
    "<Key>ISO_Left_Tab: kg_detail_action(focus_previous)\n";

// params[0] is the action name and params[1] its optional argument. Widgets not in the map, or
// bindings with no parameters, do nothing.
void detailAction(Widget w, XEvent*, String* params, Cardinal* count) {
  auto it = paneOwners().find(w);
  if (it == paneOwners().end() || count == nullptr || *count == 0) return;
  KG_FileDetail* window = it->second;
  const std::string name = params[0];
  const std::string argument = *count > 1 ? params[1] : "";
  oiGuard("kg_detail_action", [&] { window->action(name, argument); });
}

// The go-to field takes digits only.
void digitsOnly(Widget, XtPointer, XtPointer call) {
  // A single non-digit anywhere in the inserted text refuses the whole insertion. A change with no
  // text, such as a deletion, passes.
  auto* cb = static_cast<XmTextVerifyCallbackStruct*>(call);
  if (!cb->text || !cb->text->ptr) return;
  for (int i = 0; i < cb->text->length; ++i) {
    if (cb->text->ptr[i] < '0' || cb->text->ptr[i] > '9') {
      cb->doit = False;
      return;
    }
  }
}

// The window's icon: a page of source with a count column, 50 x 50.
const unsigned char* detailLogoBits() {
  // Each row of 50 pixels takes 7 bytes (56 bits), least significant bit first. For example,
  // set(14, 3) sets bit 6 of byte 3 * 7 + 1 = 22. The bitmap is drawn once, on the first call.
  static unsigned char bits[7 * 50] = {};
  static const bool made = [] {
    auto set = [](int x, int y) { bits[y * 7 + x / 8] |= static_cast<unsigned char>(1u << (x % 8)); };
    // Top and bottom borders, on rows 2 and 47.
    for (int x = 4; x < 46; ++x) set(x, 2), set(x, 47);
    // Left and right borders, plus the divider at x 14 that separates the count column.
    for (int y = 2; y < 48; ++y) set(4, y), set(45, y), set(14, y);
    // Every fourth row from 7 to 43 gets a count mark at x 7..11 and a source line. The line
    // starts at 17 + (y % 3) * 3, is 8 + (y * 7) % 22 long and is cut at x 43. For example, y 7
    // gives start 20, length 13, so x 20..29.
    for (int y = 7; y < 44; y += 4) {
      const int len = 8 + (y * 7) % 22;
      for (int x = 7; x < 12; ++x) set(x, y);
      for (int x = 17 + (y % 3) * 3; x < std::min(43, 17 + len); ++x) set(x, y);
    }
    return true;
  }();
  (void)made;
  return bits;
}

// The items of the View menu, by the resource-named cells.
const char* const kViewItems[][2] = {
    {"kgAdjustedAnnotations", "Show adjusted annotated source"},
    {"kgShowCounts", "Show line counts"},
    {"kgShowLineNumbers", "Show line numbers"},
    {"kgShowBranches", "Show branch outcomes"},
    {nullptr, nullptr},
    {"kgHighlightUnusedLines", "Highlight unused lines"},
    {"kgHighlightUsedLines", "Highlight used lines"},
    {"kgHighlightPartlyTakenLines", "Highlight partly taken branches"},
    {"kgHighlightChangedLines", "Highlight changed lines"},
    {nullptr, nullptr},
    {"kgHighlightDeadcodeLines", "Highlight 'kestrel: deadcode' lines"},
    {"kgHighlightInspectedLines", "Highlight 'kestrel: inspected' lines"},
    {"kgHighlightTestedLines", "Highlight 'kestrel: tested' lines"},
};

}  // namespace

KG_FileDetail::KG_FileDetail(bool snapshot, KG_OutlineRoot* outline)
    : model_(std::make_unique<KG_DetailModel>(snapshot)), outline_(outline) {}

KG_FileDetail::~KG_FileDetail() {
  std::erase_if(paneOwners(), [this](const auto& e) { return e.second == this; });
  // The panes draw from the model: they go first, with the window.
  window_.reset();
}

// Null before create() has made the top-level window.
Widget KG_FileDetail::shell() const { return window_ ? window_->widget() : nullptr; }

// Fails only when there is no application, and so no display. The menus come first because
// applyView sets their check cells. The busy label shares cell (0, 0) with the gang; beginBusy and
// endBusy keep only one of them managed. The search bar takes row 1 and the message row 2.
ErrorCode KG_FileDetail::create(std::string& error) {
  if (OI_Application::instance() == nullptr) {
    error = "the display is not open";
    return displayNotOpened;
  }
  const KG_Settings& s = kgSettings();
  window_ = std::make_unique<OI_TopLevel>("kgAnnotatedSource", "Kestrelgauge: Annotated Source");
  window_->setIcon(detailLogoBits(), 50, 50);
  window_->onClose = [this] {
    if (onClose) onClose(*this);
  };
  buildMenus();
  workArea_ = window_->own(std::make_unique<OI_GridBox>(window_->mainWindow(), "kgDetailWorkArea"));
  window_->setWorkArea(workArea_->widget());
  gang_ = window_->own(std::make_unique<QR_OI_ScrollTextGang>(workArea_->widget(), "kgDetailGang"));
  workArea_->place(gang_->widget(), 0, 0, true, true);
  busy_ = window_->own(std::make_unique<OI_Label>(workArea_->widget(), "kgDetailBusy", "Performing requested operation."));
  workArea_->place(busy_->widget(), 0, 0, true, true);
  busy_->unmanage();
  buildPanes();
  buildSearchBar();
  message_ = window_->own(std::make_unique<OI_Label>(workArea_->widget(), "kgDetailMessage", " "));
  workArea_->place(message_->widget(), 0, 2, true, false);
  // The configured minimum size is kept within 50..15000 pixels each way.
  window_->setMinSize(std::clamp(s.annotatedSourceWindowMinWidth.value, 50, 15000),
                      std::clamp(s.annotatedSourceWindowMinHeight.value, 50, 15000));
  // Colours are set once every pane exists.
  for (KG_AnnotationPane* p :
       std::initializer_list<KG_AnnotationPane*>{lineNumbers_, adjust_, counts_, branches_, source_})
    p->initColors();
  window_->setFocusHome(source_->text());
  // The menu checks and pane visibility start from the model's view settings; no recount is needed
  // yet.
  applyView(false);
  return allOK;
}

void KG_FileDetail::buildMenus() {
  OI_MenuBar* bar = window_->menuBar("kgTopMenu");
  OI_Menu* file = bar->addPulldown("kgFilePulldown", "File", "kgFile");
  save_ = file->addCell("kgWritePlainSource", "Save", [this] { saveSource(); });
  // Save stays insensitive until an edit calls setModified(true).
  save_->setSensitive(false);
  file->addCell("kgWriteAnnotatedSource", "Save source and annotations as...", [this] { writeAnnotatedSource(); });
  file->addCell("kgSnapshot", "Snapshot", [this] { snapshot(); });
  file->addSeparator();
  file->addCell("kgClose", "Close", [this] {
    if (onClose) onClose(*this);
  });
  file->addCell("kgExitSubWindow", "Exit Kestrelgauge", [this] {
    if (onExit) onExit();
  });
  OI_Menu* view = bar->addPulldown("kgViewPulldown", "View", "kgView");
  for (const auto& item : kViewItems) {
    if (item[0] == nullptr) {
      view->addSeparator();
      continue;
    }
    const std::string name = item[0];
    view->addCheck(name, item[1], false, [this, name](bool on) {
      // applyView sets these check states itself; settingMenus_ keeps those changes from coming
      // back as toggles.
      if (!settingMenus_) toggleView(name, on);
    });
  }
  OI_Menu* help = bar->addPulldown("kgHelpPulldown", "Help", "kgHelp");
  kgAddContextHelp(help, kgSourceWindowContextTopics(), "the-annotated-source-window", [this] { return shell(); });
  kgAddHelpTopics(help, kgSourceWindowHelpTopics(), [this] { return shell(); });
  help->addSeparator();
  help->addCell("kgProductInfo", "Product information", [this] {
    if (versionText) show_message(OI_Severity::information, versionText(), shell());
  });
  bar->setHelpPulldown(help);
}

void KG_FileDetail::buildPanes() {
  const KG_Settings& s = kgSettings();
  // Titles go in row 1 of the gang, directly above the pane block of the same column, whose text
  // sits at row 4. Only the source title stretches.
  auto title = [this](int col, const std::string& text) {
    OI_Label* l = gang_->own(std::make_unique<OI_Label>(gang_->widget(), "kgTitlePane", text));
    l->setLabel(text);
    gang_->place(l->widget(), 3 * col + 1, 1, col == 4, false);
    return l;
  };
  Widget g = gang_->widget();
  // addText hands back the object it was given as the base type, so the cast restores the pane
  // type. Columns 0..4 hold line numbers, adjustments, counts, branches and source; only the
  // source stretches sideways.
  source_ = static_cast<KG_SrcPane*>(gang_->addText(
      std::make_unique<KG_SrcPane>(g, "kgSource", *model_, title(4, s.annotatedSourcePaneTitle.value),
                                   KG_SrcPane::Shows::source),
      4, 1, true, true));
  branches_ = static_cast<KG_SrcPane*>(gang_->addText(
      std::make_unique<KG_SrcPane>(g, "kgBranches", *model_, title(3, s.branchesPaneTitle.value),
                                   KG_SrcPane::Shows::branches),
      3, 1, false, true));
  counts_ = static_cast<KG_SrcPane*>(gang_->addText(
      std::make_unique<KG_SrcPane>(g, "kgCounts", *model_, title(2, s.hitCountsPaneTitle.value),
                                   KG_SrcPane::Shows::counts),
      2, 1, false, true));
  adjust_ = static_cast<KG_AdjustmentsPane*>(gang_->addText(
      std::make_unique<KG_AdjustmentsPane>(g, "kgAdjustPane", *model_, title(1, s.adjustmentEditPaneTitle.value)), 1,
      1, false, true));
  // Built last because it takes the source pane.
  lineNumbers_ = static_cast<KG_LineNumbers*>(gang_->addText(
      std::make_unique<KG_LineNumbers>(g, "kgLineNumbers", *model_, title(0, s.lineNumberPaneTitle.value), *source_),
      0, 1, false, true));
  // Widths are in character columns; every pane starts 25 rows high and supplies its own lines.
  const std::pair<KG_AnnotationPane*, int> widths[] = {
      {lineNumbers_, 5}, {adjust_, 5}, {counts_, 4}, {branches_, static_cast<int>(kBranchCellWidth)}, {source_, 90}};
  for (const auto& [pane, columns] : widths) {
    pane->text()->setRows(25);
    pane->text()->setColumns(columns);
    pane->text()->setLineSupplier(pane);
  }
  // One bar scrolls the panes; only the source pane scrolls sideways.
  gang_->addSharedBar(OI_Side::right, 4, 1);
  // Presses in the adjustments pane edit adjustments instead of selecting text.
  adjust_->text()->onPress = [this](XEvent* ev) { return pressInAdjustments(ev); };
  // For the test hook: each line's colouring as a letter (u used, n unused, d dead code,
  // t tested, i inspected, p partly taken, - none), and the current line.
  for (KG_SrcPane* p : {source_, counts_, branches_}) {
    // A line's highlight value picks its letter from the seven in letters. At most the first 10000
    // lines are written.
    p->text()->describeMore = [this](std::ostream& out) {
      static const char letters[] = "-undtip";
      out << " highlights=";
      for (std::uint32_t i = 0; i < model_->lineCount() && i < 10000; ++i)
        out << letters[static_cast<int>(model_->highlight(i))];
    };
  }
  // And the lines marked as changed (c) in the line-number pane.
  lineNumbers_->text()->describeMore = [this](std::ostream& out) {
    out << " current=" << lineNumbers_->currentLine() << " changed=";
    for (std::uint32_t i = 0; i < model_->lineCount() && i < 10000; ++i) out << (model_->changedHighlight(i) ? 'c' : '-');
  };
  adjust_->text()->describeMore = [this](std::ostream& out) {
    out << " dubious=";
    // x marks a line whose adjustment marker the pane shows as marked, over the lines that have
    // states.
    for (std::uint32_t i = 0; i < model_->lineStateCount() && i < 10000; ++i) out << (adjust_->markLine(i) ? 'x' : '-');
  };
  for (KG_AnnotationPane* p : std::initializer_list<KG_AnnotationPane*>{lineNumbers_, counts_, branches_, source_})
    p->text()->onPress = [this, p](XEvent* ev) { return pressInPane(ev, *p); };
  OI_Application* app = OI_Application::instance();
  // The action is registered once per application and shared by every window.
  if (app->firstTime("kg_detail_action")) app->addAction("kg_detail_action", detailAction);
  for (KG_AnnotationPane* p :
       std::initializer_list<KG_AnnotationPane*>{lineNumbers_, adjust_, counts_, branches_, source_}) {
    // Each pane's text is mapped to this window so the shared action can find it.
    paneOwners()[p->text()->widget()] = this;
    p->text()->overrideTranslations(kDetailTranslations);
  }
}

void KG_FileDetail::buildSearchBar() {
  // The bar fills row 1 of the work area. Its widgets sit left to right in one row, and only the
  // find field stretches.
  auto* bar = window_->own(std::make_unique<OI_GridBox>(workArea_->widget(), "kgDetailSearch"));
  searchBar_ = bar;
  workArea_->place(bar->widget(), 0, 1, true, false);
  auto* next = bar->own(std::make_unique<OI_Button>(bar->widget(), "kgNextUnused", "Next unused"));
  auto* prev = bar->own(std::make_unique<OI_Button>(bar->widget(), "kgPrevUnused", "Prev unused"));
  auto* nextPartly = bar->own(std::make_unique<OI_Button>(bar->widget(), "kgNextPartlyTaken", "Next partly taken"));
  auto* prevPartly = bar->own(std::make_unique<OI_Button>(bar->widget(), "kgPrevPartlyTaken", "Prev partly taken"));
  auto* nextChanged =
      bar->own(std::make_unique<OI_Button>(bar->widget(), "kgNextUnusedChanged", "Next unused changed"));
  auto* prevChanged =
      bar->own(std::make_unique<OI_Button>(bar->widget(), "kgPrevUnusedChanged", "Prev unused changed"));
  auto* gotoLabel = bar->own(std::make_unique<OI_Label>(bar->widget(), "kgGotoLabel", "Go to line #:"));
  auto* gotoField = bar->own(std::make_unique<OI_EntryField>(bar->widget(), "kgGoto", 8));
  auto* findLabel = bar->own(std::make_unique<OI_Label>(bar->widget(), "kgFindLabel", "Find:"));
  auto* findField = bar->own(std::make_unique<OI_EntryField>(bar->widget(), "kgFind", 40));
  int col = 0;
  for (OI_Widget* w : std::initializer_list<OI_Widget*>{next, prev, nextPartly, prevPartly, nextChanged, prevChanged,
                                                        gotoLabel, gotoField,
                                                        findLabel, findField})
    bar->place(w->widget(), col++, 0, w == findField, false);
  // Later code reaches the buttons and fields through search_; this order follows its members.
  search_ = {next, prev, nextPartly, prevPartly, nextChanged, prevChanged, gotoField, findField};
  next->onActivate = [this] { nextUnused(); };
  prev->onActivate = [this] { previousUnused(); };
  nextPartly->onActivate = [this] { nextPartlyTaken(); };
  prevPartly->onActivate = [this] { previousPartlyTaken(); };
  nextChanged->onActivate = [this] { nextUnusedChanged(); };
  prevChanged->onActivate = [this] { previousUnusedChanged(); };
  gotoField->onActivate = [this](const std::string& text) { goToTypedLine(text); };
  findField->onActivate = [this](const std::string& text) { find(text); };
  XtAddCallback(gotoField->widget(), XmNmodifyVerifyCallback, digitsOnly, nullptr);
  for (OI_EntryField* f : {gotoField, findField}) {
    // The fields are mapped too, so Tab in them reaches this window's focus_next and
    // focus_previous.
    paneOwners()[f->widget()] = this;
    f->overrideTranslations(kFieldTranslations);
  }
}

// Focus cycles go-to field → find field → source pane → go-to field; backwards reverses this. For
// example, from the source pane forward leads to the go-to field and backward to the find field.
// Any other focus, such as a button, counts as the source pane.
void KG_FileDetail::moveFocus(bool forward) {
  Widget focus = shell() ? XmGetFocusWidget(shell()) : nullptr;
  OI_Widget* to = nullptr;
  if (focus == search_.gotoLine->widget()) to = forward ? static_cast<OI_Widget*>(search_.find) : source_->text();
  else if (focus == search_.find->widget()) to = forward ? static_cast<OI_Widget*>(source_->text()) : search_.gotoLine;
  else to = forward ? search_.gotoLine : search_.find;
  to->takeFocus();
}

void KG_FileDetail::show() {
  if (!window_) return;
  if (!window_->isShown()) {
    // The first time: the window takes the size of its parts.
    gang_->fitToContents();
    searchBar_->fitToContents();
    workArea_->fitToContents();
  }
  window_->show();
  window_->raise();
  // Asked for before the panes had their height: centred now that they have it.
  if (const std::uint32_t line = pendingLine_; line != 0) {
    pendingLine_ = 0;
    source_->text()->setTopLine(0);
    goToLine(line);
  }
  // The adjustments pane shows where clicks edit.
  Widget t = adjust_->text()->widget();
  // A cursor needs a realized window. The cursor name comes from the settings, and a name Xmu does
  // not know (index -1) leaves the default cursor.
  if (t && XtIsRealized(t)) {
    const unsigned shape = XmuCursorNameToIndex(kgSettings().adjustEditCursor.value.c_str());
    if (shape != static_cast<unsigned>(-1)) {
      editCursor_ = std::make_unique<OI_Cursor>(XtDisplay(t), shape);
      XDefineCursor(XtDisplay(t), XtWindow(t), editCursor_->get());
    }
  }
}

// Does nothing unless timings are wanted and the window exists. Every pane is redrawn and the
// display synced first, so the time includes drawing.
void KG_FileDetail::recordTiming(const std::string& what, double start) {
  if (!kgTimingsWanted() || !shell()) return;
  for (KG_AnnotationPane* p :
       std::initializer_list<KG_AnnotationPane*>{lineNumbers_, adjust_, counts_, branches_, source_})
    p->text()->redisplay();
  XSync(XtDisplay(shell()), False);
  kgRecordTiming(what, kgNowMs() - start);
}

// Swaps the panes for the busy label in the same cell and shows the busy pointer; each call must
// be matched by endBusy.
void KG_FileDetail::beginBusy(const char* text) {
  if (text) busy_->setLabel(text);
  gang_->unmanage();
  busy_->manage();
  OI_Application::instance()->beginBusyPointer();
}

void KG_FileDetail::endBusy() {
  // Undoes beginBusy in reverse order.
  OI_Application::instance()->endBusyPointer();
  busy_->unmanage();
  gang_->manage();
}

void KG_FileDetail::refreshTitle() {
  window_->setTitle(model_->title());
  // The icon shows the source path, or the file name when no path is known.
  window_->setIconName(model_->sourcePath().empty() ? model_->fileName() : model_->sourcePath());
}

void KG_FileDetail::refreshAllLines() {
  for (KG_AnnotationPane* p :
       std::initializer_list<KG_AnnotationPane*>{lineNumbers_, adjust_, counts_, branches_, source_})
    p->text()->allLinesChanged();
  // The shared bars are updated after the line counts change.
  for (OI_ScrollBar* b : source_->text()->scrollBars()) b->update();
}

// The menu checks are set under settingMenus_ so they raise no toggles. Panes that become visible
// scroll to the source pane's top line, and the line panes are then redrawn. recount adds an extra
// redraw of the counts pane.
void KG_FileDetail::applyView(bool recount) {
  settingMenus_ = true;
  if (OI_Menu* view = window_->menuBar("kgTopMenu")->pulldown("kgViewPulldown")) {
    const KG_HighlightSwitches& sw = model_->switches();
    const std::pair<const char*, bool> states[] = {
        {"kgAdjustedAnnotations", model_->showAdjusted()}, {"kgShowCounts", model_->showCounts()},
        {"kgShowLineNumbers", model_->showLineNumbers()},  {"kgHighlightUnusedLines", sw.unused},
        {"kgHighlightUsedLines", sw.used},                 {"kgHighlightDeadcodeLines", sw.deadcode},
        {"kgHighlightInspectedLines", sw.inspected},       {"kgHighlightTestedLines", sw.tested},
        {"kgShowBranches", model_->showBranches()},        {"kgHighlightPartlyTakenLines", sw.partlyTaken},
        {"kgHighlightChangedLines", model_->highlightChanged()},
    };
    for (const auto& [name, on] : states)
      if (OI_MenuCell* c = view->cell(name)) c->setState(on);
  }
  settingMenus_ = false;
  const std::uint32_t top = source_->text()->topLine();
  auto showPane = [top](KG_AnnotationPane* p, bool on) {
    const bool was = p->shown();
    p->setShown(on);
    if (on && !was) p->text()->setTopLine(top);  // back where the source pane is
  };
  showPane(lineNumbers_, model_->showLineNumbers());
  showPane(counts_, model_->showCounts());
  showPane(adjust_, model_->showAdjusted());
  lineNumbers_->text()->allLinesChanged();
  if (recount) counts_->text()->allLinesChanged();
  source_->text()->allLinesChanged();
  counts_->text()->allLinesChanged();
  adjust_->text()->allLinesChanged();
  showBranchPane();
  // Before any file is loaded the title is left as it is.
  if (!model_->fileName().empty()) refreshTitle();
}

void KG_FileDetail::showBranchPane() {
  // The branch pane shows only when asked for and when the file has branch data.
  const bool on = model_->showBranches() && model_->hasBranches();
  const bool was = branches_->shown();
  branches_->setShown(on);
  if (on) {
    if (!was) branches_->text()->setTopLine(source_->text()->topLine());
    branches_->text()->allLinesChanged();
  }
  // The gang is laid out again because the pane's width may have come or gone.
  gang_->layout();
}

// Starts from the current view, changes the one item named, and applies the result. An unknown
// item returns before anything changes. Branches and changed-line highlighting go to the model
// directly; the rest go through setView. recount is true only when the adjusted view flips.
void KG_FileDetail::toggleView(const std::string& item, bool on) {
  bool adjusted = model_->showAdjusted(), counts = model_->showCounts(), numbers = model_->showLineNumbers();
  KG_HighlightSwitches sw = model_->switches();
  if (item == "kgHighlightUsedLines") sw.used = on;
  else if (item == "kgHighlightUnusedLines") sw.unused = on;
  else if (item == "kgHighlightDeadcodeLines") sw.deadcode = on;
  else if (item == "kgHighlightInspectedLines") sw.inspected = on;
  else if (item == "kgHighlightTestedLines") sw.tested = on;
  else if (item == "kgAdjustedAnnotations") adjusted = on;
  else if (item == "kgShowCounts") counts = on;
  else if (item == "kgShowLineNumbers") numbers = on;
  else if (item == "kgHighlightPartlyTakenLines") sw.partlyTaken = on;
  else if (item == "kgShowBranches") model_->setShowBranches(on);
  else if (item == "kgHighlightChangedLines") model_->setHighlightChanged(on);
  else return;
  const bool recount = adjusted != model_->showAdjusted();
  const double start = kgNowMs();
  beginBusy(nullptr);
  model_->setView(adjusted, counts, numbers, sw);
  applyView(recount);
  endBusy();
  recordTiming("source toggle " + item, start);
  // New windows and the per-user defaults take the choice of the ordinary window only.
  if (!isSnapshot()) model_->storeViewInResources();
}

bool KG_FileDetail::pressInPane(XEvent* ev, OI_Widget& pane) {
  auto* p = dynamic_cast<KG_AnnotationPane*>(&pane);
  // Anything but a button press, or a pane not of the annotation kind, is left to the text.
  if (!p || !ev || ev->type != ButtonPress) return false;
  const std::uint32_t line = p->text()->lineAtY(ev->xbutton.y);
  // The current line is 1-based, while lineAtY gives a 0-based line.
  if (line < model_->lineCount()) lineNumbers_->setCurrentLine(line + 1);
  clearMessage();
  return false;  // the text is still selected as usual
}

void KG_FileDetail::message(const std::string& text, bool bell) {
  if (!message_) return;
  // An empty text is shown as a single space.
  message_->setLabel(text.empty() ? " " : text);
  if (bell && shell()) XBell(XtDisplay(shell()), 0);
}

void KG_FileDetail::clearMessage() {
  // With a file loaded, the message line falls back to its adjustment totals.
  if (message_) message_->setLabel(model_->fileName().empty() ? " " : model_->adjustTotals());
}

void KG_FileDetail::goToLine(std::uint32_t line) {
  OI_MultiText* t = source_->text();
  const std::uint32_t first = source_->firstVisibleLine();
  const std::uint32_t visible = source_->visibleLineCount();
  const std::uint32_t count = source_->lineCount();
  // Judged on the line as requested, before it is cut to the count.
  const bool wasVisible = line >= first && line + 1 <= first + visible;
  line = std::min(line, count);
  clearMessage();
  // Not shown yet, the view has no height to centre in: show() comes back to the line.
  if (window_ && !window_->isShown()) {
    if (line != 0) lineNumbers_->setCurrentLine(line);
    pendingLine_ = line;
    return;
  }
  std::int64_t top = 0;
  // A file that fits in the view keeps top 0.
  if (visible < count) {
    top = std::max<std::int64_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(line) - 1 - visible / 2, count - visible), 0);
  }
  if (line != 0) lineNumbers_->setCurrentLine(line);
  if (!wasVisible) t->setTopLine(static_cast<std::uint32_t>(top));
  if (window_) window_->raise();
}

// Returns the current line while it is visible. Otherwise mode 1 gives first - 1, mode 3 the line
// just past the view, and any other mode the middle. For example, first 10 and 20 visible give 9,
// 30 or (29 + 10) / 2 = 19. Forward moves use mode 1, backward moves mode 3, and reloads and
// snapshots mode 2.
std::uint32_t KG_FileDetail::referenceLine(int mode) const {
  const std::uint32_t first = source_->firstVisibleLine();
  const std::uint32_t visible = source_->visibleLineCount();
  const std::uint32_t current = lineNumbers_->currentLine();
  if (current != 0 && current >= first && current + 1 <= first + visible) return current;
  const std::int64_t end = static_cast<std::int64_t>(first) + visible;
  if (mode == 1) return first - 1;
  if (mode == 3) return static_cast<std::uint32_t>(end);
  return static_cast<std::uint32_t>((end - 1 + first) / 2);
}

void KG_FileDetail::action(const std::string& name, const std::string& argument) {
  const double start = kgNowMs();
  // Only the dispatch below is timed.
  actionWithoutTiming(name, argument);
  recordTiming("source key " + name, start);
}

void KG_FileDetail::actionWithoutTiming(const std::string& name, const std::string& argument) {
  // The page moves work from the view as it was before the key.
  const KG_View view{source_->firstVisibleLine(), source_->visibleLineCount()};
  if (name == "set_adjusts") setAdjustments(argument);
  else if (name == "next_unused") nextUnused();
  else if (name == "prev_unused") previousUnused();
  else if (name == "next_partly_taken") nextPartlyTaken();
  else if (name == "prev_partly_taken") previousPartlyTaken();
  else if (name == "next_unused_changed") nextUnusedChanged();
  else if (name == "prev_unused_changed") previousUnusedChanged();
  else if (name == "page_up") goToLine(kgPageUpTarget(view));
  else if (name == "page_down") goToLine(kgPageDownTarget(view));
  else if (name == "line_up") goToLine(kgLineUpTarget(referenceLine(3)));
  else if (name == "line_down") goToLine(kgLineDownTarget(referenceLine(1)));
  else if (name == "home") goToLine(1);
  else if (name == "focus_next") moveFocus(true);
  else if (name == "focus_previous") moveFocus(false);
  // Return again after a find (the keys are back in the panes): the next match of the text.
  else if (name == "find_next" && !search_.find->text().empty()) find(search_.find->text());
}

void KG_FileDetail::nextUnused() {
  // Searches start after the reference line; a result of 0 means none was found, and the view
  // stays put.
  const std::uint32_t line = kgNextUnused(model_->lineStates(), referenceLine(1), model_->lineCount(),
                                          kgSettings().stopAfterCodelessRegions.value);
  if (line == 0) message("No unused lines below");
  else goToLine(line);
}

void KG_FileDetail::previousUnused() {
  // Searches start before the line just past the view, or before the visible current line.
  const std::uint32_t line =
      kgPreviousUnused(model_->lineStates(), referenceLine(3), kgSettings().stopAfterCodelessRegions.value);
  if (line == 0) message("No unused lines above");
  else goToLine(line);
}

void KG_FileDetail::nextPartlyTaken() {
  const std::uint32_t line =
      kgNextPartlyTaken(model_->branches(), model_->lineStates(), referenceLine(1), model_->lineCount());
  if (line == 0) message("No partly taken lines below");
  else goToLine(line);
}

void KG_FileDetail::previousPartlyTaken() {
  const std::uint32_t line =
      kgPreviousPartlyTaken(model_->branches(), model_->lineStates(), referenceLine(3), model_->lineCount());
  if (line == 0) message("No partly taken lines above");
  else goToLine(line);
}

void KG_FileDetail::nextUnusedChanged() {
  const std::uint32_t line = kgNextUnusedChanged(model_->changedLines(), model_->lineStates(), referenceLine(1),
                                                 model_->lineCount(), model_->showAdjusted());
  if (line == 0) message("No unused changed lines below");
  else goToLine(line);
}

void KG_FileDetail::previousUnusedChanged() {
  const std::uint32_t line = kgPreviousUnusedChanged(model_->changedLines(), model_->lineStates(),
                                                     referenceLine(3), model_->lineCount(), model_->showAdjusted());
  if (line == 0) message("No unused changed lines above");
  else goToLine(line);
}

void KG_FileDetail::goToTypedLine(const std::string& text) {
  // An empty field does nothing.
  if (text.empty()) return;
  // Digits only, but possibly very many of them.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0xFFFFFFFFu);
  }
  const std::uint32_t line =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(value), 1, std::max<std::uint32_t>(1, model_->lineCount()));
  goToLine(line);
  // The field is emptied once the line is reached.
  search_.gotoLine->setText("");
  // The keys are the panes' again (D, I, T, space would be refused in the field).
  source_->text()->takeFocus();
}

void KG_FileDetail::find(const std::string& text) {
  if (text.empty()) {
    message("Enter pattern and hit <return>");
    return;
  }
  // Starts one past the reference line, so a visible current line from the last find makes Return
  // step on to the next match. The search runs only forward and does not wrap; displayLine takes a
  // 0-based index.
  for (std::uint32_t line = referenceLine(1) + 1; line <= model_->lineCount(); ++line) {
    if (kgFindMatches(text, model_->displayLine(line - 1))) {
      goToLine(line);
      // The keys are the panes' again, as after going to a line.
      source_->text()->takeFocus();
      return;
    }
  }
  message("Pattern not found before end-of-file");
}
