// The base of the toolkit's C++ objects.
#include "gui/toolkit/oi_widget.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "gui/toolkit/oi_xstring.h"

namespace {
// Maps each adopted Xt widget to its C++ wrapper. It is a function-local static, so it exists as
// soon as anything first uses it.
std::unordered_map<Widget, OI_Widget*>& registry() {
  static std::unordered_map<Widget, OI_Widget*> r;
  return r;
}

const char* const kUtf8LabelFont = "IPAPGothic";
constexpr int kUtf8LabelSize = 10;

bool drawsWithXft(Widget w) {
  XmRenderTable table = nullptr;
  XtVaGetValues(w, XmNrenderTable, &table, nullptr);
  if (!table) return false;
  XmStringTag* tags = nullptr;
  // Only the first tag's rendition decides. The tags and the rendition fetched here are freed
  // before returning.
  const int count = XmRenderTableGetTags(table, &tags);
  bool xft = false;
  if (count > 0) {
    if (XmRendition r = XmRenderTableGetRendition(table, tags[0])) {
      XmFontType type = XmFONT_IS_FONT;
      Arg arg;
      XtSetArg(arg, XmNfontType, &type);
      XmRenditionRetrieve(r, &arg, 1);
      xft = type == XmFONT_IS_XFT;
      XmRenditionFree(r);
    }
  }
  for (int i = 0; i < count; ++i) XtFree(tags[i]);
  XtFree(reinterpret_cast<char*>(tags));
  return xft;
}

}  // namespace

bool oiBeyondAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void oiDrawLabelsAsUtf8(const std::vector<Widget>& labels) {
  // Only the first label is checked: if it already draws with Xft, none of the labels is changed.
  if (labels.empty() || !labels.front() || drawsWithXft(labels.front())) return;
  Arg args[3];
  XtSetArg(args[0], XmNfontType, XmFONT_IS_XFT);
  XtSetArg(args[1], XmNfontName, const_cast<char*>(kUtf8LabelFont));
  XtSetArg(args[2], XmNfontSize, kUtf8LabelSize);
  XmRendition rendition = XmRenditionCreate(labels.front(), const_cast<char*>(XmFONTLIST_DEFAULT_TAG), args, 3);
  XmRenderTable table = XmRenderTableAddRenditions(nullptr, &rendition, 1, XmMERGE_REPLACE);
  XmRenditionFree(rendition);
  // Widgets copy the table they are given.
  for (Widget w : labels)
    if (w) XtVaSetValues(w, XmNrenderTable, table, nullptr);
  XmRenderTableFree(table);
}

// Exceptions stop here and are reported on stderr, so none leaves the body into the caller.
void oiGuard(const char* where, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    fprintf(stderr, "Kestrelgauge: %s: %s\n", where, e.what());
  } catch (...) {
    fprintf(stderr, "Kestrelgauge: %s: unexpected failure\n", where);
  }
}

OI_Widget::~OI_Widget() {
  // Children first: each destroys its own widget while the parent's still stands.
  while (!owned_.empty()) owned_.pop_back();
  if (widget_) {
    Widget w = widget_;
    // The callback is removed first, so destroying the widget does not call widgetDestroyed from
    // the destructor.
    XtRemoveCallback(w, XmNdestroyCallback, destroyedCB, this);
    registry().erase(w);
    widget_ = nullptr;
    XtDestroyWidget(w);
  }
}

void OI_Widget::adopt(Widget w, const std::string& name) {
  widget_ = w;
  name_ = name;
  registry()[w] = this;
  // If Xt destroys the widget by some other path, the callback clears widget_, so the destructor
  // will not destroy the widget a second time.
  XtAddCallback(w, XmNdestroyCallback, destroyedCB, this);
}

void OI_Widget::destroyedCB(Widget w, XtPointer client, XtPointer) {
  auto* self = static_cast<OI_Widget*>(client);
  registry().erase(w);
  // The wrapper is told only while it still holds this widget.
  if (self->widget_ == w) {
    self->widget_ = nullptr;
    oiGuard("widget destroyed", [self] { self->widgetDestroyed(); });
  }
}

OI_Widget* OI_Widget::fromWidget(Widget w) {
  auto it = registry().find(w);
  return it == registry().end() ? nullptr : it->second;
}

OI_Widget* OI_Widget::enclosing(Widget w) {
  // Walks up the parents to the nearest one that has a wrapper.
  for (; w; w = XtParent(w))
    if (OI_Widget* o = fromWidget(w)) return o;
  return nullptr;
}


void OI_Widget::manage() {
  if (widget_) XtManageChild(widget_);
}

void OI_Widget::unmanage() {
  if (widget_) XtUnmanageChild(widget_);
}

bool OI_Widget::isManaged() const { return widget_ && XtIsManaged(widget_); }

void OI_Widget::setSensitive(bool on) {
  if (widget_) XtSetSensitive(widget_, on);
}


bool OI_Widget::isViewable() const {
  if (!widget_ || !XtIsRealized(widget_)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(XtDisplay(widget_), XtWindow(widget_), &a)) return false;
  // A realized widget under an unmapped ancestor reports a state other than IsViewable, so it
  // counts as hidden.
  return a.map_state == IsViewable;
}

void OI_Widget::setLabel(const std::string& text) {
  if (!widget_) return;
  // The font is switched before the new text arrives, so non-ASCII labels draw with Xft.
  if (oiBeyondAscii(text)) oiDrawLabelsAsUtf8({widget_});
  OI_XmString s(text);
  XtVaSetValues(widget_, XmNlabelString, static_cast<XmString>(s), nullptr);
}

std::string OI_Widget::label() const {
  if (!widget_) return {};
  XmString s = nullptr;
  XtVaGetValues(widget_, XmNlabelString, &s, nullptr);
  std::string out = oiXmStringText(s);
  // The fetched string is freed once its text has been read.
  if (s) XmStringFree(s);
  return out;
}

void OI_Widget::overrideTranslations(const std::string& table) {
  if (!widget_) return;
  XtTranslations t = XtParseTranslationTable(table.c_str());
  if (t) XtOverrideTranslations(widget_, t);
}

void OI_Widget::takeFocus() {
  if (widget_) XmProcessTraversal(widget_, XmTRAVERSE_CURRENT);
}

std::string OI_Widget::resourceString(const char* name, const char* cls) const {
  if (!widget_) return {};
  std::string className = cls ? cls : name;
  // Without a class given, the class is the name with its first letter capitalized: "title" gives
  // "Title".
  if (!cls && !className.empty() && className[0] >= 'a' && className[0] <= 'z') className[0] -= 'a' - 'A';
  XtResource r = {oiStr(name), oiStr(className.c_str()), oiStr(XtRString), sizeof(String), 0,
                  oiStr(XtRString), nullptr};
  String value = nullptr;
  XtGetApplicationResources(widget_, &value, &r, 1, nullptr, 0);
  return value ? value : "";
}

void OI_Widget::describe(std::ostream&) const {}

void oiLabelUnlessSet(Widget w, const std::string& label) {
  XtResource r = {oiStr("labelString"), oiStr("LabelString"), oiStr(XtRString), sizeof(String), 0,
                  oiStr(XtRString), nullptr};
  String value = nullptr;
  XtGetApplicationResources(w, &value, &r, 1, nullptr, 0);
  // A label set in the resource database wins; the code's label is only a default.
  if (value) return;
  OI_XmString s(label);
  XtVaSetValues(w, XmNlabelString, static_cast<XmString>(s), nullptr);
}
