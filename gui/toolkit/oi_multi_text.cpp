// The multi-line text: content, attributes, selection, scrolling and glyphs.
#include "gui/toolkit/oi_multi_text.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>

#include "gui/toolkit/oi_scroll_bar.h"
#include "gui/toolkit/oi_text_font.h"
#include "gui/toolkit/oi_xstring.h"

namespace {

struct TextResources {
  String fontName;
  int rows;
  int columns;
  String foreground;
  String background;
  String selectForeground;
  String selectBackground;
  String separatorColor;
  String headingBackground;
  String highlightColor;
  Boolean backingStore;
};

// Two overloads: a string default is passed by pointer for XtRString, and an integer default is
// carried in the pointer itself for XtRImmediate.
XtPointer resDefault(const char* s) { return const_cast<char*>(s); }
XtPointer resDefault(long v) { return reinterpret_cast<XtPointer>(v); }

// Builds one XtResource entry that fills the named field of TextResources by its size and offset.
#define KG_RES(name, cls, type, field, deftype, def)                                                  \
  {oiStr(name), oiStr(cls), oiStr(type), sizeof(TextResources::field), XtOffsetOf(TextResources, field), \
   oiStr(deftype), resDefault(def)}

XtResource textResources[] = {
    KG_RES("fontName", "FontName", XtRString, fontName, XtRString, "DejaVu Sans Mono:size=10"),
    KG_RES("rows", "Rows", XtRInt, rows, XtRImmediate, 24),
    KG_RES("columns", "Columns", XtRInt, columns, XtRImmediate, 80),
    KG_RES("textForeground", "TextForeground", XtRString, foreground, XtRString, "black"),
    KG_RES("textBackground", "TextBackground", XtRString, background, XtRString, "white"),
    KG_RES("selectForeground", "SelectForeground", XtRString, selectForeground, XtRString, "white"),
    KG_RES("selectBackground", "SelectBackground", XtRString, selectBackground, XtRString, "#3465a4"),
    KG_RES("separatorColor", "SeparatorColor", XtRString, separatorColor, XtRString, "#8c8c8c"),
    KG_RES("headingBackground", "HeadingBackground", XtRString, headingBackground, XtRString, "#dfe5ee"),
    KG_RES("highlightColor", "HighlightColor", XtRString, highlightColor, XtRString, "#c00000"),
    KG_RES("backingStore", "BackingStore", XtRBoolean, backingStore, XtRImmediate, True),
};
#undef KG_RES

}  // namespace

// Resources are read only after adopt, because readResources needs widget(); the font it loads
// must exist before preferredSize can measure cells, so the 1x1 size set first is replaced by
// columns and rows of real cells.
OI_MultiText::OI_MultiText(Widget parent, const std::string& name) {
  registerActions();
  Arg args[6];
  int n = 0;
  XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
  XtSetArg(args[n], XmNmarginWidth, 0), ++n;
  XtSetArg(args[n], XmNmarginHeight, 0), ++n;
  XtSetArg(args[n], XmNtraversalOn, True), ++n;
  XtSetArg(args[n], XmNnavigationType, XmTAB_GROUP), ++n;
  Widget w = XmCreateDrawingArea(parent, oiStr(name.c_str()), args, n);
  adopt(w, name);
  readResources();
  XtVaSetValues(w, XmNbackground, bg_, XmNwidth, 1, XmNheight, 1, nullptr);
  int pw, ph;
  preferredSize(pw, ph);
  XtVaSetValues(w, XmNwidth, pw, XmNheight, ph, nullptr);
  XtAddCallback(w, XmNexposeCallback, exposeCB, this);
  XtAddCallback(w, XmNresizeCallback, resizeCB, this);
  XtAddEventHandler(w, StructureNotifyMask, False, visibilityHandler, this);
  overrideTranslations(defaultTranslations());
  XtManageChild(w);
}

