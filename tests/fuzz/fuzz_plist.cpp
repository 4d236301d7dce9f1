// libFuzzer target for the property-list reader: any bytes must be read
// without a crash, leak or hang; a text refused as a whole must leave the
// document untouched; whatever is read must write out and read back to the
// same tree; and read below the root (as a paste lands), it must leave a
// document that reads back too. Read from memory, a text in the writer's
// own form takes a reader of that form only: it must read exactly as the
// general reader reads it from a stream, refusals included.

#include "../Qmd/ByteStream.h"

#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdMemModel.h"
#include "Qmd/QmdPropertyListExporter.h"
#include "Qmd/QmdPropertyListImporter.h"

#include <QBuffer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

QString refusalOf(const QmdPropertyListImporter &importer)
{
    const QmdFileStatus status = importer.status();
    return importer.errorString() + QString::number(status.line()) + ':' + QString::number(status.column());
}

bool import(QmdMemModel &model, QIODevice *device, const QmdIndex &target, QString *refusal)
{
    QmdPropertyListImporter importer(&model, device);
    model.beginRequest(2, Qmd::NoUndo, QString());
    const bool ok = importer.importIndex(target);
    model.endRequest();
    if (refusal)
        *refusal = refusalOf(importer);
    return ok;
}

bool import(QmdMemModel &model, const QByteArray &text, const QmdIndex &target = QmdIndex(),
            QString *refusal = nullptr)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return import(model, &buffer, target, refusal);
}

QByteArray exportAll(QmdMemModel &model)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QmdPropertyListExporter exporter(&model, &buffer);
    check(exporter.exportIndex(QmdIndex()));
    return buffer.data();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.userType() != b.userType())
        return false;
    if (a.userType() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

bool sameTree(const QmdModel &a, const QmdIndex &ia, const QmdModel &b, const QmdIndex &ib)
{
    const Qmd::ContainerType type = a.type(ia);
    if (type != b.type(ib))
        return false;
    if (type == Qmd::NoContainer)
        return sameValue(a.data(ia), b.data(ib));
    const QmdIndexList children = a.indexes(ia);
    if (children.size() != b.indexes(ib).size())
        return false;
    for (const QmdIndex &child : children) {
        const QmdIndex other = type == Qmd::IntDict ? b.index(child.itemId(), ib) : b.index(child.key(), ib);
        if (!other.isValid() || !sameTree(a, child, b, other))
            return false;
    }
    return true;
}

// What a document holds before a text is read into it: a value at its
// root, which a refused text must leave as it was.
void holdBefore(QmdMemModel &model)
{
    QmdDirectModelInterface d;
    d.setModel(&model);
    model.beginRequest(1, Qmd::NoUndo, QString());
    d.setData("Before", 1);
    model.endRequest();
}

// A dictionary one level down to read into, as a paste lands.
QmdIndex slotIn(QmdMemModel &model)
{
    QmdDirectModelInterface d;
    d.setModel(&model);
    model.beginRequest(1, Qmd::NoUndo, QString());
    d.setType("Slot", Qmd::StrDict);
    model.endRequest();
    return d.index("Slot");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));

    QmdMemModel model(Qmd::StrDict);
    holdBefore(model);
    QString refusal;
    const bool read = import(model, text, QmdIndex(), &refusal);
    {
        QmdMemModel general(Qmd::StrDict);
        holdBefore(general);
        ByteStream stream(text);
        QString generalRefusal;
        check(import(general, &stream, QmdIndex(), &generalRefusal) == read);
        check(generalRefusal == refusal && sameTree(model, QmdIndex(), general, QmdIndex()));
    }
    if (!read) {
        check(model.keys() == QStringList{"Before"}
              && model.data(model.index(QStringLiteral("Before"), QmdIndex())) == QVariant(1));
        return 0;
    }

    // The first writing settles the forms (an unknown element reads as an
    // invalid value, which writes as an empty text); from then on a round
    // trip changes nothing.
    QmdMemModel second;
    check(import(second, exportAll(model)));
    QmdMemModel third;
    check(import(third, exportAll(second)));
    check(sameTree(second, QmdIndex(), third, QmdIndex()));

    // One level down, a text as deep as a file may be is refused where the
    // general reader finds its deepest level.
    QmdMemModel below(Qmd::StrDict);
    QmdMemModel generalBelow(Qmd::StrDict);
    ByteStream stream(text);
    QString generalRefusal;
    const bool generalReadBelow = import(generalBelow, &stream, slotIn(generalBelow), &generalRefusal);
    const bool readBelow = import(below, text, slotIn(below), &refusal);
    check(readBelow == generalReadBelow && refusal == generalRefusal);
    if (readBelow) {
        QmdMemModel reread;
        check(import(reread, exportAll(below)));
    }
    return 0;
}
