// The main window's operations on data and files: adding and reloading data files, writing
// data, export, outline and settings files, extraction.
#include <Xm/Xm.h>

#include <algorithm>
#include <cerrno>

#include "engine/adjust/adjustments_file.h"
#include "engine/reports/export_report.h"
#include "engine/adjust/extraction.h"
#include "engine/coverage/kgv_file.h"
#include "engine/coverage/kgv_load.h"
#include "engine/coverage/kgv_lock.h"
#include "engine/coverage/kgv_merge.h"
#include "gui/outline/qr_oi_multi_text.h"
#include "gui/outline/qr_oi_outline_display.h"
#include "engine/settings/resource_database.h"
#include "engine/settings/resource_table.h"
#include "engine/settings/settings_writer.h"
#include "engine/views/kg_outline_text.h"
#include "engine/views/name_style.h"
#include "gui/dialogs/message_dialogs.h"
#include "gui/main_window/sum_frame.h"
#include "engine/support/atomic_write.h"
#include "engine/support/diagnostic.h"
#include "engine/support/message_sink.h"
#include "gui/toolkit/oi_application.h"
#include "gui/toolkit/oi_dialogs.h"
#include "gui/toolkit/oi_window.h"

namespace {

// The busy box and pointer around one operation, ended on every path.
class BusyScope {
 public:
  // The frame's busy box is shown first and the busy pointer set second; the destructor undoes
  // them in the reverse order, so any return from the enclosing block ends both.
  BusyScope(KG_SumFrame& f, const char* message) : f_(f) {
    f_.begin_busy(message);
    OI_Application::instance()->beginBusyPointer();
  }
  ~BusyScope() {
    OI_Application::instance()->endBusyPointer();
    f_.end_busy();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  KG_SumFrame& f_;
};

// True only when the dialog was confirmed and the chosen name is not empty; the dialog starts with
// no name filled in.
bool askFile(const char* prompt, std::string& chosen) {
  return oiAskFileName(kgDialogHome(), "kgFileDialog", "Kestrelgauge", prompt, "", chosen) && !chosen.empty();
}

// Extraction's questions go to a continue dialog in the window, and the user's answer decides
// whether extraction goes on.
class WindowQuestion : public ExtractionQuestion {
 public:
  bool continueWith(const std::string& message) override { return ask_continue(message); }
};

}  // namespace

std::vector<KgvFileRef>& KG_SumFrame::loaded_files() { return input_.loadedFiles; }

const std::string& KG_SumFrame::install_dir() const { return input_.installDir; }

// With no overall row or no files loaded there is nothing to reread, and that counts as success.
bool KG_SumFrame::reload_all() {
  KG_SummaryOverall* all = overall();
  if (all == nullptr || input_.loadedFiles.empty()) return true;
  BusyScope busy(*this, kgSettings().loadingKgvDataBusyMsg.c_str());
  std::vector<std::string> ignored;
  std::unique_ptr<KgvData> data;
  std::size_t failed = 0;
  ConsoleMessages console;
  // Read into a copy: when one file fails, the ones read before it must not count as shown.
  std::vector<KgvFileRef> files = input_.loadedFiles;
  ErrorCode rc = loadAllKgvFiles(files, input_.mergeMode, &ignored, console, data, failed);
  if (rc != allOK && rc != mergeIgnored) {
    // failed is the index of the file that failed; when it is past the end of the list, the
    // message names no file.
    std::string name = failed < files.size() ? files[failed].givenName : "";
    show_error(rc, kgMessageText("cannotReloadFiles", "Couldn't reload files due to problem reloading\n") +
                       shorten_path_leftmost(name, 80));
    return false;
  }
  // The refreshed references replace the caller's list only after every file was read.
  input_.loadedFiles = std::move(files);
  // Sorting and then erasing adjacent repeats leaves each ignored item once, e.g. {b, a, b}
  // becomes {a, b}.
  std::sort(ignored.begin(), ignored.end());
  ignored.erase(std::unique(ignored.begin(), ignored.end()), ignored.end());
  showLoadResult(rc, ignored);
  // The changes are looked up before replace_data, so the new summary is built with them.
  findChangesFor(*data);
  all->replace_data(std::move(data), console);
  // Only when a revision is compared are the columns redone, after the new data are in place.
  if (!input_.diffRevision.empty()) columnsChanged();
  return true;
}

void KG_SumFrame::add_data_file(const std::string& path) {
  KG_SummaryOverall* all = overall();
  if (all == nullptr) return;
  BusyScope busy(*this, kgSettings().loadingKgvDataBusyMsg.c_str());
  KgvFileRef ref = makeKgvFileRef(path);
  // Files are compared by resolved name, not by the name given, and a file already loaded is
  // refused rather than read twice.
  if (findKgvFileRef(input_.loadedFiles, ref.resolvedName) >= 0) {
    show_message(OI_Severity::error, errorDialogText(duplicateFile, kgMessageText("cannotOpenFile", "Can't open requested file")) +
                                         "\nUse 'Reload all' to reread previously loaded data.");
    return;
  }
  std::unique_ptr<KgvData> added;
  ErrorCode rc = loadKgvFile(ref, added);
  if (rc != allOK) {
    // lockAborted means the user chose not to wait for the lock, so no error dialog follows.
    if (rc != lockAborted) show_error(rc, kgMessageText("cannotOpenFile", "Can't load requested file"));
    return;
  }
  std::vector<std::string> ignored;
  std::unique_ptr<KgvData> merged;
  ConsoleMessages console;
  // The merge result is a new object, so the data shown stay as they were when the merge fails or
  // yields nothing.
  rc = mergeKgvDataCopy(input_.mergeMode, all->data(), *added, &ignored, console, merged);
  if ((rc != allOK && rc != mergeIgnored) || !merged) {
    show_error(rc, kgMessageText("cannotCombineData", "Couldn't combine new data with data already loaded"));
    return;
  }
  showLoadResult(rc, ignored);
  findChangesFor(*merged);
  // The file joins the list only if the overall row accepted the merged data, so the list keeps
  // matching what is shown.
  if (all->replace_data(std::move(merged), console) == allOK) input_.loadedFiles.push_back(ref);
  if (!input_.diffRevision.empty()) columnsChanged();
}

void KG_SumFrame::askAndAddDataFile() {
  std::string path;
  if (askFile(kgSettings().openKgvFilePrompt.c_str(), path)) add_data_file(path);
}

void KG_SumFrame::writeKgvTo() {
  std::string path;
  KG_SummaryOverall* all = overall();
  if (all == nullptr || !askFile(kgSettings().saveKgvFilePrompt.c_str(), path)) return;
  // Instrumented programs and other viewers use the same file: written under its lock.
  ErrorCode rc = refuseNonRegularDataFile(path);
  if (rc != allOK) rc = rc.as(writeError);  // cannot be made, rather than cannot be read
  // The lock is taken only for a path that passed the check.
  if (rc == allOK) rc = lockKgvFile(path);
  if (rc == lockAborted) return;  // the user chose not to wait
  if (rc == allOK) {
    rc = writeKgvFile(path, all->data());
    // The unlock runs even after a failed write, but its code is reported only when the write
    // succeeded, so the first failure is the one shown.
    ErrorCode unlocked = unlockKgvFile(path);
    if (rc == allOK) rc = unlocked;
  }
  if (rc != allOK) show_error(rc, "Couldn't write the file");
}

void KG_SumFrame::writeExportTo() {
  std::string path;
  KG_SummaryOverall* all = overall();
  if (all == nullptr || !askFile(kgSettings().exportKgvFilePrompt.c_str(), path)) return;
  ConsoleMessages console;
  ErrorCode rc = exportToFile(all->summary(), path, console);
  if (rc != allOK) show_error(rc, "Couldn't export");
}

ErrorCode KG_SumFrame::save_outline(const std::string& path) {
  AtomicFileWriter out;
  // The output goes through the writer, and the result of commit is the method's result.
  ErrorCode rc = out.open(path);
  if (rc != allOK) return rc;
  // The summary as shown: the heading lines, then every line of the outline with its indentation.
  for (const std::string& l : heading_lines()) fprintf(out.stream(), "%s\n", l.c_str());
  for (std::uint32_t i = 0; i < root_->total_lines(); ++i) {
    QR_OutlineObject* row = root_->object_at_line(i);
    // Outline lines that belong to no row are left out of the file.
    if (row == nullptr) continue;
    const char* text = row->line_text(i - row->first_line());
    // Each line is indented by as many spaces as the display's text column for the row's depth.
    const std::string indent(display_->text_column(row->depth()), ' ');
    fprintf(out.stream(), "%s%s\n", indent.c_str(), text ? text : "");
  }
  return out.commit();
}

void KG_SumFrame::askAndSaveOutline() {
  std::string path;
  if (!askFile(kgSettings().saveOutlinePrompt.c_str(), path)) return;
  ErrorCode rc = save_outline(path);
  if (rc != allOK) show_error(rc, "File: " + path);
}

void KG_SumFrame::updateUserDefaultsFile() {
  SettingsOutcome o;
  {
    // The busy scope closes before the warnings and dialogs below, so they appear after the busy
    // box is gone.
    BusyScope busy(*this, nullptr);
    o = updateUserDefaults(input_.installDir);
  }
  for (const std::string& w : o.consoleWarnings) kgWarning("%s", w.c_str());
  if (o.code != allOK) show_error(o.code, o.context);
  else if (!o.notice.empty()) show_message(OI_Severity::information, o.notice);
}

void KG_SumFrame::writeViewSettingsTo() {
  std::string path;
  // The per-user defaults file is proposed: it is where the settings take effect.
  if (!oiAskFileName(kgDialogHome(), "kgFileDialog", "Kestrelgauge",
                     kgMessageText("writeXdefaultsPrompt", "Write viewer settings to file:").c_str(), userDefaultsPath(),
                     path) ||
      path.empty())
    return;
  SettingsOutcome o = writeViewSettings(path);
  for (const std::string& w : o.consoleWarnings) kgWarning("%s", w.c_str());
  if (o.code != allOK) show_error(o.code, "File: " + path + "\n" + o.context);
}

void KG_SumFrame::extract_adjustments() {
  KG_SummaryOverall* all = overall();
  if (all == nullptr) return;
  WindowQuestion question;
  ExtractionOutcome o;
  {
    BusyScope busy(*this, nullptr);
    ConsoleMessages console;
    // The path of the source currently shown, or empty when there are no source windows.
    const std::string shown = input_.sourceWindows ? input_.sourceWindows->shownPath() : std::string();
    o = extractAllAdjustments(all->summary(), shown, question, console);
  }
  // When extraction was not performed, nothing is refreshed or reported.
  if (!o.performed) return;
  all->refresh_subtree();
  if (!o.lines.empty()) noteList("Results from extraction:", o.lines);
  // The write and recompute failures are checked separately, so both error dialogs may appear.
  if (o.writeStatus != allOK) show_error(o.writeStatus, "Couldn't write the adjustments file " + adjustmentsFilePath());
  if (o.recomputeStatus != allOK) show_error(o.recomputeStatus, "Couldn't summarize information");
}
