#ifndef APP_VORMAWINDOW_H
#define APP_VORMAWINDOW_H

#include "Qmd/Qmd.h"
#include "Qmd/QmdFileStatus.h"
#include "Qmd/QmdIndex.h"
#include "QmdVorma/QmdVorma.h"
#include "app/PlaybackControlsForm.h"
#include "app/ToolChooserForm.h"
#include "app/VormaWindowForm.h"
#include "inspector/InspectedWindow.h"

#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

class Inspector;
class QAction;
class QDialog;
class QDockWidget;
class QFrame;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
class QmdMemModel;
class NetworkScene;
class NetworkView;
class QmdVormaController;

// What a window holds once made: the template document, or, for a window a
// document is about to be loaded into, the controller's defaults (a large
// template would be read for nothing).
enum class WindowStart { FromTemplate, ForDocument };

// The main window of one open document. It owns the document's model and
// controller, the scene shown in its view and the printer, keeps its title
// and modified mark in step with the controller, asks whether to save when
// a modified document is closed, and offers the commands of the canvas and
// the menus as slots. The application makes windows, sets them to delete
// themselves when closed and shows them.
class VormaWindow : public QMainWindow, public InspectedWindow
{
    Q_OBJECT
    Q_PROPERTY(int playbackPosDisplayMode READ playbackPosDisplayMode WRITE setPlaybackPosDisplayMode NOTIFY
                   playbackPosDisplayModeChanged)

public:
    static constexpr int UndoLimit = 100;
    static constexpr double DefaultZoomScale = 0.75;
    static constexpr int MaxRecentFiles = 10;

    explicit VormaWindow(WindowStart start = WindowStart::FromTemplate);
    ~VormaWindow() override;

    QmdVormaController *controller() const override { return m_controller; }
    NetworkScene *scene() const { return m_scene; }
    NetworkView *view() const { return m_form.networkView; }
    QmdItemIdSet selectedElementIds() const override;
    Inspector *inspector() const { return m_inspector; }
    QDockWidget *inspectorDock() const { return m_inspectorDock; }
    QString displayName() const { return m_displayName; }

    // Where the next paste is centred; the view sets it, through the
    // meta-object, on a click on empty canvas.
    Q_INVOKABLE void setPastePos(const QmdVorma::TickPoint &pos);
    bool isPastePosSet() const { return m_pastePosSet; }
    QmdVorma::TickPoint pastePos() const { return m_pastePos; }

    // Has open editors write what was typed in them (openEditsWriteRequested):
    // whatever would replace the document asks first.
    void writeOpenEdits();

    // True while a prompt or dialog of this window is open.
    bool isBlockedByDialog() const { return m_dialogBlocks > 0; }

    // Both judge the scale the view shows, so a stored scale the view
    // mends (not finite, not positive, out of range) zooms from what is seen.
    bool canZoomIn() const;
    bool canZoomOut() const;

    // Page setup and printing share it for the window's life.
    QPrinter *printer() const { return m_printer; }

    // The templates a new window may start from, in order: the
    // "TemplateFile" setting when something is there, then template.vrm
    // beside the program when it exists. The first that loads is taken;
    // with none, the controller's defaults.
    static QStringList templatePaths();

    // Puts the path, made absolute, at the front of the recent files, once.
    static void addRecentFile(const QString &path);
    // The recent files, most recent first, at most MaxRecentFiles of them
    // whatever count the settings claim.
    static QStringList recentFiles();

    // 1 time, 2 principals, 3 beats.
    int playbackPosDisplayMode() const { return m_playbackPosDisplayMode; }
    const PlaybackControlsForm &transportForm() const { return m_transportForm; }
    const ToolChooserForm &toolChooserForm() const { return m_toolChooserForm; }
    QMenu *displayModeMenu() const { return m_displayModeMenu; }
    QToolBar *toolBar() const { return m_form.toolBar; }

    static QString toolBarStyleSheet();

