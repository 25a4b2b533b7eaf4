// The folder of an HTML report: made beside its target and put in its place only when whole,
// so that a reader never meets half a report and a failed run leaves the last one as it was.
#pragma once

#include <string>
#include <string_view>

#include "engine/support/errors.h"

// Writes a file of the new folder whole: fileWriteFailed naming it otherwise.
ErrorCode writeReportFolderFile(const std::string& path, std::string_view text);

// The file in a report folder that says the folder is ours and may be replaced.
extern const char kHtmlReportMarker[];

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
