// Outline rows: expansion and collapse, hiding, annotations, drawing and the family hooks.
#include "engine/outline/qr_outline_object.h"

#include "engine/outline/qr_outline_actions.h"
#include "engine/outline/qr_outline_root.h"

// Building the shared tables here means they exist before any row attaches or tests them.
QR_OutlineObject::QR_OutlineObject() {
  (void)QR_outlineTables();
  // as_row relies on this flag to tell rows apart from other family objects.
  is_outline_row_ = true;
}

QR_OutlineObject::~QR_OutlineObject() {
  // Leaving the outline while still a whole row lets the lines go from the display at once.
  if (parent() != nullptr) parent()->remove_child(this);
  // The children are destroyed after this row has left its parent, so their own removals find no
  // outline root above them and make no display calls.
  destroy_children();
  // Cleared before the base destructor runs, so as_row no longer casts the half-destroyed object
  // to a row.
  is_outline_row_ = false;
}

// Returns null for null and for objects that are not rows; the static_cast is sound only because
// this class's constructor sets is_outline_row_.
QR_OutlineObject* QR_OutlineObject::as_row(QR_FamilyObject* object) {
  return (object != nullptr && object->is_outline_row()) ? static_cast<QR_OutlineObject*>(object) : nullptr;
}

// The top of the family counts only if it is a row flagged as an outline root; a detached subtree
// gets null.
QR_OutlineRoot* QR_OutlineObject::root() {
  QR_OutlineObject* top = as_row(find_root());
  return (top != nullptr && top->is_outline_root_) ? static_cast<QR_OutlineRoot*>(top) : nullptr;
}

QR_OutlineDisplay* QR_OutlineObject::display() {
  QR_OutlineRoot* r = root();
  // No display is reported during teardown, so every drawing and line call through display() turns
  // into a no-op.
  return (r != nullptr && !r->tearing_down_) ? r->display_.get() : nullptr;
}

QR_OutlineObject* QR_OutlineObject::parent_row() const { return as_row(parent()); }

QR_OutlineObject* QR_OutlineObject::child_row(std::uint32_t index) const {
  return static_cast<QR_OutlineObject*>(child(index));
}

void QR_OutlineObject::set_expanded(bool on) {
  if (is_expanded() == on) return;
  if (on) {
    flags_ |= kExpanded;
  } else {
    flags_ &= ~kExpanded;
  }
  // The parent's expanded_children_ counts its open children; closing a row does not push that
  // count below 0.
  if (QR_OutlineObject* p = parent_row()) {
    if (on) {
      ++p->expanded_children_;
    } else if (p->expanded_children_ > 0) {
      --p->expanded_children_;
    }
  }
}

void QR_OutlineObject::notify_row_changed() {
  if (QR_OutlineDisplay* d = display()) d->row_changed(this);
}

void QR_OutlineObject::finish_change() {
  QR_OutlineRoot* r = root();
  // Returns early while updates are held, so numbering and the action refresh run once, after the
  // outermost change, rather than at every nested step.
  if (r == nullptr || r->tearing_down_ || r->update_in_progress()) return;
  r->flush_numbering();
  r->update_actions();
}

// first_line_ is numbered lazily; reading it through here makes the root number this row first.
std::uint32_t QR_OutlineObject::first_line() {
  if (QR_OutlineRoot* r = root()) r->ensure_numbered(this);
  return first_line_;
}

// A row of 2 lines that is open and has children showing 1 and 3 lines gives 6; a closed row
// counts only its own lines.
std::uint32_t QR_OutlineObject::visible_line_count() {
  std::uint32_t n = line_count_;
  if (is_expanded()) {
    for (QR_FamilyObject* c : children()) n += static_cast<QR_OutlineObject*>(c)->visible_line_count();
  }
  return n;
}

// A row is displayed only if every ancestor row is open up to a parentless top that is a root; a
// parent that is not a row ends the walk with false.
bool QR_OutlineObject::is_displayed() {
  QR_OutlineObject* r = this;
  for (;;) {
    QR_FamilyObject* p = r->parent();
    if (p == nullptr) return r->is_root();
    QR_OutlineObject* pr = as_row(p);
    if (pr == nullptr || !pr->is_expanded()) return false;
    r = pr;
  }
}

// Hidden rows, which have 0 lines, are never selectable, even if they hold the select table.
bool QR_OutlineObject::is_selectable() {
  return line_count_ != 0 && has_action_atom(QR_outlineTables().select_atom);
}

