#include "inspector/Inspector.h"

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/ElementTypeNames.h"
#include "QmdVorma/InstrumentsModel.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/ScaleKeysModel.h"
#include "QmdVorma/ScaleModesModel.h"
#include "QmdVorma/StylePresets.h"
#include "inspector/CCListEdit.h"
#include "inspector/CCListEditScrollArea.h"
#include "inspector/FlashingValidator.h"
#include "inspector/FocusedWheelFilter.h"
#include "inspector/InspectedWindow.h"
#include "inspector/InstrumentsView.h"
#include "inspector/VerticalGraphicsListView.h"
#include "midi/MidiPortNames.h"
#include "widgets/ApplicationServices.h"
#include "widgets/TextBoxBudget.h"
#include "widgets/SqueezedTextCheckBox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBitArray>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTimeLine>
#include <QVBoxLayout>

#include <algorithm>

namespace Keys = QmdVorma::Keys;

namespace {

enum ElementType { EdgeType = 1, NodeType = 2, TextBoxType = 3, VoiceGroupType = 4 };

// The width the pages were drawn for.
constexpr int DesignWidth = 290;

const QmdController::UnbindActions UnbindAll = QmdController::UnbindRemoveBinding
                                               | QmdController::UnbindResetProperty
                                               | QmdController::UnbindDisconnect;

// One widget property bound to one key, as the pages list them.
struct PageBinding
{
    QObject *widget;
    const char *property;
    const char *notifySignal;
    QString key;
    QVariant defaultValue;
    QVariant mixedValue;
    const char *undoText;
};

QVariant unsignedZero()
{
    return QVariant(0u);
}

QString buttonStyleSheet(bool first)
{
    return QStringLiteral("QPushButton {     background-image: url(:/images/Inspector/InspectPageButtonNormal.png);"
                          "     border-style: none;")
           + (first ? QStringLiteral("border-width: 0px 0px 0px 0px;")
                    : QStringLiteral("border-width: 0px 0px 0px 1px;"
                                     "border-image: url(:/images/Inspector/InspectPageButtonSeparator.png);"))
           + QStringLiteral("}QPushButton:pressed {     background-image: "
                            "url(:/images/Inspector/InspectPageButtonPressed.png);}QPushButton:checked {     "
                            "background-image: url(:/images/Inspector/InspectPageButtonSelected.png);}");
}

QString chooserTabRule(const QString &state, const char *position, const char *slices)
{
    const QString base = QStringLiteral("Chooser::tab:%1").arg(QLatin1String(position));
    const QString selector = state == QLatin1String("Normal") ? base : base + QLatin1Char(':') + state.toLower();
    return QStringLiteral("%1 { border-image: url(:/images/ChooserSmall%2%3.png) %4; }")
        .arg(selector, state, QLatin1String(position == QLatin1String("first")    ? "First"
                                            : position == QLatin1String("middle") ? "Mid"
                                                                                  : "Last"),
             QLatin1String(slices));
}

QString inspectorStyleSheet()
{
    QString sheet = QStringLiteral(
        "SectionLabel { font-weight: bold; }"
        "Chooser { alignment: center; }"
        "Chooser::tab { height: 20px; border-top-width: 1px; border-bottom-width: 1px;"
        " padding-left: 9px; padding-right: 9px; }"
        "Chooser::tab:first { border-right-width: 0px; border-left-width: 2px; }"
        "Chooser::tab:middle { border-right-width: 0px; border-left-width: 1px; }"
        "Chooser::tab:last { border-right-width: 2px; border-left-width: 1px; }");
    const char *slices[][2] = {{"first", "1 0 1 2"}, {"middle", "1 0 1 1"}, {"last", "1 2 1 1"}};
    for (const QString &state : {QStringLiteral("Normal"), QStringLiteral("Hover"), QStringLiteral("Selected")}) {
        for (const auto &slice : slices)
            sheet += chooserTabRule(state, slice[0], slice[1]);
    }
    return sheet;
}

// With no parents the widgets show the bindings' defaults, as unbinding
// leaves them: a page with nothing selected shows no value of the form's.
void bindAll(QmdVormaController *controller, const QList<PageBinding> &bindings, const QVector<QmdIndex> &parents)
{
    if (parents.isEmpty()) {
        for (const PageBinding &binding : bindings) {
            const QSignalBlocker quiet(binding.widget);
            binding.widget->setProperty(binding.property, binding.defaultValue);
        }
        return;
    }
    // Bound together, so that each element of a large selection is found
    // once for all of them.
    QVector<QmdController::PropertyBinding> together;
    together.reserve(bindings.size());
    for (const PageBinding &binding : bindings) {
        together.append({binding.widget, binding.property, binding.notifySignal, binding.key, binding.defaultValue,
                         binding.mixedValue, binding.undoText ? Inspector::tr(binding.undoText) : QString(),
                         Qmd::RequestFlags()});
    }
    controller->bind(together, parents);
}

// The indexes of the ids that name an entry, in the order bindings keep
// them. `indexesOf` finds the indexes of ids given in id order, the order
// the document keeps them in, so that it can find them together.
template <typename Ids, typename IndexesOf>
QVector<QmdIndex> validIndexes(const Ids &ids, IndexesOf indexesOf)
{
    // Filled in one walk: built from the set's two ends, the vector walked
    // the set once more only to count it.
    QVector<QmdItemId> sorted;
    sorted.reserve(ids.size());
    for (QmdItemId id : ids)
        sorted.append(id);
    std::sort(sorted.begin(), sorted.end());
    QVector<QmdIndex> indexes;
    indexes.reserve(sorted.size());
    for (const QmdIndex &index : indexesOf(qAsConst(sorted))) {
        if (index.isValid())
            indexes.append(index);
    }
    if (!std::is_sorted(indexes.cbegin(), indexes.cend(), QmdController::parentsBefore))
        std::sort(indexes.begin(), indexes.end(), QmdController::parentsBefore);
    return indexes;
}

bool sameColour(const QVariant &a, const QVariant &b)
{
    const QColor x = a.value<QColor>();
    const QColor y = b.value<QColor>();
    return x.isValid() && y.isValid() && x.rgba() == y.rgba();
}

// The preset whose colours the document holds; empty when they are no
// preset's.
QString heldStylePreset(const QmdVormaController &controller)
{
    const QStringList names = QmdVormaController::stylePresetNames();
    for (const QString &name : names) {
        QmdVorma::StylePreset preset;
        if (!QmdVorma::stylePreset(name, &preset))
            continue;
        bool held = true;
        for (auto colour = preset.cbegin(); held && colour != preset.cend(); ++colour)
            held = sameColour(controller.data(colour.key()), colour.value());
        if (held)
            return name;
    }
    return QString();
}

} // namespace