    // How a failed load is told: in a box of its own; in one that also
    // offers to skip the damaged documents still to come in a list, which
    // skipsLaterLoadErrors() then tells; or not here at all, where the
    // application names the document together with others.
    enum class LoadErrorReport
    {
        Box,
        BoxOfferingToSkip,
        None
    };
    void setLoadErrorReport(LoadErrorReport report) { m_loadErrorReport = report; }
    bool skipsLaterLoadErrors() const { return m_skipsLaterLoadErrors; }

signals:
    void elementSelectionChanged();
    void canZoomInChanged(bool canZoomIn);
    void canZoomOutChanged(bool canZoomOut);
    void blockedByDialogChanged(bool blocked);
    void playbackPosDisplayModeChanged(int mode);
    // Before anything is saved, before an undo or redo, and before closing
    // asks whether to save: an open editor (a text box's on the canvas, a
    // text field of the inspector) writes what was typed in it first, as a
    // step of its own, so that the save holds it, the undo takes back what
    // was typed, no more and no less, and closing counts it as a change.
    void openEditsWriteRequested();

public slots:
    void reset();
    void save();
    void saveAs();
    void setPlaybackPosDisplayMode(int mode);
    void onDisplayModeMenuActionTriggered(QAction *action);
    void cut();
    void copy();
    void paste();
    void del();
    void selectAll();
    void undo();
    void redo();
    void zoom(qreal scale);
    void zoomIn();
    void zoomOut();
    void zoomActualSize();
    void pageSetup();
    void print();
    void onPrintAccepted();
    void onFileSaved();
    void onFileSaveError(const QString &fileName, const QmdFileStatus &status);
    void onFileLoaded();
    void onFileLoadError(const QString &fileName, const QmdFileStatus &status);
    void onFileNameChanged(const QString &fileName);
    void onAtCleanStateChanged(bool atCleanState);
    void onItemsEffected(const QmdIndex &parent, const QStringList &keys);
    void onToolTriggered(QAction *action);
    void onPlaybackStateChanged(bool playing);
    void beginBlockByDialog();
    void endBlockByDialog();
    void updatePlaybackPosDisplayForCurrentMode();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Watches the window and its inspector dock, which is a window of its
    // own while it floats, for the Space that Play/Pause would take.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acceptClose(QCloseEvent *event);
    // Asks the file's name and saves under it.
    void saveUnderChosenName();
    // Notes typed in the inspector that are not valid are not in the
    // document, and what saves or closes it goes without them: true when
    // there are none, or the user chooses `goOn` (a button's text); else
    // their editor shows again.
    bool goesOnWithoutTypedNotes(const QString &goOn);
    void loadTemplate();
    void setUpToolBar();
    void setUpTransport();
    double shownZoomScale() const;
    void openPrinterDialog(QDialog *dialog, void (VormaWindow::*onAccepted)());
    // A warning about this document, window-modal over this window.
    void warnOverWindow(const QString &text, const QString &informativeText);

    VormaWindowForm m_form;
    QmdMemModel *m_model = nullptr;
    QmdVormaController *m_controller = nullptr;
    NetworkScene *m_scene = nullptr;
    QPrinter *m_printer = nullptr;
    QHash<int, QAction *> m_toolActions;
    QTimer *m_displayTimer = nullptr;
    PlaybackControlsForm m_transportForm;
    ToolChooserForm m_toolChooserForm;
    QMenu *m_displayModeMenu = nullptr;
    int m_playbackPosDisplayMode = 0;
    QHash<QChar, QPixmap> m_solidGlyphs;
    QHash<QChar, QPixmap> m_dimGlyphs;
    bool m_pastePosSet = false;
    bool m_pastedAtPastePos = false;
    QmdVorma::TickPoint m_pastePos;
    int m_dialogBlocks = 0;
    bool m_closeAfterSave = false;
    QString m_displayName;
    QDockWidget *m_inspectorDock = nullptr;
    Inspector *m_inspector = nullptr;
    LoadErrorReport m_loadErrorReport = LoadErrorReport::Box;
    bool m_skipsLaterLoadErrors = false;
};

#endif
