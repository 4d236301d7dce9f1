/*
 * Turns one notes text into a flat list of dictionary entries and folds that list into a single
 * nested dictionary. fromText parses the text, and only valid text reaches add. add walks the tree
 * depth-first and writes one entry per node: a group gets its signalling method, item count and
 * child cursor, a note gets its lists and zeroed cursors. Each entry also records end, the
 * position just past its subtree. dictionary walks the entries backwards and uses end to jump from
 * one item of a group to the next.
 */
#include "QmdVorma/antlr/NotesTreeShape.h"

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/antlr/NotesParser.h"
#include "QmdVorma/antlr/NotesSyntaxNode.h"

#include "Qmd/Qmd.h"

using namespace QmdVorma;

namespace {

// Stores each pitch, velocity or duration child of note under its key, as its items joined by
// commas; any other child is skipped, and a second list of the same kind replaces the first.
void addNoteLists(QHash<QString, QVariant> &values, const NotesSyntaxNode &note)
{
    const QString separator = QStringLiteral(",");
    for (int i = 0; i < note.childCount(); ++i) {
        const NotesSyntaxNode list = note.child(i);
        const QString *key;
        switch (list.type()) {
        case NotesSyntaxNode::AstPitchList:
            key = &Keys::PitchList;
            break;
        case NotesSyntaxNode::AstVelocityList:
            key = &Keys::VelocityList;
            break;
        case NotesSyntaxNode::AstDurationList:
            key = &Keys::DurationList;
            break;
        default:
            continue;
        }
        // The list as written, without its spaces and comments.
        values.insert(*key, NotesParser::joinChildTexts(list, separator));
    }
}

} // namespace

NotesTreeShape NotesTreeShape::fromText(const QString &text)
{
    NotesTreeShape shape;
    // root is valid only inside the callback, so the shape is built there; invalid text leaves the
    // default shape, invalid and without entries.
    NotesParser::parseNotes(text, [&shape](bool ok, const NotesSyntaxNode &root) {
        if (!ok)
            return;
        shape.m_valid = true;
        shape.add(root);
    });
    return shape;
}

// Groups nest no deeper than the parser allows, so neither does this.
void NotesTreeShape::add(const NotesSyntaxNode &node)
{
    const std::size_t position = m_entries.size();
    m_entries.emplace_back();
    // Written under SignallingMethod: 0 sequential, 1 parallel, 2 random.
    int method;
    switch (node.type()) {
    case NotesSyntaxNode::AstNoteNode: {
        QHash<QString, QVariant> &values = m_entries[position].values;
        addNoteLists(values, node);
        values.insert(Keys::CurrentPitchId, 0);
        values.insert(Keys::CurrentVelocityId, 0);
        values.insert(Keys::CurrentDurationId, 0);
        m_entries[position].end = m_entries.size();
        return;
    }
    case NotesSyntaxNode::AstSequentialNode:
        method = 0;
        break;
    case NotesSyntaxNode::AstParallelNode:
        method = 1;
        break;
    case NotesSyntaxNode::AstRandomNode:
        method = 2;
        break;
    // Any other node keeps an entry with no values, which still counts as an item of its group.
    default:
        m_entries[position].end = m_entries.size();
        return;
    }
    const int count = node.childCount();
    {
        Entry &entry = m_entries[position];
        entry.values.insert(Keys::SignallingMethod, method);
        // A group without items gets no child cursor, and dictionary gives it no Children.
        if (count > 0)
            entry.values.insert(Keys::CurrentChildId, 0);
        entry.childCount = count;
    }
    // The vector grows below: the entry is found again by its position.
    for (int i = 0; i < count; ++i)
        add(node.child(i));
    // Set only after the items are added, so end lies past the whole subtree.
    m_entries[position].end = m_entries.size();
}

QHash<QString, QVariant> NotesTreeShape::dictionary() const
{
    if (m_entries.empty())
        return {};
    // From the last entry back: a group's items lie after it, so each is
    // made before the group that holds it, without recursion.
    std::vector<QHash<QString, QVariant>> made(m_entries.size());
    for (std::size_t position = m_entries.size(); position-- > 0;) {
        const Entry &entry = m_entries[position];
        made[position] = entry.values;
        if (entry.childCount == 0)
            continue;
        QmdItemHash children;
        children.reserve(entry.childCount);
        std::size_t item = position + 1;
        // Entries: group at 0, note at 1 (end 2), group at 2 with a note at 3 (end 4). Id 1 takes
        // made[1], item jumps to 2, id 2 takes made[2].
        for (QmdItemId id = 1; id <= QmdItemId(entry.childCount); ++id) {
            // Moved: each item's dictionary is used by its group only.
            children.insert(id, std::move(made[item]));
            item = m_entries[item].end;
        }
        made[position].insert(Keys::Children, QVariant::fromValue(children));
    }
    return made.front();
}
