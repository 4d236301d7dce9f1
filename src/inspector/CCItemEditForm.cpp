/*
 * Builds the widget tree of one controller row's editor inside a caller-supplied frame. At the top
 * is a curve-type chooser. Below it sits a container with the MSB and LSB code combo boxes in a
 * grid, then a stacked widget with two pages. The single-value page holds marker rows, a slider, a
 * dial and value spin boxes; the curve page holds a CurvePlot and spin boxes for the current
 * point. The helpers in the anonymous namespace build the repeated pieces. Every widget is
 * parented into the frame's tree, so Qt deletes them with the frame. setupUi creates the widgets,
 * then calls retranslateUi, so texts are only set once the widgets exist.
 */
#include "inspector/CCItemEditForm.h"

#include "widgets/WheellessChooser.h"
#include "widgets/WheellessQwpComboBox.h"

#include <QCoreApplication>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Shared maker for the value boxes. The step buttons are hidden, so values are typed in. The range
// stays at QSpinBox's default of 0 to 99 until the caller sets it.
QSpinBox *valueBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(50);
    box->setAlignment(Qt::AlignCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

// Used for the "=" and "," separators that sit between value boxes.
QLabel *centredLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QSpacerItem *expandingSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Loaded once: every controller row shows the same few, and loading one by
// name checks the file each time.
QPixmap markerPicture(const char *path)
{
    // The cache is keyed by the pointer, not by the text. Equal paths stored at different
    // addresses get separate entries.
    static QHash<const char *, QPixmap> pictures;
    auto it = pictures.find(path);
    // A path that fails to load stores a null pixmap, which is kept and never retried; its label
    // shows nothing.
    if (it == pictures.end())
        it = pictures.insert(path, QPixmap(QLatin1String(path)));
    return *it;
}

// A row of three pictures of numbers: the left, middle and right marks of
// the slider's scale.
QWidget *markerRow(QWidget *parent, const char *name, const char *layoutName, int leftMargin,
                   const char *const labels[3], const char *const pictures[3])
{
    // The horizontal stretch of 3 matches the slider built with stretched(3), against the dial's
    // stretch of 1.
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(3);
    row->setSizePolicy(policy);
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setSpacing(0);
    layout->setContentsMargins(leftMargin, 0, 0, 0);
    // Left, centre and right alignment put the three marks at the start, middle and end of the
    // row. The arrays passed in must list the labels and pictures in that order.
    const Qt::Alignment alignments[3] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                         Qt::AlignRight | Qt::AlignVCenter};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(row);
        label->setObjectName(QLatin1String(labels[i]));
        label->setPixmap(markerPicture(pictures[i]));
        label->setAlignment(alignments[i]);
        layout->addWidget(label);
    }
    return row;
}

// Size policy for the slider: a fixed height, and the given horizontal stretch factor.
QSizePolicy stretched(int stretch)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHorizontalStretch(stretch);
    return policy;
}

} // namespace