// What tells the input and the output port lists apart.
struct Inspector::PortList
{
    VerticalGraphicsListView *box;
    QSet<QString> available;
    QmdIndex dictionary;
    const char *removalText;
    const char *creationText;
};

Inspector::Inspector(QWidget *window, QDockWidget *dock)
    : QWidget(window, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , m_dock(dock)
{
    m_selectionTimer = new QTimer(this);
    m_selectionTimer->setSingleShot(true);
    m_selectionTimer->setInterval(0);
    connect(m_selectionTimer, &QTimer::timeout, this, &Inspector::onElementSelectionChanged);
    buildUi();
    setVormaWindow(window);
}

Inspector::~Inspector()
{
    // The port check boxes live in the lists' scenes; they go before the
    // controller could be told about them.
    if (controller())
        controller()->disconnect(this);
}

QmdItemIdSet Inspector::selectedIds(int elementType) const
{
    return m_pages.value(elementType).selectedIds;
}

void Inspector::buildUi()
{
    setWindowTitle(tr("Inspector"));
    m_emptyModel = new QStandardItemModel(this);

    m_timeLine = new QTimeLine(250, this);
    m_timeLine->setUpdateInterval(10);
    connect(m_timeLine, &QTimeLine::frameChanged, this, &Inspector::setFixedHeightSlot);
    connect(m_timeLine, &QTimeLine::finished, this, &Inspector::transformFinished);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_buttonBar = new QHBoxLayout;
    m_buttonBar->setContentsMargins(0, 0, 0, 0);
    m_buttonBar->setSpacing(0);
    layout->addLayout(m_buttonBar);
    m_stack = new QStackedWidget(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack, 1);

    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, [this](int id) { transformToPage(id); });

    m_portStyle = QStyleFactory::create(QStringLiteral("Fusion"));
    if (m_portStyle)
        m_portStyle->setParent(this);

    m_documentPage = createPage(QStringLiteral(":/images/Inspector/InspectDocument.png"), tr("Document"),
                                &m_documentButton);
    documentForm.setupUi(m_documentPage);
    m_instrumentPage = createPage(QStringLiteral(":/images/Inspector/InspectInstrument.png"), tr("Instrument"),
                                  &m_instrumentButton);
    instrumentForm.setupUi(m_instrumentPage);
    edgeForm.setupUi(createElementPage(EdgeType, QStringLiteral(":/images/Inspector/InspectEdge.png"),
                                       documentForm.totalEdgesLabel));
    nodeForm.setupUi(createElementPage(NodeType, QStringLiteral(":/images/Inspector/InspectNode.png"),
                                       documentForm.totalNodesLabel));
    voiceGroupForm.setupUi(createElementPage(VoiceGroupType,
                                             QStringLiteral(":/images/Inspector/InspectVoiceGroup.png"),
                                             documentForm.totalVoiceGroupsLabel));
    PageEntry textBoxes;
    textBoxes.countLabel = documentForm.totalTextBoxesLabel;
    m_pages.insert(TextBoxType, textBoxes);

    setupDocumentPage();
    setupInstrumentPage();
    setupEdgePage();
    setupNodePage();
    setupVoiceGroupPage();
    // The boxes fill with names of any length (scale modes, instruments,
    // ports): a long one shows partly rather than become the least width
    // of its page, which would then be squeezed and cut off its labels.
    const QList<QComboBox *> boxes = findChildren<QComboBox *>();
    for (QComboBox *box : boxes) {
        if (box->minimumContentsLength() == 0)
            box->setMinimumContentsLength(8);
    }
    // A page scrolled with the wheel passes values under the pointer: only
    // the one the user clicked or tabbed into may take the wheel.
    auto *wheel = new FocusedWheelFilter(this);
    for (int index = 0; index < m_stack->count(); ++index)
        wheel->watch(page(index));

    setStyleSheet(inspectorStyleSheet());
    m_documentButton->setChecked(true);
    fitWidth();
    transformToPage(DocumentPage, true, true);
    // Floating, the inspector takes the page's height; docked again, it
    // gives the window back the room it took.
    if (m_dock) {
        connect(m_dock, &QDockWidget::topLevelChanged, this,
                [this] { transformToPage(m_stack->currentIndex(), true, false); });
    }
}

void Inspector::fitWidth()
{
    // The design width, unless a page or a controller row needs more at the
    // running font: a page squeezed below its least width cuts off texts
    // and hides choices, and the dock cannot be widened.
    readyToMeasure(m_stack);
    int width = DesignWidth;
    for (int index = 0; index < m_stack->count(); ++index)
        width = qMax(width, page(index)->minimumSizeHint().width());
    CCListEditScrollArea *rows = edgeForm.ccListEditScrollArea;
    const int rowChrome = rows->verticalScrollBar()->sizeHint().width() + 2 * rows->frameWidth();
    width = qMax(width, edgeForm.ccListEdit->rowMinimumWidth() + rowChrome);
    // A page that scrolls keeps that width beside its scroll bar.
    auto *area = static_cast<QScrollArea *>(m_stack->widget(0));
    setFixedWidth(width + area->verticalScrollBar()->sizeHint().width());
}

void Inspector::readyToMeasure(QWidget *root) const
{
    // Qt polishes a page only as it shows it: until then its widgets lack
    // the style sheet's sizes and fonts (bold headings, the choosers' tabs).
    // Not before the inspector shows, though: a widget the style sheet has
    // polished keeps its font, and the window's may still change until then.
    if (isVisible()) {
        root->ensurePolished();
        const QList<QWidget *> widgets = root->findChildren<QWidget *>();
        for (QWidget *w : widgets)
            w->ensurePolished();
    }
    // Nor do the inner layouts of a page not shown hear that a widget's size
    // changed (an instrument box given its first colour swatch): measured
    // so, a page grows once shown, past the height the dock gave it and
    // under the scroll bar that then appears.
    const QList<QLayout *> layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        layout->invalidate();
}

