// The multi-line text's drawing: redisplay holds, dirty rows, the back buffer, glyphs, events.
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <vector>

#include "gui/toolkit/oi_multi_text.h"
#include "gui/toolkit/oi_text_font.h"

// Holds nest: each hold needs its own release.
void OI_MultiText::holdRedisplay() { ++hold_; }

void OI_MultiText::releaseRedisplay() {
  // Extra releases are ignored, so the count never goes below 0.
  if (hold_ == 0) return;
  if (--hold_ == 0) scheduleFlush();
}

// flush itself draws nothing while held.
void OI_MultiText::redisplay() { flush(); }

void OI_MultiText::markRows(uint32_t firstLine, uint32_t lastLine) {
  if (lastLine < top_) return;
  uint32_t rows = visibleLines() + 1;
  if (firstLine >= top_ + rows) return;
  int from = firstLine > top_ ? static_cast<int>(firstLine - top_) : 0;
  int to = static_cast<int>(std::min<uint32_t>(lastLine - top_, rows - 1));
  // New rows start dirty.
  if (dirty_.size() < rows) dirty_.resize(rows, 1);
  for (int r = from; r <= to; ++r) dirty_[static_cast<size_t>(r)] = 1;
}

void OI_MultiText::markAll() { allDirty_ = true; }

void OI_MultiText::scheduleFlush() {
  // At most one flush is pending; while held, the release schedules it instead.
  if (hold_ > 0 || flushJob_.pending()) return;
  OI_Application* app = OI_Application::instance();
  if (!app) return;
  flushJob_ = app->addWorkProc([this] {
    flush();
    return true;
  });
}

void OI_MultiText::ensureBuffer() {
  Widget w = widget();
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  int rows = static_cast<int>(visibleLines()) + 1;
  // The buffer is at least as tall as all rows including the partial one, even when the window is
  // shorter.
  int bw = std::max<int>(1, width), bh = std::max(rows * cellHeight(), static_cast<int>(height));
  if (buffer_ && bw == bufW_ && bh == bufH_) return;
  Display* d = XtDisplay(w);
  // The Xft draw refers to the old buffer, so it goes before that buffer is replaced.
  xftDraw_.reset();
  buffer_ = OI_Pixmap(d, XCreatePixmap(d, XtWindow(w), static_cast<unsigned>(bw), static_cast<unsigned>(bh),
                                       DefaultDepthOfScreen(XtScreen(w))));
  bufW_ = bw;
  bufH_ = bh;
  // The GC is made once, on the first buffer, and used with every later one of the same depth.
  if (!gc_) gc_ = OI_GC(d, buffer_.get());
  if (font_ && font_->isXft())
    xftDraw_ = OI_XftDraw(d, buffer_.get(), DefaultVisualOfScreen(XtScreen(w)),
                          DefaultColormapOfScreen(XtScreen(w)));
  allDirty_ = true;
}

void OI_MultiText::shiftBuffer(int fromRow, int toRow, int count) {
  // While held, many changes may come: one full drawing at the release is cheaper than moving
  // the picture for each of them.
  if (hold_ > 0) {
    allDirty_ = true;
    return;
  }
  // Without a buffer, or with a full redraw already due, nothing is moved; a real move then
  // becomes a full redraw.
  if (!buffer_ || allDirty_ || count <= 0 || fromRow == toRow) {
    if (count > 0 && fromRow != toRow) allDirty_ = true;
    return;
  }
  int ch = cellHeight();
  XCopyArea(XtDisplay(widget()), buffer_.get(), buffer_.get(), gc_.get(), 0, fromRow * ch,
            static_cast<unsigned>(bufW_), static_cast<unsigned>(count * ch), 0, toRow * ch);
  // Dirty marks travel with the rows they belong to.
  size_t rows = dirty_.size();
  std::vector<char> moved(dirty_);
  for (int i = 0; i < count; ++i) {
    size_t src = static_cast<size_t>(fromRow + i), dst = static_cast<size_t>(toRow + i);
    if (src < rows && dst < rows) moved[dst] = dirty_[src];
  }
  dirty_ = std::move(moved);
  // The moved span widens the region copied to the window at the next flush: moving rows 3..20 to
  // 0..17 gives 0..21.
  int lo = std::min(fromRow, toRow), hi = std::max(fromRow, toRow) + count;
  copyFrom_ = copyFrom_ < 0 ? lo : std::min(copyFrom_, lo);
  copyTo_ = std::max(copyTo_, hi);
}