// Ancestor rows are counted but the root is not, so a direct child of the root has depth 0 and its
// children have depth 1.
std::uint32_t QR_OutlineObject::depth() {
  std::uint32_t n = 0;
  for (QR_OutlineObject* p = parent_row(); p != nullptr; p = p->parent_row()) {
    if (!p->is_root()) ++n;
  }
  return n;
}

bool QR_OutlineObject::is_root() { return false; }

const char* QR_OutlineObject::line_text(std::uint32_t) { return nullptr; }

QR_OutlineObject* QR_OutlineObject::object_at_line(std::uint32_t line) {
  QR_OutlineRoot* r = root();
  return r ? r->object_at_line(line) : nullptr;
}

// A closed row answers by whether it can be expanded at all; an open row asks each child in turn.
bool QR_OutlineObject::can_expand_further() {
  if (!is_expanded()) return is_expandable_or_collapsible();
  for (QR_FamilyObject* c : children()) {
    if (static_cast<QR_OutlineObject*>(c)->can_expand_further()) return true;
  }
  return false;
}

// ---- expansion -------------------------------------------------------------------------

void QR_OutlineObject::expand() {
  // Hidden rows, open rows and leaves are left alone.
  if (line_count_ == 0 || is_expanded() || !is_expandable_or_collapsible()) return;
  QR_OutlineRoot* r = root();
  if (r == nullptr) return;
  const QR_OutlineTables& t = QR_outlineTables();
  const bool displayed = is_displayed();
  std::uint32_t at = 0;
  if (displayed) {
    // The insertion point is taken right after this row's own lines, e.g. a row whose first line
    // is 10 and which has 2 lines inserts at 12.
    r->ensure_numbered(this);
    at = first_line_ + line_count_;
  }
  set_expanded(true);
  if (displayed) {
    std::uint32_t n = 0;
    // Counted after set_expanded, so each child's open subtree is included.
    for (QR_FamilyObject* c : children()) n += static_cast<QR_OutlineObject*>(c)->visible_line_count();
    if (n != 0) r->display_->insert_lines(at, n);
  }
  detach_actions(t.expand);
  flags_ &= ~kExpandable;
  attach_actions(t.collapse);
  flags_ |= kCollapsible;
  attach_actions(t.collapse_all);
  put_annotation(QR_OutlineCollapse, 0, 0);
  if (displayed) {
    // Renumbering comes before drawing, because draw_line reads first_line() for each row it
    // draws.
    r->renumber_after(this);
    draw();
    finish_change();
  }
}

void QR_OutlineObject::collapse() {
  if (!is_expanded() || !is_expandable_or_collapsible()) return;
  QR_OutlineRoot* r = root();
  if (r == nullptr) return;
  const QR_OutlineTables& t = QR_outlineTables();
  const bool displayed = is_displayed();
  std::uint32_t at = 0;
  std::uint32_t n = 0;
  if (displayed) {
    // The deleted range is measured before set_expanded, while the children still count as
    // visible.
    r->ensure_numbered_through(this);
    at = first_line_ + line_count_;
    for (QR_FamilyObject* c : children()) n += static_cast<QR_OutlineObject*>(c)->visible_line_count();
  }
  set_expanded(false);
  if (displayed) {
    // Updates are held while the children are undisplayed, so their deselections do not each
    // trigger finish_change; the flag is cleared only if this call set it, which keeps an outer
    // bracket intact.
    const bool was = r->hold_updates();
    for (QR_FamilyObject* c : children()) static_cast<QR_OutlineObject*>(c)->undisplay();
    if (!was) r->root_flags_ &= ~QR_OutlineRoot::kUpdateInProgress;
    // The lines are deleted only after every child has been marked lineless and its change
    // reported.
    if (n != 0) r->display_->delete_lines(at, n);
  }
  detach_actions(t.collapse);
  flags_ &= ~kCollapsible;
  attach_actions(t.expand);
  flags_ |= kExpandable;
  // Expand all is offered again only if something at or below this row can still open.
  if (can_expand_further()) attach_actions(t.expand_all);
  // The glyph's action string expands the row and then brings it into view.
  put_annotation(QR_OutlineExpandGlyph, 0, 0);
  if (displayed) {
    r->renumber_after(this);
    finish_change();
  }
}

void QR_OutlineObject::expand_collapse() {
  if (!is_expandable_or_collapsible()) return;
  if (is_expanded()) {
    collapse();
  } else {
    expand();
  }
}