namespace Ui {

void CCItemEditForm::setupUi(QFrame *form)
{
    // A name the caller already gave the frame is kept; only an unnamed frame gets the default.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CCItemEditForm"));

    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Margins are left, top, right, bottom: 6 pixels at the sides and 12 above and below.
    verticalLayout_2->setContentsMargins(6, 12, 6, 12);

    curveTypeChooser = new WheellessChooser(form);
    curveTypeChooser->setObjectName(QStringLiteral("curveTypeChooser"));
    verticalLayout_2->addWidget(curveTypeChooser);

    editContainer = new QWidget(form);
    editContainer->setObjectName(QStringLiteral("editContainer"));
    // Set before the container's widgets exist, so they are styled once.
    editContainer->setStyleSheet(QStringLiteral("QLabel {  color: rgb(99, 99, 99);}QAbstractSpinBox {  border: 1px "
                                                "solid rgb(160, 160, 160);  border-radius: 3px;}"));
    verticalLayout_2->addWidget(editContainer);
    verticalLayout_3 = new QVBoxLayout(editContainer);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    // Row 0 of this grid holds the MSB label and combo box, row 1 the LSB pair. Labels sit in
    // column 0, right-aligned against the combo boxes in column 1.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    verticalLayout_3->addLayout(gridLayout);
    const QSizePolicy labelPolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    const QSizePolicy comboPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    msbLabel = new QLabel(editContainer);
    msbLabel->setObjectName(QStringLiteral("msbLabel"));
    msbLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    msbLabel->setSizePolicy(labelPolicy);
    gridLayout->addWidget(msbLabel, 0, 0);
    msbComboBox = new WheellessQwpComboBox(editContainer);
    msbComboBox->setObjectName(QStringLiteral("msbComboBox"));
    msbComboBox->setSizePolicy(comboPolicy);
    gridLayout->addWidget(msbComboBox, 0, 1);
    lsbLabel = new QLabel(editContainer);
    lsbLabel->setObjectName(QStringLiteral("lsbLabel"));
    lsbLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lsbLabel->setSizePolicy(labelPolicy);
    gridLayout->addWidget(lsbLabel, 1, 0);
    lsbComboBox = new WheellessQwpComboBox(editContainer);
    lsbComboBox->setObjectName(QStringLiteral("lsbComboBox"));
    lsbComboBox->setSizePolicy(comboPolicy);
    gridLayout->addWidget(lsbComboBox, 1, 1);

    // Pages are added in order, so the single-value page is index 0 and the curve page index 1.
    // The setCurrentIndex(0) at the end depends on this order.
    stackedEditWidget = new QStackedWidget(editContainer);
    stackedEditWidget->setObjectName(QStringLiteral("stackedEditWidget"));
    verticalLayout_3->addWidget(stackedEditWidget);

    // The single-value page.
    singleValuePage = new QWidget();
    singleValuePage->setObjectName(QStringLiteral("singleValuePage"));
    // addWidget reparents the parentless page to the stacked widget, which from then on owns it.
    stackedEditWidget->addWidget(singleValuePage);
    gridLayout_2 = new QGridLayout(singleValuePage);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setVerticalSpacing(4);
    // The slider-and-dial grid fills row 0 across both columns; the value boxes go in row 1.
    gridLayout_2->addLayout(gridLayout_3, 0, 0, 1, 2);

    // Each triple gives one marker row's left, middle and right entries, in the order markerRow
    // aligns them.
    static const char *const combinedLabels[3] = {"label_20", "label_21", "label_22"};
    static const char *const combinedPictures[3] = {":/images/SingleValue0.png", ":/images/SingleValue8192.png",
                                                    ":/images/SingleValue16383.png"};
    static const char *const lsbLabels[3] = {"label_23", "label_24", "label_25"};
    static const char *const lsbPictures[3] = {":/images/SingleValue0.png", ":/images/SingleValue64.png",
                                               ":/images/SingleValue127.png"};
    static const char *const bendLabels[3] = {"label_26", "label_27", "label_28"};
    static const char *const bendPictures[3] = {":/images/SingleValueNeg8192.png", ":/images/SingleValue0.png",
                                                ":/images/SingleValuePos8191.png"};
    // The expanding spacers in rows 0 and 5 centre the slider and the three marker rows vertically
    // beside the dial. All three marker rows are built here; choosing which to show is left to the
    // row that owns the form.
    gridLayout_3->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    singleValueCombinedValueMarkers = markerRow(singleValuePage, "singleValueCombinedValueMarkers",
                                                "horizontalLayout_10", 4, combinedLabels, combinedPictures);
    gridLayout_3->addWidget(singleValueCombinedValueMarkers, 1, 0);
    singleValueCombinedSlider = new QSlider(Qt::Horizontal, singleValuePage);
    singleValueCombinedSlider->setObjectName(QStringLiteral("singleValueCombinedSlider"));
    singleValueCombinedSlider->setTickPosition(QSlider::TicksBelow);
    singleValueCombinedSlider->setSizePolicy(stretched(3));
    gridLayout_3->addWidget(singleValueCombinedSlider, 2, 0);
    singleValueLsbValueMarkers = markerRow(singleValuePage, "singleValueLsbValueMarkers", "horizontalLayout_11", 4,
                                           lsbLabels, lsbPictures);
    gridLayout_3->addWidget(singleValueLsbValueMarkers, 3, 0);
    singleValuePitchBendMarkers = markerRow(singleValuePage, "singleValuePitchBendMarkers", "horizontalLayout_12",
                                            0, bendLabels, bendPictures);
    gridLayout_3->addWidget(singleValuePitchBendMarkers, 4, 0);
    gridLayout_3->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);
    singleValueCombinedDial = new QDial(singleValuePage);
    singleValueCombinedDial->setObjectName(QStringLiteral("singleValueCombinedDial"));
    QSizePolicy dialPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dialPolicy.setHorizontalStretch(1);
    singleValueCombinedDial->setSizePolicy(dialPolicy);
    // The dial spans rows 0 to 5 of column 1, so it stands beside all the markers and the slider.
    gridLayout_3->addWidget(singleValueCombinedDial, 0, 1, 6, 1);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    gridLayout_2->addLayout(horizontalLayout_2, 1, 0, 1, 2);
    // Spacers at both ends centre the run of value boxes.
    horizontalLayout_2->addItem(expandingSpacer());
    singleValueMsbSpinBox = valueBox(singleValuePage, "singleValueMsbSpinBox");
    singleValueLsbSpinBox = valueBox(singleValuePage, "singleValueLsbSpinBox");
    singleValueCombinedEqualsLabel = centredLabel(singleValuePage, "singleValueCombinedEqualsLabel");
    singleValueStandardCombinedSpinBox = valueBox(singleValuePage, "singleValueStandardCombinedSpinBox");
    singleValuePitchBendCombinedSpinBox = valueBox(singleValuePage, "singleValuePitchBendCombinedSpinBox");
    // Each pointer is cast to QWidget* so the braced list has a single element type. With mixed
    // pointer types the initializer list could not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(singleValueMsbSpinBox), static_cast<QWidget *>(singleValueLsbSpinBox),
                       static_cast<QWidget *>(singleValueCombinedEqualsLabel),
                       static_cast<QWidget *>(singleValueStandardCombinedSpinBox),
                       static_cast<QWidget *>(singleValuePitchBendCombinedSpinBox)})
        horizontalLayout_2->addWidget(w);
    horizontalLayout_2->addItem(expandingSpacer());

    // The curve page.
    curveEditPage = new QWidget();
    curveEditPage->setObjectName(QStringLiteral("curveEditPage"));
    stackedEditWidget->addWidget(curveEditPage);
    verticalLayout = new QVBoxLayout(curveEditPage);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    verticalLayout->addLayout(horizontalLayout_3);
    // Spacers on both sides centre the plot at its own size rather than stretching it.
    horizontalLayout_3->addItem(expandingSpacer());
    curveEdit = new CurvePlot(curveEditPage);
    curveEdit->setObjectName(QStringLiteral("curveEdit"));
    curveEdit->setFrameShape(QFrame::NoFrame);
    horizontalLayout_3->addWidget(curveEdit);
    horizontalLayout_3->addItem(expandingSpacer());

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout->addLayout(horizontalLayout);
    horizontalLayout->addItem(expandingSpacer());
    // The minimum stays at QDoubleSpinBox's default of 0. With the maximum of 1 this matches the
    // document's x range, and the default two decimals match the 0.01 step.
    pointXSpinBox = new QDoubleSpinBox(curveEditPage);
    pointXSpinBox->setObjectName(QStringLiteral("pointXSpinBox"));
    pointXSpinBox->setMinimumWidth(50);
    pointXSpinBox->setAlignment(Qt::AlignCenter);
    pointXSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    pointXSpinBox->setMaximum(1);
    pointXSpinBox->setSingleStep(0.01);
    label_2 = centredLabel(curveEditPage, "label_2");
    pointMsbSpinBox = valueBox(curveEditPage, "pointMsbSpinBox");
    pointLsbSpinBox = valueBox(curveEditPage, "pointLsbSpinBox");
    pointCombinedEqualsLabel = centredLabel(curveEditPage, "pointCombinedEqualsLabel");
    pointStandardCombinedSpinBox = valueBox(curveEditPage, "pointStandardCombinedSpinBox");
    pointPitchBendCombinedSpinBox = valueBox(curveEditPage, "pointPitchBendCombinedSpinBox");
    for (QWidget *w : {static_cast<QWidget *>(pointXSpinBox), static_cast<QWidget *>(label_2),
                       static_cast<QWidget *>(pointMsbSpinBox), static_cast<QWidget *>(pointLsbSpinBox),
                       static_cast<QWidget *>(pointCombinedEqualsLabel),
                       static_cast<QWidget *>(pointStandardCombinedSpinBox),
                       static_cast<QWidget *>(pointPitchBendCombinedSpinBox)})
        horizontalLayout->addWidget(w);
    horizontalLayout->addItem(expandingSpacer());

    // retranslateUi dereferences the labels and boxes, so it has to run after all of them are
    // created.
    retranslateUi(form);
    // Opens on the single-value page until the owner switches pages.
    stackedEditWidget->setCurrentIndex(0);
}

