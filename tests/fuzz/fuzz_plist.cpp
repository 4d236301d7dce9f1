// libFuzzer target for the property-list reader: any bytes must be read
// without a crash, leak or hang; a text refused as a whole must leave the
// document untouched; whatever is read must write out and read back to the
// same tree; and read below the root (as a paste lands), it must leave a
// document that reads back too.

#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdMemModel.h"
#include "Qmd/QmdPropertyListExporter.h"
#include "Qmd/QmdPropertyListImporter.h"

#include <QBuffer>
#include <QtGlobal>

#include <cmath>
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

bool import(QmdMemModel &model, const QByteArray &text, const QmdIndex &target = QmdIndex())
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QmdPropertyListImporter importer(&model, &buffer);
    model.beginRequest(2, Qmd::NoUndo, QString());
    const bool ok = importer.importIndex(target);
    model.endRequest();
    return ok;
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
    QmdDirectModelInterface d;
    d.setModel(&model);
    model.beginRequest(1, Qmd::NoUndo, QString());
    d.setData("Before", 1);
    model.endRequest();
    if (!import(model, text)) {
        check(model.keys() == QStringList{"Before"} && d.data("Before") == QVariant(1));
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

    QmdMemModel below(Qmd::StrDict);
    QmdDirectModelInterface b;
    b.setModel(&below);
    below.beginRequest(1, Qmd::NoUndo, QString());
    b.setType("Slot", Qmd::StrDict);
    below.endRequest();
    if (import(below, text, b.index("Slot"))) {
        QmdMemModel reread;
        check(import(reread, exportAll(below)));
    }
    return 0;
}
