// The text, JSON and lcov formats of the report program.
#include "engine/reports/report_writers.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/reports/report_text.h"

// With adjusted figures, functions whose every line is marked dead code drop out of the total:
// funcs 10 and deadFuncs 2 give 8. The subtraction is unsigned, so it relies on deadFuncs being at
// most funcs.
std::uint32_t reportFuncTotal(const ReportFigures& f, bool adjusted) {
  return adjusted ? f.funcs - f.deadFuncs : f.funcs;
}

// Used functions are all functions less the unused ones, capped at the total for the chosen
// figures. This keeps the percentage at or below 100 when adjusted figures drop dead functions:
// funcs 10, unusedFuncs 1 and deadFuncs 2 give used 9 against total 8, so the result is 8.
std::uint32_t reportUsedFuncs(const ReportFigures& f, bool adjusted) {
  const std::uint32_t used = f.funcs - f.unusedFuncs;
  const std::uint32_t total = reportFuncTotal(f, adjusted);
  return used < total ? used : total;
}

namespace {

// A 64-bit value has at most 20 decimal digits, so the 24-byte buffer always holds it. to_chars
// writes no terminator, so the length comes from the returned end pointer.
void appendNumber(std::string& out, std::uint64_t v) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// ---------------------------------------------------------------- text

// "  used/total  percent" in fixed columns.
void appendRate(std::string& out, std::uint32_t used, std::uint32_t total, bool known) {
  // Both branches fill the same widths as the column heads printed in TextWriter::begin, so every
  // row lines up: 15 characters for the pair, 6 for the percentage, then two spaces. An unknown
  // rate prints dashes in both columns.
  char buf[64];
  if (!known) {
    snprintf(buf, sizeof buf, "%15s %6s  ", "-", "-");
  } else {
    const std::string pct = reportPercent(used, total);
    char pair[32];
    snprintf(pair, sizeof pair, "%u/%u", used, total);
    snprintf(buf, sizeof buf, "%15s %6s  ", pair, pct.c_str());
  }
  out += buf;
}

// Writes a header in begin(), a row per file in file(), and the total plus the changed-lines
// section in end(). The changed-lines rows are gathered in changedRows_ while files arrive and are
// printed only after the table.
class TextWriter : public ReportWriter {
 public:
  // The header's flags and total figures are kept here because end() needs them after all files
  // have passed. The counts choose singular or plural words: 1 file, 2 files.
  ErrorCode begin(const ReportHeader& h, std::string& out) override {
    adjusted_ = h.adjusted;
    branches_ = h.branchData;
    total_ = h.total;
    changeData_ = h.changeData;
    changeLabel_ = h.changeLabel;
    out += "Coverage of " + std::to_string(h.files) + (h.files == 1 ? " file" : " files") + " in " +
           std::to_string(h.directories) + (h.directories == 1 ? " directory" : " directories") + ": ";
    out += adjusted_ ? "adjusted figures (lines marked dead code left out, unused lines marked tested or "
                       "inspected counted as used, functions wholly dead code left out)\n"
                     : "actual figures\n";
    char buf[128];
    // The heads use the same field widths as appendRate.
    snprintf(buf, sizeof buf, "%15s %6s  %15s %6s  %15s %6s  %s\n", "Lines", "%", "Functions", "%", "Branches", "%",
             "File");
    out += buf;
    return allOK;
  }
  // Directories produce no rows in this table.
  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }
  // Each file's row holds its line, function and branch rates, followed by its path.
  ErrorCode file(const ReportFile& f, std::string& out) override {
    row(f.figures, out);
    out += f.path;
    out += '\n';
    if (f.changed) {
      // The changed files' rows follow the table: few, and kept until then.
      const ChangedFigures& c = f.figures.changed;
      appendRate(changedRows_, c.coveredLines(adjusted_), c.total(adjusted_), true);
      changedRows_ += f.path;
      // The uncovered changed lines are appended as runs through lineRunsText, after the path and
      // a colon.
      if (!f.uncoveredChanged.empty()) changedRows_ += ": " + lineRunsText(f.uncoveredChanged);
      changedRows_ += '\n';
    }
    return allOK;
  }
  // The totals row comes first, then the changed-lines summary, and only when the header carried
  // change data.
  ErrorCode end(std::string& out) override {
    row(total_, out);
    out += "Total\n";
    if (!changeData_) return allOK;
    const ChangedFigures& c = total_.changed;
    out += "\nChanged lines against " + changeLabel_ + ": ";
    // A change that touches no lines with code is reported as such, with no percentage.
    if (c.lines == 0) {
      out += "none with code\n";
    } else {
      // The covered and total counts are taken from the same adjusted or actual choice as the rest
      // of the table, and the justified note is appended after them.
      out += std::to_string(c.coveredLines(adjusted_)) + " of " + std::to_string(c.total(adjusted_)) + " covered (" +
             reportPercent(c.coveredLines(adjusted_), c.total(adjusted_)) + "%), " +
             std::to_string(c.uncovered(adjusted_)) + " not covered";
      out += justifiedNote(c, adjusted_);
      out += "\n";
    }
    // The per-file changed table appears only when at least one file was flagged as changed.
    if (changedRows_.empty()) return allOK;
    char buf[96];
    snprintf(buf, sizeof buf, "%15s %6s  %s\n", "Changed", "%", "File: changed lines not covered");
    out += buf;
    out += changedRows_;
    return allOK;
  }
  // Returns false: file() reads only a file's figures, its path and its uncovered changed runs,
  // never its functions or lines.
  bool needsDetail() const override { return false; }
  // With change data no copy is given (nullptr), since changedRows_ accumulates over all files for
  // end(). Otherwise the copy carries the state set in begin().
  std::unique_ptr<ReportWriter> copyForStretch() const override {
    return changeData_ ? nullptr : std::make_unique<TextWriter>(*this);
  }

