// The report program's HTML format: a folder with an index page (totals and a table of the
// files, sortable and filtered by a small script of our own, readable without it) and a page
// per source file with its figures, its functions and its annotated source. The folder is made
// beside its target and put in its place only when whole.
#pragma once

#include <memory>
#include <string>

#include "engine/reports/coverage_report.h"
#include "engine/support/errors.h"

// The file in a report folder that says the folder is ours and may be replaced.
extern const char kHtmlReportMarker[];

// A writer whose text is index.html; it writes the style, the script and each file's page
// (files/NAME.html) into `folder` itself. Sources are found along the source search path and
// shown in UTF-8 (EUC converted, bytes that spell no character as U+FFFD).
std::unique_ptr<ReportWriter> makeHtmlWriter(const std::string& folder);

// A report folder being made beside `target`, put in its place by commit(): a target that
// is not a folder, or a folder holding anything but a report of ours, is refused (never
// removed). Whatever is not committed is removed when the object goes, or by a signal that
// stops the process.
class HtmlReportFolder {
 public:
  HtmlReportFolder() = default;
  ~HtmlReportFolder() { abandon(); }
  HtmlReportFolder(const HtmlReportFolder&) = delete;
  HtmlReportFolder& operator=(const HtmlReportFolder&) = delete;
  // Checks the target and makes the new folder; writeAccessDenied with a message saying why
  // for a target that is not ours.
  ErrorCode open(const std::string& target);
  const std::string& path() const { return temp_; }
  // Marks the new folder as ours and swaps it for the target; the old report is removed.
  ErrorCode commit();
  void abandon();

 private:
  std::string target_;
  std::string temp_;
  int cleanupSlot_ = -1;  // a stopping signal removes the half-made folder
};