void QR_OutlineObject::expand_all() {
  QR_OutlineRoot* r = root();
  if (r == nullptr) return;
  // Updates are held for the whole recursive expansion and handed back at the end in the state
  // found on entry, so the refresh runs once rather than once per row.
  const bool was = r->hold_updates();
  if (is_expandable_or_collapsible() && !is_expanded()) expand();
  if (is_expanded()) {
    // Children may be created by an expansion below; the count is read afresh each time.
    for (std::uint32_t i = 0; i < child_count(); ++i) child_row(i)->expand_all();
  }
  r->release_updates(was);
}

void QR_OutlineObject::collapse_all() {
  QR_OutlineRoot* r = root();
  if (r == nullptr) return;
  const bool was = r->hold_updates();
  if (is_expanded()) {
    // Children are closed from last to first, depth first, before this row, so each collapse
    // deletes only the lines of the rows just below it.
    for (std::uint32_t i = child_count(); i-- > 0;) {
      QR_OutlineObject* c = child_row(i);
      if (c != nullptr && c->is_expanded()) c->collapse_all();
    }
    collapse();
  }
  r->release_updates(was);
}

// Only the direct children are closed; their own open children keep their flag but are no longer
// displayed.
void QR_OutlineObject::collapse_children() {
  if (!is_expanded()) return;
  for (std::uint32_t i = child_count(); i-- > 0;) {
    QR_OutlineObject* c = child_row(i);
    if (c != nullptr && c->is_expanded()) c->collapse();
  }
}

// ---- hiding ------------------------------------------------------------------------------

void QR_OutlineObject::hide() {
  // An open row is collapsed first, so its children's lines leave the display before the row's own
  // lines are deleted.
  if (is_expanded()) perform_action(QR_OutlineCollapse, nullptr);
  // The glyph is removed; show puts an expand glyph back.
  if (is_expandable_or_collapsible()) remove_annotation(0, 0);
  QR_OutlineRoot* r = root();
  if (line_count_ != 0) {
    const bool displayed = r != nullptr && !r->tearing_down_ && is_displayed();
    if (displayed) {
      r->ensure_numbered(this);
      r->display_->delete_lines(first_line_, line_count_);
    }
    // Showing the row again brings back every line it had.
    saved_line_count_ = line_count_;
    // A line count of 0 marks the row as hidden: is_selectable, expand and draw_line all test it.
    line_count_ = 0;
    // The rows below move up by the number of lines removed.
    if (displayed) r->renumber_from(this, first_line_);
  }
  // A hidden row cannot stay selected.
  if (r != nullptr && is_selected()) r->deselect(this);
  finish_change();
}

void QR_OutlineObject::show() {
  // Only a hidden row with saved lines comes back; a row made a leaf while it had no lines saves 0
  // and stays hidden.
  if (line_count_ != 0 || saved_line_count_ == 0) return;
  QR_OutlineRoot* r = root();
  const bool displayed = r != nullptr && !r->tearing_down_ && is_displayed();
  line_count_ = saved_line_count_;
  if (displayed) {
    // The lines are inserted at the point line_before gives for this row, and numbering restarts
    // there.
    std::uint32_t at = r->line_before(this);
    r->display_->insert_lines(at, line_count_);
    r->renumber_from(this, at);
  }
  // The glyph comes back as the expand glyph even if the row was open before, since hide collapsed
  // it.
  if (is_expandable_or_collapsible()) put_annotation(QR_OutlineExpand, 0, 0);
  if (displayed) {
    for (std::uint32_t i = 0; i < line_count_; ++i) {
      if (line_text(i) != nullptr) draw_line(i);
    }
  }
  finish_change();
}

void QR_OutlineObject::add_own_lines(std::uint32_t count) {
  if (count == 0) return;
  QR_OutlineRoot* r = root();
  const bool displayed = r != nullptr && !r->tearing_down_ && is_displayed();
  std::uint32_t at = 0;
  if (displayed) {
    r->ensure_numbered(this);
    at = first_line_ + line_count_;
  }
  const std::uint32_t old = line_count_;
  line_count_ += count;
  // A row that is not displayed only grows its count; no display call and no finish_change follow.
  if (!displayed) return;
  r->display_->insert_lines(at, count);
  r->renumber_from(this, first_line_);
  for (std::uint32_t i = old; i < line_count_; ++i) draw_line(i);
  finish_change();
}

// ---- drawing -----------------------------------------------------------------------------

void QR_OutlineObject::draw() {
  // Own lines with null text are skipped, and open rows recurse into their children in order.
  for (std::uint32_t i = 0; i < line_count_; ++i) {
    if (line_text(i) != nullptr) draw_line(i);
  }
  if (is_expanded()) {
    for (std::uint32_t i = 0; i < child_count(); ++i) child_row(i)->draw();
  }
}

