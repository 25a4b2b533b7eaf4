// The coverage of the loaded data as the report program's formats write it: directory by
// directory, file by file, each with its figures (actual and adjusted), its functions and its
// lines with their counts and branch outcomes. A format is a ReportWriter: it is told the
// totals first, then each directory followed by its files, then the end, and appends its text
// to a buffer the caller empties into the output as it grows, so that a report of a large
// data set never stands whole in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reports/report_changes.h"
#include "engine/support/errors.h"

// The figures of a file, a directory or the whole data set. Adjusted lines leave out unused
// lines marked dead code and count those marked tested or inspected as used.
struct ReportFigures {
  std::uint32_t lines = 0;           // lines with code
  std::uint32_t unusedLines = 0;
  std::uint32_t adjLines = 0;
  std::uint32_t adjUnusedLines = 0;
  std::uint32_t deadLines = 0;       // unused lines by their dominant mark
  std::uint32_t testedLines = 0;
  std::uint32_t inspectedLines = 0;
  std::uint32_t funcs = 0;
  std::uint32_t unusedFuncs = 0;     // never called
  std::uint32_t deadFuncs = 0;       // every line of it marked dead code
  std::uint32_t branches = 0;        // branch outcomes (0 for data without them)
  std::uint32_t branchesTaken = 0;
  ChangedFigures changed;            // with a change to measure against (--diff)
  std::uint32_t usedLines(bool adjusted) const {
    return adjusted ? adjLines - adjUnusedLines : lines - unusedLines;
  }
  std::uint32_t lineTotal(bool adjusted) const { return adjusted ? adjLines : lines; }
};

// A line with code. `mark` is the dominant adjustment of an unused line: 'D' dead code,
// 'T' tested, 'I' inspected, 0 none (used lines carry none; a mark on a used line is dubious
// and listed apart).
struct ReportLine {
  std::uint32_t line;
  std::uint32_t hits;
  char mark;
  // The line's branch outcomes: outcomeCount counts from `firstOutcome` in ReportFile::outcomes.
  std::uint32_t firstOutcome;
  std::uint32_t outcomeCount;
};

// Leaves the new elements of a vector of plain values unset, for the vectors a report fills
// anew for every file, every element written before it is read: their room is made without
// first clearing it.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

struct ReportFunction {
  std::string_view name;    // as the viewer shows it (demangled); lives as long as the data
  std::uint32_t firstLine = 0;
  std::uint32_t lastLine = 0;
  std::uint32_t calls = 0;
  bool allDead = false;     // every line marked dead code
  std::uint32_t lines = 0, unusedLines = 0, adjLines = 0, adjUnusedLines = 0;
  std::uint32_t branches = 0, branchesTaken = 0;
};

struct ReportFile {
  std::string path;         // the source's full path, as the data name it
  std::string directory;    // the directory part, ending in "/" (the summary's directory name)
  std::string name;         // the base name
  ReportFigures figures;
  std::vector<ReportFunction> functions;  // in line order
  std::vector<ReportLine, UnsetAllocator<ReportLine>> lines;          // lines with code, ascending
  std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> outcomes;  // every line's outcome counts, in line order
  bool changed = false;                   // the change touched the file
  LineRuns uncoveredChanged;              // its changed code lines not covered, in runs
  std::vector<std::uint32_t> changedLines;  // every line the change added or edited, ascending
};

struct ReportDirectory {
  std::string name;         // ends in "/"
  ReportFigures figures;
  std::uint32_t files = 0;  // how many of its files the report carries
};

// What every format is told before the first directory.
struct ReportHeader {
  ReportFigures total;
  std::uint32_t files = 0;
  std::uint32_t directories = 0;
  bool adjusted = false;     // --adjusted: percentages and thresholds use the adjusted figures
  bool branchData = false;   // the data carry branch outcomes
  std::int64_t generated = 0;  // seconds since the epoch
  std::vector<std::string> dataFiles;  // the data files the report was made from
  bool changeData = false;   // a change is measured: the figures' `changed` mean something
  std::string changeLabel;   // what it is measured against ("HEAD", "fix.patch")
  std::vector<ReportDirectory> dirs;  // every directory the report carries, in its order
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual ErrorCode begin(const ReportHeader& header, std::string& out) = 0;
  virtual ErrorCode directory(const ReportDirectory& dir, std::string& out) = 0;
  virtual ErrorCode file(const ReportFile& file, std::string& out) = 0;
  virtual ErrorCode end(std::string& out) = 0;
  // False for a format that writes only figures: its files come without functions, lines
  // and outcomes, which spares reading every file's lines.
  virtual bool needsDetail() const { return true; }
  // A large report is formatted on a few threads, a stretch of directories and files at a
  // time, each thread with a copy of the writer as begin() left it; the copies' texts are
  // written in order. A format whose text of a file depends on no file before it hands out
  // such copies; null (the default) keeps the format on one thread. A copy that formats a
  // stretch after the report's first directory is told continueReport() first, and so is
  // the writer itself before end() once copies wrote its directories and files.
  virtual std::unique_ptr<ReportWriter> copyForStretch() const { return nullptr; }
  virtual void continueReport() {}
};

// A percentage of part in whole with one decimal, "-" for a whole of 0 ("12.5").
std::string reportPercent(std::uint32_t part, std::uint32_t whole);
// The same at `at` for a whole above 0, in at most kReportPercentRoom bytes; gives the end.
constexpr std::size_t kReportPercentRoom = 22;
char* putReportPercent(char* at, std::uint32_t part, std::uint32_t whole);

// Adds a file's or a directory's figures to a sum of them.
void addReportFigures(ReportFigures& into, const ReportFigures& from);
