// The View menu's dialogs: "Column selections" (which columns the summary shows) and "Name
// style settings" (how names are shortened and how wide their column is).
#include <Xm/ToggleB.h>

#include <cstdio>
#include <memory>

#include "gui/outline/qr_oi_scroll_text.h"
#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_table.h"
#include "engine/sources/working_tree_changes.h"
#include "engine/startup/startup.h"
#include "engine/support/message_sink.h"
#include "gui/dialogs/message_dialogs.h"
#include "engine/views/kg_columns.h"
#include "engine/views/kg_outline_text.h"
#include "engine/views/name_style.h"
#include "gui/main_window/sum_frame.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_dialogs.h"
#include "gui/toolkit/oi_multi_text.h"
#include "gui/toolkit/oi_window.h"
#include "gui/toolkit/oi_xstring.h"

namespace {

// Ties a column-group value to the widget name of its box and the title shown above it; group is
// compared for equality with each column's own group.
struct GroupName {
  std::uint32_t group;
  const char* widget;
  const char* title;
};

// The group boxes appear left to right in this order, and a column whose group matches none of
// these entries gets no toggle.
const GroupName kColumnGroups[] = {
    {kgGroupMisc, "kgMiscellaneous", "Miscellaneous"},
    {kgGroupFunctions, "kgFunctions", "Functions"},
    {kgGroupLines, "kgLines", "Actual line coverage"},
    {kgGroupAdjLines, "kgAdjLines", "Adjusted line coverage"},
    {kgGroupAdjustments, "kgAdj", "Adjustments"},
    {kgGroupBlocks, "kgBlocks", "Basic blocks"},
    {kgGroupBranches, "kgBranches", "Branches"},
    {kgGroupChanged, "kgChanged", "Changed lines"},
};

// A labelled group of controls: a frame of the part's name with its title, holding a column.
Widget titledColumn(OI_Widget& owner, Widget parent, const std::string& name, const std::string& title) {
  // The owner keeps both the frame and the inner box. The Widget returned is the box, so callers
  // add their controls to the column rather than to the frame. For example, "kgLongFileNames"
  // gives a box named "kgLongFileNamesBox".
  auto* frame = owner.own(std::make_unique<OI_Frame>(parent, name, title));
  auto* box = owner.own(std::make_unique<OI_Box>(frame->widget(), name + "Box", OI_Box::vertical));
  return box->widget();
}

}  // namespace

// ---- "Column selections"

class KG_ColumnsDialog {
 public:
  // Builds every toggle once; the frame keeps this dialog between openings, so later runs only
  // refresh the toggle states. `changed` runs after each single toggle, so the summary follows the
  // choices while the dialog stays open.
  KG_ColumnsDialog(Widget parent, std::function<void()> changed)
      : dialog_(parent, "kgColumnsDialog", "Column selections"), changed_(std::move(changed)) {
    dialog_.own(std::make_unique<OI_Label>(dialog_.workArea(), "kgColumns", "Columns to display"));
    auto* row = dialog_.own(std::make_unique<OI_Box>(dialog_.workArea(), "kgColumnGroups", OI_Box::horizontal));
    for (const GroupName& g : kColumnGroups) {
      auto* group = dialog_.own(std::make_unique<OI_Box>(row->widget(), g.widget, OI_Box::vertical));
      dialog_.own(std::make_unique<OI_Label>(group->widget(), "kgColumnsSubtitle", g.title));
      auto* menu = dialog_.own(std::make_unique<OI_Box>(group->widget(), "kgColumnsSubmenu", OI_Box::vertical));
      // The whole column table is scanned once per group, so the toggles within a group keep the
      // table's order.
      for (const KG_Column& c : kgColumnTable()) {
        // Restricted columns are shown only by the user's own resources.
        if (c.group != g.group || c.restricted || !c.resource || !*c.resource) continue;
        // Only columns whose named resource is registered as a boolean resource get a toggle; any
        // other column is skipped without a message.
        auto* resource = dynamic_cast<KG_BoolResource*>(findResource(c.resource));
        if (!resource) continue;
        // The check box is named after the resource, and oiLabelUnlessSet puts the table's label
        // on it only when the resources give it none.
        Widget t = oiCreateCheckBox(menu->widget(), c.resource);
        oiLabelUnlessSet(t, c.label);
        XtManageChild(t);
        toggles_.push_back({t, resource});
        // The dialog object itself is the callback's client data, so it must live as long as its
        // toggles; the frame holds it in a shared pointer.
        XtAddCallback(t, XmNvalueChangedCallback, toggledCB, this);
      }
    }
    // There is only OK, because every toggle is written through at once and there is nothing to
    // cancel.
    dialog_.addButton({"kgOK", "OK"});
  }