 private:
  // Writes one row's three rate columns. The branch column shows dashes when the data has no
  // branch information.
  void row(const ReportFigures& f, std::string& out) const {
    appendRate(out, f.usedLines(adjusted_), f.lineTotal(adjusted_), true);
    appendRate(out, reportUsedFuncs(f, adjusted_), reportFuncTotal(f, adjusted_), true);
    appendRate(out, f.branchesTaken, f.branches, branches_);
  }
  bool adjusted_ = false;
  bool branches_ = false;
  // The total figures from the header, printed by end().
  ReportFigures total_;
  bool changeData_ = false;
  std::string changeLabel_;
  // Changed-file rows gathered by file() and printed in end().
  std::string changedRows_;
};

// ---------------------------------------------------------------- JSON

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// As appendJsonString, at the cursor with room for 2 + 6 bytes a byte of s.
void putJsonString(TextRoom& q, std::string_view s) {
  // Writes straight at the cursor with no bounds check, so the caller must reserve the worst case
  // first: two quotes plus six bytes for each byte of s.
  static const char kHex[] = "0123456789abcdef";
  char* p = q.at();
  *p++ = '"';
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Most bytes are printable and need no escaping, hence the branch hint.
    if (c >= 0x20 && c != '"' && c != '\\') [[likely]] {
      *p++ = ch;
    } else if (c >= 0x20) {
      *p++ = '\\';
      *p++ = ch;
    } else {
      std::memcpy(p, "\\u00", 4);
      p[4] = kHex[c >> 4];
      p[5] = kHex[c & 15];
      p += 6;
    }
  }
  *p++ = '"';
  // Moves the room's end up to the last byte written.
  q.to(p);
}

// A percentage as a JSON number with one decimal (as the viewer shows it), null for none.
void appendJsonPercent(std::string& out, std::uint32_t part, std::uint32_t whole) {
  // A zero whole has no percentage and is written as JSON null.
  out += whole == 0 ? "null" : reportPercent(part, whole);
}

