#ifndef QMDVORMA_PASTEDELEMENTS_H
#define QMDVORMA_PASTEDELEMENTS_H

#include "Qmd/QmdFileStatus.h"
#include "Qmd/QmdPropertyListImporter.h"
#include "QmdVorma/QmdVorma.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

// The elements of one paste, read from the clipboard's text straight into
// the values each element's dictionary will hold, as a document under
// `Elements` would read them: their value forms read back as they were
// written, each element under the id it had where it was copied. The
// dictionaries nested in an element are hashes (string-keyed ones a
// QVariantHash, integer-keyed ones a QmdItemHash).
//
// The clipboard may hold anything under the right type, so only what a
// document can take survives the reading: string-keyed dictionaries of a
// known element kind, and of those only the edges whose two ends and the
// voice groups whose start node are among the pasted nodes. A text that is
// no property list, or whose elements would nest deeper in a document's
// `Elements` than a file may, gives no elements at all.
class PastedElements
{
public:
    // A text that is no property list of elements gives no elements.
    explicit PastedElements(const QByteArray &text);

    // Why the text was refused as a whole (where and why the reader stopped);
    // success when it was read.
    QmdFileStatus status() const { return m_status; }
    PastedElements(const PastedElements &) = delete;
    PastedElements &operator=(const PastedElements &) = delete;

    // Moves every `TickPos` (one that is no tick point counts as the
    // origin) so that the middle of their bounding box lies on center, then
    // so that the first node lies on the grid of `division` ticks, the
    // others keeping their distances to it. False, with nothing moved, when
    // a position would leave the range of tick positions.
    bool place(const QmdVorma::TickPoint &center, quint64 division);

    // The elements in id order.
    int count() const { return int(m_elements.size()); }
    QmdItemId id(int i) const { return m_elements[std::size_t(i)].id; }
    int type(int i) const { return m_elements[std::size_t(i)].type; }
    // The values of element i, taken away: asked once for each.
    QHash<QString, QVariant> takeValues(int i);

private:
    struct Element
    {
        QmdItemId id;
        int type;
        QHash<QString, QVariant> values;
    };

    void keepSoundElements();

    std::vector<Element> m_elements;
    QmdFileStatus m_status;
};

#endif
