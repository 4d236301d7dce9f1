#ifndef TESTS_APP_APPTESTSUPPORT_H
#define TESTS_APP_APPTESTSUPPORT_H

#include "QmdVorma/QmdVormaController.h"
#include "app/VormaWindow.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"

#include "Qmd/QmdTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <time.h>

// Answers every message box that opens, modal or not, with `button`, and
// keeps the texts it saw. It polls, so boxes opened inside nested event
// loops (exec) are found too.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok)
        : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(10);
    }

    void setButton(QMessageBox::StandardButton button) { m_button = button; }

    QStringList texts;

private:
    void answer()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered << box;
            texts << box->text();
            if (QAbstractButton *button = box->button(m_button))
                button->click();
        }
    }

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};

// Answers the next Save As dialog: cancels it when `path` is empty, else
// chooses `path`. Keeps the name the dialog proposed.
class SaveAsAnswerer : public QObject
{
public:
    explicit SaveAsAnswerer(const QString &path = QString())
        : m_path(path)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(10);
    }

    int dialogs = 0;
    QString proposed;

private:
    void answer()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        ++dialogs;
        proposed = dialog->selectedFiles().value(0);
        if (m_path.isEmpty()) {
            dialog->reject();
        } else {
            // The dialog takes the typed name from its line edit.
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(m_path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QString m_path;
    QTimer m_timer;
    QPointer<QFileDialog> m_last;
};

// Lets the event loop run until `done` holds, for at most `passes` of its
// passes (a timer wakes it every 10 ms): a guard on the work, which a busy
// machine stretches in time but not in count. True when `done` held.
template <typename Done>
bool runEventsUntil(Done done, int passes = 3000)
{
    QTimer tick;
    tick.start(10);
    for (int pass = 0; pass < passes && !done(); ++pass)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Elements a click on the canvas has added, the click reaching the window
// through the window system, as a user's does, so that a modal box can
// stop it. The window has the Node & Edge tool.
inline int elementsAddedByClick(VormaWindow &window)
{
    QmdVormaController *c = window.controller();
    const int before = c->elementIds().size();
    QWidget *canvas = window.view()->viewport();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      canvas->mapTo(&window, canvas->rect().center()));
    settle();
    return c->elementIds().size() - before;
}

// The CPU time the calling thread has used, in milliseconds: what a hang
// guard counts, which a busy machine does not make run out.
inline qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

#endif