  void run() {
    // The states are reloaded on each run because the resources can change between openings.
    // Passing False as notify keeps toggledCB from firing and rewriting the resources during this
    // sync.
    for (const Toggle& t : toggles_) XmToggleButtonSetState(t.widget, t.resource->value ? True : False, False);
    dialog_.run();
  }

 private:
  struct Toggle {
    Widget widget;
    KG_BoolResource* resource;
  };

  // Finds the pressed toggle by a linear search of toggles_, stores its new state in the matching
  // resource, then calls changed_. All of this runs inside oiGuard under the label "column
  // choice".
  static void toggledCB(Widget w, XtPointer client, XtPointer) {
    auto* self = static_cast<KG_ColumnsDialog*>(client);
    oiGuard("column choice", [&] {
      for (const Toggle& t : self->toggles_)
        if (t.widget == w) *t.resource = XmToggleButtonGetState(w) != False;
      self->changed_();
    });
  }

  OI_CustomDialog dialog_;
  std::function<void()> changed_;
  std::vector<Toggle> toggles_;
};

// ---- "Name style settings"

class KG_NameStyleDialog {
 public:
  // `java` only picks the wording of the three suppress labels; the widget and frame names keep
  // "C++" in either case. The frame builds this dialog once, so the language seen at that first
  // opening stays for later runs.
  KG_NameStyleDialog(Widget parent, bool java, std::function<void()> applied)
      : dialog_(parent, "kgNames", "Name style settings"), applied_(std::move(applied)) {
    Widget area = dialog_.workArea();
    auto* widthRow = dialog_.own(std::make_unique<OI_Box>(area, "kgNameColumnWidthRow", OI_Box::horizontal));
    dialog_.own(std::make_unique<OI_Label>(widthRow->widget(), "kgNameColumnWidth", "Name column width"));
    width_ = dialog_.own(std::make_unique<OI_EntryField>(widthRow->widget(), "kgNameColumnWidthEntry", 3));
    // Pressing Enter in the width field ends the dialog as if OK were pressed, so apply runs.
    width_->onActivate = [this](const std::string&) { dialog_.finish("kgOK"); };

    // Index 0 is the rightmost segment and 1 the whole pathname; setFromSettings and apply both
    // rely on this order.
    directories_ = choice(area, "kgDirectoryNames", "Directory names",
                          {{"kgRightSegment", "Rightmost segment"}, {"kgWholeDirectory", "Whole pathname"}});

    const char* lang = java ? "Java" : "C++";
    Widget names = titledColumn(dialog_, area, "kgC++Names", std::string(lang) + " names");
    const char* const toggles[][2] = {{"kgSuppressC++Class", "class name"},
                                      {"kgSuppressC++ArgumentList", "argument list"},
                                      {"kgSuppressC++OperatorPrefix", "operator prefix"}};
    for (const auto& t : toggles) {
      Widget w = oiCreateCheckBox(names, t[0]);
      oiLabelUnlessSet(w, std::string("Suppress ") + lang + " " + t[1]);
      XtManageChild(w);
      // suppress_ holds the class name, argument list and operator prefix toggles in that order,
      // and setFromSettings and apply index it by position.
      suppress_.push_back(w);
    }

    // For all three truncation choices, index 0 means leftmost and 1 means rightmost.
    const std::vector<std::pair<std::string, std::string>> ends = {{"kgLeftmost", "Leftmost portion"},
                                                                   {"kgRightmost", "Rightmost portion"}};
    longPaths_ = choice(area, "kgLongPathnames", "Long pathnames", ends);
    longFiles_ = choice(area, "kgLongFileNames", "Long file names", ends);
    longFunctions_ = choice(area, "kgLongFunctionNames", "Long function names", ends);
    dialog_.addButton({"kgOK", "OK"});
    dialog_.addButton({"kgCancel", "Cancel"});
  }

  // The controls are loaded from the settings before the dialog shows. OK applies them. Cancel or
  // closing the dialog reloads the settings, so the abandoned edits do not stay in the controls.
  void run() {
    setFromSettings();
    if (dialog_.run() == "kgOK") apply();
    else setFromSettings();
  }

 private:
  // Builds a titled column holding a one-of-many choice named name + "Choice"; the position of
  // each entry becomes its selection index.
  OI_OneOfMany* choice(Widget area, const std::string& name, const std::string& title,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    Widget box = titledColumn(dialog_, area, name, title);
    auto* c = dialog_.own(std::make_unique<OI_OneOfMany>(box, name + "Choice"));
    for (const auto& [n, label] : entries) c->addChoice(n, label);
    return c;
  }

