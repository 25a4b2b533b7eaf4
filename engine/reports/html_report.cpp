// The HTML report: index.html as the writer's streamed text, a page per file written here.
#include "engine/reports/html_report.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

#include "engine/reports/html_report_folder.h"
#include "engine/reports/report_writers.h"
#include "engine/sources/code_set.h"
#include "engine/sources/src_file.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 character at the start of s, 0 for none.
std::size_t utf8Char(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // Surrogates, C1 controls and the noncharacters U+FFFE/U+FFFF are no text of a page.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

// Text as HTML character data or a quoted attribute value: always UTF-8 of characters a page
// may hold, whatever the bytes were; tabs kept (the source keeps its layout).
void appendHtml(std::string& out, std::string_view text) {
  std::size_t i = 0, plain = 0;
  auto flush = [&] {
    out.append(text.substr(plain, i - plain));
  };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"') {
      ++i;
      continue;
    }
    if (c == '\t') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t n = utf8Char(text.substr(i))) {
        i += n;
        continue;
      }
    }
    flush();
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += kReplacement; break;
    }
    plain = ++i;
  }
  flush();
}

void appendNumber(std::string& out, std::uint64_t v) { out += std::to_string(v); }

std::string percentText(std::uint32_t part, std::uint32_t whole) {
  return whole == 0 ? "-" : reportPercent(part, whole) + "%";
}

// A cell "part/whole" sorted by the whole, then one with the percentage sorted by it.
void appendRateCells(std::string& out, std::uint32_t part, std::uint32_t whole, bool known = true) {
  if (!known) {
    out += "<td data-v=\"-1\">-</td>";
    return;
  }
  out += "<td data-v=\"";
  appendNumber(out, whole);
  out += "\">";
  appendNumber(out, part);
  out += '/';
  appendNumber(out, whole);
  out += "</td>";
}

