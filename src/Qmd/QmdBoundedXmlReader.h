#ifndef QMD_QMDBOUNDEDXMLREADER_H
#define QMD_QMDBOUNDEDXMLREADER_H

#include <QCoreApplication>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class QIODevice;
class QTextDecoder;

// Reads XML from a device token by token, as QXmlStreamReader does, but
// refuses before that reader sees it the markup it handles in more than
// linear time and no property list holds:
// - a start tag with more than MaxAttributes attributes (the reader compares
//   every attribute with every other);
// - a document type with declarations of its own, in brackets (the reader
//   expands declared entities without bound, and checks every start tag
//   against every declared default attribute); the document type line that
//   names the published format, without brackets, is read as before;
// - a reference to an entity other than the five XML predefines, which could
//   only be undefined or external and would vanish from the text.
// A refusal is an error like the reader's own, reported where the refused
// markup starts, and only once the reader has read everything before it, so
// that an earlier fault is reported first.
//
// Text that cannot stand in XML at all is refused the same way: bytes the
// encoding cannot decode (a lone surrogate in UTF-16 among them), and raw
// control characters, named by their code; a text in EBCDIC, which nothing
// here decodes, is refused as such at its start.
//
// The device's bytes are decoded here, as QXmlStreamReader decodes them
// (byte order mark, then the XML declaration's encoding), and scanned in
// chunks: the scan is one linear pass that knows comments, CDATA sections,
// processing instructions and quoted values holding '<', '>' or '&'. The
// reader pulls the scanned text, in UTF-16, from a device of our own as it
// needs it, so that it never sees text the scan has not passed, and never
// runs out of text before the end: a reader handed text in parts would read
// a comment again from its start at every part, and take a document whose
// last end tag ends a part for complete.
class QmdBoundedXmlReader
{
    Q_DECLARE_TR_FUNCTIONS(QmdBoundedXmlReader)

public:
    // A handful: no element of a property list has more than one.
    static constexpr int MaxAttributes = 8;

    explicit QmdBoundedXmlReader(QIODevice *device);
    ~QmdBoundedXmlReader();
    QmdBoundedXmlReader(const QmdBoundedXmlReader &) = delete;
    QmdBoundedXmlReader &operator=(const QmdBoundedXmlReader &) = delete;

    // As QXmlStreamReader's: the next token, Invalid on an error (a refusal
    // included) or at the end of a document cut short.
    QXmlStreamReader::TokenType readNext();
    // Reads up to the end of the current element, without recursion.
    void skipCurrentElement();
    bool atEnd() const;
    bool hasError() const;
    QString errorString() const;
    qint64 lineNumber() const;
    qint64 columnNumber() const;
    // The current token's name, attributes and text.
    const QXmlStreamReader &token() const { return m_reader; }

private:
    class Scanner;
    class Source;

    void feed();
    bool chooseCodec(bool inputEnded);
    void decode(const char *bytes, int size, QString &text);
    bool takeHead(QString *text);
    void hideDeclaredEncoding(QString &text) const;
    int dropRead();
    void scan(const QString &text);
    void scanFrom(int from);
    void refuse(const QString &reason);

    QIODevice *m_device;
    QByteArray m_chunk; // the bytes last read from it
    std::unique_ptr<Scanner> m_scanner;
    std::unique_ptr<Source> m_source;
    QXmlStreamReader m_reader;
    std::unique_ptr<QTextDecoder> m_decoder;
    bool m_utf8 = false; // the decoder's encoding
    bool m_encodingDeclared = false; // and known
    // The declaration that named the encoding, as the first bytes read
    // before it was known, until they are read in it.
    QString m_declaration;
    QByteArray m_head; // the first bytes, until the encoding is known
    // The first bytes as they read before the encoding is known, and how
    // many of them are decoded and searched for the declaration's end.
    std::unique_ptr<QTextDecoder> m_headDecoder;
    QString m_headText;
    int m_headDecoded = 0;
    int m_headSearched = 0;
    // Decoded text the reader has not read yet, the position of its first
    // character in the whole text, how many of its bytes the reader has
    // read, and how many characters it may read: all that is scanned, but
    // for the start of an entity reference or a surrogate pair not yet
    // complete, which may still turn out to be refused.
    QString m_held;
    qint64 m_heldStart = 0;
    qint64 m_heldBytesRead = 0;
    int m_readable = 0;
    bool m_inputEnded = false;
    QString m_refusal; // waits for the reader to reach the refused markup
    bool m_refused = false;
    QString m_error;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;
};

#endif
