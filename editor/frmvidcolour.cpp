// The colour area of the editor (`framColor`(0)): the 81 cells with the chosen-cell frame, the
// hue strip, the red, green, blue and value sliders with their boxes, the swatch and "В набор".
// The colour picker model does the work; this file lays the controls out, hands it their events
// and shows what it says.

#include "editor/colourpalette.h"
#include "editor/colourpickermodel.h"
#include "editor/frmvid.h"
#include "editor/huestrippad.h"
#include "editor/palettemarker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int kCellTwips = 240;

// Red sits in the lowest byte of the colour number, then green, then blue, so 0xFF8000 becomes
// QColor(0, 128, 255). Bits above the third byte are dropped.
QColor toQColor(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Changes just the Window role, which becomes visible because the cells and the swatch are built
// with autoFillBackground on.
void paintBackground(QWidget* w, int bgr) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(bgr));
    w->setPalette(pal);
}
} // namespace

// Joins no signals, so the starting values of 255 set here reach no handler;
// connectColourControls() does that afterwards. The colour picker model has to exist already,
// since the hue strip is given a reference to it.
QFrame* frmVid::buildColourFrame() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("framColor(0)"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    // The cells touch one another in the 9 x 9 arrangement.
    const int cell = px(kCellTwips);
    auto* cells = new QWidget(frame);
    cells->setObjectName(QStringLiteral("picColorGrid"));
    // The size comes from the cell side already converted to whole pixels, so the cells tile the
    // grid exactly; converting the full width by itself could round differently and leave a gap.
    cells->setFixedSize(cell * kPaletteColumns, cell * kPaletteRows);
    for (int row = 0; row < kPaletteRows; ++row) {
        for (int column = 0; column < kPaletteColumns; ++column) {
            // Name and slot use the palette's cell number while the place uses row and column, so
            // an index from the model leads straight to its box.
            const int index = PaletteCellAt(row, column);
            auto* box = new QFrame(cells);
            box->setObjectName(QStringLiteral("picColor(%1)").arg(index));
            box->setAutoFillBackground(true);
            box->setGeometry(column * cell, row * cell, cell, cell);
            box->setMouseTracking(true);
            picColor[index] = box;
        }
    }
    // The marker shares its parent with the cells, which lets moveCellMarker() copy a cell's
    // geometry unchanged.
    shpBox = new PaletteMarker(cells);
    shpBox->setObjectName(QStringLiteral("shpBox"));
    grid->addWidget(cells, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* side = new QGridLayout;
    side->setHorizontalSpacing(3);
    side->setVerticalSpacing(1);
    const char* names[] = {"R", "G", "B"};
    auto addRow = [&](int row, const QString& caption, QScrollBar*& bar, QLineEdit*& box,
                      const QString& barName, const QString& boxName) {
        side->addWidget(new QLabel(caption, frame), row, 0);
        bar = new QScrollBar(Qt::Horizontal, frame);
        bar->setObjectName(barName);
        bar->setRange(0, 255);
        bar->setPageStep(15);
        bar->setValue(255);
        bar->setFocusPolicy(Qt::StrongFocus);
        side->addWidget(bar, row, 1);
        box = new QLineEdit(QStringLiteral("255"), frame);
        box->setObjectName(boxName);
        box->setMaxLength(3);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("8888")) + 8);
        side->addWidget(box, row, 2);
    };
    for (int i = 0; i < 3; ++i)
        addRow(i, QString::fromLatin1(names[i]), scrlColor[i], txtColor[i],
               QStringLiteral("scrlColor(%1)").arg(i), QStringLiteral("txtColor(%1)").arg(i));
    addRow(3, QStringLiteral("V"), scrlLuma, txtLuma, QStringLiteral("scrlLuma"),
           QStringLiteral("txtLuma"));
    scrlLuma->setToolTip(tr("Яркость"));
    side->setColumnStretch(1, 1);

    picClrSet = new QFrame(frame);
    picClrSet->setObjectName(QStringLiteral("picClrSet"));
    picClrSet->setAutoFillBackground(true);
    picClrSet->setFrameShape(QFrame::Box);
    picClrSet->setFixedSize(px(1440), px(375));
    picClrSet->setFocusPolicy(Qt::StrongFocus);
    picClrSet->setMouseTracking(true);
    side->addWidget(picClrSet, 4, 0, 1, 3, Qt::AlignLeft);
    chkAddColor = new QPushButton(tr("В набор"), frame);
    chkAddColor->setObjectName(QStringLiteral("chkAddColor"));
    chkAddColor->setAutoDefault(false);
    side->addWidget(chkAddColor, 5, 0, 1, 3, Qt::AlignLeft);
    grid->addLayout(side, 0, 1, Qt::AlignTop);

    picHue = new HueStripPad(*m_colourPicker, frame);
    picHue->setObjectName(QStringLiteral("picHue"));
    picHue->setFocusPolicy(Qt::StrongFocus);
    picHue->setMouseTracking(true);
    grid->addWidget(picHue, 1, 0, 1, 2, Qt::AlignLeft);
    // Row 2 is empty and takes the spare height, which keeps the cells and the strip together at
    // the top when the texture panel makes the shared place taller.
    grid->setRowStretch(2, 1);
    return frame;
}