void QR_OutlineObject::draw_line(std::uint32_t index) {
  // Indexes out of range and hidden rows are ignored, and a null text is sent as an empty string.
  if (line_count_ == 0 || index >= line_count_) return;
  QR_OutlineDisplay* d = display();
  if (d == nullptr || !is_displayed()) return;
  const char* text = line_text(index);
  d->set_line(depth(), first_line() + index, text ? text : "", this);
}

// Recursing first makes the whole open subtree deselected and lineless before this row is.
void QR_OutlineObject::undisplay() {
  if (is_expanded()) {
    for (QR_FamilyObject* c : children()) static_cast<QR_OutlineObject*>(c)->undisplay();
  }
  if (is_selected()) {
    if (QR_OutlineRoot* r = root()) r->deselect(this);
  }
  // The display hears of the change once the row has no line, so it can take its glyphs away.
  first_line_ = kNoLine;
  notify_row_changed();
}

// ---- actions, family hooks ------------------------------------------------------------

void QR_OutlineObject::before_action(const char* name) {
  // Forwarded to the root only while it is not tearing down.
  if (QR_OutlineRoot* r = root()) {
    if (!r->tearing_down_) r->before_row_action(this, name);
  }
}

void QR_OutlineObject::after_action(const char* name) {
  if (QR_OutlineRoot* r = root()) {
    if (!r->tearing_down_) r->after_row_action(this, name);
  }
}

void QR_OutlineObject::detaching_from_parent(QR_FamilyObject*) {
  QR_OutlineRoot* r = root();
  if (r == nullptr || r->tearing_down_ || !is_displayed()) return;
  r->ensure_numbered_through(this);
  const std::uint32_t n = visible_line_count();
  if (n != 0) r->display_->delete_lines(first_line_, n);
  // Rows below the removed one are renumbered once it is out of the list (child_removed).
  const bool was = r->hold_updates();
  undisplay();
  // Clears the hold only if this call set it, so an outer bracket stays in force.
  if (!was) r->root_flags_ &= ~QR_OutlineRoot::kUpdateInProgress;
}

void QR_OutlineObject::child_added(QR_FamilyObject* child) {
  QR_OutlineObject* c = as_row(child);
  if (c == nullptr) {
    // Only rows can be rows' children.
    remove_child(child);
    return;
  }
  // Keeps the parent's count of open children in step with the new child.
  if (c->is_expanded()) ++expanded_children_;
  // An open row can now expand further when the new child can; asking only the child keeps
  // adding many children cheap. The root answers for itself (never).
  const bool further = (is_expanded() && !is_root()) ? c->can_expand_further() : can_expand_further();
  if (further) {
    attach_actions(QR_outlineTables().expand_all);
  }
  QR_OutlineRoot* r = root();
  // Nothing is inserted or drawn for a child that is not displayed.
  if (r == nullptr || r->tearing_down_ || !c->is_displayed()) return;
  QR_OutlineDisplay* d = r->display_.get();
  const std::uint32_t at = r->line_before(c);
  const std::uint32_t n = c->visible_line_count();
  if (n != 0) d->insert_lines(at, n);
  r->renumber_from(c, at);
  // Numbering runs after the renumbering from the insertion point, so the child's first line is
  // correct when it is drawn.
  r->ensure_numbered(c);  // numbers the row and tells the display
  // A hidden child adds no lines, so it is neither drawn nor selected.
  if (c->line_count_ == 0) {
    finish_change();
    return;
  }
  c->draw();
  QR_OutlineObject* last = r->selection_.last();
  // With auto selection, the new row is selected if nothing is selected or if it is the next
  // selectable row after the last selected one, so a selection at the growing end follows new
  // rows.
  if (r->auto_select() && c->is_selectable() && (last == nullptr || last->next_selectable_row() == c)) {
    r->select_exclusively(c);
  } else if (last != nullptr && d->is_line_visible(last->first_line())) {
    // The user looks at the selection; the view stays.
  } else if (c->first_line_ > 1 && !d->is_line_visible(c->first_line_ - 1)) {
    // The growing end is out of view; the view stays.
  } else {
    // Otherwise the view scrolls so that the new row shows.
    d->show_line(c->first_line_);
  }
  finish_change();
}

