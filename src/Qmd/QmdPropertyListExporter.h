#ifndef QMD_QMDPROPERTYLISTEXPORTER_H
#define QMD_QMDPROPERTYLISTEXPORTER_H

#include "Qmd/QmdImportExportInterface.h"

#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QXmlStreamWriter>

// Writes a subtree of a document to a device as an XML property list
// (version 1.0): one element per line, indented by 4 spaces per level, every
// `dict` opening with the "ContainerType" pair that names its kind, no line
// break after the closing `plist`. Stored documents depend on this exact
// form.
//
// A subclass that gives some values a form of its own overrides
// writePlainValue. A user writing a fragment of its own calls writeHeader,
// writeIntDict with the entries it chooses and writeFooter.
class QmdPropertyListExporter : public QmdImportExportInterface
{
    Q_OBJECT

public:
    QmdPropertyListExporter(QmdModel *model, QIODevice *device, QObject *parent = nullptr);
    ~QmdPropertyListExporter() override;

    // Writes a whole file holding the value at the index (the root index
    // writes the whole document). False when the device refused data; what
    // reached it then is no usable file. Characters that XML cannot carry
    // are left out of the texts (QmdStorableText), so a document can always
    // be written.
    virtual bool exportIndex(const QmdIndex &index);
    virtual void writeHeader();
    virtual void writeKeyValue(const QmdIndex &index);
    virtual void writeValue(const QmdIndex &index);
    virtual void writeFooter();
    virtual void writeIntDict(const QmdIndexList &children);
    virtual void writeStrDict(const QmdIndexList &children);
    virtual void writePlainValue(const QmdIndex &index);

    // Leaves the entries out, with their keys and everything below them.
    // Indexes must come from the same model.
    void excludeIndex(const QmdIndex &index);
    void excludeIndexes(const QSet<QmdIndex> &indexes);

    // True once anything failed to be written since the header.
    bool hasError() const;

    // How every text written starts: the XML declaration, the document type
    // line and the start tag of `plist` up to its `>` or `/>`.
    static const QByteArray &prologue();

protected:
    void writeDict(const QString &kind, const QmdIndexList &children);
    // One element holding the text, without the characters XML cannot
    // carry; carriage returns are written as character references, which
    // every reader keeps as they are.
    void writeTextElement(const QString &name, const QString &text);

private:
    // The text goes out as Qt's XML writer formats it automatically, but
    // built here: the writer costs more than the rest of a save, for every
    // tag a device write and an encoding of its own. It still escapes every
    // text that is not plain ASCII, so that texts come out as it writes them.
    void startLine();
    void writeStartTag(const char *name);
    void writeEndTag(const char *name);
    void writeEmptyElement(const char *name);
    void writeTextLine(const QString &name, const QString &text);
    void writeEscaped(const QString &text);
    // Passes what was written so far on to the device.
    void sendText();

    QByteArray m_text;
    // Open elements, `plist` included.
    int m_depth = 0;
    // The start tag of `plist` waits for its `>`: with nothing inside, the
    // element is closed as an empty one.
    bool m_plistOpen = false;
    bool m_sendFailed = false;
    // Writes the texts that are not plain ASCII into m_escaped.
    QByteArray m_escaped;
    QBuffer m_escapedBuffer;
    QXmlStreamWriter m_escaper;
    QSet<QmdIndex> m_excluded;
    // The holders of the excluded entries, so that a dictionary holding
    // none of them is written without a look-up for every entry.
    QSet<quint64> m_excludedHolders;
};

#endif
