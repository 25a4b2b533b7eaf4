// A test display that keeps lines and glyphs from the calls alone, as the real one, and logs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/outline/qr_outline_display.h"
#include "engine/outline/qr_outline_object.h"

// Stands in for the outline display in tests: it rebuilds its text lines and glyphs only from the
// calls it receives, and notes most calls as strings in log. A call that addresses a line it does
// not hold goes into faults instead of failing, so a test can check screen(), take_log() and
// faults afterwards.
class RecordingDisplay : public QR_OutlineDisplay {
 public:
  // A glyph sits at a fixed screen line and column; row lets row_changed and annotation_removed
  // find it again, and insert_lines and delete_lines shift its line.
  struct Glyph {
    QR_OutlineObject* row;
    std::uint32_t line;
    std::uint32_t column;
    std::string name;
  };

  // When destroyed is given, the destructor sets it to true so a test can see the display was
  // deleted; window_height is how many lines from top count as visible.
  explicit RecordingDisplay(bool* destroyed = nullptr, std::uint32_t window_height = 1000)
      : height(window_height), destroyed_(destroyed) {}
  ~RecordingDisplay() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  // What the user sees: each text line with the glyphs drawn over it ('>' collapsed,
  // 'v' expanded, '?' any other).
  std::vector<std::string> screen() const {
    std::vector<std::string> out = lines;
    for (const Glyph& g : glyphs) {
      if (g.line >= out.size()) continue;
      std::string& s = out[g.line];
      // A glyph right of the text pads the line with spaces: a glyph at column 6 on "ab" gives
      // "ab", four spaces, then the glyph as the seventh character.
      if (s.size() <= g.column) s.resize(g.column + 1, ' ');
      s[g.column] = glyphChar(g.name);
    }
    return out;
  }

  // The calls noted since the last look, then forgotten.
  std::vector<std::string> take_log() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  void insert_lines(std::uint32_t first, std::uint32_t count) override {
    log.push_back("insert " + std::to_string(first) + " " + std::to_string(count));
    // An insert past the end is noted as a fault and done as an append, so the test goes on and
    // reports it.
    if (first > lines.size()) {
      faults.push_back("insert past the end at " + std::to_string(first));
      first = static_cast<std::uint32_t>(lines.size());
    }
    lines.insert(lines.begin() + first, count, std::string());
    for (Glyph& g : glyphs) {
      if (g.line >= first) g.line += count;
    }
  }

  void delete_lines(std::uint32_t first, std::uint32_t count) override {
    log.push_back("delete " + std::to_string(first) + " " + std::to_string(count));
    // The sum is taken in 64 bits so a huge count cannot wrap past the check; a delete past the
    // end changes nothing.
    if (std::uint64_t(first) + count > lines.size()) {
      faults.push_back("delete past the end at " + std::to_string(first));
      return;
    }
    lines.erase(lines.begin() + first, lines.begin() + first + count);
    std::erase_if(glyphs, [&](const Glyph& g) { return g.line >= first && g.line < first + count; });
    for (Glyph& g : glyphs) {
      if (g.line >= first + count) g.line -= count;
    }
  }

  void set_line(std::uint32_t depth, std::uint32_t line, const char* text, QR_OutlineObject*) override {
    // Only lines already opened by insert_lines can be drawn; the text starts at the depth's text
    // column, so depth 2 puts nine spaces before it.
    if (line >= lines.size()) {
      faults.push_back("drawing line " + std::to_string(line) + " that was never opened");
      return;
    }
    lines[line] = std::string(text_column(depth), ' ') + expand_tabs(text, tab_width);
  }