void Inspector::refit()
{
    fitWidth();
    // The shown page's height too: a page whose change is under way gets it
    // at its end.
    if (!m_pendingPage)
        transformToPage(m_stack->currentIndex(), true, false);
}

QWidget *Inspector::createPage(const QString &icon, const QString &toolTip, QAbstractButton **button)
{
    // A page taller than the dock scrolls, so that the window never needs
    // more height than a small screen has.
    auto *area = new QScrollArea(m_stack);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto *page = new QWidget;
    area->setWidget(page);
    const int index = m_stack->addWidget(area);
    auto *pushButton = new QPushButton(this);
    pushButton->setFlat(true);
    pushButton->setCheckable(true);
    pushButton->setIcon(QIcon(icon));
    pushButton->setToolTip(toolTip);
    pushButton->setStyleSheet(buttonStyleSheet(index == 0));
    pushButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pushButton->setFixedHeight(24);
    m_buttonBar->addWidget(pushButton, 0);
    m_buttonGroup->addButton(pushButton, index);
    *button = pushButton;
    return page;
}

QWidget *Inspector::page(int index) const
{
    auto *area = qobject_cast<QScrollArea *>(m_stack->widget(index));
    return area ? area->widget() : nullptr;
}

int Inspector::pageIndex(const QWidget *page) const
{
    for (int index = 0; index < m_stack->count(); ++index) {
        if (this->page(index) == page)
            return index;
    }
    return -1;
}

QWidget *Inspector::createElementPage(int type, const QString &icon, QLabel *countLabel)
{
    PageEntry entry;
    entry.page = createPage(icon, QmdVorma::elementTypeName(type), &entry.button);
    entry.countLabel = countLabel;
    m_pages.insert(type, entry);
    return entry.page;
}

void Inspector::setupDocumentPage()
{
    InspectDocForm &f = documentForm;
    f.tabWidget->setCurrentWidget(f.networkTab);
    f.tempoSpinBox->setRange(1, 999);
    for (VerticalGraphicsListView *box : {f.midiInputsBox, f.midiOutputsBox}) {
        box->setStyleSheet(QStringLiteral("QWidget#%1  { background: rgb(223, 228, 234); border: 1px solid "
                                          "palette(mid); }")
                               .arg(box->objectName()));
    }
    connect(ApplicationServices::instance(), &ApplicationServices::midiInputPortsChanged, this,
            &Inspector::documentRescanMidiInputs);
    connect(ApplicationServices::instance(), &ApplicationServices::midiOutputPortsChanged, this,
            &Inspector::documentRescanMidiOutputs);
    f.presetsComboBox->clear();
    f.presetsComboBox->addItems(QmdVormaController::stylePresetNames());
}

void Inspector::setupInstrumentPage()
{
    InspectInstrumentForm &f = instrumentForm;
    f.listView->setAttribute(Qt::WA_MacShowFocusRect, false);
    f.listAddButton->setStyleSheet(QStringLiteral(
        "QPushButton {  border: 0px;  background-image: url(:/images/Inspector/ListAddNormal.png);}"
        "QPushButton:pressed {  background-image: url(:/images/Inspector/ListAddPressed.png);}"));
    f.colorButton->setIgnoreAlpha(true);
    // The channel buttons have fixed sizes: a narrower grid would cut off
    // its last columns.
    f.midiChannelsBox->setMinimumWidth(f.midiChannelsBox->maximumWidth());
    connect(ApplicationServices::instance(), &ApplicationServices::midiOutputPortsChanged, this,
            &Inspector::instrumentRescanMidiOutputs);
    instrumentRescanMidiOutputs();
}

void Inspector::setupEdgePage()
{
    InspectEdgeForm &f = edgeForm;
    const struct {
        const char *image;
        const char *toolTip;
    } paths[] = {{":images/Inspector/EdgePathCityBlock.png", QT_TR_NOOP("City block")},
                 {":images/Inspector/EdgePathCityBlockFlipped.png", QT_TR_NOOP("City block flipped")},
                 {":images/Inspector/EdgePathDirect.png", QT_TR_NOOP("Direct")}};
    f.pathChooser->setNarrowTabs(true);
    for (const auto &path : paths) {
        const int tab = f.pathChooser->addIconTab(QIcon(QString::fromLatin1(path.image)));
        f.pathChooser->setTabToolTip(tab, tr(path.toolTip));
    }
    f.ccListEditScrollArea->setFrameShape(QFrame::NoFrame);
    f.ccListEditScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f.ccListEditScrollArea->setAttribute(Qt::WA_MacSmallSize);
    f.ccListEditScrollArea->setStyleSheet(
        QStringLiteral("QScrollArea {  border: none;  border-top: 1px solid rgba(90, 90, 90, 127);}"));
}

void Inspector::setupNodePage()
{
    InspectNodeForm &f = nodeForm;
    f.sigMethodChooser->setDrawBase(false);
    for (const char *tab : {QT_TR_NOOP("Sequential"), QT_TR_NOOP("Parallel"), QT_TR_NOOP("Random")})
        f.sigMethodChooser->addTab(tr(tab));
    QPalette listPalette = f.edgeUsageList->palette();
    listPalette.setColor(QPalette::Base, QColor(223, 228, 234));
    f.edgeUsageList->setPalette(listPalette);
    f.edgeUsageList->setFixedHeight(44);
    f.addEdgeUsageButton->setMenu(f.edgeUsageList->addMenu());
    f.addEdgeUsageButton->setStyleSheet(
        QStringLiteral("QPushButton::menu-indicator {     image: url(:/images/AlphaPixel.png);}"));
    QPalette notesPalette = f.noteListEdit->palette();
    notesPalette.setColor(QPalette::Base, QColor(223, 228, 234));
    f.noteListEdit->setPalette(notesPalette);
    f.shuffleButton->hide();
    f.noteListEdit->setNoticeLabel(f.notesNoticeLabel);
    // Typing is one undo step from the moment the editor takes the focus.
    connect(f.noteListEdit, &NotesEdit::focusEntered, this, [this] {
        if (controller())
            controller()->mergeBindingWrites(nodeForm.noteListEdit);
    });
}

