#ifndef QMD_QMDPROPERTYLISTIMPORTER_H
#define QMD_QMDPROPERTYLISTIMPORTER_H

#include "Qmd/QmdFileStatus.h"
#include "Qmd/QmdImportExportInterface.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QmdBoundedXmlReader;

// Reads an XML property list, as QmdPropertyListExporter writes it, into a
// document under a chosen entry.
//
// The whole text is parsed, and the document-level checks (well-formed XML,
// a `plist` root, version 1.0 when given, arrays and dictionaries nested at
// most MaxDepth deep, plain values holding only text, none of the markup
// QmdBoundedXmlReader refuses) pass, before anything
// is written: a text that is not a property list leaves the document
// untouched. Damage inside dictionaries is skipped with a debug message, so
// a damaged file loads partially. A subclass that reads some values in a
// form of its own overrides readPlainValue.
//
// Nothing here recurses once per level of the text beyond MaxDepth levels,
// and a document read within the limit can be written and read again.
//
// A buffer holding the writer's own form is read by
// QmdStrictPropertyListReader, several times faster; any other text, from
// any other device, by the general reader. Both read a text alike.
//
// The model writes belong to whatever request the caller has opened.
class QmdPropertyListImporter : public QmdImportExportInterface
{
    Q_OBJECT

public:
    // One parsed element. A `dict` keeps its child elements; an `array`
    // keeps nothing (no document holds one: it reads as an invalid value);
    // any other element is a plain value and keeps its text.
    struct Element
    {
        QString name;
        QString text;
        std::vector<Element> children;
    };
    // Takes one entry of a `dict`: its key, its value (null for a key
    // without one) and, for a `dict` value, the kind it names.
    using StrEntryVisitor = std::function<void(const QString &, const Element *, Qmd::ContainerType)>;
    using IntEntryVisitor = std::function<void(QmdItemId, const Element *, Qmd::ContainerType)>;

    // How deeply arrays and dictionaries, counted together, may nest in a
    // document, counted from its root: nothing in a document comes near, and
    // a writer or reader walking a deeper tree could exhaust the stack. Text
    // read below the root counts from where it lands, so that a document
    // never grows deeper than a file may be.
    static constexpr int MaxDepth = 256;

    QmdPropertyListImporter(QmdModel *model, QIODevice *device, QObject *parent = nullptr);
    ~QmdPropertyListImporter() override;

    // Parses the device's whole content and runs the document-level checks,
    // once; writes nothing. Callers that clear the document before importing
    // call it first, so that a text that is not a property list leaves the
    // document as it was.
    bool parse();
    // Why parse() or importIndex() refused the text; empty when neither did.
    QString errorString() const { return m_errorString; }
    // The same as a status: the device's own error when reading the file
    // failed (what was read then says nothing of the file), else invalid
    // content with the reader's line, column and message; success when
    // nothing was refused.
    QmdFileStatus status() const { return m_status; }

    // Parses (unless done) and reads the value under `plist` into the entry
    // at `target` (the root index: the whole document). False, with nothing
    // written, when the text is not a property list or would nest the
    // document deeper than MaxDepth where it lands; a `plist` without a value
    // reads nothing and succeeds.
    virtual bool importIndex(const QmdIndex &target);
    // The same parse and checks for a value that would land `levelsAbove`
    // levels below a document's root, for a caller that reads the entries
    // itself, of a text too large to hold whole: each entry of the value's
    // own dictionary goes to `take` as soon as it is read, as visitEntries
    // would give it, and is not kept. False when the text is refused, and
    // whatever `take` was given then stands for nothing; kind is what the
    // value names, NoContainer when it is no dictionary. Instead of parse(),
    // and of any import.
    bool parseEntriesBelow(int levelsAbove, const IntEntryVisitor &take, Qmd::ContainerType *kind);
    // Reads one value element into the entry at `target`.
    virtual void readElement(const Element &element, const QmdIndex &target);
    // The value of an element that is not a `dict`, to be stored at
    // `target` (which exists already); an invalid value stores nothing.
    virtual QVariant readPlainValue(const Element &element, const QmdIndex &target);

    // The kind a `dict` names in its first "ContainerType" pair; NoContainer
    // when it names none.
    static Qmd::ContainerType dictKind(const Element &dict);
    // Each key-value pair of a `dict` that a document takes, in the text's
    // order, keys repeated as the text repeats them (a document keeps the
    // last pair of a key).
    static void visitEntries(const Element &dict, const StrEntryVisitor &visit);
    static void visitEntries(const Element &dict, const IntEntryVisitor &visit);
    // The value a plain element holds in the property-list form, whatever
    // its entry; an invalid value for an `array` or an unknown element.
    static QVariant plainValue(const Element &element);

private:
    struct Position
    {
        qint64 line;
        qint64 column;
    };

    using ChildSink = std::function<void(const Element &)>;
    bool parse(const ChildSink *valueChildren);
    bool readStrictly(const ChildSink *valueChildren);
    Position findLevelStart(std::size_t level);
    bool fitsBelow(int levelsAbove);
    bool readText(QmdBoundedXmlReader &reader, QString *text);
    void failTooDeep(const Position &where);
    void readEntries(const Element &dict, Qmd::ContainerType kind, const QmdIndex &target);
    void fail(const QString &message, qint64 line, qint64 column, const QString &reason);
    void shareKeyText(QString &text);

    Element m_plist; // the `plist` element with its value as only child
    // Where the value first reached each level of nesting (the `plist`'s
    // value is level 1): its size is the value's depth. A line below 0: not
    // known yet.
    std::vector<Position> m_levelStarts;
    // The names of string-keyed entries read so far: every dictionary of a
    // kind names its entries alike, and each name is kept once instead of
    // once for every element of a large document.
    QSet<QString> m_keyTexts;
    bool m_parsed = false;
    bool m_ok = false;
    QString m_errorString;
    QmdFileStatus m_status;
};

#endif
