// The HTML report: index.html as the writer's streamed text, a page per file written here.
#include "engine/reports/html_report.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/reports/html_report_folder.h"
#include "engine/reports/report_writers.h"
#include "engine/sources/code_set.h"
#include "engine/sources/src_file.h"
#include "engine/support/open_for_reading.h"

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
    "td:first-child,th:first-child,table.functions td:first-child{text-align:left}\n"
    "table.files th{cursor:pointer;user-select:none}\n"
    "table.files th[aria-sort=ascending]::after{content:\" \\25B2\"}\n"
    "table.files th[aria-sort=descending]::after{content:\" \\25BC\"}\n"
    "nav{margin:0.5em 0}\n"
    "nav.parts a,nav.parts b{margin-right:0.6em}\n"
    "table.files tr.dir td:first-child{font-weight:bold}\n"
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
    "    shown.textContent = count + ' of ' + body.rows.length + ' rows';\n"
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

// The report's directories as a tree under the longest path they share, each with a page of
// its own (the root's is the index). A directory without files of its own and with a single
// directory below it is no step of the tree: its child is shown under its parent as "a/b/",
// so that a deep layout does not make the reader click through empty levels.
struct DirNode {
  std::string path;       // ends in "/" (empty for a root of relative names)
  std::string shown;      // the name under its parent in the tree, "b/" or "a/b/"
  std::string page;       // from the report's folder: "index.html", "dirs/NAME.html"
  int parent = -1;        // the node it is shown under
  std::vector<int> dirs;  // the nodes shown under it, by path
  ReportFigures figures;  // everything below it
};

struct DirTree {
  std::vector<DirNode> nodes;  // the root first
  std::unordered_map<std::string, int> byPath;  // every directory of the report to its node
  // The nodes from the root down to `node`.
  std::vector<int> chain(int node) const {
    std::vector<int> up;
    for (; node >= 0; node = nodes[node].parent) up.push_back(node);
    return {up.rbegin(), up.rend()};
  }
};

DirTree buildDirTree(const std::vector<ReportDirectory>& dirs) {
  std::string root;
  for (std::size_t k = 0; k < dirs.size(); ++k) {
    const std::string& name = dirs[k].name;
    if (k == 0) {
      root = name.substr(0, name.rfind('/') + 1);
      continue;
    }
    std::size_t n = 0;
    while (n < root.size() && n < name.size() && root[n] == name[n]) ++n;
    root.resize(n);
    root.resize(root.rfind('/') == std::string::npos ? 0 : root.rfind('/') + 1);
  }
  // Every level first, then the levels that are steps of the tree.
  struct Level {
    std::string path;
    int parent;
    int children = 0;
    bool files = false;
    ReportFigures figures;
  };
  std::vector<Level> all{Level{root, -1, 0, false, {}}};
  std::unordered_map<std::string, int> index{{root, 0}};
  for (const ReportDirectory& d : dirs) {
    int at = 0;
    for (std::size_t slash = d.name.find('/', root.size()); slash != std::string::npos;
         slash = d.name.find('/', slash + 1)) {
      std::string path = d.name.substr(0, slash + 1);
      auto [it, added] = index.try_emplace(path, static_cast<int>(all.size()));
      if (added) {
        all.push_back(Level{std::move(path), at, 0, false, {}});
        ++all[at].children;
      }
      at = it->second;
    }
    all[at].files = true;
    for (int up = at; up >= 0; up = all[up].parent) addReportFigures(all[up].figures, d.figures);
  }
  DirTree tree;
  std::vector<int> nodeOf(all.size(), -1);
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Level& l = all[k];
    if (k > 0 && !l.files && l.children == 1) continue;
    int parent = l.parent;
    while (parent > 0 && nodeOf[parent] < 0) parent = all[parent].parent;
    DirNode n;
    n.path = l.path;
    n.figures = l.figures;
    if (k == 0) {
      n.page = "index.html";
    } else {
      n.parent = nodeOf[parent];
      n.shown = l.path.substr(all[parent].path.size());
      const std::string_view name(l.path.data(), l.path.size() - 1);
      n.page = "dirs/" + pageName(l.path, name.substr(name.rfind('/') + 1));
    }
    nodeOf[k] = static_cast<int>(tree.nodes.size());
    tree.nodes.push_back(std::move(n));
  }
  // Parents come before their children in `all`, so a node's parent is placed before it.
  for (std::size_t k = 1; k < tree.nodes.size(); ++k) tree.nodes[tree.nodes[k].parent].dirs.push_back(static_cast<int>(k));
  for (DirNode& n : tree.nodes)
    std::sort(n.dirs.begin(), n.dirs.end(), [&](int a, int b) { return tree.nodes[a].path < tree.nodes[b].path; });
  for (const ReportDirectory& d : dirs) tree.byPath[d.name] = nodeOf[index.at(d.name)];
  return tree;
}