void OI_MultiText::flush() {
  // A direct call takes the place of any pending work proc.
  flushJob_.cancel();
  Widget w = widget();
  if (!w || hold_ > 0) return;
  // Scroll bars are updated even while the window is not yet realized.
  if (barsStale_) updateBars();
  if (!XtIsRealized(w)) return;
  ensureBuffer();
  int rows = static_cast<int>(visibleLines()) + 1;
  if (dirty_.size() != static_cast<size_t>(rows)) dirty_.resize(static_cast<size_t>(rows), 1);
  int from = copyFrom_, to = copyTo_;
  // Each row drawn widens the span copied to the window.
  for (int r = 0; r < rows; ++r) {
    if (!allDirty_ && !dirty_[static_cast<size_t>(r)]) continue;
    drawRow(r);
    dirty_[static_cast<size_t>(r)] = 0;
    from = from < 0 ? r : std::min(from, r);
    to = std::max(to, r + 1);
  }
  if (allDirty_) {
    // Below the last row: plain background.
    XSetForeground(XtDisplay(w), gc_.get(), bg_);
    XFillRectangle(XtDisplay(w), buffer_.get(), gc_.get(), 0, rows * cellHeight(), static_cast<unsigned>(bufW_),
                   static_cast<unsigned>(std::max(0, bufH_ - rows * cellHeight())));
    from = 0;
    to = rows;
  }
  allDirty_ = false;
  copyFrom_ = copyTo_ = -1;
  if (from >= 0 && to > from) {
    int ch = cellHeight();
    // When the span reaches the last row, the copy runs to the buffer's bottom, so the area below
    // the rows is shown as well.
    int h = (to == rows) ? bufH_ - from * ch : (to - from) * ch;
    XCopyArea(XtDisplay(w), buffer_.get(), XtWindow(w), gc_.get(), 0, from * ch, static_cast<unsigned>(bufW_),
              static_cast<unsigned>(h), 0, from * ch);
  }
}

void OI_MultiText::drawRow(int row) {
  Display* d = XtDisplay(widget());
  GC gc = gc_.get();
  int ch = cellHeight(), cw = cellWidth();
  int y = row * ch;
  uint32_t line = top_ + static_cast<uint32_t>(row);
  XSetForeground(d, gc, bg_);
  XFillRectangle(d, buffer_.get(), gc, 0, y, static_cast<unsigned>(bufW_), static_cast<unsigned>(ch));
  // Rows past the last line stay blank.
  if (line >= lineCount()) return;
  const std::u32string& text = model_.lineChars(line);
  std::vector<OI_CharAttr>& attrs = rowAttrs_;
  model_.lineAttrs(line, attrs);
  OI_TextPos ss = model_.selectionStart(), se = model_.selectionEnd();
  bool anySel = model_.hasSelection() && ss.line <= line && line <= se.line;
  // A selection that runs past the end of this line is shown to the window's edge.
  if (anySel && se.line > line) {
    uint32_t from = ss.line == line ? ss.col : 0;
    uint32_t startCol = std::max(from, static_cast<uint32_t>(text.size()));
    // A selection taken up from column 0 fills the whole row, margin included; otherwise the fill
    // starts at the selection start or the line end, whichever is further right.
    int x = from == 0 ? 0 : std::max(0, margin + (static_cast<int>(startCol) - static_cast<int>(left_)) * cw);
    XSetForeground(d, gc, selBg_);
    XFillRectangle(d, buffer_.get(), gc, x, y, static_cast<unsigned>(std::max(0, bufW_ - x)),
                   static_cast<unsigned>(ch));
  }
  // Two more cells cover partly shown columns: a 644-pixel buffer with 8-pixel cells gives 82.
  uint32_t visCols = static_cast<uint32_t>(bufW_ / cw) + 2;
  uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(text.size()), left_ + visCols);
  for (uint32_t col = left_; col < end;) {
    OI_CharAttr a = col < attrs.size() ? attrs[col] : OI_CharAttr{};
    bool sel = anySel && model_.isSelected(line, col);
    uint32_t runEnd = col + 1;
    // A run goes on while both the attributes and the selected state stay the same, so each run
    // needs one fill and one text call.
    while (runEnd < end && (runEnd < attrs.size() ? attrs[runEnd] : OI_CharAttr{}) == a &&
           (anySel && model_.isSelected(line, runEnd)) == sel)
      ++runEnd;
    int x = margin + static_cast<int>(col - left_) * cw;
    unsigned width = static_cast<unsigned>(runEnd - col) * static_cast<unsigned>(cw);
    unsigned long fg = (a.flags & OI_attrForeground) ? colorOf(a.fg) : fg_;
    unsigned long back = bg_;
    bool fill = false;
    if (a.flags & OI_attrBackground) back = colorOf(a.bg), fill = true;
    else if (a.flags & OI_attrHeading) back = headingBg_, fill = true;
    // Selection colours override both an attribute background and a heading background.
    if (sel) back = selBg_, fg = selFg_, fill = true;
    if (fill) {
      XSetForeground(d, gc, back);
      XFillRectangle(d, buffer_.get(), gc, x, y, width, static_cast<unsigned>(ch));
    }
    XSetForeground(d, gc, fg);
    font_->drawCells(xftDraw_.get(), colors_->get(fg), buffer_.get(), gc, x, y + font_->ascent(),
                     text.data() + col, runEnd - col);
    if (a.flags & OI_attrHeading) {
      XSetForeground(d, gc, fg);
      // A heading is underlined on the row's last pixel line.
      XDrawLine(d, buffer_.get(), gc, x, y + ch - 1, x + static_cast<int>(width) - 1, y + ch - 1);
    }
    if (a.flags & OI_attrSeparator) {
      XSetForeground(d, gc, sel ? selFg_ : separator_);
      for (uint32_t c = col; c < runEnd; ++c) {
        // A separator draws a vertical line through the middle of each of its cells.
        int sx = margin + static_cast<int>(c - left_) * cw + cw / 2;
        XDrawLine(d, buffer_.get(), gc, sx, y, sx, y + ch - 1);
      }
    }
    col = runEnd;
  }
  // Glyphs go last so they sit on top of the text.
  drawGlyphs(row);
}

