#ifndef QMD_QMDSTRICTPROPERTYLISTREADER_H
#define QMD_QMDSTRICTPROPERTYLISTREADER_H

#include "Qmd/QmdPropertyListImporter.h"

#include <QByteArray>

#include <functional>

// Reads the text QmdPropertyListExporter writes, held in memory, several
// times faster than the general reader: that form only, and nothing it does
// not write. The text starts with the writer's header (its document type
// line may be missing); dictionaries and the plain elements `key`, `string`,
// `integer`, `real`, `true` and `false` follow, between them spaces, tabs and
// line feeds only, as much as anyone likes; texts are UTF-8 of characters
// every reader takes, and use the five predefined entities and character
// references; one value under `plist` at most.
//
// Whether a text is in that form is settled by a first pass that builds
// nothing; anything else (comments, CDATA, processing instructions,
// attributes, arrays, unknown elements, carriage returns, a byte order mark,
// other encodings, damage of any kind) makes it answer no, and the caller
// reads the text the general way. So a text taken here reads exactly as the
// general reader reads it, and every refusal is that reader's own.
class QmdStrictPropertyListReader
{
public:
    using Element = QmdPropertyListImporter::Element;
    using ChildSink = std::function<void(const Element &)>;
    using KeySharer = std::function<void(QString &)>;

    // The text must stay as it is while the reader lives.
    explicit QmdStrictPropertyListReader(const QByteArray &text);

    // Whether the whole text is in the form, its dictionaries nested at most
    // maxDepth deep.
    bool accepts(int maxDepth);
    // How deeply dictionaries nest, the value under `plist` being level 1;
    // known once accepts() answered yes.
    int depth() const { return m_depth; }
    // Reads an accepted text into `plist`, as the general reader builds it:
    // its value as its only child; with valueChildren, the children of a
    // `dict` value go there as soon as each is whole, and are not kept.
    // Every `key` text passes through shareKey, or is one that did.
    void read(Element &plist, const ChildSink *valueChildren, const KeySharer &shareKey);

private:
    template <bool Build>
    bool walk(int maxDepth, Element *plist, const ChildSink *valueChildren, const KeySharer *shareKey);

    const QByteArray &m_text;
    int m_depth = 0;
};

#endif