// How many lines the file has, when it may have more than `atMost`: a file of no more bytes
// cannot. 0 when it cannot be read (the lines read later decide then).
std::uint32_t linesBeyond(const std::string& path, std::uint32_t atMost) {
  const int fd = openRegularFile(path);
  if (fd < 0) return 0;
  struct stat st{};
  std::uint32_t lines = 0;
  if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(atMost)) {
    char buf[1 << 16];
    char last = '\n';
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
      for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))); ++p) ++lines;
      last = buf[n - 1];
    }
    if (last != '\n') ++lines;
  }
  close(fd);
  return lines;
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

// A source's page holds this many of its lines; a longer source goes on in parts of as many,
// so that no page grows past a few hundred kilobytes however long the file is.
constexpr std::uint32_t kLinesPerPart = 2000;

// A source with more functions than this and more than one part lists on each part the
// functions that begin in it, rather than all of them on the first.
constexpr std::size_t kFunctionsOnFirstPart = 500;

// The name of part `k` (from 0) of a file's page.
std::string partName(const std::string& page, std::uint32_t k) {
  if (k == 0) return page;
  return page.substr(0, page.size() - 5) + "-" + std::to_string(k + 1) + ".html";
}

class HtmlWriter : public ReportWriter {
 public:
  explicit HtmlWriter(std::string folder) : folder_(std::move(folder)) {}

