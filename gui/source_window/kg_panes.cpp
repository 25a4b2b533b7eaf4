// The panes of the annotated source window, drawing their lines from the window's model.
#include "gui/source_window/kg_panes.h"

#include <algorithm>
#include <cstdio>

#include "engine/settings/resource_table.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_multi_text.h"

namespace {

// Each byte becomes one code point of its own value, with no UTF-8 decoding, so it suits the ASCII
// cells of counts, branches, line numbers and markers; source text goes through oiDecodeUtf8Append
// instead.
void appendAscii(const std::string& text, std::u32string& out) {
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
}

}  // namespace

KG_OI_ScrollText::KG_OI_ScrollText(Widget parent, const std::string& name) : QR_OI_ScrollText(parent, name) {}

KG_OI_ScrollText::~KG_OI_ScrollText() = default;

// ---- KG_AnnotationPane

KG_AnnotationPane::KG_AnnotationPane(Widget gang, const std::string& name, const KG_DetailModel& model,
                                     OI_Label* title)
    : KG_OI_ScrollText(gang, name), model_(model), title_(title) {}

KG_AnnotationPane::~KG_AnnotationPane() {
  // The text must not ask a supplier that is going away.
  if (text()) text()->setLineSupplier(nullptr);
}

// Records the text widget's own colours as the normal pair; resolve falls back to this pair, so
// every subclass calls this before its own resolve calls.
void KG_AnnotationPane::initColors() {
  normal_.fg = text()->foreground();
  normal_.bg = text()->background();
  normal_.attr.flags = OI_attrForeground | OI_attrBackground;
  normal_.attr.fg = text()->colorIndexFor(normal_.fg);
  normal_.attr.bg = text()->colorIndexFor(normal_.bg);
}

uint32_t KG_AnnotationPane::lineCount() const { return model_.lineCount(); }

uint32_t KG_AnnotationPane::visibleLineCount() const { return text()->visibleLines(); }

uint32_t KG_AnnotationPane::firstVisibleLine() const { return text()->topLine() + 1; }

// The pane's heading label is managed and unmanaged together with it, so hiding a column also
// removes its title.
void KG_AnnotationPane::setShown(bool on) {
  if (on) {
    if (title_) title_->manage();
    manage();
  } else {
    if (title_) title_->unmanage();
    unmanage();
  }
}

bool KG_AnnotationPane::shown() const { return isManaged(); }

// Turns one colour setting into a pair: "reverse" takes the other normal colour, "default" or
// empty keeps the normal one, and a name the widget can't resolve also falls back to normal. For
// example, ("reverse", "reverse") yields the normal colours swapped.
KG_ColorPair KG_AnnotationPane::resolve(const std::string& foreground, const std::string& background) {
  auto one = [&](const std::string& value, bool isForeground) {
    if (value == "reverse") return isForeground ? normal_.bg : normal_.fg;
    if (value == "default" || value.empty()) return isForeground ? normal_.fg : normal_.bg;
    bool ok = false;
    unsigned long pixel = text()->namedColor(value.c_str(), &ok);
    return ok ? pixel : (isForeground ? normal_.fg : normal_.bg);
  };
  KG_ColorPair p;
  p.fg = one(foreground, true);
  p.bg = one(background, false);
  p.attr.flags = OI_attrForeground | OI_attrBackground;
  p.attr.fg = text()->colorIndexFor(p.fg);
  p.attr.bg = text()->colorIndexFor(p.bg);
  return p;
}

// Replaces any earlier attributes with `length` copies of the same run.
void KG_AnnotationPane::paint(std::vector<OI_CharAttr>& attrs, uint32_t length, const KG_ColorPair& colors) {
  attrs.assign(length, colors.attr);
}

// ---- KG_SrcPane

KG_SrcPane::KG_SrcPane(Widget gang, const std::string& name, const KG_DetailModel& model, OI_Label* title,
                       Shows shows)
    : KG_AnnotationPane(gang, name, model, title), shows_(shows) {
  // The source's width is measured when a text is loaded.
  width_ = shows == Shows::counts ? 4 : shows == Shows::branches ? static_cast<uint32_t>(kBranchCellWidth) : 1;
}

// The six pairs are stored in the order colorsOf reads them; the two must change together.
void KG_SrcPane::initColors() {
  KG_AnnotationPane::initColors();
  const KG_Settings& s = kgSettings();
  colors_[0] = resolve(s.usedLineForeground.value, s.usedLineBackground.value);
  colors_[1] = resolve(s.unusedLineForeground.value, s.unusedLineBackground.value);
  colors_[2] = resolve(s.deadcodeLineForeground.value, s.deadcodeLineBackground.value);
  colors_[3] = resolve(s.testedLineForeground.value, s.testedLineBackground.value);
  colors_[4] = resolve(s.inspectedLineForeground.value, s.inspectedLineBackground.value);
  colors_[5] = resolve(s.partlyTakenLineForeground.value, s.partlyTakenLineBackground.value);
}

KG_ColorPair KG_SrcPane::colorsOf(KG_LineHighlight h) const {
  switch (h) {
    case KG_LineHighlight::used: return colors_[0];
    case KG_LineHighlight::unused: return colors_[1];
    case KG_LineHighlight::deadcode: return colors_[2];
    case KG_LineHighlight::tested: return colors_[3];
    case KG_LineHighlight::inspected: return colors_[4];
    case KG_LineHighlight::partlyTaken: return colors_[5];
    case KG_LineHighlight::none: break;
  }
  return normal_;
}