  // A row's text with its tabs spread to the next stop, as the display draws it.
  static std::string expand_tabs(const char* text, std::uint32_t width) {
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
      if (*p != '\t') {
        out += *p;
      } else {
        // A tab adds at least one space and stops at the next multiple of width, counted from the
        // start of the row's own text and not the indent: "ab\tc" at width 8 becomes "ab", six
        // spaces, "c".
        do out += ' '; while (out.size() % width != 0);
      }
    }
    return out;
  }

  // A row's glyph sits three columns left of its text at the same depth: at depth 1 the glyph is
  // at column 3 and the text at 6.
  std::uint32_t glyph_column(std::uint32_t depth) override { return 3 * depth; }
  std::uint32_t text_column(std::uint32_t depth) override { return 3 * depth + 3; }
  void set_tab_stops(std::uint32_t width) override { tab_width = width == 0 ? 8 : width; }

  void row_changed(QR_OutlineObject* row) override {
    ++row_changed_calls;
    // The row's old glyphs are dropped first, so calling again for the same row never leaves
    // duplicates.
    std::erase_if(glyphs, [&](const Glyph& g) { return g.row == row; });
    const std::uint32_t first = row->first_line();
    if (first == QR_OutlineObject::kNoLine || row->line_count() == 0 || !row->annotations()) return;
    const std::uint32_t depth = row->depth();
    for (QR_OutlineAnnotation* a : *row->annotations()) {
      if (a->line() >= row->line_count()) continue;
      // Glyphs on the row's later lines show only while it is expanded.
      if (a->line() > 0 && !row->is_expanded()) continue;
      std::uint32_t column = a->column();
      if (column == 0) column = glyph_column(a->line() == 0 ? depth : depth + 1);
      glyphs.push_back(Glyph{row, first + a->line(), column, a->name_text()});
    }
  }

  void annotation_removed(QR_OutlineObject* row, QR_OutlineAnnotation* a) override {
    log.push_back(std::string("annotation removed ") + a->name_text());
    // An annotation with column 0 removes every glyph of its name on the row, whatever the glyph's
    // column.
    std::erase_if(glyphs, [&](const Glyph& g) {
      return g.row == row && g.name == a->name_text() &&
             (a->column() == 0 || g.column == a->column());
    });
  }

  bool is_line_visible(std::uint32_t line) override { return line >= top && line < top + height; }
  void show_line(std::uint32_t line) override {
    log.push_back("show_line " + std::to_string(line));
    if (line < top) top = line;
    if (line >= top + height) top = line - height + 1;
  }
  void make_visible(QR_OutlineObject* row) override { log.push_back("make_visible " + name(row)); }
  void to_top(QR_OutlineObject* row) override {
    log.push_back("to_top " + name(row));
    top = row->first_line();
  }
  void row_selected(QR_OutlineObject* row) override { log.push_back("selected " + name(row)); }
  void row_deselected(QR_OutlineObject* row) override { log.push_back("deselected " + name(row)); }
  void begin_action(const char* n) override { log.push_back(std::string("begin_action ") + n); }
  void end_action(const char* n) override { log.push_back(std::string("end_action ") + n); }
  void before_row_action(QR_OutlineObject* row, const char* n) override {
    log.push_back("before " + name(row) + " " + n);
  }
  void after_row_action(QR_OutlineObject* row, const char* n) override {
    log.push_back("after " + name(row) + " " + n);
  }
  void begin_update() override {}
  void end_update() override {}
  void actions_changed() override { ++actions_changed_calls; }

  // A row is named in the log by its first line's text; a row without that text gives "(root)".
  static std::string name(QR_OutlineObject* row) {
    if (row == nullptr) return "(none)";
    const char* t = row->line_text(0);
    return t ? t : "(root)";
  }

  std::vector<std::string> lines;
  std::vector<Glyph> glyphs;
  std::vector<std::string> log;
  std::vector<std::string> faults;
  std::uint32_t top = 0;
  std::uint32_t height;
  std::uint32_t tab_width = 8;
  int actions_changed_calls = 0;
  int row_changed_calls = 0;

  // How a glyph of that name is drawn on the screen.
  static char glyphChar(const std::string& n) {
    // rfind at position 0 only matches at the start, so this is a prefix test on the annotation's
    // name.
    return n.rfind("QR_OutlineExpand", 0) == 0 ? '>' : n.rfind("QR_OutlineCollapse", 0) == 0 ? 'v' : '?';
  }

 private:
  bool* destroyed_;
};