  ErrorCode begin(const ReportHeader& h, std::string& out) override {
    adjusted_ = h.adjusted;
    branchData_ = h.branchData;
    changeData_ = h.changeData;
    shared_ = std::make_shared<Shared>();
    shared_->tree = buildDirTree(h.dirs);
    shared_->files.resize(shared_->tree.nodes.size());
    ErrorCode rc = writeReportFolderFile(folder_ + "/kestrel.css", kStyle);
    if (rc == allOK) rc = writeReportFolderFile(folder_ + "/kestrel.js", kScript);
    for (const char* sub : {"/files", "/dirs"})
      if (rc == allOK && mkdir((folder_ + sub).c_str(), 0777) != 0 && errno != EEXIST)
        rc = systemError(fileWriteFailed, errno, "cannot make %s%s", folder_.c_str(), sub);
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
    if (!shared_->tree.nodes[0].path.empty()) {
      out += " under ";
      appendHtml(out, shared_->tree.nodes[0].path);
    }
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
    return allOK;
  }

  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }

  ErrorCode file(const ReportFile& file, std::string&) override {
    const auto at = shared_->tree.byPath.find(file.directory);
    const int node = at == shared_->tree.byPath.end() ? 0 : at->second;
    FileEntry entry{file.path, file.name, pageName(file.path, file.name), file.figures};
    ErrorCode rc = writePage(file, node, entry.page);
    if (rc != allOK) return rc;
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->files[node].push_back(std::move(entry));
    return allOK;
  }

  // The directories' pages, and the root's listing as the rest of the index.
  ErrorCode end(std::string& out) override {
    const DirTree& tree = shared_->tree;
    for (auto& files : shared_->files)
      std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    std::string page;
    for (std::size_t k = 1; k < tree.nodes.size(); ++k) {
      const DirNode& n = tree.nodes[k];
      page.clear();
      head(page, n.path, "../");
      crumbs(page, static_cast<int>(k), "../", nullptr);
      page += "<h1>";
      appendHtml(page, n.path);
      page += "</h1>\n";
      totals(page, n.figures);
      listing(page, static_cast<int>(k), "../");
      page += "<script src=\"../kestrel.js\"></script>\n</body>\n</html>\n";
      ErrorCode rc = writeReportFolderFile(folder_ + "/" + n.page, page);
      if (rc != allOK) return rc;
    }
    listing(out, 0, "");
    out += "<script src=\"kestrel.js\"></script>\n</body>\n</html>\n";
    return allOK;
  }

  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<HtmlWriter>(*this); }

 private:
  struct FileEntry {
    std::string path, name, page;
    ReportFigures figures;
  };
  // What the copies that format stretches on other threads share with the writer: the tree,
  // and each directory's files as their pages are written.
  struct Shared {
    DirTree tree;
    std::mutex lock;
    std::vector<std::vector<FileEntry>> files;  // by node
  };

  static void head(std::string& out, std::string_view title, const char* up) {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    appendHtml(out, title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"";
    out += up;
    out += "kestrel.css\">\n</head>\n<body>\n";
  }

  // The way from the index down to a directory (and to a file in it, when named): each step a
  // link but the page's own.
  void crumbs(std::string& out, int node, const char* up, const std::string* file) const {
    const DirTree& tree = shared_->tree;
    out += "<nav class=\"crumbs\">";
    const std::vector<int> chain = tree.chain(node);
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const DirNode& n = tree.nodes[chain[k]];
      const std::string_view label = k == 0 ? std::string_view("Coverage report") : n.shown;
      if (k > 0) out += " / ";
      if (k + 1 == chain.size() && !file) {
        appendHtml(out, label);
        break;
      }
      out += "<a href=\"";
      out += up;
      out += n.page;
      out += "\">";
      appendHtml(out, label);
      out += "</a>";
    }
    if (file) {
      out += " / ";
      appendHtml(out, *file);
    }
    out += "</nav>\n";
  }

  // A directory's table: the directories shown under it, then its own files, each row with
  // its figures; sorted and filtered by the script, readable without it.
  void listing(std::string& out, int node, const char* up) const {
    const DirTree& tree = shared_->tree;
    out += "<p id=\"filterbox\" hidden><label>Filter paths: <input id=\"filter\" type=\"search\" "
           "autocomplete=\"off\"></label> <span id=\"shown\"></span></p>\n"
           "<table id=\"files\" class=\"files\">\n<thead><tr><th data-type=\"text\">Name</th>"
           "<th data-type=\"num\">Lines</th><th data-type=\"num\">Lines %</th>"
           "<th data-type=\"num\">Adjusted %</th><th data-type=\"num\">Functions</th>"
           "<th data-type=\"num\">Branches</th>";
    if (changeData_) out += "<th data-type=\"num\">Changed</th><th data-type=\"num\">Changed %</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (int d : tree.nodes[node].dirs) {
      const DirNode& n = tree.nodes[d];
      out += "<tr class=\"dir\" data-path=\"";
      appendHtml(out, n.path);
      out += "\"><td><a href=\"";
      out += up;
      out += n.page;
      out += "\">";
      appendHtml(out, n.shown);
      out += "</a></td>";
      figureCells(out, n.figures);
      out += "</tr>\n";
    }
    for (const FileEntry& f : shared_->files[node]) {
      out += "<tr data-path=\"";
      appendHtml(out, f.path);
      out += "\"><td><a href=\"";
      out += up;
      out += "files/" + f.page + "\">";
      appendHtml(out, f.name);
      out += "</a></td>";
      figureCells(out, f.figures);
      out += "</tr>\n";
    }
    out += "</tbody>\n<tfoot><tr><th>Total</th>";
    figureCells(out, tree.nodes[node].figures);
    out += "</tr></tfoot>\n</table>\n";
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

  // A file's page: its figures, functions and source, the source in parts of kLinesPerPart
  // lines when it is longer, each part a page of its own after the first.
  ErrorCode writePage(const ReportFile& file, int node, const std::string& page) {
    NoPrompts noPrompts;
    SrcFile src;
    const bool found = src.openForReading(file.path, "", 0, noPrompts) == allOK;
    std::uint32_t last = file.lines.empty() ? 0 : file.lines.back().line;
    if (found) last = std::max(last, linesBeyond(src.foundName(), kLinesPerPart));
    const std::uint32_t parts = std::max<std::uint32_t>(1, (last + kLinesPerPart - 1) / kLinesPerPart);
    std::uint32_t part = 0;
    auto pagePath = [&](std::uint32_t k) { return folder_ + "/files/" + partName(page, k); };
    std::string path = pagePath(0);
    auto pageFile = std::make_unique<PageFile>(path, page_);
    if (!pageFile->opened()) return pageFile->result();
    std::string& out = page_;
    head(out, file.path, "../");
    crumbs(out, node, "../", &file.name);
    out += "<h1>";
    appendHtml(out, file.path);
    out += "</h1>\n";
    totals(out, file.figures);
    if (file.changed && !file.uncoveredChanged.empty()) {
      out += "<p>Changed lines not covered: ";
      appendHtml(out, lineRunsText(file.uncoveredChanged));
      out += ".</p>\n";
    }
    const bool functionsByPart = parts > 1 && file.functions.size() > kFunctionsOnFirstPart;
    if (functionsByPart) {
      out += "<p>" + std::to_string(file.functions.size()) +
             " functions: each part of the source lists those that begin in it.</p>\n";
    }
    functionTable(out, file, page, parts, functionsByPart ? 0 : kAllParts);
    out += "<h2>Source</h2>\n";
    if (!found) {
      out += "<p class=\"missing\">The source was not found: ";
      appendHtml(out, file.path);
      out += ". Only the lines with code are listed.</p>\n";
    }
    partsNav(out, page, 0, parts, last);
    sourceHead(out, found);
    ErrorCode rc = allOK;
    // Closes the part being written and starts the next, until the one that holds `line`.
    auto reach = [&](std::uint32_t line) {
      while (rc == allOK && line > (part + 1) * kLinesPerPart && part + 1 < parts) {
        out += "</tbody>\n</table>\n";
        partsNav(out, page, part, parts, last);
        out += "</body>\n</html>\n";
        rc = pageFile->close();
        if (rc != allOK) return;
        ++part;
        path = pagePath(part);
        pageFile = std::make_unique<PageFile>(path, page_);
        if (!pageFile->opened()) {
          rc = pageFile->result();
          return;
        }
        const std::string from = std::to_string(part * kLinesPerPart + 1);
        const std::string to = std::to_string(std::min(last, (part + 1) * kLinesPerPart));
        head(out, file.path + " lines " + from + "-" + to, "../");
        crumbs(out, node, "../", &file.name);
        out += "<h1>";
        appendHtml(out, file.path);
        out += "</h1>\n<p>Lines " + from + " to " + to + " of " + std::to_string(last) + ".</p>\n";
        if (functionsByPart) functionTable(out, file, page, parts, part);
        partsNav(out, page, part, parts, last);
        sourceHead(out, found);
      }
    };
    sourceRows(pageFile, file, src, found, reach, rc);
    reach(last + kLinesPerPart);  // the parts that no line reached
    if (rc != allOK) return rc;
    out += "</tbody>\n</table>\n";
    if (parts > 1) partsNav(out, page, part, parts, last);
    out += "</body>\n</html>\n";
    return pageFile->close();
  }

  // Links to every part of a long source's page, the part shown named without one.
  static void partsNav(std::string& out, const std::string& page, std::uint32_t shown, std::uint32_t parts,
                       std::uint32_t last) {
    if (parts < 2) return;
    out += "<nav class=\"parts\">Lines: ";
    for (std::uint32_t k = 0; k < parts; ++k) {
      const std::string range =
          std::to_string(k * kLinesPerPart + 1) + "-" + std::to_string(std::min(last, (k + 1) * kLinesPerPart));
      if (k == shown) {
        out += "<b>" + range + "</b> ";
      } else {
        out += "<a href=\"" + partName(page, k) + "\">" + range + "</a> ";
      }
    }
    out += "</nav>\n";
  }

  static void sourceHead(std::string& out, bool found) {
    out += "<table class=\"source\">\n<thead><tr><th>Line</th><th>Count</th><th>Mark</th><th>Branches</th>";
    if (found) out += "<th>Source</th>";
    out += "</tr></thead>\n<tbody>\n";
  }

  static constexpr std::uint32_t kAllParts = ~0u;

  // The functions that begin in part `shown` of the page, or all of them (kAllParts, on the
  // first part), each linked to its first line.
  void functionTable(std::string& out, const ReportFile& file, const std::string& page, std::uint32_t parts,
                     std::uint32_t shown) const {
    auto partOf = [&](const ReportFunction& fn) {
      return fn.firstLine == 0 ? 0 : std::min((fn.firstLine - 1) / kLinesPerPart, parts - 1);
    };
    if (std::none_of(file.functions.begin(), file.functions.end(),
                     [&](const ReportFunction& fn) { return shown == kAllParts || partOf(fn) == shown; }))
      return;
    out += "<h2>Functions</h2>\n<table class=\"functions\">\n<thead><tr><th>Function</th><th>Calls</th>"
           "<th>Lines</th><th>Lines %</th><th>Adjusted %</th><th>Branches</th></tr></thead>\n<tbody>\n";
    for (const ReportFunction& fn : file.functions) {
      const std::uint32_t part = partOf(fn);
      if (shown != kAllParts && part != shown) continue;
      out += "<tr><td>";
      if (fn.firstLine > 0) {
        const bool here = shown == kAllParts ? part == 0 : true;
        out += "<a href=\"" + (here ? std::string() : partName(page, part)) + "#L" +
               std::to_string(fn.firstLine) + "\">";
        appendHtml(out, fn.name);
        out += "</a>";
      } else {
        appendHtml(out, fn.name);
      }
      out += "</td><td>" + std::to_string(fn.calls) + "</td><td>" + std::to_string(fn.lines - fn.unusedLines) +
             "/" + std::to_string(fn.lines) + "</td><td>" + percentText(fn.lines - fn.unusedLines, fn.lines) +
             "</td><td>" + percentText(fn.adjLines - fn.adjUnusedLines, fn.adjLines) + "</td><td>" +
             (branchData_ && fn.branches > 0 ? std::to_string(fn.branchesTaken) + "/" + std::to_string(fn.branches)
                                             : std::string("-")) +
             "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
  }

  // The source as the viewer finds it, a row a line; the lines with code alone when it cannot
  // be found. `reach` moves on to the part a line belongs in.
  template <typename Reach>
  void sourceRows(const std::unique_ptr<PageFile>& page, const ReportFile& file, SrcFile& src, bool found,
                  Reach& reach, const ErrorCode& rc) {
    std::string& out = page_;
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
      while (rc == allOK && src.readRawLine(bytes, ended)) {
        ++number;
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        if (convert) {
          convert->convert(bytes, text);
        } else {
          text.swap(bytes);
        }
        reach(number);
        if (rc != allOK) break;
        lineRow(out, file, number, codeAt(number), isChanged(number), &text);
        page->drain();
      }
      src.closeReading();
    }
    // Lines the data have past the source's end (or all of them, without the source).
    static const std::string none;
    for (std::size_t k = nextCode; k < file.lines.size() && rc == allOK; ++k) {
      if (file.lines[k].line <= number) continue;
      reach(file.lines[k].line);
      if (rc != allOK) break;
      lineRow(out, file, file.lines[k].line, &file.lines[k], isChanged(file.lines[k].line), found ? &none : nullptr);
      page->drain();
    }
  }

  std::string folder_;
  bool adjusted_ = false;
  bool branchData_ = false;
  bool changeData_ = false;
  std::string page_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<ReportWriter> makeHtmlWriter(const std::string& folder) { return std::make_unique<HtmlWriter>(folder); }