// The loop ends only once each detach takes its bar out of bars_. Glyphs are cleared before the
// font, colours and GC, so their pixmaps go while the display objects are still held.
OI_MultiText::~OI_MultiText() {
  flushJob_.cancel();
  while (!bars_.empty()) bars_.back()->detach(this, false);
  glyphs_.clear();
  xftDraw_.reset();  // before the buffer it draws into
  buffer_.reset();
  gc_.reset();
  colors_.reset();
  font_.reset();
}

void OI_MultiText::widgetDestroyed() {
  // The server objects belong to the display, which is still open; free them now.
  flushJob_.cancel();
  xftDraw_.reset();
  buffer_.reset();
}

// Unconvertible colour names fall back to the screen's black or white pixel; a missing fontName
// becomes an empty string. rows and columns are clamped to 1..1000 and 1..5000.
void OI_MultiText::readResources() {
  Widget w = widget();
  TextResources r{};
  XtGetApplicationResources(w, &r, textResources, XtNumber(textResources), nullptr, 0);
  fontName_ = r.fontName ? r.fontName : "";
  rows_ = std::clamp(r.rows, 1, 1000);
  columns_ = std::clamp(r.columns, 1, 5000);
  backingStore_ = r.backingStore;
  Display* d = XtDisplay(w);
  Colormap cm = DefaultColormapOfScreen(XtScreen(w));
  unsigned long black = BlackPixelOfScreen(XtScreen(w)), white = WhitePixelOfScreen(XtScreen(w));
  fg_ = oiNamedPixel(d, cm, r.foreground, black);
  bg_ = oiNamedPixel(d, cm, r.background, white);
  selFg_ = oiNamedPixel(d, cm, r.selectForeground, white);
  selBg_ = oiNamedPixel(d, cm, r.selectBackground, black);
  separator_ = oiNamedPixel(d, cm, r.separatorColor, black);
  headingBg_ = oiNamedPixel(d, cm, r.headingBackground, white);
  highlight_ = oiNamedPixel(d, cm, r.highlightColor, black);
  font_ = std::make_unique<OI_TextFont>(d, XScreenNumberOfScreen(XtScreen(w)), fontName_);
  colors_ = std::make_unique<OI_XftColorCache>(d, DefaultVisualOfScreen(XtScreen(w)), cm);
}

// Nothing happens without a widget or when the name is unchanged. A new font changes the cell
// size, so the widget is resized to the preferred size again and every row is redrawn.
void OI_MultiText::setFontName(const std::string& name) {
  Widget w = widget();
  if (!w || name == fontName_) return;
  fontName_ = name;
  font_ = std::make_unique<OI_TextFont>(XtDisplay(w), XScreenNumberOfScreen(XtScreen(w)), fontName_);
  int pw, ph;
  preferredSize(pw, ph);
  XtVaSetValues(w, XmNwidth, pw, XmNheight, ph, nullptr);
  markAll();
  scheduleFlush();
}

// Without a widget there is no display to convert with, so the text colour comes back and `ok` is
// set to false.
unsigned long OI_MultiText::namedColor(const char* name, bool* ok) const {
  Widget w = widget();
  if (!w) {
    if (ok) *ok = false;
    return fg_;
  }
  return oiNamedPixel(XtDisplay(w), DefaultColormapOfScreen(XtScreen(w)), name, fg_, ok);
}

// 8 and 16 are the fallback cell sizes while no font is loaded.
int OI_MultiText::cellWidth() const { return font_ ? font_->cellWidth() : 8; }
int OI_MultiText::cellHeight() const { return font_ ? font_->cellHeight() : 16; }

// Only the stored value changes; the widget keeps its size until preferredSize is asked again.
void OI_MultiText::setRows(int rows) {
  rows_ = std::clamp(rows, 1, 1000);
}

void OI_MultiText::setColumns(int columns) {
  columns_ = std::clamp(columns, 1, 5000);
}

// Width has a margin on each side; for example 80 columns of 8 pixels give 80*8+2*2 = 644, and 24
// rows of 16 give 384.
void OI_MultiText::preferredSize(int& width, int& height) const {
  width = columns_ * cellWidth() + 2 * margin;
  height = rows_ * cellHeight();
}