// Control events go into the model, and the model's signals come back to the show functions. Needs
// the controls of buildColourFrame(), whose pointers it uses at once.
void frmVid::connectColourControls() {
    ColourPickerModel& model = *m_colourPicker;
    for (int i = 0; i < 3; ++i) {
        connect(scrlColor[i], &QScrollBar::valueChanged, this,
                [this, i](int v) { m_colourPicker->scrlColorChanged(i, v); });
        // textEdited comes from typing and not from setText(), so writing the model's text back
        // does not run this again. An equal text is left alone because setText() would move the
        // cursor to the end.
        connect(txtColor[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            const QString shown = m_colourPicker->txtColorChanged(i, text);
            if (txtColor[i]->text() != shown)
                txtColor[i]->setText(shown);
        });
    }
    connect(scrlLuma, &QScrollBar::valueChanged, this,
            [this](int v) { m_colourPicker->scrlLumaChanged(v); });
    connect(txtLuma, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString shown = m_colourPicker->txtLumaChanged(text);
        if (txtLuma->text() != shown)
            txtLuma->setText(shown);
    });
    connect(chkAddColor, &QPushButton::clicked, this,
            [this] { m_colourPicker->chkAddColorClicked(); });
    connect(&model, &ColourPickerModel::controlsChanged, this, [this] { showPickerControls(); });
    connect(&model, &ColourPickerModel::cellChanged, this, [this](int i) { showPaletteCell(i); });
    connect(&model, &ColourPickerModel::currentCellChanged, this,
            [this](int i) { moveCellMarker(i); });
    // The signal reports later changes; the cell that is current already has to be marked by hand.
    moveCellMarker(model.currentCell());
}

// Brings all the controls in line with the model. The bars are blocked while they are set,
// otherwise each setValue() would go back into the model as if the user had moved the bar, with
// the other channels not yet shown.
void frmVid::showPickerControls() {
    const ColourPickerModel& model = *m_colourPicker;
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(scrlColor[i]);
        scrlColor[i]->setValue(model.channel(i));
        if (txtColor[i]->text() != model.channelText(i))
            txtColor[i]->setText(model.channelText(i));
    }
    {
        const QSignalBlocker block(scrlLuma);
        scrlLuma->setValue(model.luma());
    }
    if (txtLuma->text() != model.lumaText())
        txtLuma->setText(model.lumaText());
    paintBackground(picClrSet, model.colour());
    picHue->update();
}

void frmVid::showPaletteCell(int index) {
    if (index < 0 || index >= kPaletteCells)
        return;
    const int colour = m_colourPicker->palette().cell(index);
    paintBackground(picColor[index], colour);
    // The marker keeps its own copy of the colour beneath it, so repainting the current cell has
    // to update both.
    if (index == m_colourPicker->currentCell())
        shpBox->setCellColour(toQColor(colour));
}

// An index outside the palette leaves the marker where it was.
void frmVid::moveCellMarker(int index) {
    if (index < 0 || index >= kPaletteCells)
        return;
    shpBox->setGeometry(picColor[index]->geometry());
    shpBox->setCellColour(toQColor(m_colourPicker->palette().cell(index)));
    shpBox->show();
    shpBox->raise();
}

// Returns true when the event has been used up. A press with any mouse button on a cell counts; a
// double click matters on the red, green and blue boxes, where taking it also keeps the line edit
// from selecting a word.
bool frmVid::colourEvent(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < kPaletteCells; ++i) {
            if (watched != picColor[i])
                continue;
            // Masking leaves Shift, Ctrl and Alt, so that flags such as the keypad one do not
            // count as a held key.
            const auto mods = static_cast<QMouseEvent*>(event)->modifiers();
            m_colourPicker->picColorPressed(
                i, mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 3; ++i) {
            if (watched == txtColor[i]) {
                m_colourPicker->txtColorDoubleClicked(i);
                return true;
            }
        }
    }
    return false;
}
