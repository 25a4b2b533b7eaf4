// SonarQube's generic test coverage XML: every file with its lines to cover and their branches.
#pragma once

#include <memory>

#include "engine/reports/coverage_report.h"

// A writer of SonarQube generic coverage. Paths are written as the data name them. Lines
// numbered 0 or repeated are left out (SonarQube rejects them); branch attributes appear only
// on lines with branch outcomes. In an adjusted report lines marked dead code are not lines
// to cover and unused lines marked tested or inspected are covered="true"; their branches
// stay as measured. A comment before the first file says which figures the file carries.
std::unique_ptr<ReportWriter> makeSonarQubeWriter();