void Inspector::setupVoiceGroupPage()
{
    InspectVoiceGroupForm &f = voiceGroupForm;
    f.quantizationChooser->setDrawBase(false);
    for (const char *tab : {QT_TR_NOOP("None"), QT_TR_NOOP("Division"), QT_TR_NOOP("Principal"), QT_TR_NOOP("Beat")})
        f.quantizationChooser->addTab(tr(tab));
    f.durationEdit->setValidator(
        new FlashingValidator(QRegularExpression(QStringLiteral("([0-9]{0,4}\\.)?[0-9]{1,4}")), f.durationEdit));
}

void Inspector::setVormaWindow(QWidget *window)
{
    // The window's selection signal drives the timer, not the inspector.
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        disconnect(m_window, nullptr, m_selectionTimer, nullptr);
    }
    m_window = window;
    auto *inspected = dynamic_cast<InspectedWindow *>(window);
    if (window && inspected) {
        connect(window, SIGNAL(elementSelectionChanged()), m_selectionTimer, SLOT(start()));
        if (window->metaObject()->indexOfSignal("openEditsWriteRequested()") >= 0)
            connect(window, SIGNAL(openEditsWriteRequested()), this, SLOT(writeFocusedField()));
    }
    setController(inspected ? inspected->controller() : nullptr);
}

void Inspector::writeFocusedField()
{
    // The window's shortcuts leave the focus where it is, and so does a
    // menu it opens for a moment. A field the focus has left has written
    // itself already.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    if (auto *notes = qobject_cast<NotesEdit *>(focus))
        notes->validateNow();
    else if (auto *text = qobject_cast<QPlainTextEditPlus *>(focus))
        emit text->editingFinished();
    else if (auto *line = qobject_cast<QLineEdit *>(focus); line && line->hasAcceptableInput())
        emit line->editingFinished();
}

int Inspector::nodesMissingTypedNotes()
{
    // Not writing them is all the editor does with invalid notes: only its
    // frame says so, and only while the page shows.
    const int nodes = m_pages.value(NodeType).selectedIds.size();
    return nodes > 0 && nodeForm.noteListEdit->holdsInvalidTyping() ? nodes : 0;
}

void Inspector::showTypedNotes()
{
    if (m_dock)
        m_dock->show();
    if (QAbstractButton *button = m_pages.value(NodeType).button)
        button->setChecked(true);
    transformToPage(NodePage);
    // A floating inspector is a window of its own.
    nodeForm.noteListEdit->activateWindow();
    nodeForm.noteListEdit->setFocus(Qt::OtherFocusReason);
}

void Inspector::setItemModels(QAbstractItemModel *instruments, QAbstractItemModel *keys,
                              QAbstractItemModel *modes)
{
    instrumentForm.listView->setModel(instruments);
    nodeForm.instrumentComboBox->setModel(instruments);
    voiceGroupForm.instrumentComboBox->setModel(instruments);
    documentForm.keyComboBox->setModel(keys);
    voiceGroupForm.keyComboBox->setModel(keys);
    documentForm.modeComboBox->setModel(modes);
    voiceGroupForm.modeComboBox->setModel(modes);
}

void Inspector::setController(QmdVormaController *newController)
{
    if (QmdVormaController *old = controller()) {
        if (QItemSelectionModel *selection = instrumentForm.listView->selectionModel())
            selection->disconnect(this);
        setItemModels(m_emptyModel, m_emptyModel, m_emptyModel);
        unbindAll(this);
        old->disconnect(this);
        if (auto *budget = old->findChild<TextBoxBudget *>())
            budget->disconnect(this);
        documentForm.presetsComboBox->disconnect(old);
        instrumentForm.listAddButton->disconnect(old);
        instrumentForm.midiPortsComboBox->disconnect(old);
    }
    QmdVormaObserver::setController(newController);
    instrumentForm.listView->setController(newController);
    edgeForm.ccListEdit->setController(newController);
    nodeForm.edgeUsageList->setController(newController);

    if (newController) {
        setItemModels(newController->instrumentsModel(), newController->scaleKeysModel(),
                      newController->scaleModesModel());
        connect(newController, &QmdVormaController::elementsAdded, this, &Inspector::onElementsAdded);
        connect(newController, &QmdVormaController::elementsRemoved, this, &Inspector::onElementsRemoved);
        connect(newController, &QmdVormaController::elementDataChanged, this,
                [this](QmdItemId id, const QStringList &keys) {
                    if (keys.contains(Keys::Text) && elementType(id) == TextBoxType) {
                        checkTextBox(id);
                        showPlainTextBoxes();
                    }
                });
        connect(TextBoxBudget::of(newController), &TextBoxBudget::changed, this, [this] {
            const QmdItemIdSet boxes = m_pages.value(TextBoxType).allIds;
            for (QmdItemId id : boxes)
                checkTextBox(id);
            showPlainTextBoxes();
        });
        connect(newController, &QmdVormaController::instrumentsAdded, this, &Inspector::onInstrumentsAddedOrRemoved);
        connect(newController, &QmdVormaController::instrumentsRemoved, this,
                &Inspector::onInstrumentsAddedOrRemoved);
        if (QItemSelectionModel *selection = instrumentForm.listView->selectionModel()) {
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &Inspector::onInstrumentSelectionChanged);
        }
        connect(newController, &QmdController::modelReset, this, &Inspector::reset, Qt::QueuedConnection);
        connect(newController, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                this, [this](const QmdIndex &parent) {
                    // Comparing sixteen colours costs less than telling which
                    // root keys are colours.
                    if (parent == QmdIndex())
                        showHeldStylePreset();
                });
        QComboBox *presets = documentForm.presetsComboBox;
        connect(presets, QOverload<int>::of(&QComboBox::currentIndexChanged), newController,
                [newController, presets](int index) {
                    if (index >= 0)
                        newController->requestLoadStylePreset(presets->itemText(index));
                });
        connect(instrumentForm.listAddButton, &QPushButton::clicked, newController,
                [newController] { newController->requestAddInstrument(); });
        // Choosing the port an instrument has already writes nothing; it
        // still ends with the port connected, its program having perhaps
        // quit and come back. Made before the box's binding, this sees the
        // document as it was before the choice.
        QwpComboBox *ports = instrumentForm.midiPortsComboBox;
        InstrumentsView *instruments = instrumentForm.listView;
        connect(ports, QOverload<int>::of(&QComboBox::activated), newController,
                [newController, ports, instruments] {
                    newController->reconnectInstrumentPorts(instruments->selectedInstrumentIds(),
                                                            ports->currentKey().toString());
                });
        bindDocumentPage();
    }
    m_stack->setEnabled(newController != nullptr);
    reset();
}