void OI_MultiText::drawGlyphs(int row) {
  uint32_t line = top_ + static_cast<uint32_t>(row);
  Display* d = XtDisplay(widget());
  GC gc = gc_.get();
  for (const auto& g : glyphs_) {
    if (g->line_ != line) continue;
    int x, y;
    cellRect(line, g->col_, x, y);
    y += (cellHeight() - g->height_) / 2;
    if (g->isBitmap_) {
      if (!g->image_) {
        Pixmap p = XCreateBitmapFromData(d, RootWindowOfScreen(XtScreen(widget())),
                                         reinterpret_cast<const char*>(g->bits_.data()),
                                         static_cast<unsigned>(g->width_), static_cast<unsigned>(g->height_));
        // On failure the glyph is skipped; its bits stay, so the next draw tries again.
        if (p == None) continue;
        g->image_ = OI_Pixmap(d, p);
        // Swapping with an empty vector gives the bits' memory back once the pixmap holds them.
        std::vector<unsigned char>().swap(g->bits_);
      }
      XSetForeground(d, gc, g->hasColor_ ? g->color_ : fg_);
      // The bitmap is the clip mask, so the fill paints only its set bits in the glyph's colour.
      XSetClipMask(d, gc, g->image_.get());
      XSetClipOrigin(d, gc, x, y);
      XFillRectangle(d, buffer_.get(), gc, x, y, static_cast<unsigned>(g->width_), static_cast<unsigned>(g->height_));
    } else {
      if (g->mask_) {
        XSetClipMask(d, gc, g->mask_.get());
        XSetClipOrigin(d, gc, x, y);
      }
      XCopyArea(d, g->image_.get(), buffer_.get(), gc, 0, 0, static_cast<unsigned>(g->width_),
                static_cast<unsigned>(g->height_), x, y);
    }
    // The GC is shared with the text drawing, so the clip mask is reset after every glyph.
    XSetClipMask(d, gc, None);
  }
}

void OI_MultiText::exposeCB(Widget w, XtPointer client, XtPointer call) {
  auto* self = static_cast<OI_MultiText*>(client);
  auto* cb = static_cast<XmDrawingAreaCallbackStruct*>(call);
  oiGuard("expose", [&] {
    // Pending changes first, so that the copy below shows the text as it is now.
    self->flush();
    // While held the window keeps its old picture; only the exposed rectangle is copied from the
    // buffer.
    if (self->hold_ > 0 || !self->buffer_ || !cb || !cb->event || cb->event->type != Expose) return;
    XExposeEvent& e = cb->event->xexpose;
    XCopyArea(XtDisplay(w), self->buffer_.get(), XtWindow(w), self->gc_.get(), e.x, e.y,
              static_cast<unsigned>(e.width), static_cast<unsigned>(e.height), e.x, e.y);
  });
}

void OI_MultiText::resizeCB(Widget, XtPointer client, XtPointer) {
  auto* self = static_cast<OI_MultiText*>(client);
  oiGuard("resize", [self] {
    // Every row is drawn again, and clampTop runs because more lines may now fit; ensureBuffer
    // resizes the buffer at the flush.
    self->allDirty_ = true;
    self->barsStale_ = true;
    self->clampTop();
    self->scheduleFlush();
  });
}

void OI_MultiText::visibilityHandler(Widget w, XtPointer client, XEvent* ev, Boolean*) {
  auto* self = static_cast<OI_MultiText*>(client);
  // StructureNotifyMask also brings other events; only the first mapping sets the window
  // attributes.
  if (ev->type != MapNotify) return;
  oiGuard("map", [self, w] {
    XSetWindowAttributes a;
    a.backing_store = self->backingStore_ ? WhenMapped : NotUseful;
    // ForgetGravity drops the window's contents on resize, and the resize then redraws every row
    // from the buffer.
    a.bit_gravity = ForgetGravity;
    XChangeWindowAttributes(XtDisplay(w), XtWindow(w), CWBackingStore | CWBitGravity, &a);
    self->scheduleFlush();
  });
}
