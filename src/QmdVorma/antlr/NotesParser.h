#ifndef QMDVORMA_ANTLR_NOTESPARSER_H
#define QMDVORMA_ANTLR_NOTESPARSER_H

#include "QmdVorma/antlr/NotesSyntaxNode.h"

#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

// The notes language of a node's notes text: parsing with the generated
// VormaNotes recognizers, validation with the spans of the lists for syntax
// colouring, and the debugging check of a text. The document controller
// forwards its notes functions here.
//
// Every function runs a parse of its own: fresh recognizers, freed before it
// returns. The parser keeps its step counter itself, so no state of ours
// outlives a parse or is shared between parses.
class NotesParser
{
public:
    // The kind of a span that validateNotes reports.
    enum NotesToken { PitchListToken = 1, VelocityListToken = 2, DurationListToken = 3 };

    // Key: position of a list's first character in the validated text;
    // value: the list's length in characters, from its first character to
    // its last (the commas, spaces and comments between its items count), and
    // its kind. A list whose first item error recovery made up has key -1 and
    // length 0. Positions and lengths are QString positions.
    using NotesTokenMap = QMap<int, QPair<int, NotesToken>>;

    // ok: the text is valid. root: the root of the syntax tree, an
    // AstSequentialNode holding the text's items; after errors it can hold
    // error nodes (type Invalid) and tokens without position, and it is the
    // null node when the text was rejected before parsing. root and every
    // node below it are valid only during the call.
    using NotesParseCallback = std::function<void(bool ok, const NotesSyntaxNode &root)>;

    // Groups may nest this deep; a text whose brackets (outside comments)
    // nest deeper is invalid and rejected before parsing.
    static constexpr int MaxGroupDepth = 256;

    // A text longer than this (in UTF-16 units) is invalid and rejected
    // before parsing. A parse takes up to some 4.6 KB of memory per
    // character while it runs (about 1.4 KB for plain notes, the most for a
    // run of signs that error recovery works through), so the bound keeps
    // any parse within about 300 MB; real notes texts are far shorter.
    static constexpr int MaxTextLength = 65536;

    // Why text is invalid whatever its contents, for the user: a text longer
    // than MaxTextLength; empty for any other text.
    static QString lengthMessage(const QString &text);

    // Parses text, calls callback once with the result (valid text or not)
    // and returns whether the text is valid. callback must not be empty
    // (calling an empty one throws std::bad_function_call).
    static bool parseNotes(const QString &text, const NotesParseCallback &callback);

    // Returns whether text is valid and adds to map one entry per pitch,
    // velocity and duration list of every note that reached the syntax tree,
    // valid text or not. The map is not cleared first. mostNotesPerArrival,
    // when given, gets the most notes one arrival of a valid text yields
    // (all items of a parallel group at once, one of any other group), 0
    // for a text that is not valid.
    static bool validateNotes(const QString &text, NotesTokenMap &map, qint64 *mostNotesPerArrival = nullptr);

    // Debugging aid: parses text, writes the text, the tree (when valid) and
    // the result to the debug output and returns the result; ends the process
    // with exit code 1 when the result is not expectedResult.
    static bool unitTestNotes(const QString &text, bool expectedResult);

    // The texts of node's children joined by separator, a list item's text
    // being its tokens' texts joined by nothing: for a pitch list parsed from
    // "C3, +2" with separator "," this is "C3,+2".
    static QString joinChildTexts(const NotesSyntaxNode &node, const QString &separator);
};

#endif