// ,"NAME":total,"USED":used,"NAME_percent":percent (null for none) at the cursor, the
// fields' heads given whole: at most 42 bytes besides them.
template <std::size_t N, std::size_t U, std::size_t P>
char* putKind(char* p, const char (&total)[N], const char (&used)[U], const char (&percent)[P],
              std::uint32_t usedCount, std::uint32_t totalCount) {
  // Each literal already holds the leading comma or brace and the key with its colon, so the three
  // fields can be written back to back.
  p = putNumber(putLiteral(p, total), totalCount);
  p = putNumber(putLiteral(p, used), usedCount);
  p = putLiteral(p, percent);
  // A kind with no items gets null instead of a percentage, as appendJsonPercent does.
  return totalCount == 0 ? putLiteral(p, "null") : putReportPercent(p, usedCount, totalCount);
}

// A file's or the total's figures, actual and adjusted, in at most kFiguresRoom bytes (668).
constexpr std::size_t kFiguresRoom = 768;

// Opens the object with "lines". The branch fields are added only when the data has branches.
char* putFigureSet(char* p, const ReportFigures& f, bool adjusted, bool branches) {
  p = putKind(p, "{\"lines\":", ",\"lines_used\":", ",\"lines_percent\":", f.usedLines(adjusted),
              f.lineTotal(adjusted));
  p = putKind(p, ",\"functions\":", ",\"functions_used\":", ",\"functions_percent\":",
              reportUsedFuncs(f, adjusted), reportFuncTotal(f, adjusted));
  if (branches)
    p = putKind(p, ",\"branches\":", ",\"branches_taken\":", ",\"branches_percent\":", f.branchesTaken,
                f.branches);
  *p++ = '}';
  return p;
}

// Writes the actual set and then the adjusted set, followed by the mark counts, which are the same
// for both sets.
char* putFigures(char* p, const ReportFigures& f, bool branches) {
  p = putFigureSet(putLiteral(p, "{\"actual\":"), f, false, branches);
  p = putFigureSet(putLiteral(p, ",\"adjusted\":"), f, true, branches);
  p = putNumber(putLiteral(p, ",\"dead_lines\":"), f.deadLines);
  p = putNumber(putLiteral(p, ",\"tested_lines\":"), f.testedLines);
  p = putNumber(putLiteral(p, ",\"inspected_lines\":"), f.inspectedLines);
  p = putNumber(putLiteral(p, ",\"dead_functions\":"), f.deadFuncs);
  *p++ = '}';
  return p;
}

// Reserves kFiguresRoom first, then writes through the raw cursor and commits the end it returns.
void appendFigures(std::string& out, const ReportFigures& f, bool branches) {
  TextRoom q(out);
  q.need(kFiguresRoom);
  q.to(putFigures(q.at(), f, branches));
}

// Raw counts come first, then percentages of the same changed lines under actual and adjusted
// rules. Either percentage is null when its total is zero.
void appendChanged(std::string& out, const ChangedFigures& c) {
  out += "{\"lines\":";
  appendNumber(out, c.lines);
  out += ",\"covered\":";
  appendNumber(out, c.covered);
  out += ",\"dead\":";
  appendNumber(out, c.dead);
  out += ",\"tested_or_inspected\":";
  appendNumber(out, c.marked);
  out += ",\"percent\":";
  appendJsonPercent(out, c.coveredLines(false), c.total(false));
  out += ",\"adjusted_percent\":";
  appendJsonPercent(out, c.coveredLines(true), c.total(true));
  out += '}';
}

// A line's mark as the field that names it; empty for none.
std::string_view markField(char mark) {
  switch (mark) {
    case 'D': return ",\"mark\":\"dead\"";
    case 'T': return ",\"mark\":\"tested\"";
    case 'I': return ",\"mark\":\"inspected\"";
    default: return {};
  }
}