uint32_t OI_MultiText::visibleLines() const {
  if (!widget()) return 0;
  // Read straight from the widget record: this is asked once per changed line, and a resource
  // lookup per call dominated rebuilding a large outline.
  Dimension h = widget()->core.height;
  // At least 1, even when the window is shorter than one cell.
  return std::max(1, h / cellHeight());
}

uint32_t OI_MultiText::visibleColumns() const {
  if (!widget()) return 0;
  Dimension w = 0;
  XtVaGetValues(widget(), XmNwidth, &w, nullptr);
  // Both margins are taken off first; for example a width of 644 with 8-pixel cells gives
  // (644-4)/8 = 80, and never less than 1.
  return std::max(1, (w - 2 * margin) / cellWidth());
}

OI_TextPos OI_MultiText::posAt(int x, int y) const {
  OI_TextPos p;
  p.line = lineAtY(y);
  // Adding half a cell rounds to the nearest boundary between characters: with 8-pixel cells and
  // margin 2, x = 7 gives (7-2+4)/8 = 1. The result is clamped to the end of the line.
  int col = (x - margin + cellWidth() / 2) / cellWidth();
  p.col = static_cast<uint32_t>(std::max(0, col)) + left_;
  p.col = std::min(p.col, lineLength(p.line));
  return p;
}

uint32_t OI_MultiText::lineAtY(int y) const {
  // Floor division for negative y, so points above the window map to rows above top_: with
  // 16-pixel cells, y = -1 and y = -16 give row -1, and y = -17 gives -2. The line is then clamped
  // to 0..lineCount()-1, or 0 on an empty text.
  int row = y < 0 ? -1 - (-y - 1) / cellHeight() : y / cellHeight();
  int64_t line = static_cast<int64_t>(top_) + row;
  if (line < 0) line = 0;
  uint32_t count = lineCount();
  if (count == 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(line, count - 1));
}

void OI_MultiText::cellRect(uint32_t line, uint32_t col, int& x, int& y) const {
  // Coordinates go negative for cells left of left_ or above top_.
  x = margin + (static_cast<int>(col) - static_cast<int>(left_)) * cellWidth();
  y = (static_cast<int>(line) - static_cast<int>(top_)) * cellHeight();
}

// ---------------------------------------------------------------- content

void OI_MultiText::insertLines(uint32_t before, uint32_t count) {
  insertLines(before, std::vector<std::string>(count));
}

void OI_MultiText::insertLines(uint32_t before, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  before = std::min(before, lineCount());
  uint32_t n = static_cast<uint32_t>(texts.size());
  model_.insertLines(before, texts);
  // Glyphs on lines at or after `before` move down with their lines.
  shiftGlyphs(before, n, before);
  if (before >= top_ && before < top_ + visibleLines() + 1) {
    int row = static_cast<int>(before - top_);
    shiftBuffer(row, row + static_cast<int>(n), static_cast<int>(visibleLines()) + 1 - row - static_cast<int>(n));
    markRows(before, before + n - 1);
  } else if (before < top_) {
    markAll();
  }
  contentChanged();
}

// The model returns how many lines it really deleted, and that clipped count is used from here on.
void OI_MultiText::deleteLines(uint32_t first, uint32_t count) {
  if (first >= lineCount() || count == 0) return;
  count = model_.deleteLines(first, count);
  shiftGlyphs(first + count, -static_cast<int64_t>(count), first);
  uint32_t vis = visibleLines() + 1;
  if (first >= top_ && first < top_ + vis) {
    int row = static_cast<int>(first - top_);
    int n = static_cast<int>(std::min<uint32_t>(count, vis - row));
    shiftBuffer(row + n, row, static_cast<int>(vis) - row - n);
    markRows(top_ + vis - n, top_ + vis - 1);
  } else if (first < top_) {
    markAll();
  }
  // Fewer lines may now leave blank space at the bottom, so the top is pulled back.
  clampTop();
  contentChanged();
}

// Out-of-range lines are ignored; only that one row is redrawn.
void OI_MultiText::setLine(uint32_t line, const std::string& text) {
  if (line >= lineCount()) return;
  model_.setLine(line, text);
  markRows(line, line);
  contentChanged();
}

