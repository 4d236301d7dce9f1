#ifndef INSPECTOR_VERTICALGRAPHICSLISTVIEW_H
#define INSPECTOR_VERTICALGRAPHICSLISTVIEW_H

#include <QGraphicsView>

class QGraphicsProxyWidget;
class QVBoxLayout;

// A scrolling column of real widgets (the Document page's sync-port check
// boxes) that stays as wide as the view. The rows are children of one
// widget shown in the scene through a single proxy: a proxied widget is a
// native window of its own, so a proxy per row would make and destroy a
// window for every row each time the list is filled again.
class VerticalGraphicsListView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit VerticalGraphicsListView(QWidget *parent = nullptr);
    ~VerticalGraphicsListView() override;

    int rowCount() const;
    QWidget *row(int index) const;
    // Appends a row, which the list then owns.
    void addRow(QWidget *row);
    void clearRows();

    // Fits the column to the viewport's width and the scene to the column.
    void updateSceneRect();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_column;
    QVBoxLayout *m_layout;
    QGraphicsProxyWidget *m_proxy;
};

#endif