  void setFromSettings() {
    KG_Settings& s = kgSettings();
    width_->setText(std::to_string(s.nameColumnWidth.value));
    // Any directory style other than rightmost is shown as the whole pathname.
    directories_->select(s.directoryNames.value == KG_DirectoryStyleResource::rightmost ? 0 : 1);
    const bool suppressed[] = {s.suppressCplusplusClassName.value, s.suppressCplusplusArgumentList.value,
                               s.suppressCplusplusOperatorPrefix.value};
    // The loop runs over the three toggles, in the same order as the suppressed array.
    for (size_t i = 0; i < suppress_.size(); ++i) XmToggleButtonSetState(suppress_[i], suppressed[i], False);
    // Only the rightmost setting selects index 1; every other value shows as leftmost.
    longPaths_->select(s.longDirectoryNames.value == KG_NameTruncationResource::rightmost ? 1 : 0);
    longFiles_->select(s.longFileNames.value == KG_NameTruncationResource::rightmost ? 1 : 0);
    longFunctions_->select(s.longFunctionNames.value == KG_NameTruncationResource::rightmost ? 1 : 0);
  }

  // Writes each control back to the settings, then the width, then calls applied_. The frame
  // passes a callback that rebuilds the rows and headings.
  void apply() {
    KG_Settings& s = kgSettings();
    s.directoryNames.set(directories_->selected() == 0 ? KG_DirectoryStyleResource::rightmost
                                                       : KG_DirectoryStyleResource::whole);
    s.suppressCplusplusClassName = XmToggleButtonGetState(suppress_[0]) != False;
    s.suppressCplusplusArgumentList = XmToggleButtonGetState(suppress_[1]) != False;
    s.suppressCplusplusOperatorPrefix = XmToggleButtonGetState(suppress_[2]) != False;
    auto end = [](OI_OneOfMany* c) {
      return c->selected() == 1 ? KG_NameTruncationResource::rightmost : KG_NameTruncationResource::leftmost;
    };
    s.longDirectoryNames.set(end(longPaths_));
    s.longFileNames.set(end(longFiles_));
    s.longFunctionNames.set(end(longFunctions_));
    unsigned width = 0;
    // Text that does not start with a number keeps the current width; for example, "abc" leaves
    // the width unchanged.
    if (sscanf(width_->text().c_str(), "%u", &width) != 1) width = static_cast<unsigned>(s.nameColumnWidth.value);
    // The value is capped at 100000 before it becomes a long, and clamp_name_column_width gives
    // the final width. For example, "999999" becomes 100000, which is then clamped.
    width = clamp_name_column_width(static_cast<long>(std::min(width, 100000u)));
    s.nameColumnWidth.value = static_cast<int>(width);
    kgSetChosenNameColumnWidth(width);
    // Writes the clamped value back, so the field shows the width actually used.
    width_->setText(std::to_string(width));
    applied_();
  }

  OI_CustomDialog dialog_;
  std::function<void()> applied_;
  OI_EntryField* width_ = nullptr;
  OI_OneOfMany* directories_ = nullptr;
  std::vector<Widget> suppress_;
  OI_OneOfMany* longPaths_ = nullptr;
  OI_OneOfMany* longFiles_ = nullptr;
  OI_OneOfMany* longFunctions_ = nullptr;
};

// ---- "Compare with revision"

class KG_DiffDialog {
 public:
  explicit KG_DiffDialog(Widget parent) : dialog_(parent, "kgDiffDialog", "Compare with revision") {
    auto* row = dialog_.own(std::make_unique<OI_Box>(dialog_.workArea(), "kgDiffRevisionRow", OI_Box::horizontal));
    dialog_.own(std::make_unique<OI_Label>(row->widget(), "kgDiffRevisionLabel", "Git revision:"));
    revision_ = dialog_.own(std::make_unique<OI_EntryField>(row->widget(), "kgDiffRevision", 30));
    // Pressing Enter in the revision field ends the dialog as if OK were pressed.
    revision_->onActivate = [this](const std::string&) { dialog_.finish("kgOK"); };
    dialog_.addButton({"kgOK", "OK"});
    dialog_.addButton({"kgDiffClear", "Clear"});
    dialog_.addButton({"kgCancel", "Cancel"});
  }

  // The button pressed ("" when closed), with the field's text in `revision`.
  std::string run(const std::string& current, std::string& revision) {
    // The field starts with the caller's current revision, and the text is read back whatever
    // button ended the dialog.
    revision_->setText(current);
    const std::string answer = dialog_.run();
    revision = revision_->text();
    return answer;
  }

