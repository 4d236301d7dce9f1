/*
 * Shows a column of widgets in a graphics view through one proxy: addRow appends to a vertical
 * layout inside a column widget, hidden until its first row, and clearRows deletes every row.
 * updateSceneRect, run on each resize, sizes the proxy to the viewport's width and the layout's
 * height, then fits the scene to the proxy.
 */
#include "inspector/VerticalGraphicsListView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QVBoxLayout>

VerticalGraphicsListView::VerticalGraphicsListView(QWidget *parent)
    : QGraphicsView(parent)
    , m_column(new QWidget)
    , m_layout(new QVBoxLayout(m_column))
{
    auto *scene = new QGraphicsScene(this);
    // The view's own background shows between and around the rows.
    m_column->setAttribute(Qt::WA_NoSystemBackground);
    m_layout->setContentsMargins(2, 2, 0, 2);
    m_layout->setSpacing(0);
    // The proxy sets the column's size, so the layout must not hold it to its own size hint.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Shown with its first row: an empty list needs no window.
    m_column->hide();
    m_proxy = scene->addWidget(m_column);
    setScene(scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The scene deletes the proxy, and the proxy the column with its rows.
VerticalGraphicsListView::~VerticalGraphicsListView() = default;

int VerticalGraphicsListView::rowCount() const
{
    return m_layout->count();
}

QWidget *VerticalGraphicsListView::row(int index) const
{
    QLayoutItem *item = m_layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

void VerticalGraphicsListView::addRow(QWidget *row)
{
    m_layout->addWidget(row);
    row->show();
    m_column->show();
}

void VerticalGraphicsListView::clearRows()
{
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void VerticalGraphicsListView::updateSceneRect()
{
    int width = maximumViewportSize().width();
    // The maximum viewport size includes a shown scroll bar's width: a 300-wide maximum with a
    // 15-wide bar leaves 285, then 281.
    if (verticalScrollBar()->isVisible())
        width -= verticalScrollBar()->width();
    width -= 4;
    // Rows just added count in the size hint only after the layout is activated.
    m_layout->activate();
    m_proxy->resize(width, m_layout->sizeHint().height());
    // The scroll range then spans exactly the column's height.
    scene()->setSceneRect(m_proxy->geometry());
}

void VerticalGraphicsListView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    updateSceneRect();
}