void OI_MultiText::replaceTail(uint32_t line, uint32_t col, std::u32string_view text) {
  if (line >= lineCount()) return;
  model_.replaceTail(line, col, text);
  markRows(line, line);
  contentChanged();
}

void OI_MultiText::overwrite(uint32_t line, uint32_t col, const std::string& text) {
  if (line >= lineCount()) return;
  // The text is decoded from UTF-8 before it reaches the model.
  model_.overwrite(line, col, oiDecodeUtf8(text));
  markRows(line, line);
  contentChanged();
}

void OI_MultiText::clear() {
  model_.clear();
  // Glyphs are kept but lose their place, so they draw nowhere until moved.
  for (auto& g : glyphs_) g->line_ = OI_Glyph::noLine;
  top_ = left_ = 0;
  markAll();
  contentChanged();
}

void OI_MultiText::setLineSupplier(const OI_LineSupplier* supplier) {
  model_.setSupplier(supplier);
  for (auto& g : glyphs_) g->line_ = OI_Glyph::noLine;
  top_ = left_ = 0;
  markAll();
  contentChanged();
}

void OI_MultiText::linesChanged(uint32_t first, uint32_t last) {
  model_.supplierChanged();
  // A reversed range is accepted and swapped.
  if (last < first) std::swap(first, last);
  markRows(first, last);
  contentChanged();
}

void OI_MultiText::allLinesChanged() {
  // The number of lines may have shrunk, so the top is clamped before a full redraw.
  model_.supplierChanged();
  clampTop();
  markAll();
  contentChanged();
}

void OI_MultiText::contentChanged() {
  // Scroll bars are brought up to date by the next flush, not here.
  barsStale_ = true;
  scheduleFlush();
}

// Entry 0 stands for "no colour" and is never matched or handed out for a pixel; the search starts
// at 1. When the table has reached 0xFFFF entries, unknown pixels get 0.
uint16_t OI_MultiText::colorIndex(unsigned long pixel) {
  for (size_t i = 1; i < colorTable_.size(); ++i)
    if (colorTable_[i] == pixel) return static_cast<uint16_t>(i);
  if (colorTable_.size() >= 0xFFFF) return 0;
  colorTable_.push_back(pixel);
  return static_cast<uint16_t>(colorTable_.size() - 1);
}

unsigned long OI_MultiText::colorOf(uint16_t index) const {
  // Indexes past the table give pixel 0.
  return index < colorTable_.size() ? colorTable_[index] : 0;
}

void OI_MultiText::setAttributes(uint32_t line, uint32_t col, uint32_t count, uint8_t flags, unsigned long fg,
                                 unsigned long bg) {
  OI_CharAttr a;
  a.flags = flags;
  // A colour is stored only when its flag bit is set.
  if (flags & OI_attrForeground) a.fg = colorIndex(fg);
  if (flags & OI_attrBackground) a.bg = colorIndex(bg);
  model_.setAttributes(line, col, count, a);
  markRows(line, line);
  // Only a redraw is scheduled: unlike the content changes, this does not mark the scroll bars
  // stale.
  scheduleFlush();
}

void OI_MultiText::clearAttributes(uint32_t line) {
  // Lines with no attributes are left alone, which spares a redraw.
  if (!model_.hasAttributes(line)) return;
  model_.clearAttributes(line);
  markRows(line, line);
  scheduleFlush();
}

// ---------------------------------------------------------------- selection

void OI_MultiText::setSelection(OI_TextPos start, OI_TextPos end) {
  if (end < start) std::swap(start, end);
  // The rows of the old selection are marked before it is replaced and the rows of the new one
  // after, so both get redrawn.
  if (model_.hasSelection()) markRows(model_.selectionStart().line, model_.selectionEnd().line);
  model_.setSelection(start, end);
  if (model_.hasSelection()) markRows(start.line, end.line);
  scheduleFlush();
}

void OI_MultiText::selectLines(uint32_t first, uint32_t last) {
  if (last < first) std::swap(first, last);
  // The end is column 0 of the line after `last`, so `last` counts as selected past its end, and
  // drawRow paints it to the window's edge.
  setSelection({first, 0}, {last + 1, 0});
}