// begin() opens the top-level object and leaves the "files" array open. file() appends one object
// per file, and end() closes both. first_ decides whether a file object needs a leading comma.
class JsonWriter : public ReportWriter {
 public:
  ErrorCode begin(const ReportHeader& h, std::string& out) override {
    branches_ = h.branchData;
    out += "{\"format\":\"kestrelgauge-coverage\",\"version\":1,\"adjusted\":";
    out += h.adjusted ? "true" : "false";
    out += ",\"branch_data\":";
    out += h.branchData ? "true" : "false";
    out += ",\"generated\":";
    // A negative generation time is written as 0, since the value is cast to unsigned.
    appendNumber(out, static_cast<std::uint64_t>(h.generated < 0 ? 0 : h.generated));
    out += ",\"data_files\":[";
    for (std::size_t i = 0; i < h.dataFiles.size(); ++i) {
      if (i) out += ',';
      appendJsonString(out, h.dataFiles[i]);
    }
    out += "],\"files_count\":";
    appendNumber(out, h.files);
    out += ",\"directories_count\":";
    appendNumber(out, h.directories);
    out += ",\"totals\":";
    appendFigures(out, h.total, branches_);
    // The change object appears only when the header carries change data.
    if (h.changeData) {
      out += ",\"change\":{\"against\":";
      appendJsonString(out, h.changeLabel);
      out += ",\"changed_lines\":";
      appendChanged(out, h.total.changed);
      out += '}';
    }
    // The files array is left open and is closed by end().
    out += ",\n\"files\":[";
    return allOK;
  }
  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }
  ErrorCode file(const ReportFile& f, std::string& out) override {
    // The first file gets only a newline and every later file a comma and newline, which keeps the
    // array valid JSON.
    out += first_ ? "\n" : ",\n";
    first_ = false;
    out += "{\"path\":";
    appendJsonString(out, f.path);
    out += ",\"figures\":";
    appendFigures(out, f.figures, branches_);
    if (f.changed) {
      out += ",\"changed_lines\":";
      appendChanged(out, f.figures.changed);
      out += ",\"changed_not_covered\":[";
      // Each uncovered run is written as a [first, second] pair.
      for (std::size_t i = 0; i < f.uncoveredChanged.size(); ++i) {
        if (i) out += ',';
        out += '[';
        appendNumber(out, f.uncoveredChanged[i].first);
        out += ',';
        appendNumber(out, f.uncoveredChanged[i].second);
        out += ']';
      }
      out += ']';
    }
    {
      // Functions and lines are written through raw cursors. Each record reserves its worst case
      // with need() before any byte is written.
      TextRoom q(out);
      q.need(16).lit(",\"functions\":[");
      for (std::size_t i = 0; i < f.functions.size(); ++i) {
        const ReportFunction& fn = f.functions[i];
        // A function's record: at most 243 bytes besides its name, escaped.
        q.need(260 + 6 * fn.name.size());
        if (i) q.ch(',');
        q.lit("{\"name\":");
        putJsonString(q, fn.name);
        char* p = q.at();
        p = putNumber(putLiteral(p, ",\"first_line\":"), fn.firstLine);
        p = putNumber(putLiteral(p, ",\"last_line\":"), fn.lastLine);
        p = putNumber(putLiteral(p, ",\"calls\":"), fn.calls);
        // Marks whether the function's every line is dead code.
        p = fn.allDead ? putLiteral(p, ",\"dead\":true") : putLiteral(p, ",\"dead\":false");
        p = putNumber(putLiteral(p, ",\"lines\":"), fn.lines);
        // Used lines are the function's lines less its unused lines, given for actual and for
        // adjusted figures.
        p = putNumber(putLiteral(p, ",\"lines_used\":"), fn.lines - fn.unusedLines);
        p = putNumber(putLiteral(p, ",\"adjusted_lines\":"), fn.adjLines);
        p = putNumber(putLiteral(p, ",\"adjusted_lines_used\":"), fn.adjLines - fn.adjUnusedLines);
        if (branches_) {
          p = putNumber(putLiteral(p, ",\"branches\":"), fn.branches);
          p = putNumber(putLiteral(p, ",\"branches_taken\":"), fn.branchesTaken);
        }
        *p++ = '}';
        q.to(p);
      }
      // Closes the functions array and opens the lines array within the same file object.
      q.need(16).lit("],\"lines\":[");
      // A line's record: at most 57 bytes, 14 more with outcomes and 11 per outcome. The
      // fields are read into locals first, as every byte stored could change them.
      const ReportLine* line = f.lines.data();
      const ReportLine* const linesEnd = line + f.lines.size();
      const std::uint32_t* const outcomes = f.outcomes.data();
      for (bool first = true; line != linesEnd; ++line, first = false) {
        const ReportLine l = *line;
        // 72 covers the 57 fixed bytes and the 14 for the outcome list. Each outcome adds a comma
        // and up to 10 digits: 11 bytes.
        q.need(72 + std::size_t(11) * l.outcomeCount);
        char* p = q.at();
        if (!first) *p++ = ',';
        p = putNumber(putLiteral(p, "{\"line\":"), l.line);
        p = putNumber(putLiteral(p, ",\"hits\":"), l.hits);
        // A mark of 0 means none. A mark that markField does not know adds an empty field.
        if (l.mark) {
          const std::string_view mark = markField(l.mark);
          std::memcpy(p, mark.data(), mark.size());
          p += mark.size();
        }
        if (l.outcomeCount != 0) {
          p = putLiteral(p, ",\"branches\":[");
          // Outcomes live in one array shared by all lines of the file; firstOutcome indexes this
          // line's run. The first outcome gets no leading comma.
          const std::uint32_t* o = outcomes + l.firstOutcome;
          p = putNumber(p, o[0]);
          for (std::uint32_t k = 1; k < l.outcomeCount; ++k) p = putNumber(putLiteral(p, ","), o[k]);
          *p++ = ']';
        }
        *p++ = '}';
        q.to(p);
      }
      // Closes the lines array and the file's object.
      q.need(2).lit("]}");
    }
    return allOK;
  }
  ErrorCode end(std::string& out) override {
    // Closes the files array and the top-level object.
    out += "\n]}\n";
    return allOK;
  }
  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<JsonWriter>(*this); }
  // Output goes on after files that were already written, so the next file() must start with a
  // comma.
  void continueReport() override { first_ = false; }

 private:
  bool branches_ = false;
  bool first_ = true;
};

