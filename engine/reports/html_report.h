// The report program's HTML format: a folder with an index page (the totals and the top of
// the directory tree), a page per directory (its totals, its sub-directories and files; the
// tables sortable and filtered by a small script of our own, readable without it) and a page
// per source file with its figures, its functions and its annotated source, a long source in
// parts of 2000 lines so that no page grows large. The folder is made beside its target and
// put in its place only when whole (html_report_folder).
#pragma once

#include <memory>
#include <string>

#include "engine/reports/coverage_report.h"

// A writer whose text is index.html; it writes the style, the script, each directory's page
// (dirs/NAME.html) and each file's page (files/NAME.html, its further parts NAME-2.html ...)
// into `folder` itself. Sources are found along the source search path and
// shown in UTF-8 (EUC converted, bytes that spell no character as U+FFFD).
std::unique_ptr<ReportWriter> makeHtmlWriter(const std::string& folder);