// Resetting the cached line makes the next supplyAttrs re-measure rather than trust a length kept
// from the previous text.
void KG_SrcPane::measure() {
  switch (shows_) {
    case Shows::counts: width_ = 4; break;
    case Shows::branches: width_ = static_cast<uint32_t>(kBranchCellWidth); break;
    case Shows::source: width_ = static_cast<uint32_t>(model_.longestDisplayLine()); break;
  }
  lastLine_ = UINT32_MAX;
}

// Keeps the length in code points of the line just supplied, so supplyAttrs can size its run
// without producing the text again.
void KG_SrcPane::supplyLine(uint32_t line, std::u32string& chars) const {
  if (shows_ == Shows::counts) {
    appendAscii(model_.countCell(line), chars);
  } else if (shows_ == Shows::branches) {
    appendAscii(model_.branchCell(line), chars);
  } else {
    oiDecodeUtf8Append(model_.displayLine(line), chars);
  }
  lastLine_ = line;
  lastLength_ = static_cast<uint32_t>(chars.size());
}

// Unhighlighted lines get no attributes and draw in the default colours. For any other line, the
// text is produced again into a scratch string unless it was the last one supplied. The run is
// capped at kDisplayLineLimit: a 120-character line is coloured over 120 cells when the limit is
// larger.
void KG_SrcPane::supplyAttrs(uint32_t line, std::vector<OI_CharAttr>& attrs) const {
  attrs.clear();
  const KG_LineHighlight h = model_.highlight(line);
  if (h == KG_LineHighlight::none) return;
  if (lastLine_ != line) {
    std::u32string chars;
    supplyLine(line, chars);
  }
  paint(attrs, std::min<uint32_t>(lastLength_, static_cast<uint32_t>(kDisplayLineLimit)), colorsOf(h));
}

// ---- KG_LineNumbers

KG_LineNumbers::KG_LineNumbers(Widget gang, const std::string& name, const KG_DetailModel& model,
                               OI_Label* title, const KG_SrcPane& source)
    : KG_AnnotationPane(gang, name, model, title), source_(source) {
  // Provisional width until measure takes the model's line number width.
  width_ = 5;
}

void KG_LineNumbers::initColors() {
  KG_AnnotationPane::initColors();
  const KG_Settings& s = kgSettings();
  changed_ = resolve(s.changedLineForeground.value, s.changedLineBackground.value);
}

// The numbers column takes its view from the source pane so that it scrolls in step with the text.
uint32_t KG_LineNumbers::visibleLineCount() const { return source_.visibleLineCount(); }

uint32_t KG_LineNumbers::firstVisibleLine() const { return source_.firstVisibleLine(); }

void KG_LineNumbers::measure() {
  width_ = model_.lineNumberWidth();
  text()->setColumns(static_cast<int>(width_));
}

// Right-aligned to the measured width and shown 1-based: with width 5, index 41 prints "   42".
void KG_LineNumbers::supplyLine(uint32_t line, std::u32string& chars) const {
  char buf[16];
  snprintf(buf, sizeof buf, "%*u", static_cast<int>(width_), line + 1);
  appendAscii(buf, chars);
}

// current_ is 1-based and 0 means no current line. The current line is drawn in reverse video and
// takes precedence over the changed-line colour.
void KG_LineNumbers::supplyAttrs(uint32_t line, std::vector<OI_CharAttr>& attrs) const {
  attrs.clear();
  if (current_ == 0 || line + 1 != current_) {
    if (model_.changedHighlight(line)) paint(attrs, width_, changed_);
    return;
  }
  KG_ColorPair reversed = normal_;
  std::swap(reversed.attr.fg, reversed.attr.bg);
  paint(attrs, width_, reversed);
}

// Both the old and the new current line are redrawn, turned into 0-based indexes; a zero on either
// side is skipped.
void KG_LineNumbers::setCurrentLine(uint32_t line) {
  const uint32_t previous = current_;
  current_ = line;
  if (previous != 0) text()->linesChanged(previous - 1, previous - 1);
  if (line != 0) text()->linesChanged(line - 1, line - 1);
}

// ---- KG_AdjustmentsPane

KG_AdjustmentsPane::KG_AdjustmentsPane(Widget gang, const std::string& name, const KG_DetailModel& model,
                                       OI_Label* title)
    : KG_AnnotationPane(gang, name, model, title) {
  width_ = 5;
}

void KG_AdjustmentsPane::initColors() {
  KG_AnnotationPane::initColors();
  const KG_Settings& s = kgSettings();
  dubious_ = resolve(s.dubiousAdjustmentForeground.value, s.dubiousAdjustmentBackground.value);
}

std::string KG_AdjustmentsPane::markerText(std::uint32_t flags) const { return kgMarkerText(flags); }

// Dubious lines are marked only while the highlightDubiousAdjustments setting is on.
bool KG_AdjustmentsPane::markLine(uint32_t index) const {
  return kgSettings().highlightDubiousAdjustments.value && model_.dubious(index);
}

// Lines the model has no state for get an empty cell.
void KG_AdjustmentsPane::supplyLine(uint32_t line, std::u32string& chars) const {
  if (const LineState* s = model_.lineState(line)) appendAscii(markerText(s->flags), chars);
}

// The dubious colour covers a fixed five cells, the pane's width, whatever the marker's length.
void KG_AdjustmentsPane::supplyAttrs(uint32_t line, std::vector<OI_CharAttr>& attrs) const {
  attrs.clear();
  if (markLine(line)) paint(attrs, 5, dubious_);
}