 private:
  OI_CustomDialog dialog_;
  OI_EntryField* revision_ = nullptr;
};

// ---- the frame's side

void KG_SumFrame::openDiffDialog() {
  // The dialog is made on the first opening and reused afterwards.
  if (!diffDialog_) diffDialog_ = std::make_shared<KG_DiffDialog>(shell());
  std::string revision;
  // With no comparison set, the field is prefilled with "HEAD".
  const std::string answer = diffDialog_->run(input_.diffRevision.empty() ? "HEAD" : input_.diffRevision, revision);
  // Blanks around a pasted revision are no part of it.
  const std::size_t first = revision.find_first_not_of(" \t\n");
  // Trims spaces, tabs and newlines at both ends; for example, "  abc123\n" becomes "abc123". An
  // all-blank field becomes empty, which with OK clears the comparison. Cancel or closing the
  // dialog does nothing.
  revision = first == std::string::npos ? std::string() : revision.substr(first, revision.find_last_not_of(" \t\n") - first + 1);
  if (answer == "kgOK") compare_with_revision(revision);
  else if (answer == "kgDiffClear") clear_comparison();
}

// With no summary this does nothing and reports allOK, and an empty revision clears the
// comparison. If the lookup fails, the error is shown and the stored revision stays as it was.
ErrorCode KG_SumFrame::compare_with_revision(const std::string& revision) {
  KG_SummaryOverall* all = overall();
  if (!all) return allOK;
  if (revision.empty()) {
    clear_comparison();
    return allOK;
  }
  std::shared_ptr<const ChangedLines> changes;
  ErrorCode rc;
  // The busy state covers only the lookup; it ends before any error dialog appears.
  begin_busy(nullptr);
  rc = findChangedLines(revision, dataSourcePaths(all->data()), changes);
  end_busy();
  if (rc != allOK) {
    show_error(rc, diffFailureText(revision), shell());
    return rc;
  }
  // The revision is stored before summarizing, so findChangesFor still uses it for later data even
  // if set_changes fails.
  input_.diffRevision = revision;
  ConsoleMessages console;
  rc = all->set_changes(std::move(changes), console);
  if (rc != allOK) show_error(rc, "Couldn't summarize information", shell());
  // The columns are rebuilt even when summarizing failed.
  columnsChanged();
  return rc;
}

// The stored revision is cleared even when there is no summary. set_changes runs only when the
// summary actually holds changes, which spares a rebuild when there is nothing to clear.
void KG_SumFrame::clear_comparison() {
  KG_SummaryOverall* all = overall();
  input_.diffRevision.clear();
  if (!all || !all->summary().changes) return;
  ConsoleMessages console;
  if (ErrorCode rc = all->set_changes(nullptr, console); rc != allOK) show_error(rc, "Couldn't summarize information", shell());
  columnsChanged();
}

// For newly loaded data, looks up the stored revision's changes without a busy state. Whatever
// findChangedLines left in `changes` goes directly into the summary, even after an error, and
// nothing is rebuilt here.
void KG_SumFrame::findChangesFor(const KgvData& data) {
  KG_SummaryOverall* all = overall();
  if (!all || input_.diffRevision.empty()) return;
  std::shared_ptr<const ChangedLines> changes;
  const ErrorCode rc = findChangedLines(input_.diffRevision, dataSourcePaths(data), changes);
  if (rc != allOK) show_error(rc, diffFailureText(input_.diffRevision), shell());
  all->summary().changes = std::move(changes);
}

void KG_SumFrame::openColumnsDialog() {
  if (!columnsDialog_) {
    // The dialog is made on the first opening only; each toggle it reports triggers
    // columnsChanged.
    columnsDialog_ = std::make_shared<KG_ColumnsDialog>(shell(), [this] { columnsChanged(); });
  }
  columnsDialog_->run();
}

void KG_SumFrame::openNameStyleDialog() {
  if (!nameStyleDialog_) {
    // The name style dialog fixes its language here, at the first opening; without data it uses
    // C++.
    const bool java = overall() && overall()->data().header.isJava != 0;
    nameStyleDialog_ = std::make_shared<KG_NameStyleDialog>(shell(), java, [this] { rebuild_rows_and_headings(); });
  }
  nameStyleDialog_->run();
}

// The title and the outline text both get the total width of the shown columns, so the headings
// and rows stay aligned; then the rows and headings are rebuilt.
void KG_SumFrame::columnsChanged() {
  const std::uint32_t width = kgShownWidth(kgShownColumns());
  title_->text()->setColumns(static_cast<int>(width));
  outline_->text()->setColumns(static_cast<int>(width));
  rebuild_rows_and_headings();
}