void appendPercentCell(std::string& out, std::uint32_t part, std::uint32_t whole, bool known = true) {
  if (!known || whole == 0) {
    out += "<td data-v=\"-1\">-</td>";
    return;
  }
  out += "<td data-v=\"" + reportPercent(part, whole) + "\">" + reportPercent(part, whole) + "%</td>";
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:1em 2em;color:#111;background:#fff}\n"
    "table{border-collapse:collapse;margin:0.5em 0}\n"
    "th,td{padding:0.1em 0.6em;text-align:right}\n"
    "th{background:#e4e4e4}\n"
    "td:first-child,th:first-child,table.files td:nth-child(2),table.functions td:first-child{text-align:left}\n"
    "table.files th{cursor:pointer;user-select:none}\n"
    "table.files th[aria-sort=ascending]::after{content:\" \\25B2\"}\n"
    "table.files th[aria-sort=descending]::after{content:\" \\25BC\"}\n"
    "table.files tbody tr:nth-child(even),table.functions tbody tr:nth-child(even){background:#f4f4f4}\n"
    "table.source{font-family:monospace;font-size:0.9em;border-spacing:0}\n"
    "table.source td{padding:0 0.5em;white-space:pre;tab-size:8;-moz-tab-size:8}\n"
    "table.source td:nth-child(1){color:#777}\n"
    "table.source td:nth-child(5){text-align:left;width:100%}\n"
    "tr.unused td{background:#222;color:#fff}\n"
    "tr.dead td{background:#555;color:#eee}\n"
    "tr.tested td{background:#1f5a45;color:#fff}\n"
    "tr.inspected td{background:#2d4473;color:#fff}\n"
    "tr.partly td{background:gold;color:#000}\n"
    "tr.changed td:first-child{border-left:0.4em solid #2a6fdb}\n"
    "tr:target td{outline:1px solid #2a6fdb}\n"
    "p.missing{font-weight:bold}\n";

// Sorting by a heading and the path filter; the table reads the same without them.
const char kScript[] =
    "(function () {\n"
    "  var table = document.getElementById('files');\n"
    "  if (!table) return;\n"
    "  var body = table.tBodies[0];\n"
    "  var heads = table.tHead.rows[0].cells;\n"
    "  var sortedBy = -1, ascending = true;\n"
    "  function key(row, i, numeric) {\n"
    "    var cell = row.cells[i];\n"
    "    var v = cell.getAttribute('data-v');\n"
    "    if (v === null) v = cell.textContent;\n"
    "    return numeric ? parseFloat(v) : v.toLowerCase();\n"
    "  }\n"
    "  function sortBy(i) {\n"
    "    var numeric = heads[i].getAttribute('data-type') === 'num';\n"
    "    ascending = sortedBy === i ? !ascending : true;\n"
    "    sortedBy = i;\n"
    "    var rows = Array.prototype.slice.call(body.rows);\n"
    "    var keyed = rows.map(function (r, k) { return [key(r, i, numeric), k, r]; });\n"
    "    keyed.sort(function (a, b) {\n"
    "      var d = a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;\n"
    "      return (ascending ? d : -d) || a[1] - b[1];\n"
    "    });\n"
    "    var list = document.createDocumentFragment();\n"
    "    keyed.forEach(function (e) { list.appendChild(e[2]); });\n"
    "    body.appendChild(list);\n"
    "    for (var k = 0; k < heads.length; ++k) heads[k].removeAttribute('aria-sort');\n"
    "    heads[i].setAttribute('aria-sort', ascending ? 'ascending' : 'descending');\n"
    "  }\n"
    "  Array.prototype.forEach.call(heads, function (h, i) {\n"
    "    h.tabIndex = 0;\n"
    "    h.addEventListener('click', function () { sortBy(i); });\n"
    "    h.addEventListener('keydown', function (e) {\n"
    "      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(i); }\n"
    "    });\n"
    "  });\n"
    "  var box = document.getElementById('filterbox');\n"
    "  var filter = document.getElementById('filter');\n"
    "  var shown = document.getElementById('shown');\n"
    "  if (!box || !filter) return;\n"
    "  box.hidden = false;\n"
    "  function apply() {\n"
    "    var want = filter.value.toLowerCase(), count = 0;\n"
    "    Array.prototype.forEach.call(body.rows, function (r) {\n"
    "      var keep = r.getAttribute('data-path').toLowerCase().indexOf(want) >= 0;\n"
    "      r.hidden = !keep;\n"
    "      if (keep) ++count;\n"
    "    });\n"
    "    shown.textContent = count + ' of ' + body.rows.length + ' files';\n"
    "  }\n"
    "  filter.addEventListener('input', apply);\n"
    "  apply();\n"
    "})();\n";

// The page's name: readable from the file's name, unique by a hash of its whole path, and
// the same for the same path on any thread.
std::string pageName(const std::string& path, std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  std::string out;
  for (unsigned char c : name.substr(0, 40)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    out += safe ? static_cast<char>(c) : '_';
  }
  char hex[24];
  snprintf(hex, sizeof hex, "-%016llx.html", static_cast<unsigned long long>(h));
  return out + hex;
}

// The report never asks: a source it cannot find is reported as missing.
class NoPrompts : public SourcePrompter {
 public:
  bool askFileName(const std::string&, std::string&) override { return false; }
  bool askContinue(const std::string&) override { return true; }
  ChangedFileAnswer askChangedFile(const std::string&, bool) override { return ChangedFileAnswer::cancel; }
  void showError(const std::string&, ErrorCode) override {}
};

// EUC text (the display form of Japanese sources) as UTF-8; what cannot be converted is
// left for the escaping to show as U+FFFD.
class EucToUtf8 {
 public:
  EucToUtf8() : cd_(iconv_open("UTF-8", "EUC-JP")) {}
  ~EucToUtf8() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  EucToUtf8(const EucToUtf8&) = delete;
  EucToUtf8& operator=(const EucToUtf8&) = delete;
  void convert(const std::string& in, std::string& out) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      out = in;
      return;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // A byte that spells nothing: passed on as it is, to become U+FFFD.
        out += '\x80';
        ++src;
        --left;
      }
    }
  }

 private:
  iconv_t cd_;
};