void Inspector::unbindAll(QObject *root)
{
    if (controller())
        controller()->unbind(root->findChildren<QObject *>(), UnbindAll);
}

void Inspector::bindDocumentPage()
{
    InspectDocForm &f = documentForm;
    const QVariant zero(0);
    const QVariant noColour = QColor();
    const QVariant empty = QString();
    const char *spinSignal = SIGNAL(valueChanged(int));
    const char *colourSignal = SIGNAL(colorChanged(QColor));
    const char *keySignal = SIGNAL(activated(int));
    const char *finished = SIGNAL(editingFinished());
    bindAll(controller(),
            {{f.tempoSpinBox, "value", spinSignal, Keys::Tempo, zero, {}, QT_TR_NOOP("Tempo")},
             {f.principalsSpinBox, "value", spinSignal, Keys::PrincipalsToBeatsNumerator, zero, {},
              QT_TR_NOOP("Principals")},
             {f.beatsSpinBox, "value", spinSignal, Keys::PrincipalsToBeatsDenominator, zero, {}, QT_TR_NOOP("Beats")},
             {f.divsSpinBox, "value", spinSignal, Keys::DivsPerPrincipal, zero, {}, QT_TR_NOOP("Divisions")},
             {f.keyComboBox, "currentKey", keySignal, Keys::ScaleKey, unsignedZero(), {}, QT_TR_NOOP("Key")},
             {f.modeComboBox, "currentKey", keySignal, Keys::ScaleMode, unsignedZero(), unsignedZero(),
              QT_TR_NOOP("Mode")},
             {f.backgroundColorButton, "color", colourSignal, Keys::StyleBackgroundColor, noColour, {},
              QT_TR_NOOP("Background Color")},
             {f.principalLinesColorButton, "color", colourSignal, Keys::StylePrincipalLinesColor, noColour, {},
              QT_TR_NOOP("Principal Lines Color")},
             {f.principalPointsColorButton, "color", colourSignal, Keys::StylePrincipalPointsColor, noColour, {},
              QT_TR_NOOP("Principal Points Color")},
             {f.divisionLinesColorButton, "color", colourSignal, Keys::StyleDivisionLinesColor, noColour, {},
              QT_TR_NOOP("Division Lines Color")},
             {f.divisionPointsColorButton, "color", colourSignal, Keys::StyleDivisionPointsColor, noColour, {},
              QT_TR_NOOP("Division Points Color")},
             {f.annotationColorButton, "color", colourSignal, Keys::StyleAnnotationColor, noColour, {},
              QT_TR_NOOP("Annotation Color")},
             {f.nodesColorButton, "color", colourSignal, Keys::StyleNodesColor, noColour, {},
              QT_TR_NOOP("Nodes Color")},
             {f.edgesColorButton, "color", colourSignal, Keys::StyleEdgesColor, noColour, {},
              QT_TR_NOOP("Edges Color")},
             {f.authorEdit, "text", finished, Keys::Author, empty, {}, QT_TR_NOOP("Author")},
             {f.titleEdit, "text", finished, Keys::Title, empty, {}, QT_TR_NOOP("Title")},
             {f.commentsEdit, "plainText", finished, Keys::Comment, empty, {}, QT_TR_NOOP("Comments")}},
            {QmdIndex()});
}

void Inspector::bindElementPage(int type, const QmdItemIdSet &ids)
{
    // One list for all the page's bindings, which share it; the elements
    // found together.
    const QVector<QmdIndex> parents =
        validIndexes(ids, [this](const QVector<QmdItemId> &sorted) { return controller()->elementIndexes(sorted); });
    const QVariant zero(0);
    const QVariant none(-1);
    const QVariant empty = QString();
    const char *tabSignal = SIGNAL(currentChanged(int));
    const char *toggled = SIGNAL(toggled(bool));
    const char *keySignal = SIGNAL(activated(int));
    const char *finished = SIGNAL(editingFinished());
    if (type == EdgeType) {
        InspectEdgeForm &f = edgeForm;
        bindAll(controller(),
                {{f.pathChooser, "currentIndex", tabSignal, Keys::Path, zero, zero, QT_TR_NOOP("Path")},
                 {f.wormholeCheckBox, "checked", toggled, Keys::IsWormhole, false, false, QT_TR_NOOP("Wormhole")}},
                parents);
    } else if (type == NodeType) {
        InspectNodeForm &f = nodeForm;
        bindAll(controller(),
                {{f.sigMethodChooser, "currentIndex", tabSignal, Keys::SignallingMethod, none, none,
                  QT_TR_NOOP("Signalling")},
                 {f.noteListEdit, "plainText", SIGNAL(textChangedAndValid()), Keys::Notes, empty, empty,
                  QT_TR_NOOP("Notes")},
                 {f.muteCheckBox, "checked", toggled, Keys::DontPlayNote, false, false, QT_TR_NOOP("Mute")},
                 {f.instrumentChangeCheckBox, "checked", toggled, Keys::DoInstrumentChange, false, false,
                  QT_TR_NOOP("Instrument Change")},
                 {f.instrumentComboBox, "currentKey", keySignal, Keys::Instrument, unsignedZero(), unsignedZero(),
                  QT_TR_NOOP("Instrument")},
                 {f.userMidiMessageListEdit, "text", finished, Keys::UserMidiMessageList, empty, empty,
                  QT_TR_NOOP("Advanced MIDI")}},
                parents);
        // Consecutive writes of the notes editor to this selection are one
        // step, as a text editor groups typing.
        controller()->mergeBindingWrites(f.noteListEdit);
    } else if (type == VoiceGroupType) {
        InspectVoiceGroupForm &f = voiceGroupForm;
        bindAll(controller(),
                {{f.quantizationChooser, "currentIndex", tabSignal, Keys::TriggeringQuantization, none, none,
                  QT_TR_NOOP("Quantization")},
                 {f.midiPitchListEdit, "text", finished, Keys::TriggeringMidiPitchList, empty, empty,
                  QT_TR_NOOP("MIDI Pitch List")},
                 {f.midiVelocityScalingCheckBox, "checked", toggled, Keys::TriggeringMidiVelocityScaling, false,
                  false, QT_TR_NOOP("MIDI Velocity Scaling")},
                 {f.pitchEdit, "text", finished, Keys::InitialPitch, empty, empty, QT_TR_NOOP("Initial Pitch")},
                 {f.velocityEdit, "text", finished, Keys::InitialVelocity, empty, empty,
                  QT_TR_NOOP("Initial Velocity")},
                 {f.durationEdit, "text", finished, Keys::InitialDuration, empty, empty,
                  QT_TR_NOOP("Initial Duration")},
                 {f.instrumentComboBox, "currentKey", keySignal, Keys::InitialInstrument, unsignedZero(),
                  unsignedZero(), QT_TR_NOOP("Instrument")},
                 {f.muteCheckBox, "checked", toggled, Keys::DontPlayNote, false, false, QT_TR_NOOP("Mute")},
                 {f.useScaleCheckBox, "checked", toggled, Keys::UseScale, false, false, QT_TR_NOOP("Use Scale")},
                 {f.keyComboBox, "currentKey", keySignal, Keys::ScaleKey, unsignedZero(), unsignedZero(),
                  QT_TR_NOOP("Key")},
                 {f.modeComboBox, "currentKey", keySignal, Keys::ScaleMode, unsignedZero(), unsignedZero(),
                  QT_TR_NOOP("Mode")}},
                parents);
    }
}

