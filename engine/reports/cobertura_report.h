// The Cobertura XML format (coverage-04 DTD) that CI services such as GitLab and Jenkins read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/reports/coverage_report.h"

// A writer of Cobertura XML. `sourceRoot` (ending in "/") is written as the one <source>;
// a file's filename is its path with that root taken off (paths outside it keep their whole
// path). An empty root stands for "/".
//
// Cobertura knows no adjustments. In an adjusted report, lines marked dead code are left out
// (with their outcomes, and so are functions whose every line is dead), and unused lines
// marked tested or inspected are written with hits="1", so that a reader recounting the
// lines gets the adjusted line rate; a comment before <coverage> says which figures the
// file carries. Branch figures are never adjusted. Complexity is not measured: always 0.
std::unique_ptr<ReportWriter> makeCoberturaWriter(std::string sourceRoot = {});

// The longest directory that holds all of `directories` (each ending in "/"), "/" when
// they share none but the file system's root, empty when there are none or some are
// relative with nothing in common.
std::string reportCommonRoot(const std::vector<std::string>& directories);
