#ifndef BENCH_CANVASNETWORKS_H
#define BENCH_CANVASNETWORKS_H

#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdModel.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/ScaleFactors.h"
#include "QmdVorma/QmdVorma.h"

#include <QImage>

// Scale factors of a 96 dots-per-inch screen: a principal is 160 pixels.
inline void initScreenScaleFactors()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QmdVorma::initScaleFactors(&image);
}

// Nodes on a grid of the given columns, spacing in pixels, each joined to
// the next by an edge, written straight into the model.
inline void fillNetwork(QmdModel &model, int nodes, int columns, double spacingX, double spacingY)
{
    using namespace QmdVorma;
    QmdDirectModelInterface d;
    d.setModel(&model);
    model.beginRequest(1, Qmd::NoUndo, QString());
    d.setType(Keys::Elements, Qmd::IntDict);
    d.setData(Keys::ShowGrid, true);
    const QmdIndex elements = d.index(Keys::Elements);
    const auto add = [&](const QHash<QString, QVariant> &values) {
        const QmdItemId id = d.addType(Qmd::StrDict, elements);
        model.setData(values, d.index(id, elements));
        return id;
    };
    QmdItemIdList ids;
    for (int i = 0; i < nodes; ++i) {
        const TickPoint pos(qint64((20 + (i % columns) * spacingX) * ticksPerPixelX),
                            qint64((20 + (i / columns) * spacingY) * ticksPerPixelY));
        ids << add({{Keys::Type, 2},
                    {Keys::TickPos, QVariant::fromValue(pos)},
                    {Keys::Notes, QStringLiteral("C3:96:100%")},
                    {Keys::SignallingMethod, i % 3}});
    }
    for (int i = 0; i < nodes; ++i)
        add({{Keys::Type, 1}, {Keys::FromNode, ids.at(i)}, {Keys::ToNode, ids.at((i + 1) % nodes)},
             {Keys::Path, i % 3}});
    model.endRequest();
}

#endif