// ---------------------------------------------------------------- lcov

// lcov reads a record per line: a newline in a name would end it.
void appendLcovName(std::string& out, std::string_view s) {
  // Carriage returns and newlines are replaced with '?' so a name stays on its record's one line.
  for (char c : s) out += (c == '\n' || c == '\r') ? '?' : c;
}

// Copies the name first and then replaces line breaks in place. The caller must reserve at least
// the name's size.
void putLcovName(TextRoom& q, std::string_view s) {
  char* p = q.at();
  std::memcpy(p, s.data(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    if (p[i] == '\n' || p[i] == '\r') p[i] = '?';
  q.to(p + s.size());
}

// The importer's holder of lines outside every function is no function to lcov.
bool fileScope(const ReportFunction& fn) { return fn.name == "(file scope)"; }

// Writes one record per file, from TN/SF through end_of_record. begin(), directory() and end() add
// nothing, so the output is just the concatenated records.
class LcovWriter : public ReportWriter {
 public:
  ErrorCode begin(const ReportHeader&, std::string&) override { return allOK; }
  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }
  ErrorCode file(const ReportFile& f, std::string& out) override {
    // TN is left with an empty test name, and SF gives the source path.
    out += "TN:\nSF:";
    appendLcovName(out, f.path);
    out += '\n';
    std::uint32_t hit = 0, functions = 0;
    {
      // A function's records: at most 17 bytes besides its name.
      TextRoom q(out);
      // All FN records come before the FNDA records. Both loops skip the file-scope holder, so FNF
      // counts only real functions.
      for (const ReportFunction& fn : f.functions) {
        if (fileScope(fn)) continue;
        // 17 bytes: "FNDA:" takes 5, a count up to 10 digits, then a comma and a newline. FN lines
        // need less.
        q.need(17 + fn.name.size()).lit("FN:").number(fn.firstLine).ch(',');
        putLcovName(q, fn.name);
        q.ch('\n');
      }
      for (const ReportFunction& fn : f.functions) {
        if (fileScope(fn)) continue;
        q.need(17 + fn.name.size()).lit("FNDA:").number(fn.calls).ch(',');
        putLcovName(q, fn.name);
        q.ch('\n');
        // A function counts as hit when it was called at least once.
        hit += fn.calls != 0;
        ++functions;
      }
      q.need(40).lit("FNF:").number(functions).lit("\nFNH:").number(hit).ch('\n');
    }
    std::uint32_t branches = 0, taken = 0;
    {
      // An outcome's record: at most 48 bytes.
      TextRoom q(out);
      for (const ReportLine& l : f.lines) {
        // Every outcome becomes a BRDA record: line, block 0, outcome index k, then taken count.
        for (std::uint32_t k = 0; k < l.outcomeCount; ++k) {
          const std::uint32_t n = f.outcomes[l.firstOutcome + k];
          // "BRDA:" takes 5 bytes, two numbers up to 10 digits each, ",0," takes 3, then one more
          // number and two separators: 40 bytes at most, within 48.
          q.need(48).lit("BRDA:").number(l.line).lit(",0,").number(k).ch(',');
          // lcov's "-": the line never ran, so its outcomes were never decided.
          if (l.hits == 0) {
            q.ch('-');
          } else {
            q.number(n);
          }
          q.ch('\n');
          ++branches;
          // An outcome counts as taken only if its line ran and its count is nonzero, matching the
          // "-" written above.
          taken += l.hits != 0 && n != 0;
        }
      }
    }
    // BRF and BRH are written only when the file has at least one outcome.
    if (branches != 0) {
      out += "BRF:";
      appendNumber(out, branches);
      out += "\nBRH:";
      appendNumber(out, taken);
      out += '\n';
    }
    std::uint32_t linesHit = 0;
    {
      // A line's record: at most 26 bytes.
      TextRoom q(out);
      for (const ReportLine& l : f.lines) {
        // "DA:" takes 3 bytes, two numbers up to 10 digits each, then a comma and a newline: 25
        // bytes at most.
        q.need(26).lit("DA:").number(l.line).ch(',').number(l.hits).ch('\n');
        linesHit += l.hits != 0;
      }
    }
    out += "LF:";
    // LF counts every line record, and LH counts those with at least one hit.
    appendNumber(out, f.lines.size());
    out += "\nLH:";
    appendNumber(out, linesHit);
    out += "\nend_of_record\n";
    return allOK;
  }
  ErrorCode end(std::string&) override { return allOK; }
  // The writer keeps no state, so a copy behaves the same as the original.
  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<LcovWriter>(*this); }
};

}  // namespace

// Each call returns a new writer with fresh state.
std::unique_ptr<ReportWriter> makeTextReportWriter() { return std::make_unique<TextWriter>(); }
std::unique_ptr<ReportWriter> makeJsonReportWriter() { return std::make_unique<JsonWriter>(); }
std::unique_ptr<ReportWriter> makeLcovReportWriter() { return std::make_unique<LcovWriter>(); }