int Inspector::elementType(QmdItemId id) const
{
    return controller()->elementData(id, Keys::Type).toInt();
}

void Inspector::onElementSelectionChanged()
{
    m_selectionTimer->stop();
    auto *inspected = dynamic_cast<InspectedWindow *>(m_window.data());
    if (!controller())
        return;
    const QmdItemIdSet current = inspected ? inspected->selectedElementIds() : QmdItemIdSet();
    // A selection made or cleared whole (select all, Delete, its undo) is
    // all added or all removed: each walk of a set of 100,000 ids costs.
    const QmdItemIdSet added = m_selection.isEmpty() ? current : QmdItemIdSet(current).subtract(m_selection);
    const QmdItemIdSet removed = current.isEmpty() ? m_selection : QmdItemIdSet(m_selection).subtract(current);
    m_selection = current;

    // Each page's set grown once. An element's kind is known from the page
    // that counts it, which costs far less than reading it from the
    // document, as selecting a whole large document would for every
    // element; the document is asked only for ids no page counts.
    QHash<int, QVector<QmdItemId>> addedByType;
    QmdItemId lastId = 0;
    int lastType = -1;
    for (QmdItemId id : added) {
        int type = -1;
        for (auto page = m_pages.cbegin(); page != m_pages.cend() && type < 0; ++page) {
            if (page->allIds.contains(id))
                type = page.key();
        }
        if (type < 0)
            type = elementType(id);
        addedByType[type].append(id);
        if (id >= lastId) {
            lastId = id;
            lastType = type;
        }
    }
    QWidget *candidate = nullptr;
    for (auto it = addedByType.cbegin(); it != addedByType.cend(); ++it) {
        auto entry = m_pages.find(it.key());
        if (entry == m_pages.end())
            continue;
        entry->selectedIds.reserve(entry->selectedIds.size() + it.value().size());
        for (QmdItemId id : it.value())
            entry->selectedIds.insert(id);
        if (entry->page && (!candidate || it.key() == lastType))
            candidate = entry->page;
    }
    for (auto entry = m_pages.begin(); entry != m_pages.end(); ++entry) {
        // What stays of the page's selection, found from the smaller side:
        // each id of a large selection cleared was looked for in every page.
        if (entry->selectedIds.size() <= removed.size())
            entry->selectedIds.intersect(current);
        else if (!removed.isEmpty())
            entry->selectedIds.subtract(removed);
        if (!entry->page)
            continue;
        unbindAll(entry->page);
        const bool any = !entry->selectedIds.isEmpty();
        bindElementPage(entry.key(), entry->selectedIds);
        entry->page->setEnabled(any);
        if (any && !candidate)
            candidate = entry->page;
    }

    // The form enables these from their check boxes, which the bindings may
    // have set with signals blocked.
    nodeForm.instrumentComboBox->setEnabled(nodeForm.instrumentChangeCheckBox->isChecked());
    const bool useScale = voiceGroupForm.useScaleCheckBox->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(voiceGroupForm.keyLabel),
                       static_cast<QWidget *>(voiceGroupForm.keyComboBox),
                       static_cast<QWidget *>(voiceGroupForm.modeLabel),
                       static_cast<QWidget *>(voiceGroupForm.modeComboBox)})
        w->setEnabled(useScale);

    const QmdItemIdSet &edges = m_pages[EdgeType].selectedIds;
    const bool oneEdge = edges.size() == 1;
    edgeForm.ccListEdit->setEnabled(oneEdge);
    edgeForm.ccListEdit->setEdge(oneEdge ? *edges.begin() : 0);
    const QmdItemIdSet &nodes = m_pages[NodeType].selectedIds;
    const bool oneNode = nodes.size() == 1;
    nodeForm.edgeUsageList->setEnabled(oneNode);
    nodeForm.addEdgeUsageButton->setEnabled(oneNode);
    nodeForm.edgeUsageList->setNode(oneNode ? *nodes.begin() : 0);

    if (candidate) {
        const int index = pageIndex(candidate);
        QAbstractButton *button = m_buttonGroup->button(index);
        if (button && !button->isChecked()) {
            button->setChecked(true);
            transformToPage(index, true, true);
        }
    }
}

void Inspector::showCount(const PageEntry &entry) const
{
    if (entry.countLabel)
        entry.countLabel->setText(QString::number(entry.allIds.size()));
}