void OI_MultiText::clearSelection() {
  if (!model_.hasSelection()) return;
  markRows(model_.selectionStart().line, model_.selectionEnd().line);
  model_.clearSelection();
  scheduleFlush();
}

// ---------------------------------------------------------------- scrolling

void OI_MultiText::clampTop() {
  uint32_t vis = visibleLines();
  // For example 100 lines with 30 visible give a largest top of 70; a text that fits gives 0.
  uint32_t maxTop = lineCount() > vis ? lineCount() - vis : 0;
  if (top_ > maxTop) setTopLine(maxTop);
}

void OI_MultiText::setTopLine(uint32_t line) {
  uint32_t vis = visibleLines();
  uint32_t maxTop = lineCount() > vis ? lineCount() - vis : 0;
  line = std::min(line, maxTop);
  if (line == top_) return;
  // For a short scroll the rows that stay are moved in the buffer and only the newly shown lines
  // are drawn: scrolling down by 3 with 21 rows moves rows 3..20 to 0..17 and marks the last 3
  // lines. A jump of a screenful or more redraws everything.
  int64_t delta = static_cast<int64_t>(line) - top_;
  int rows = static_cast<int>(vis) + 1;
  top_ = line;
  if (delta > 0 && delta < rows) {
    shiftBuffer(static_cast<int>(delta), 0, rows - static_cast<int>(delta));
    markRows(top_ + rows - static_cast<uint32_t>(delta), top_ + rows - 1);
  } else if (delta < 0 && -delta < rows) {
    shiftBuffer(0, static_cast<int>(-delta), rows + static_cast<int>(delta));
    markRows(top_, top_ + static_cast<uint32_t>(-delta) - 1);
  } else {
    markAll();
  }
  // The whole window takes the buffer's contents at the next flush.
  copyFrom_ = 0;
  copyTo_ = rows;
  barsStale_ = true;
  scheduleFlush();
  // The loop goes over a copy, so it stays valid if a bar changes bars_ while it is told about the
  // scroll.
  for (OI_ScrollBar* bar : std::vector<OI_ScrollBar*>(bars_))
    if (bar->vertical()) bar->textScrolled(this);
  if (onScroll) oiGuard("scroll", onScroll);
}

void OI_MultiText::setLeftColumn(uint32_t col) {
  // The limit comes from the longest line; horizontal scrolling always redraws every row rather
  // than shifting the buffer.
  uint32_t maxLeft = model_.maxLineLength() > visibleColumns() ? model_.maxLineLength() - visibleColumns() : 0;
  col = std::min(col, maxLeft);
  if (col == left_) return;
  left_ = col;
  markAll();
  barsStale_ = true;
  scheduleFlush();
  for (OI_ScrollBar* bar : std::vector<OI_ScrollBar*>(bars_))
    if (!bar->vertical()) bar->textScrolled(this);
  if (onScroll) oiGuard("scroll", onScroll);
}

void OI_MultiText::showLine(uint32_t line) {
  uint32_t vis = visibleLines();
  if (line < top_) setTopLine(line);
  else if (line >= top_ + vis) setTopLine(line - vis + 1);
}

void OI_MultiText::scrollLines(int delta) {
  // A negative result is clamped to 0; setTopLine clamps the other end.
  int64_t t = static_cast<int64_t>(top_) + delta;
  setTopLine(static_cast<uint32_t>(std::max<int64_t>(0, t)));
}

// One line stays on screen as context, and a page is at least one line.
void OI_MultiText::pageDown() { scrollLines(std::max(1, static_cast<int>(visibleLines()) - 1)); }
void OI_MultiText::pageUp() { scrollLines(-std::max(1, static_cast<int>(visibleLines()) - 1)); }

// ---------------------------------------------------------------- glyphs