// A page's file and the text on its way there: it goes out in pieces, so that a large
// source never stands whole in memory.
class PageFile {
 public:
  PageFile(const std::string& path, std::string& text) : path_(path), text_(text), to_(std::fopen(path.c_str(), "w")) {
    text_.clear();
    if (!to_) error_ = errno;
  }
  ~PageFile() {
    if (to_) std::fclose(to_);
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  bool opened() const { return to_ != nullptr; }
  void drain(bool all = false) {
    if (text_.size() < (std::size_t(1) << 18) && !all) return;
    if (error_ == 0 && std::fwrite(text_.data(), 1, text_.size(), to_) != text_.size()) error_ = errno ? errno : EIO;
    text_.clear();
  }
  ErrorCode close() {
    drain(true);
    if (std::fclose(to_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    to_ = nullptr;
    return result();
  }
  ErrorCode result() const {
    return error_ == 0 ? ErrorCode(allOK) : systemError(fileWriteFailed, error_, "cannot write %s", path_.c_str());
  }

 private:
  const std::string& path_;
  std::string& text_;
  FILE* to_;
  int error_ = 0;
};

class HtmlWriter : public ReportWriter {
 public:
  explicit HtmlWriter(std::string folder) : folder_(std::move(folder)) {}

  ErrorCode begin(const ReportHeader& h, std::string& out) override {
    adjusted_ = h.adjusted;
    branchData_ = h.branchData;
    changeData_ = h.changeData;
    total_ = h.total;
    ErrorCode rc = writeReportFolderFile(folder_ + "/kestrel.css", kStyle);
    if (rc == allOK) rc = writeReportFolderFile(folder_ + "/kestrel.js", kScript);
    if (rc == allOK && mkdir((folder_ + "/files").c_str(), 0777) != 0 && errno != EEXIST)
      rc = systemError(fileWriteFailed, errno, "cannot make %s/files", folder_.c_str());
    if (rc != allOK) return rc;
    char when[40] = "";
    const std::time_t generated = static_cast<std::time_t>(h.generated);
    std::tm tm{};
    if (gmtime_r(&generated, &tm)) strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &tm);
    head(out, "Coverage report", "");
    out += "<h1>Coverage report</h1>\n<p>";
    appendNumber(out, h.files);
    out += h.files == 1 ? " file in " : " files in ";
    appendNumber(out, h.directories);
    out += h.directories == 1 ? " directory" : " directories";
    out += ", made ";
    out += when;
    if (!h.dataFiles.empty()) {
      out += " from ";
      for (std::size_t k = 0; k < h.dataFiles.size(); ++k) {
        if (k > 0) out += ", ";
        appendHtml(out, h.dataFiles[k]);
      }
    }
    out += ". Adjusted figures leave out unused lines marked dead code and count unused lines marked tested or "
           "inspected as used.";
    if (changeData_) {
      out += " Changed lines are measured against ";
      appendHtml(out, h.changeLabel);
      out += '.';
    }
    out += "</p>\n";
    totals(out, h.total);
    out += "<p id=\"filterbox\" hidden><label>Filter paths: <input id=\"filter\" type=\"search\" "
           "autocomplete=\"off\"></label> <span id=\"shown\"></span></p>\n"
           "<table id=\"files\" class=\"files\">\n<thead><tr><th data-type=\"text\">Directory</th>"
           "<th data-type=\"text\">File</th><th data-type=\"num\">Lines</th><th data-type=\"num\">Lines %</th>"
           "<th data-type=\"num\">Adjusted %</th><th data-type=\"num\">Functions</th>"
           "<th data-type=\"num\">Branches</th>";
    if (changeData_) out += "<th data-type=\"num\">Changed</th><th data-type=\"num\">Changed %</th>";
    out += "</tr></thead>\n<tbody>\n";
    return allOK;
  }

  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }

  ErrorCode file(const ReportFile& file, std::string& out) override {
    const std::string page = pageName(file.path, file.name);
    ErrorCode rc = writePage(file, folder_ + "/files/" + page);
    if (rc != allOK) return rc;
    const ReportFigures& f = file.figures;
    out += "<tr data-path=\"";
    appendHtml(out, file.path);
    out += "\"><td>";
    appendHtml(out, file.directory);
    out += "</td><td><a href=\"files/" + page + "\">";
    appendHtml(out, file.name);
    out += "</a></td>";
    figureCells(out, f);
    out += "</tr>\n";
    return allOK;
  }

  ErrorCode end(std::string& out) override {
    out += "</tbody>\n<tfoot><tr><th>Total</th><th></th>";
    figureCells(out, total_);
    out += "</tr></tfoot>\n</table>\n<script src=\"kestrel.js\"></script>\n</body>\n</html>\n";
    return allOK;
  }

  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<HtmlWriter>(*this); }