void QR_OutlineObject::child_removed(QR_FamilyObject* child) {
  QR_OutlineObject* c = as_row(child);
  if (c == nullptr) return;
  if (c->is_expanded() && expanded_children_ > 0) --expanded_children_;
  QR_OutlineRoot* r = root();
  if (r == nullptr || r->tearing_down_) return;
  // Nothing of the removed subtree may stay selected: the rows may be destroyed next.
  const bool was = r->hold_updates();
  // Walking from the end keeps the indices not yet visited valid if deselect takes entries out.
  for (std::uint32_t i = r->selection_.count(); i-- > 0;) {
    QR_OutlineObject* s = r->selection_.at(i);
    if (s == c || c->is_ancestor_of(s)) r->deselect(s);
  }
  if (!was) r->root_flags_ &= ~QR_OutlineRoot::kUpdateInProgress;
  if (is_displayed() && is_expanded()) {
    const std::uint32_t index = c->index_in_parent();
    // Renumbering starts after the row now just above the gap: the previous sibling's last visible
    // descendant, or this row when the removed child came first.
    QR_OutlineObject* anchor = index > 0 ? child_row(index - 1)->last_visible_descendant() : this;
    r->renumber_after(anchor);
  }
  finish_change();
}

// ---- client operations -------------------------------------------------------------------

void QR_OutlineObject::select() {
  // Rows without lines or without the select action ignore the request.
  if (!is_selectable()) return;
  if (QR_OutlineRoot* r = root()) r->select_exclusively(this);
}

void QR_OutlineObject::make_expandable() {
  const QR_OutlineTables& t = QR_outlineTables();
  if (is_expanded()) {
    attach_actions(t.collapse);
    flags_ |= kCollapsible;
    attach_actions(t.collapse_all);
    put_annotation(QR_OutlineCollapse, 0, 0);
  } else {
    attach_actions(t.expand);
    flags_ |= kExpandable;
    attach_actions(t.collapse_all);
    put_annotation(QR_OutlineExpandGlyph, 0, 0);
    // A collapsed row with children can expand further, and so can every open row above it:
    // "Expand all" is offered on them, also in the glyph's menu of a row never selected.
    attach_actions(t.expand_all);
    for (QR_OutlineObject* p = parent_row(); p != nullptr && !p->is_root() && p->is_expanded(); p = p->parent_row())
      p->attach_actions(t.expand_all);
  }
  attach_actions(t.select);
  // At least 1 line is saved, so a hidden expandable row can always be shown again with a line to
  // carry its glyph.
  saved_line_count_ = line_count_ > 1 ? line_count_ : 1;
}

// Every expansion table and the glyph are dropped, while the select table stays.
void QR_OutlineObject::make_leaf() {
  const QR_OutlineTables& t = QR_outlineTables();
  detach_actions(t.expand);
  detach_actions(t.expand_all);
  detach_actions(t.collapse);
  detach_actions(t.collapse_all);
  flags_ &= ~(kExpandable | kCollapsible);
  remove_annotation(0, 0);
  saved_line_count_ = line_count_;
}

void QR_OutlineObject::make_selectable() { attach_actions(QR_outlineTables().select); }

// A linear search; put_annotation keeps at most one annotation per line and column, so the first
// match is the only one.
QR_OutlineAnnotation* QR_OutlineObject::annotation_at(std::uint32_t line, std::uint32_t column) const {
  if (!annotations_) return nullptr;
  for (QR_OutlineAnnotation* a : *annotations_) {
    if (a->line() == line && a->column() == column) return a;
  }
  return nullptr;
}

void QR_OutlineObject::put_annotation(const char* action_string, std::uint32_t line, std::uint32_t column,
                                      const unsigned char* bits, std::uint32_t width, std::uint32_t height) {
  if (!annotations_) annotations_ = std::make_unique<QR_FreePointerArray<QR_OutlineAnnotation>>();
  QR_OutlineDisplay* d = display();
  auto* fresh = new QR_OutlineAnnotation(action_string, line, column, bits, width, height);
  // A replacement takes the old annotation's position in the list, and the display hears of the
  // removal before the old one is deleted.
  if (QR_OutlineAnnotation* old = annotation_at(line, column)) {
    const std::uint32_t i = annotations_->index_of(old);
    annotations_->remove_at(i);
    annotations_->insert(fresh, i);
    if (d != nullptr) d->annotation_removed(this, old);
    delete old;
  } else {
    annotations_->append(fresh);
  }
  // row_changed is sent for both new and replaced annotations.
  if (d != nullptr) d->row_changed(this);
}

void QR_OutlineObject::remove_annotation(std::uint32_t line, std::uint32_t column) {
  QR_OutlineAnnotation* a = annotation_at(line, column);
  if (a == nullptr) return;
  annotations_->remove(a);
  // The display is told before the delete, so the pointer it receives still refers to the
  // annotation.
  if (QR_OutlineDisplay* d = display()) d->annotation_removed(this, a);
  delete a;
}