void Inspector::onElementsAdded(const QmdItemIdList &ids)
{
    if (!controller())
        return;
    // The types read together: each read alone cost a lock and a search
    // for the element, 100,000 of them when an undo brings a document back.
    const QVector<QmdItemId> added(ids.cbegin(), ids.cend());
    const QVector<QmdEntries> entries = controller()->elementEntries(added);
    for (int i = 0; i < added.size(); ++i) {
        const QmdItemId id = added[i];
        const int type = entries[i].value(Keys::Type).toInt();
        auto entry = m_pages.find(type);
        if (entry != m_pages.end())
            entry->allIds.insert(id);
        if (type == TextBoxType)
            checkTextBox(id);
    }
    for (const PageEntry &entry : qAsConst(m_pages))
        showCount(entry);
    showPlainTextBoxes();
}

void Inspector::onElementsRemoved(const QmdItemIdList &ids)
{
    for (PageEntry &entry : m_pages) {
        for (QmdItemId id : ids)
            entry.allIds.remove(id);
        showCount(entry);
    }
    for (QmdItemId id : ids)
        m_plainTextBoxes.remove(id);
    showPlainTextBoxes();
}

void Inspector::checkTextBox(QmdItemId id)
{
    // As the canvas shows it: beyond the document's budget, or too large
    // or deep on its own, by the canvas's own reading of it.
    const QString text = controller()->elementData(id, Keys::Text).toString();
    if (TextBoxBudget::of(controller())->showsRichText(id, text))
        m_plainTextBoxes.remove(id);
    else
        m_plainTextBoxes.insert(id);
}

void Inspector::showPlainTextBoxes()
{
    QLabel *note = documentForm.plainTextBoxesLabel;
    const int count = m_plainTextBoxes.size();
    note->setText(count == 1 ? tr("1 text box shows its text as stored, formatting codes and all: its formatting "
                                  "is too large to show.")
                             : tr("%L1 text boxes show their text as stored, formatting codes and all: their "
                                  "formatting is too large to show.")
                                   .arg(count));
    note->setVisible(count > 0);
}

void Inspector::setFixedHeightSlot(int height)
{
    setFixedHeight(height);
}

void Inspector::transformToPage(int index, bool force, bool hideWhileAnimating)
{
    if (!force && index == m_stack->currentIndex())
        return;
    m_pendingPage = page(index);
    if (!m_pendingPage)
        return;
    // Word-wrapped texts take more lines in a narrow inspector.
    readyToMeasure(m_pendingPage);
    int pageHeight = m_pendingPage->sizeHint().height();
    if (m_pendingPage->hasHeightForWidth())
        pageHeight = qMax(pageHeight, m_pendingPage->heightForWidth(width()));
    // A dock not yet shown, or not yet in its window (which counts as
    // floating), has nothing to animate.
    if (m_dock && m_dock->isFloating() && m_dock->isVisible()) {
        m_timeLine->stop();
        m_timeLine->setFrameRange(height(), floatingHeight(pageHeight));
        if (hideWhileAnimating)
            m_stack->hide();
        m_timeLine->start();
    } else {
        m_timeLine->stop();
        fitDockedHeight(pageHeight);
        transformFinished();
    }
}

void Inspector::fitDockedHeight(int pageHeight)
{
    const int buttons = m_buttonBar->sizeHint().height();
    setMaximumHeight(buttons + pageHeight);
    setMinimumHeight(qMin(buttons + m_stack->minimumSizeHint().height(), maximumHeight()));
}

int Inspector::floatingHeight(int pageHeight) const
{
    const int whole = m_buttonBar->sizeHint().height() + pageHeight;
    const QScreen *screen = m_dock->screen();
    if (!screen)
        return whole;
    const int titleAndFrame = m_dock->frameGeometry().height() - height();
    return qMax(minimumSizeHint().height(), qMin(whole, screen->availableGeometry().height() - titleAndFrame));
}

void Inspector::transformFinished()
{
    if (!m_pendingPage)
        return;
    if (m_dock)
        m_dock->setWindowTitle(m_pendingPage->windowTitle());
    m_stack->setCurrentIndex(pageIndex(m_pendingPage));
    m_stack->show();
    m_pendingPage = nullptr;
}

void Inspector::clearWidgets()
{
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        bool cleared = true;
        auto *lineEdit = qobject_cast<QLineEdit *>(w);
        if (lineEdit && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            lineEdit->setText(QString());
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            plain->setPlainText(QString());
        else if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(spin->minimum());
        else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(w))
            doubleSpin->setValue(doubleSpin->minimum());
        else if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()
                                                                    && !m_buttonGroup->buttons().contains(button))
            button->setChecked(false);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setCurrentIndex(0);
        else if (w->metaObject()->indexOfProperty("color") >= 0)
            w->setProperty("color", QColor());
        else
            cleared = false;
        if (cleared)
            w->update();
        w->ensurePolished();
    }
    update();
}

void Inspector::reset()
{
    for (PageEntry &entry : m_pages) {
        entry.selectedIds.clear();
        entry.allIds.clear();
        if (entry.countLabel)
            entry.countLabel->setText(QStringLiteral("0"));
    }
    documentForm.totalInstrumentsLabel->setText(QStringLiteral("0"));
    m_selection.clear();
    m_plainTextBoxes.clear();
    showPlainTextBoxes();
    if (QmdVormaController *c = controller()) {
        onElementsAdded(c->elementIds());
        onElementSelectionChanged();
        onInstrumentsAddedOrRemoved();
        onInstrumentSelectionChanged();
        documentForm.keyComboBox->setCurrentKey(c->data(Keys::ScaleKey));
        documentForm.modeComboBox->setCurrentKey(c->data(Keys::ScaleMode));
        showHeldStylePreset();
    } else {
        clearWidgets();
    }
    documentRescanMidiInputs();
    documentRescanMidiOutputs();
}

void Inspector::showHeldStylePreset()
{
    // The box follows the document, not the last choice: after an undo or a
    // colour set by hand it shows what the colours now are. Showing is not
    // choosing.
    QComboBox *presets = documentForm.presetsComboBox;
    const QSignalBlocker quiet(presets);
    presets->setCurrentIndex(controller() ? presets->findText(heldStylePreset(*controller())) : -1);
}

