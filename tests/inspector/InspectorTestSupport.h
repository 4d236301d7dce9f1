/*
 * Test helpers for the inspector: a fake document window that hands out a controller and a
 * selection the test sets, a services provider whose MIDI port lists the test fills in, and a
 * fixture that docks a real Inspector in such a window over an attached VormaDocument. Selecting
 * through the fixture settles, drains the event loop and settles again, so the inspector's
 * deferred reaction has run before the test looks. The free helpers add a text box or write one
 * element key without undo, and each settles before returning.
 */
#ifndef TESTS_INSPECTOR_INSPECTORTESTSUPPORT_H
#define TESTS_INSPECTOR_INSPECTORTESTSUPPORT_H

#include "QmdVorma/EditingTestSupport.h"

#include "inspector/InspectedWindow.h"
#include "inspector/Inspector.h"
#include "widgets/ApplicationServices.h"
#include "widgets/ApplicationServicesProvider.h"
#include "QuietServicesProvider.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// The window seam as a document window offers it: its controller and a
// selection the test sets.
class FakeInspectedWindow : public QMainWindow, public InspectedWindow
{
    Q_OBJECT

public:
    // Only the pointer is kept. In InspectorFixture it points into doc, which is declared before
    // window and so is destroyed after it.
    explicit FakeInspectedWindow(QmdVormaController *controller)
        : m_controller(controller)
    {
    }

    QmdVormaController *controller() const override { return m_controller; }
    QmdItemIdSet selectedElementIds() const override { return m_selection; }

    // The set is stored before the signal goes out, so slots that call selectedElementIds() see
    // the new one. The signal is emitted even when the set is unchanged.
    void select(const QmdItemIdSet &ids)
    {
        m_selection = ids;
        emit elementSelectionChanged();
    }

signals:
    void elementSelectionChanged();

private:
    QmdVormaController *m_controller;
    QmdItemIdSet m_selection;
};

// MIDI ports the test decides; everything else answers empty.
class FakePortServices : public QuietServicesProvider
{
public:
    // Public so each test can fill the port sets directly before the inspector asks for them.
    QSet<QString> inputs;
    QSet<QString> outputs;
    QStringList outputList;

    QSet<QString> availableMidiInputPorts() const override { return inputs; }
    QSet<QString> availableMidiOutputPorts() const override { return outputs; }
    QStringList midiOutputPortNames() const override { return outputList; }
};

// A window with the inspector in its dock, on a real document.
struct InspectorFixture
{
    VormaDocument doc;
    std::unique_ptr<FakeInspectedWindow> window;
    QDockWidget *dock = nullptr;
    Inspector *inspector = nullptr;

    InspectorFixture()
    {
        doc.attach();
        window = std::make_unique<FakeInspectedWindow>(&doc.controller);
        // The dock is parented to the window and the inspector to the dock, so destroying the
        // window through the unique_ptr deletes both.
        dock = new QDockWidget(window.get(), Qt::Tool);
        inspector = new Inspector(window.get(), dock);
        dock->setWidget(inspector);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->setFloating(false);
        window->resize(800, 700);
        window->show();
        // Settling once the window is shown means a test starts with the attach and first layout
        // already processed.
        settle();
    }

    QmdVormaController &controller() { return doc.controller; }
    // The inspector follows a burst of selection changes once it is over,
    // from the event loop.
    void select(const QmdItemIdSet &ids)
    {
        window->select(ids);
        settle();
        // The inspector's reaction is queued, so this call runs it. The settle after it lets any
        // requests it made finish.
        QCoreApplication::processEvents();
        settle();
    }
    int currentPage() const { return inspector->stack()->currentIndex(); }
    QWidget *page(int index) const { return inspector->page(index); }
};

inline QmdItemId addTextBox(VormaDocument &doc)
{
    // The first options field is 0 here, unlike the NoUndo in setElementKey, so this adds an
    // undoable "Text Box" step at tick (0, 0).
    doc.controller.requestAddTextBox(QmdVorma::TickPoint(0, 0), QStringLiteral("<p>Hi</p>"), CreationFlags(),
                                     QmdRequestOptions{0, QStringLiteral("Text Box"), 0});
    settle();
    return lastElement(doc);
}

inline void setElementKey(VormaDocument &doc, QmdItemId id, const QString &key, const QVariant &value)
{
    // NoUndo leaves the undo stack as it was, so later checks on undo text see only what the test
    // itself did.
    doc.controller.requestSetData(key, value, doc.controller.elementIndex(id),
                                  QmdRequestOptions{Qmd::NoUndo, QString(), 0});
    settle();
}

#endif