OI_Glyph* OI_MultiText::addGlyph(const std::string& name, uint32_t line, uint32_t col, const unsigned char* bits,
                                 int width, int height, const unsigned long* color) {
  // Null without a widget, without bits, or with a size that is not positive.
  if (!widget() || !bits || width <= 0 || height <= 0) return nullptr;
  auto g = std::make_unique<OI_Glyph>();
  g->text_ = this;
  g->name_ = name;
  g->line_ = line;
  g->col_ = col;
  g->width_ = width;
  g->height_ = height;
  // Rows of whole bytes, as XCreateBitmapFromData reads them.
  g->bits_.assign(bits, bits + static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height));
  g->isBitmap_ = true;
  if (color) {
    g->color_ = *color;
    g->hasColor_ = true;
  }
  // The text keeps ownership; the pointer holds until removeGlyph or the text's destruction.
  OI_Glyph* raw = g.get();
  glyphs_.push_back(std::move(g));
  markRows(line, line);
  scheduleFlush();
  return raw;
}

OI_Glyph* OI_MultiText::addPixmapGlyph(const std::string& name, uint32_t line, uint32_t col, OI_Pixmap image,
                                       OI_Pixmap mask, int width, int height) {
  if (!widget() || !image) return nullptr;
  auto g = std::make_unique<OI_Glyph>();
  g->text_ = this;
  g->name_ = name;
  g->line_ = line;
  g->col_ = col;
  g->width_ = width;
  g->height_ = height;
  g->image_ = std::move(image);
  g->mask_ = std::move(mask);
  g->isBitmap_ = false;
  OI_Glyph* raw = g.get();
  glyphs_.push_back(std::move(g));
  markRows(line, line);
  scheduleFlush();
  return raw;
}

void OI_MultiText::moveGlyph(OI_Glyph* glyph, uint32_t line, uint32_t col) {
  // A glyph may be moved to noLine to hide it; the old and new rows are both redrawn.
  if (!glyph || (glyph->line_ == line && glyph->col_ == col)) return;
  if (glyph->line_ != OI_Glyph::noLine) markRows(glyph->line_, glyph->line_);
  glyph->line_ = line;
  glyph->col_ = col;
  if (line != OI_Glyph::noLine) markRows(line, line);
  scheduleFlush();
}

// Unknown pointers are ignored; after erase the glyph is destroyed and the caller's pointer no
// longer refers to it.
void OI_MultiText::removeGlyph(OI_Glyph* glyph) {
  auto it = std::find_if(glyphs_.begin(), glyphs_.end(), [glyph](const auto& g) { return g.get() == glyph; });
  if (it == glyphs_.end()) return;
  if (glyph->line_ != OI_Glyph::noLine) markRows(glyph->line_, glyph->line_);
  glyphs_.erase(it);
  scheduleFlush();
}

OI_Glyph* OI_MultiText::glyphAt(int x, int y) const {
  // Glyphs are tried in the order they were added, and the first hit wins. The vertical offset
  // centres the glyph in its cell, as drawGlyphs does: a 10-pixel glyph in a 16-pixel row starts 3
  // pixels down.
  for (const auto& g : glyphs_) {
    if (g->line_ == OI_Glyph::noLine || !isLineVisible(g->line_)) continue;
    int gx, gy;
    cellRect(g->line_, g->col_, gx, gy);
    gy += (cellHeight() - g->height_) / 2;
    if (x >= gx && x < gx + g->width_ && y >= gy && y < gy + g->height_) return g.get();
  }
  return nullptr;
}

// For deletions `deleteEnd` is the first deleted line and `from` the first line after the deleted
// block; for insertions only `from` and the positive delta matter.
void OI_MultiText::shiftGlyphs(uint32_t from, int64_t delta, uint32_t deleteEnd) {
  for (auto& g : glyphs_) {
    if (g->line_ == OI_Glyph::noLine) continue;
    if (delta < 0 && g->line_ >= deleteEnd && g->line_ < from) g->line_ = OI_Glyph::noLine;  // its line went
    else if (g->line_ >= from) g->line_ = static_cast<uint32_t>(g->line_ + delta);
  }
}

void OI_MultiText::updateBars() {
  // The flag is cleared before the bars run, so any marking they cause is not lost.
  barsStale_ = false;
  for (OI_ScrollBar* bar : bars_) bar->update();
}