void CCItemEditForm::retranslateUi(QFrame *)
{
    // The frame argument is unused. Calling this again replaces every text and tooltip with the
    // current translation under the "CCItemEditForm" context.
    msbLabel->setText(QCoreApplication::translate("CCItemEditForm", "MSB:"));
    msbComboBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "MSB Code"));
    lsbLabel->setText(QCoreApplication::translate("CCItemEditForm", "LSB:"));
    lsbComboBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "LSB Code"));
    singleValueMsbSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "MSB"));
    singleValueLsbSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "LSB"));
    singleValueCombinedEqualsLabel->setText(QCoreApplication::translate("CCItemEditForm", "="));
    singleValueStandardCombinedSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "value"));
    singleValuePitchBendCombinedSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "value"));
    // The "x" and "y" tooltips, with the "," label between the boxes, present the point boxes as a
    // coordinate pair. The single-value boxes say "value" instead.
    pointXSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "x"));
    label_2->setText(QCoreApplication::translate("CCItemEditForm", ","));
    pointMsbSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "MSB"));
    pointLsbSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "LSB"));
    pointCombinedEqualsLabel->setText(QCoreApplication::translate("CCItemEditForm", "="));
    pointStandardCombinedSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "y"));
    pointPitchBendCombinedSpinBox->setToolTip(QCoreApplication::translate("CCItemEditForm", "y"));
}

} // namespace Ui
