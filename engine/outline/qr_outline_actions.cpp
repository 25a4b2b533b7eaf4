// The eight shared action tables of the outline rows.
#include "engine/outline/qr_outline_actions.h"

#include "engine/outline/qr_outline_object.h"

namespace {

// rowCall<&member> is the address of the QR_ActionCall instantiation for that row member, stored
// as a QR_ActionOperation, so each table entry binds an action name to a row method at compile
// time.
template <void (QR_OutlineObject::*Operation)()>
constexpr QR_ActionOperation rowCall = &QR_ActionCall<QR_OutlineObject, Operation>;

// The table is heap-allocated and returned to the caller; count must equal the array's length,
// e.g. the select table has five entries and is compiled with 5.
QR_CompiledActions* compile(const QR_ActionSpec* specs, std::uint32_t count) {
  return new QR_CompiledActions(specs, count);
}

}  // namespace

const QR_OutlineTables& QR_outlineTables() {
  // Built once and never freed: every row of every outline refers to them for the whole run.
  static const QR_OutlineTables tables = [] {
    // Both the expand and collapse tables carry the toggle action, so a row in either state
    // answers QR_OutlineExpandCollapse.
    static const QR_ActionSpec expand[] = {
        {QR_OutlineExpand, rowCall<&QR_OutlineObject::expand>},
        {QR_OutlineExpandCollapse, rowCall<&QR_OutlineObject::expand_collapse>},
    };
    static const QR_ActionSpec collapse[] = {
        {QR_OutlineCollapse, rowCall<&QR_OutlineObject::collapse>},
        {QR_OutlineExpandCollapse, rowCall<&QR_OutlineObject::expand_collapse>},
    };
    static const QR_ActionSpec expandAll[] = {
        {QR_OutlineExpandAll, rowCall<&QR_OutlineObject::expand_all>},
    };
    static const QR_ActionSpec collapseAll[] = {
        {QR_OutlineCollapseAll, rowCall<&QR_OutlineObject::collapse_all>},
    };
    static const QR_ActionSpec collapseChildren[] = {
        {QR_OutlineCollapseChildren, rowCall<&QR_OutlineObject::collapse_children>},
    };
    // The next and previous tables each pair the plain move with its same-level variant.
    static const QR_ActionSpec next[] = {
        {QR_OutlineNext, rowCall<&QR_OutlineObject::select_next>},
        {QR_OutlineNextSameLevel, rowCall<&QR_OutlineObject::select_next_same_level>},
    };
    static const QR_ActionSpec previous[] = {
        {QR_OutlinePrevious, rowCall<&QR_OutlineObject::select_previous>},
        {QR_OutlinePreviousSameLevel, rowCall<&QR_OutlineObject::select_previous_same_level>},
    };
    // The select table holds every action a selectable row offers; its first name is the one
    // select_atom is built from.
    static const QR_ActionSpec select[] = {
        {QR_OutlineSelect, rowCall<&QR_OutlineObject::select>},
        {QR_OutlineFirst, rowCall<&QR_OutlineObject::select_first>},
        {QR_OutlineLast, rowCall<&QR_OutlineObject::select_last>},
        {QR_OutlineToTop, rowCall<&QR_OutlineObject::to_top>},
        {QR_OutlineMakeVisible, rowCall<&QR_OutlineObject::make_visible>},
    };
    // Value-initialized, so every pointer starts null before it is assigned.
    QR_OutlineTables t{};
    t.expand = compile(expand, 2);
    t.collapse = compile(collapse, 2);
    t.expand_all = compile(expandAll, 1);
    t.collapse_all = compile(collapseAll, 1);
    t.collapse_children = compile(collapseChildren, 1);
    t.next = compile(next, 2);
    t.previous = compile(previous, 2);
    t.select = compile(select, 5);
    // Interned once here, so is_selectable compares a quark instead of a string.
    t.select_atom = QR_ActionAtom(QR_OutlineSelect);
    return t;
  }();
  return tables;
}
