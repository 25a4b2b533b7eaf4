// The multi-line text's actions: mouse selection, glyph presses, scrolling keys, clipboard.
#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>

#include "gui/toolkit/oi_multi_text.h"
#include "gui/toolkit/oi_xstring.h"

namespace {

// Resolves the widget an action fired on to its OI_MultiText through the enclosing OI_Widget; the
// dynamic_cast yields null when that is not an OI_MultiText, and every action below then returns
// without doing anything.
OI_MultiText* textOf(Widget w) { return OI_MultiText::fromActionWidget(w); }

// Reads the first action parameter as a positive count; missing parameters, text that atoi turns
// into 0, zero and negative values all give `fallback`, so "line_down(3)" scrolls 3 lines while
// "line_down(0)" or "line_down(x)" scrolls the default.
int intParam(String* params, Cardinal* n, int fallback) {
  if (!params || !n || *n < 1) return fallback;
  int v = atoi(params[0]);
  return v > 0 ? v : fallback;
}

// The order decides who gets the press: focus is taken first, then a glyph under the pointer
// consumes it, then the onPress hook may consume it. Only a press that gets past both is counted
// by countClick and starts a selection, so consumed presses neither advance nor reset the click
// count.
void selectStartAction(Widget w, XEvent* ev, String*, Cardinal*) {
  OI_MultiText* t = textOf(w);
  if (!t) return;
  oiGuard("select_start", [&] {
    t->takeFocus();
    if (t->dispatchGlyphPress(ev)) return;
    if (t->onPress && t->onPress(ev)) return;
    t->startSelection(ev, t->countClick(ev));
  });
}

void selectAdjustAction(Widget w, XEvent* ev, String*, Cardinal*) {
  if (OI_MultiText* t = textOf(w)) oiGuard("select_adjust", [&] { t->adjustSelection(ev); });
}

void selectEndAction(Widget w, XEvent* ev, String*, Cardinal*) {
  if (OI_MultiText* t = textOf(w)) oiGuard("select_end", [&] { t->endSelection(ev); });
}

// A shift press only extends when extendSelection() reports true; otherwise the press does nothing
// at all, not even a fresh selection.
void extendStartAction(Widget w, XEvent* ev, String*, Cardinal*) {
  OI_MultiText* t = textOf(w);
  if (t && t->extendSelection()) oiGuard("extend_start", [&] { t->adjustSelection(ev); });
}

// As with the left button, a glyph under the pointer takes the press before the onPopup hook sees
// it.
void popupAction(Widget w, XEvent* ev, String*, Cardinal*) {
  OI_MultiText* t = textOf(w);
  if (!t) return;
  oiGuard("popup_menu", [&] {
    if (t->dispatchGlyphPress(ev)) return;
    if (t->onPopup) t->onPopup(ev);
  });
}

void pageDownAction(Widget w, XEvent*, String*, Cardinal*) {
  if (OI_MultiText* t = textOf(w)) oiGuard("page_down", [&] { t->pageDown(); });
}

void pageUpAction(Widget w, XEvent*, String*, Cardinal*) {
  if (OI_MultiText* t = textOf(w)) oiGuard("page_up", [&] { t->pageUp(); });
}

// The count comes from the action parameter and defaults to 1; the wheel bindings pass 3.
void lineDownAction(Widget w, XEvent*, String* p, Cardinal* n) {
  if (OI_MultiText* t = textOf(w)) oiGuard("line_down", [&] { t->scrollLines(intParam(p, n, 1)); });
}

void lineUpAction(Widget w, XEvent*, String* p, Cardinal* n) {
  if (OI_MultiText* t = textOf(w)) oiGuard("line_up", [&] { t->scrollLines(-intParam(p, n, 1)); });
}

// The default step is 4 columns. The comparison comes before the subtraction, so the column stops
// at 0 instead of wrapping: column 2 scrolled by 4 ends at 0.
void scrollLeftAction(Widget w, XEvent*, String* p, Cardinal* n) {
  OI_MultiText* t = textOf(w);
  if (!t) return;
  int by = intParam(p, n, 4);
  t->setLeftColumn(t->leftColumn() > static_cast<uint32_t>(by) ? t->leftColumn() - static_cast<uint32_t>(by) : 0);
}

void scrollRightAction(Widget w, XEvent*, String* p, Cardinal* n) {
  // No upper bound is applied here; the column is handed to setLeftColumn as is.
  if (OI_MultiText* t = textOf(w)) t->setLeftColumn(t->leftColumn() + static_cast<uint32_t>(intParam(p, n, 4)));
}

void textTopAction(Widget w, XEvent*, String*, Cardinal*) {
  if (OI_MultiText* t = textOf(w)) t->setTopLine(0);
}

void textBottomAction(Widget w, XEvent*, String*, Cardinal*) {
  // Passes lineCount(), one past the last line index; setTopLine alone decides which top line
  // results.
  if (OI_MultiText* t = textOf(w)) t->setTopLine(t->lineCount());
}

void copyClipboardAction(Widget w, XEvent* ev, String*, Cardinal*) {
  OI_MultiText* t = textOf(w);
  if (!t) return;
  // Taking a selection needs the time of the triggering event: key and button events carry one,
  // and any other event, or none, falls back to CurrentTime.
  Time time = ev && (ev->type == KeyPress || ev->type == KeyRelease) ? ev->xkey.time
              : ev && (ev->type == ButtonPress || ev->type == ButtonRelease) ? ev->xbutton.time
                                                                              : CurrentTime;
  oiGuard("copy_clipboard", [&] { t->copyToClipboard(time); });
}

void dragCopyStartAction(Widget w, XEvent* ev, String*, Cardinal*) {
  // A middle press offers the selected text to other programs as the primary selection.
  OI_MultiText* t = textOf(w);
  // Only a real ButtonPress is used, since its timestamp is what ownPrimary claims PRIMARY with.
  if (t && ev && ev->type == ButtonPress) oiGuard("drag_copy_start", [&] { t->ownPrimary(ev->xbutton.time); });
}

// Does nothing, so a translation can bind an event to it and swallow it.
void noopAction(Widget, XEvent*, String*, Cardinal*) {}

// Conversion procedure for both PRIMARY and CLIPBOARD. A TARGETS request is answered with a list
// of four atoms in format 32. UTF8_STRING, STRING and TEXT are answered with the text as 8-bit
// data, and any other target is refused with False. XtOwnSelection is given no done procedure, so
// the Intrinsics free the XtMalloc'ed value with XtFree.
Boolean convertSelection(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                         unsigned long* length, int* format) {
  OI_MultiText* t = textOf(w);
  if (!t) return False;
  Display* d = XtDisplay(w);
  // Passing False for only_if_exists makes the server create these atoms if they do not exist yet.
  Atom targets = XInternAtom(d, "TARGETS", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom text = XInternAtom(d, "TEXT", False);
  if (*target == targets) {
    auto* list = reinterpret_cast<Atom*>(XtMalloc(4 * sizeof(Atom)));
    list[0] = targets;
    list[1] = utf8;
    list[2] = XA_STRING;
    list[3] = text;
    *type = XA_ATOM;
    *value = reinterpret_cast<XtPointer>(list);
    *length = 4;
    *format = 32;
    return True;
  }
  if (*target != utf8 && *target != XA_STRING && *target != text) return False;
  // The selection atom picks the text: CLIPBOARD requests read clipboardText(), while PRIMARY
  // requests read the live selection.
  bool clipboard = *selection == XInternAtom(d, "CLIPBOARD", False);
  std::string s = clipboard ? t->clipboardText() : t->selectedText();
  // The copy holds the terminating NUL, but the reported length leaves it out. A STRING request is
  // answered as STRING, and TEXT or UTF8_STRING requests are answered as UTF8_STRING.
  char* copy = XtMalloc(static_cast<Cardinal>(s.size() + 1));
  memcpy(copy, s.c_str(), s.size() + 1);
  *type = *target == XA_STRING ? XA_STRING : utf8;
  *value = copy;
  *length = s.size();
  *format = 8;
  return True;
}

Boolean convertClipboard(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                         unsigned long* length, int* format) {
  // The selection atom passed through is what makes convertSelection answer with the clipboard
  // text.
  return convertSelection(w, selection, target, type, value, length, format);
}

}  // namespace

OI_MultiText* OI_MultiText::fromActionWidget(Widget w) { return dynamic_cast<OI_MultiText*>(OI_Widget::enclosing(w)); }

const char* OI_MultiText::defaultTranslations() {
  // #override lays these bindings over the widget's existing translations. An unshifted Btn1 press
  // starts a selection and a shifted one extends it, motion with Btn1 held adjusts it, and release
  // ends it. Btn4 and Btn5 scroll 3 lines per wheel step, and BeginLine and EndLine act the same
  // with or without Ctrl.
  return "#override\n"
         "~Shift<Btn1Down>: select_start()\n"
         "Shift<Btn1Down>: extend_start()\n"
         "<Btn1Motion>: select_adjust()\n"
         "<Btn1Up>: select_end()\n"
         "<Btn2Down>: drag_copy_start()\n"
         "<Btn3Down>: popup_menu()\n"
         "<Btn4Down>: line_up(3)\n"
         "<Btn5Down>: line_down(3)\n"
         "<Key>osfPageDown: page_down()\n"
         "<Key>osfPageUp: page_up()\n"
         "<Key>osfDown: line_down()\n"
         "<Key>osfUp: line_up()\n"
         "<Key>osfLeft: scroll_left()\n"
         "<Key>osfRight: scroll_right()\n"
         "Ctrl<Key>osfBeginLine: text_top()\n"
         "Ctrl<Key>osfEndLine: text_bottom()\n"
         "<Key>osfBeginLine: text_top()\n"
         "<Key>osfEndLine: text_bottom()\n"
         "<Key>osfCopy: copy_clipboard()\n"
         "Ctrl<Key>c: copy_clipboard()\n"
         "Ctrl<Key>Insert: copy_clipboard()\n";
}

void OI_MultiText::registerActions() {
  OI_Application* app = OI_Application::instance();
  // firstTime makes the actions be added once per application, however many texts are built. The
  // names must match those in defaultTranslations().
  if (!app || !app->firstTime("OI_MultiText actions")) return;
  app->addAction("select_start", selectStartAction);
  app->addAction("select_adjust", selectAdjustAction);
  app->addAction("select_end", selectEndAction);
  app->addAction("extend_start", extendStartAction);
  app->addAction("popup_menu", popupAction);
  app->addAction("page_down", pageDownAction);
  app->addAction("page_up", pageUpAction);
  app->addAction("line_down", lineDownAction);
  app->addAction("line_up", lineUpAction);
  app->addAction("scroll_left", scrollLeftAction);
  app->addAction("scroll_right", scrollRightAction);
  app->addAction("text_top", textTopAction);
  app->addAction("text_bottom", textBottomAction);
  app->addAction("copy_clipboard", copyClipboardAction);
  app->addAction("cut_clipboard", copyClipboardAction);  // the text is read-only: cutting copies
  app->addAction("drag_copy_start", dragCopyStartAction);
  app->addAction("noop", noopAction);
}

// Counts consecutive presses that fall within the display's multi-click time; any other event
// counts as 1 and leaves the state alone. The check t >= lastPress_ keeps the unsigned difference
// from wrapping when time goes backwards. With a 200 ms limit, presses at 1000, 1150 and 1300 give
// 1, 2 and 3, and a fourth at 1600 gives 1. The count may grow past 3; startSelection caps it.
int OI_MultiText::countClick(XEvent* ev) {
  if (!ev || ev->type != ButtonPress) return 1;
  Time t = ev->xbutton.time;
  unsigned long multi = static_cast<unsigned long>(XtGetMultiClickTime(XtDisplay(widget())));
  clicks_ = (clicks_ > 0 && t >= lastPress_ && t - lastPress_ <= multi) ? clicks_ + 1 : 1;
  lastPress_ = t;
  return clicks_;
}

// Returns true whenever a glyph lies under the pointer, even one with no onPress handler, so the
// press is consumed either way.
bool OI_MultiText::dispatchGlyphPress(XEvent* ev) {
  if (!ev || ev->type != ButtonPress) return false;
  OI_Glyph* g = glyphAt(ev->xbutton.x, ev->xbutton.y);
  if (!g) return false;
  if (g->onPress) g->onPress(*g, ev);
  return true;
}

void OI_MultiText::startSelection(XEvent* ev, int clicks) {
  if (!ev || ev->type != ButtonPress) return;
  // Mode 1 selects by character, 2 by word and 3 by whole lines; four or more clicks act as three.
  clickMode_ = clicks >= 3 ? 3 : clicks;
  OI_TextPos p = posAt(ev->xbutton.x, ev->xbutton.y);
  // The anchor is stored before the empty-text check, and adjustSelection builds from it later.
  anchor_ = p;
  if (lineCount() == 0) {
    clearSelection();
    return;
  }
  // A single click only clears; the character selection then grows from the anchor as
  // adjustSelection follows the drag.
  if (clickMode_ == 1) {
    clearSelection();
  } else if (clickMode_ == 2) {
    OI_TextPos s, e;
    model_.wordAround(p, s, e);
    setSelection(s, e);
  } else {
    selectLines(p.line, p.line);
  }
}

// Accepts motion events from a drag and button events from extend_start; any other event is
// ignored.
void OI_MultiText::adjustSelection(XEvent* ev) {
  if (!ev || (ev->type != MotionNotify && ev->type != ButtonPress && ev->type != ButtonRelease)) return;
  int x = ev->type == MotionNotify ? ev->xmotion.x : ev->xbutton.x;
  int y = ev->type == MotionNotify ? ev->xmotion.y : ev->xbutton.y;
  // Dragging past the top or bottom edge scrolls the text along.
  Dimension h = 0;
  // The height is in pixels, and y is relative to the widget, so a negative y lies above it.
  XtVaGetValues(widget(), XmNheight, &h, nullptr);
  // Scrolls one line per event past an edge, so scrolling goes on only while motion events arrive.
  // posAt runs after the scroll so it sees the new top line.
  if (y < 0) scrollLines(-1);
  else if (y >= static_cast<int>(h)) scrollLines(1);
  OI_TextPos p = posAt(x, y);
  if (lineCount() == 0) return;
  // In line mode the selection covers the anchor's line through the pointer's line in either
  // direction, with both ends included.
  if (clickMode_ == 3) {
    selectLines(std::min(anchor_.line, p.line), std::max(anchor_.line, p.line));
  } else if (clickMode_ == 2) {
    OI_TextPos as, ae, ps, pe;
    model_.wordAround(anchor_, as, ae);
    model_.wordAround(p, ps, pe);
    // In word mode the selection joins the word around the anchor and the word around the pointer:
    // with the anchor inside "foo" and the pointer inside "bar" later on the line, it runs from
    // the start of foo to the end of bar.
    setSelection(std::min(as, ps), std::max(ae, pe));
  } else {
    setSelection(anchor_, p);
  }
}

void OI_MultiText::endSelection(XEvent* ev) {
  // On release, if anything is selected, PRIMARY is claimed with the release time so other
  // programs can paste it.
  if (ev && ev->type == ButtonRelease && hasSelection()) ownPrimary(ev->xbutton.time);
}

void OI_MultiText::ownPrimary(Time t) {
  if (!widget() || !hasSelection()) return;
  // No lose or done procedure is passed, so losing PRIMARY to another client leaves the local
  // selection as it is.
  XtOwnSelection(widget(), XA_PRIMARY, t, convertSelection, nullptr, nullptr);
}

void OI_MultiText::copyToClipboard(Time t) {
  if (!widget() || !hasSelection()) return;
  // The text is stored in clipboard_ before CLIPBOARD is claimed.
  clipboard_ = selectedText();
  XtOwnSelection(widget(), XInternAtom(XtDisplay(widget()), "CLIPBOARD", False), t, convertClipboard, nullptr,
                 nullptr);
}

void OI_MultiText::describe(std::ostream& out) const {
  out << " lines=" << lineCount() << " top=" << top_ << " left=" << left_ << " visible=" << visibleLines()
      << " cell=" << cellWidth() << "x" << cellHeight();
  if (hasSelection())
    out << " selection=" << selectionStart().line << ":" << selectionStart().col << "-" << selectionEnd().line << ":"
        << selectionEnd().col;
  out << " glyphs=" << glyphs_.size() << " hold=" << hold_;
  if (describeMore) describeMore(out);
  out << "\n";
  // At most 10000 lines are written, so a huge text cannot swell the dump without bound.
  for (uint32_t i = 0; i < lineCount() && i < 10000; ++i) out << "  line " << i << ": " << lineText(i) << "\n";
  // Glyphs whose line is OI_Glyph::noLine are left out of the listing.
  for (const auto& g : glyphs_)
    if (g->line() != OI_Glyph::noLine) out << "  glyph " << g->name() << " at " << g->line() << ":" << g->column() << "\n";
}