void Inspector::documentRescanMidiInputs()
{
    rescanPorts({documentForm.midiInputsBox, ApplicationServices::availableMidiInputPorts(),
                 controller() ? controller()->syncMidiInputsIndex() : QmdIndex(),
                 QT_TR_NOOP("Remove Offline Non-MidiSync Input Port Entry"),
                 QT_TR_NOOP("Create Midi Input Port Entry")});
}

void Inspector::documentRescanMidiOutputs()
{
    rescanPorts({documentForm.midiOutputsBox, ApplicationServices::availableMidiOutputPorts(),
                 controller() ? controller()->syncMidiOutputsIndex() : QmdIndex(),
                 QT_TR_NOOP("Remove Offline Non-MidiSync Output Port Entry"),
                 QT_TR_NOOP("Create Midi Output Port Entry")});
}

void Inspector::rescanPorts(const PortList &list)
{
    list.box->clearRows();
    QmdVormaController *c = controller();
    // Without a port dictionary there is nowhere to keep the marks: writing
    // would land at the root.
    if (!c || !list.dictionary.isValid() || c->type(list.dictionary) != Qmd::StrDict) {
        list.box->updateSceneRect();
        return;
    }

    QStringList offline;
    const QmdIndexList entries = c->indexes(list.dictionary);
    for (const QmdIndex &entry : entries) {
        const QString name = entry.key();
        if (list.available.contains(name))
            continue;
        if (c->data(Keys::MidiSync, entry).toBool())
            offline.append(name);
        else
            c->requestRemove(entry, QmdRequestOptions{Qmd::NoUndo, tr(list.removalText), 0});
    }
    QStringList names = list.available.values() + offline;
    std::stable_sort(names.begin(), names.end(), comparePortNames);

    const QFont font = list.box->font();
    QPalette palette = list.box->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QColor(223, 228, 234));
    for (const QString &name : qAsConst(names)) {
        auto *box = new SqueezedTextCheckBox;
        box->setFont(font);
        box->setPalette(palette);
        box->setAutoFillBackground(true);
        if (m_portStyle)
            box->setStyle(m_portStyle);
        box->setText(QStringLiteral("%1 %2").arg(name, list.available.contains(name) ? QString() : tr("(offline)")));
        box->setFixedHeight(18);
        list.box->addRow(box);
        c->requestSetTypeIfInvalid(name, Qmd::StrDict, list.dictionary,
                                   QmdRequestOptions{Qmd::NoUndo, tr(list.creationText), 0});
        const QmdIndex entry = c->index(name, list.dictionary);
        if (entry.isValid())
            c->bind(box, "checked", SIGNAL(toggled(bool)), Keys::MidiSync, entry, false, false, tr("Midi Sync"));
    }
    list.box->updateSceneRect();
}

void Inspector::onInstrumentsAddedOrRemoved()
{
    const int count = controller() ? controller()->instrumentIds().size() : 0;
    documentForm.totalInstrumentsLabel->setText(QString::number(count));
}

void Inspector::onInstrumentSelectionChanged()
{
    InspectInstrumentForm &f = instrumentForm;
    const QmdItemIdList ids = f.listView->selectedInstrumentIds();
    unbindAll(m_instrumentPage);
    f.editFrame->setEnabled(!ids.isEmpty());
    if (!controller())
        return;
    const QVector<QmdIndex> parents =
        validIndexes(ids, [this](const QVector<QmdItemId> &sorted) {
            QVector<QmdIndex> indexes;
            indexes.reserve(sorted.size());
            for (QmdItemId id : sorted)
                indexes.append(controller()->instrumentIndex(id));
            return indexes;
        });
    const QVariant zero(0);
    const QVariant empty = QString();
    const QVariant noColour = QColor();
    const QVariant noChannels = QBitArray();
    const char *spinSignal = SIGNAL(valueChanged(int));
    bindAll(controller(),
            {{f.labelEdit, "text", SIGNAL(textEdited(QString)), Keys::Label, empty, empty, QT_TR_NOOP("Label")},
             {f.colorButton, "color", SIGNAL(colorChanged(QColor)), Keys::Color, noColour, noColour,
              QT_TR_NOOP("Color")},
             {f.midiPortsComboBox, "currentKey", SIGNAL(activated(int)), Keys::MidiPort, empty, empty,
              QT_TR_NOOP("MIDI Port")},
             {f.midiChannelsBox, "channels", SIGNAL(channelsChanged(QBitArray)), Keys::MidiChannels, noChannels,
              noChannels, QT_TR_NOOP("MIDI Channels")},
             {f.midiProgramChangeCheckBox, "checked", SIGNAL(toggled(bool)), Keys::MidiDoProgramChange, false, false,
              QT_TR_NOOP("MIDI Program Change")},
             {f.midiProgramChangeGroupBox, "enabled", nullptr, Keys::MidiDoProgramChange, false, false, nullptr},
             {f.midiProgramSpinBox, "value", spinSignal, Keys::MidiProgram, zero, zero, QT_TR_NOOP("MIDI Program")},
             {f.midiBankMSBSpinBox, "value", spinSignal, Keys::MidiBankMSB, zero, zero, QT_TR_NOOP("MIDI Bank MSB")},
             {f.midiBankLSBSpinBox, "value", spinSignal, Keys::MidiBankLSB, zero, zero,
              QT_TR_NOOP("MIDI Bank LSB")}},
            parents);
}

void Inspector::instrumentRescanMidiOutputs()
{
    QwpComboBox *box = instrumentForm.midiPortsComboBox;
    const QString shown = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addKeyedItems(ApplicationServices::midiOutputPortNames());
    box->setCurrentKey(shown);
    // While its port was away the box showed nothing: the instruments'
    // entries say what it shows now that the port may be back.
    if (controller())
        controller()->updateBoundObject(box, "currentKey");
}

void Inspector::shuffleNodeNotesInSelection()
{
    if (controller())
        controller()->requestShuffleNodeNotes(m_pages.value(NodeType).selectedIds);
}

void Inspector::showEvent(QShowEvent *event)
{
    // Measured in the constructor, the pages had neither their style nor
    // necessarily the font they show with.
    refit();
    QWidget::showEvent(event);
    emit visibilityToggled();
}

void Inspector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && isVisible())
        refit();
}

void Inspector::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityToggled();
}