 private:
  static void head(std::string& out, std::string_view title, const char* up) {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    appendHtml(out, title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"";
    out += up;
    out += "kestrel.css\">\n</head>\n<body>\n";
  }

  void figureCells(std::string& out, const ReportFigures& f) const {
    appendRateCells(out, f.usedLines(false), f.lineTotal(false));
    appendPercentCell(out, f.usedLines(false), f.lineTotal(false));
    appendPercentCell(out, f.usedLines(true), f.lineTotal(true));
    appendRateCells(out, reportUsedFuncs(f, adjusted_), reportFuncTotal(f, adjusted_));
    appendRateCells(out, f.branchesTaken, f.branches, branchData_);
    if (changeData_) {
      appendRateCells(out, f.changed.coveredLines(adjusted_), f.changed.total(adjusted_));
      appendPercentCell(out, f.changed.coveredLines(adjusted_), f.changed.total(adjusted_));
    }
  }

  // The totals of the report or of one file: used, total and percent, actual and adjusted.
  void totals(std::string& out, const ReportFigures& f) const {
    out += "<table class=\"totals\">\n<thead><tr><th></th><th>Used</th><th>Total</th><th>%</th>"
           "<th>Adjusted used</th><th>Adjusted total</th><th>Adjusted %</th></tr></thead>\n<tbody>\n";
    auto row = [&](const char* what, std::uint32_t used, std::uint32_t all, std::uint32_t adjUsed,
                   std::uint32_t adjAll, bool known) {
      out += "<tr><th>";
      out += what;
      out += "</th>";
      if (!known) {
        out += "<td>-</td><td>-</td><td>-</td><td>-</td><td>-</td><td>-</td></tr>\n";
        return;
      }
      out += "<td>" + std::to_string(used) + "</td><td>" + std::to_string(all) + "</td><td>" +
             percentText(used, all) + "</td><td>" + std::to_string(adjUsed) + "</td><td>" + std::to_string(adjAll) +
             "</td><td>" + percentText(adjUsed, adjAll) + "</td></tr>\n";
    };
    row("Lines", f.usedLines(false), f.lineTotal(false), f.usedLines(true), f.lineTotal(true), true);
    row("Functions", reportUsedFuncs(f, false), reportFuncTotal(f, false), reportUsedFuncs(f, true),
        reportFuncTotal(f, true), true);
    row("Branches", f.branchesTaken, f.branches, f.branchesTaken, f.branches, branchData_);
    if (changeData_)
      row("Changed lines", f.changed.coveredLines(false), f.changed.total(false), f.changed.coveredLines(true),
          f.changed.total(true), true);
    out += "</tbody>\n</table>\n";
  }

  // One line's row: its anchor, classes, count, mark, branches and text.
  void lineRow(std::string& out, const ReportFile& file, std::uint32_t number, const ReportLine* code,
               bool changed, const std::string* text) {
    out += "<tr id=\"L";
    appendNumber(out, number);
    out += '"';
    const char* kind = nullptr;
    bool partly = false;
    if (code) {
      if (code->hits > 0) kind = "used";
      else if (code->mark == 'D') kind = "dead";
      else if (code->mark == 'T') kind = "tested";
      else if (code->mark == 'I') kind = "inspected";
      else kind = "unused";
      if (code->hits > 0)
        for (std::uint32_t k = 0; k < code->outcomeCount && !partly; ++k)
          partly = file.outcomes[code->firstOutcome + k] == 0;
    }
    if (kind || changed) {
      out += " class=\"";
      if (kind) out += kind;
      if (partly) out += " partly";
      if (changed) out += kind ? " changed" : "changed";
      out += '"';
    }
    out += "><td>";
    appendNumber(out, number);
    out += "</td><td>";
    if (code) appendNumber(out, code->hits);
    out += "</td><td>";
    if (code && code->mark) out += code->mark;
    out += "</td><td>";
    if (code && code->outcomeCount > 0) {
      std::uint32_t taken = 0;
      for (std::uint32_t k = 0; k < code->outcomeCount; ++k) taken += file.outcomes[code->firstOutcome + k] > 0;
      appendNumber(out, taken);
      out += '/';
      appendNumber(out, code->outcomeCount);
    }
    out += "</td>";
    if (text) {
      out += "<td>";
      appendHtml(out, *text);
      out += "</td>";
    }
    out += "</tr>\n";
  }

  ErrorCode writePage(const ReportFile& file, const std::string& path) {
    PageFile page(path, page_);
    if (!page.opened()) return page.result();
    std::string& out = page_;
    head(out, file.path, "../");
    out += "<p><a href=\"../index.html\">Coverage report</a></p>\n<h1>";
    appendHtml(out, file.path);
    out += "</h1>\n";
    totals(out, file.figures);
    if (file.changed && !file.uncoveredChanged.empty()) {
      out += "<p>Changed lines not covered: ";
      appendHtml(out, lineRunsText(file.uncoveredChanged));
      out += ".</p>\n";
    }
    functionTable(out, file);
    sourceTable(page, file);
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return page.close();
  }

  void functionTable(std::string& out, const ReportFile& file) const {
    if (file.functions.empty()) return;
    out += "<h2>Functions</h2>\n<table class=\"functions\">\n<thead><tr><th>Function</th><th>Calls</th>"
           "<th>Lines</th><th>Lines %</th><th>Adjusted %</th><th>Branches</th></tr></thead>\n<tbody>\n";
    for (const ReportFunction& fn : file.functions) {
      out += "<tr><td><a href=\"#L" + std::to_string(fn.firstLine) + "\">";
      appendHtml(out, fn.name);
      out += "</a></td><td>" + std::to_string(fn.calls) + "</td><td>" + std::to_string(fn.lines - fn.unusedLines) +
             "/" + std::to_string(fn.lines) + "</td><td>" + percentText(fn.lines - fn.unusedLines, fn.lines) +
             "</td><td>" + percentText(fn.adjLines - fn.adjUnusedLines, fn.adjLines) + "</td><td>" +
             (branchData_ && fn.branches > 0 ? std::to_string(fn.branchesTaken) + "/" + std::to_string(fn.branches)
                                             : std::string("-")) +
             "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
  }

  // The source as the viewer finds it, a row a line; the lines with code alone when it cannot
  // be found. The table is left open for the page's end.
  void sourceTable(PageFile& page, const ReportFile& file) {
    std::string& out = page_;
    NoPrompts noPrompts;
    SrcFile src;
    const bool found = src.openForReading(file.path, "", 0, noPrompts) == allOK;
    out += "<h2>Source</h2>\n";
    if (!found) {
      out += "<p class=\"missing\">The source was not found: ";
      appendHtml(out, file.path);
      out += ". Only the lines with code are listed.</p>\n";
    }
    out += "<table class=\"source\">\n<thead><tr><th>Line</th><th>Count</th><th>Mark</th><th>Branches</th>";
    if (found) out += "<th>Source</th>";
    out += "</tr></thead>\n<tbody>\n";
    std::size_t nextCode = 0, nextChanged = 0;
    auto isChanged = [&](std::uint32_t l) {
      while (nextChanged < file.changedLines.size() && file.changedLines[nextChanged] < l) ++nextChanged;
      return nextChanged < file.changedLines.size() && file.changedLines[nextChanged] == l;
    };
    auto codeAt = [&](std::uint32_t l) -> const ReportLine* {
      while (nextCode < file.lines.size() && file.lines[nextCode].line < l) ++nextCode;
      return nextCode < file.lines.size() && file.lines[nextCode].line == l ? &file.lines[nextCode] : nullptr;
    };
    std::uint32_t number = 0;
    if (found) {
      std::unique_ptr<EucToUtf8> convert;
      if (src.displayCodeSet() == codeSetEuc) convert = std::make_unique<EucToUtf8>();
      std::string bytes, text;
      bool ended = false;
      while (src.readRawLine(bytes, ended)) {
        ++number;
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        if (convert) {
          convert->convert(bytes, text);
        } else {
          text.swap(bytes);
        }
        lineRow(out, file, number, codeAt(number), isChanged(number), &text);
        page.drain();
      }
      src.closeReading();
    }
    // Lines the data have past the source's end (or all of them, without the source).
    static const std::string none;
    for (std::size_t k = nextCode; k < file.lines.size(); ++k) {
      if (file.lines[k].line <= number) continue;
      lineRow(out, file, file.lines[k].line, &file.lines[k], isChanged(file.lines[k].line), found ? &none : nullptr);
      page.drain();
    }
  }

  std::string folder_;
  bool adjusted_ = false;
  bool branchData_ = false;
  bool changeData_ = false;
  ReportFigures total_;
  std::string page_;
};

}  // namespace

std::unique_ptr<ReportWriter> makeHtmlWriter(const std::string& folder) { return std::make_unique<HtmlWriter>(folder); }
