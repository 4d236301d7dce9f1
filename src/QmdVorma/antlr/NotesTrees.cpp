/*
 * Writes the tree of a notes text under a node of the document's notes trees, and resets the play
 * cursors in a tree. storeNotesTree parses, or takes a ready shape, and writes the shape's
 * dictionary in one call. resetNotesTreeCursors walks every container below an index and zeroes
 * the cursor keys it finds.
 */
#include "QmdVorma/antlr/NotesTrees.h"

#include "Qmd/QmdDirectModelInterface.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/antlr/NotesTreeShape.h"

#include <vector>

using namespace QmdVorma;

bool NotesTrees::storeNotesTree(QmdDirectModelInterface &d, const QmdIndex &notesTrees, QmdItemId nodeId,
                                const QString &text)
{
    return storeNotesTree(d, notesTrees, nodeId, NotesTreeShape::fromText(text));
}

bool NotesTrees::storeNotesTree(QmdDirectModelInterface &d, const QmdIndex &notesTrees, QmdItemId nodeId,
                                const NotesTreeShape &shape)
{
    if (!shape.isValid())
        return false;
    // Node 0 or no notes-trees index: the text is only validated, and nothing is written.
    if (nodeId == 0 || !notesTrees.isValid())
        return true;
    // Whole, in one write, laid out as a load or a paste lays out many.
    d.model()->setDictionaries({{nodeId, shape.dictionary()}}, notesTrees);
    return true;
}

void NotesTrees::resetNotesTreeCursors(QmdDirectModelInterface &d, const QmdIndex &index)
{
    if (!index.isValid() || !d.model())
        return;
    const QString *const cursors[] = {&Keys::CurrentChildId, &Keys::CurrentPitchId, &Keys::CurrentVelocityId,
                                      &Keys::CurrentDurationId};
    // A stack rather than recursion: the index may lie above any depth of
    // dictionaries.
    std::vector<QmdIndex> pending{index};
    while (!pending.empty()) {
        const QmdIndex dict = pending.back();
        pending.pop_back();
        const Qmd::ContainerType type = d.model()->type(dict);
        if (type == Qmd::NoContainer)
            continue;
        // Only string-keyed dictionaries hold cursors; only keys already present are zeroed, so
        // none is added.
        if (type == Qmd::StrDict) {
            for (const QString *key : cursors) {
                if (d.index(*key, dict).isValid())
                    d.setData(*key, 0, dict);
            }
        }
        // Only children that are containers are visited; plain values are left as they are.
        for (const QmdIndex &child : d.indexes(dict)) {
            if (d.model()->type(child) != Qmd::NoContainer)
                pending.push_back(child);
        }
    }
}
