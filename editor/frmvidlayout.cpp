// Building the editor window: the controls in their frames, top to bottom in the order the tab
// key visits them, and the signal connections to the handlers.

#include "editor/editorvalues.h"
#include "editor/frmvid.h"
#include "editor/huestrippad.h"
#include "editor/palettemarker.h"
#include "editor/textureadjust.h"
#include "editor/texturegallery.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kMargin = 4;
constexpr int kSpacing = 3;

// Makes the object name of a control in a numbered set: ("OptClr", 2) gives "OptClr(2)".
QString indexed(const char* name, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// Returns the layout in its own type, so a call can wrap the `new` and the caller still has the
// grid or box functions at hand.
template <typename Layout>
Layout* tight(Layout* layout) {
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    return layout;
}

// setRange() also pulls the starting value of 0 into the range: a bar of -25..-1 starts at -1.
// This happens before any handler is connected, so it changes no record.
QScrollBar* makeBar(QWidget* parent, const QString& name, Qt::Orientation orientation, int min,
                    int max, int largeStep) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(name);
    bar->setRange(min, max);
    bar->setPageStep(largeStep);
    bar->setSingleStep(1);
    // Every step of a drag reaches the label at once.
    bar->setTracking(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Plain captions are passed an empty name and stay unnamed, as nothing looks them up.
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLineEdit* makeNumberBox(QWidget* parent, const QString& name, const QString& text, int chars) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(chars);
    // Room for one digit more than the box accepts, plus 8 pixels for the frame: with 3 characters
    // the width is measured on "8888".
    const int w = box->fontMetrics().horizontalAdvance(QString(chars + 1, u'8')) + 8;
    box->setFixedWidth(w);
    return box;
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& title) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    return frame;
}
} // namespace

// Creates the controls without connecting them; connectControls() and watchChildren() use the
// pointers filled here and so have to come later. The colour picker model and the gallery must
// exist beforehand, because the two fill panels use them while being built. Qt's default tab order
// is the order of creation, so moving a build call also moves its controls for the tab key.
void frmVid::buildWindow() {
    auto* outer = tight(new QVBoxLayout(this));
    // On a screen too low for the whole window (netbooks have 600 pixels) the frames scroll;
    // the two buttons stay in sight below them.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollFrames"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, which is why the horizontal bar can be
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("framBackground"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    column->addWidget(buildFontFrame());
    column->addWidget(buildLookFrame());
    // Handed over after its layout is filled: a scroll area does not lay out a content widget
    // properly when the layout is added later.
    m_scroll->setWidget(content);
    // The scroll area takes all the spare height, and the buttons keep their own.
    outer->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kSpacing * 2);
    // The index carries the meaning: 0 cancels and 1 confirms, as connectControls() passes `i ==
    // 1` to UnloadSave(). QT_TR_NOOP marks the words for translation and tr() looks them up in the
    // loop.
    const char* captions[] = {QT_TR_NOOP("Отмена"), QT_TR_NOOP("Ввод")};
    for (int i = 0; i < 2; ++i) {
        chkOkCancel[i] = new QPushButton(tr(captions[i]), this);
        chkOkCancel[i]->setObjectName(indexed("chkOkCancel", i));
        chkOkCancel[i]->setAutoDefault(false);
        buttons->addWidget(chkOkCancel[i]);
    }
    outer->addLayout(buttons);
}

// The height at which nothing has to scroll. It asks the content for its size because a scroll
// area caps its own size hint. With content of 700 pixels and buttons of 25 it gives 4 + 700 + 3 +
// 25 + 4 = 736. Valid once buildWindow() has run.
int frmVid::wantedHeight() const {
    const QMargins m = layout()->contentsMargins();
    return m.top() + m_scroll->widget()->sizeHint().height() + layout()->spacing() +
           chkOkCancel[0]->sizeHint().height() + m.bottom();
}

// The frame is made as a child of the window and moves under the scrolled content when
// buildWindow() adds it to the column.
QWidget* frmVid::buildFontFrame() {
    auto* frame = makeFrame(this, QStringLiteral("fram(14)"), tr("Шрифт"));
    auto* row = tight(new QHBoxLayout(frame));

    auto* left = new QVBoxLayout;
    left->setSpacing(kSpacing);
    lstFont = new QListWidget(frame);
    lstFont->setObjectName(QStringLiteral("lstFont"));
    lstFont->setToolTip(tr("Выбор шрифта надписи"));
    lstFont->setFixedHeight(px(1200));
    left->addWidget(lstFont);
    lblFntNum = makeLabel(frame, QStringLiteral("lblFntNum"), QStringLiteral("?"));
    lblFntNum->setAlignment(Qt::AlignCenter);
    lblFntNum->setCursor(Qt::SizeAllCursor);
    left->addWidget(lblFntNum);
    row->addLayout(left, 1);

    framFntSize = makeFrame(frame, QStringLiteral("framFntSize"), tr("Стиль"));
    auto* style = tight(new QGridLayout(framFntSize));
    // A vertical bar has its minimum at the top, so the negated bounds put the largest size there
    // and moving up enlarges the font. The bar's value is therefore minus the size: size 40 stands
    // at -40.
    scrlFontSize = makeBar(framFntSize, QStringLiteral("scrlFontSize"), Qt::Vertical,
                           -int(StyleRange::kFontSizeMax), -int(StyleRange::kFontSizeMin),
                           EditorRange::kFontSizeLargeStep);
    // Spans four rows: the size label in row 0 and the three attribute boxes in rows 1 to 3.
    style->addWidget(scrlFontSize, 0, 0, 4, 1);
    lblFontSize = makeLabel(framFntSize, QStringLiteral("lblFontSize"), QStringLiteral("150"));
    lblFontSize->setToolTip(tr("Размер шрифта надписи"));
    lblFontSize->setCursor(Qt::PointingHandCursor);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(0);
    sizeRow->addWidget(lblFontSize);
    sizeRow->addWidget(makeLabel(framFntSize, {}, tr(" Размер")));
    sizeRow->addStretch();
    style->addLayout(sizeRow, 0, 1);
    const char* attrs[] = {QT_TR_NOOP("Жирн."), QT_TR_NOOP("Курсив"), QT_TR_NOOP("Подчёрк.")};
    for (int i = 0; i < 3; ++i) {
        chkFontAttr[i] = new QCheckBox(tr(attrs[i]), framFntSize);
        chkFontAttr[i]->setObjectName(indexed("chkFontAttr", i));
        // Each box shows its attribute on its own caption: 0 bold, 1 italic, 2 underlined.
        // Starting from the box's present font keeps family and size.
        QFont f = chkFontAttr[i]->font();
        f.setBold(i == 0);
        f.setItalic(i == 1);
        f.setUnderline(i == 2);
        chkFontAttr[i]->setFont(f);
        style->addWidget(chkFontAttr[i], i + 1, 1);
    }
    row->addWidget(framFntSize);
    return frame;
}

// Stacks the element and fill choice, the shared place of the two fill panels, and the rows for
// transparency, border and shadow, and alignment.
QWidget* frmVid::buildLookFrame() {
    auto* frame =
        makeFrame(this, QStringLiteral("fram(4)"), tr("Вид температуры на рабочем столе"));
    auto* column = tight(new QVBoxLayout(frame));

    // Element and fill mode.
    auto* top = new QHBoxLayout;
    top->setSpacing(kSpacing);
    framVisible = makeFrame(frame, QStringLiteral("framVisible"), QString());
    auto* grid = tight(new QGridLayout(framVisible));
    auto* elements = new QButtonGroup(this);
    // The element number is also the index into OptClr and chkVisible, so slots 0 and 3 of both
    // arrays stay null. Loops over them have to go through 1, 2 and 4, as connectControls() does.
    const std::pair<int, const char*> names[] = {
        {1, QT_TR_NOOP("Текст")}, {2, QT_TR_NOOP("Тень")}, {4, QT_TR_NOOP("Кайма")}};
    // Counted apart from the element number, otherwise element 4 would land in column 4 and leave
    // a gap after "Тень".
    int col = 0;
    for (const auto& [k, caption] : names) {
        OptClr[k] = new QRadioButton(tr(caption), framVisible);
        OptClr[k]->setObjectName(indexed("OptClr", k));
        elements->addButton(OptClr[k], k);
        chkVisible[k] = new QCheckBox(tr("вкл."), framVisible);
        chkVisible[k]->setObjectName(indexed("chkVisible", k));
        grid->addWidget(OptClr[k], 0, col);
        grid->addWidget(chkVisible[k], 1, col);
        ++col;
    }
    top->addWidget(framVisible, 1);
    auto* fillFrame = makeFrame(frame, QStringLiteral("fram(5)"), QString());
    auto* fill = tight(new QVBoxLayout(fillFrame));
    // The button ids equal the fill mode passed to OptColor_Click(): 0 for colour, 1 for texture.
    auto* modes = new QButtonGroup(this);
    const char* modeNames[] = {QT_TR_NOOP("Цвет"), QT_TR_NOOP("Текстура")};
    for (int i = 0; i < 2; ++i) {
        OptColor[i] = new QRadioButton(tr(modeNames[i]), fillFrame);
        OptColor[i]->setObjectName(indexed("OptColor", i));
        modes->addButton(OptColor[i], i);
        fill->addWidget(OptColor[i]);
    }
    top->addWidget(fillFrame);
    column->addLayout(top);

    // The colour picker and the texture panel share one place; one of them shows.
    auto* panels = new QGridLayout;
    panels->setContentsMargins(0, 0, 0, 0);
    framColor[0] = buildColourFrame();
    framColor[1] = buildTextureFrame();
    for (QFrame* f : framColor) {
        // A hidden widget normally gives up its space. Keeping it makes the grid cell as large as
        // the larger panel at all times, so the window does not change size when the fill mode is
        // switched.
        QSizePolicy policy = f->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        f->setSizePolicy(policy);
        panels->addWidget(f, 0, 0);
    }
    // Both panels lie in the same grid cell, so one has to be hidden from the start or they would
    // be drawn over each other.
    framColor[1]->hide();
    column->addLayout(panels);

    column->addWidget(buildTransparencyFrame());
    column->addWidget(buildBorderShadowRow());
    column->addWidget(buildAlignmentRow());
    return frame;
}

// Row 0 belongs to the element chosen at the moment, row 1 to the whole label. The two bars have
// separate maxima but share the large step.
QWidget* frmVid::buildTransparencyFrame() {
    auto* frame = makeFrame(this, QStringLiteral("fram(6)"), tr("Прозрачность"));
    auto* grid = tight(new QGridLayout(frame));
    lblTransObj = makeLabel(frame, QStringLiteral("lblTransObj"), QStringLiteral("?"));
    grid->addWidget(lblTransObj, 0, 0);
    scrlTrans = makeBar(frame, QStringLiteral("scrlTrans"), Qt::Horizontal, 0,
                        kElementTransparencyMax, EditorRange::kTransparencyLargeStep);
    grid->addWidget(scrlTrans, 0, 1);
    lblTrans = makeLabel(frame, QStringLiteral("lblTrans"), QStringLiteral("0"));
    grid->addWidget(lblTrans, 0, 2);
    grid->addWidget(makeLabel(frame, QStringLiteral("Общая"), tr("Общая")), 1, 0);
    scrlTransAll =
        makeBar(frame, QStringLiteral("scrlTransAll"), Qt::Horizontal, 0,
                StyleRange::kOverallTransparencyMax, EditorRange::kTransparencyLargeStep);
    grid->addWidget(scrlTransAll, 1, 1);
    lblTransAll = makeLabel(frame, QStringLiteral("lblTransAll"), QStringLiteral("0"));
    grid->addWidget(lblTransAll, 1, 2);
    for (QLabel* l : {lblTrans, lblTransAll}) {
        // Reserving the widest text keeps the bars still: without it the stretching middle column
        // would change width as a value went from 5% to 100%.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("888%")));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setCursor(Qt::PointingHandCursor);
    }
    grid->setColumnStretch(1, 1);
    return frame;
}

// The border and shadow frames stand side by side, and the shadow frame takes the spare width.
QWidget* frmVid::buildBorderShadowRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    framBorder = makeFrame(row, QStringLiteral("framBorder"), tr("Толщина каймы"));
    auto* border = tight(new QGridLayout(framBorder));
    // Negated like the font size bar, so that the thickest border is at the top. The range ends at
    // -1, which is also where the bar starts, and that agrees with the "1" put on lblBorder below.
    scrlBorder = makeBar(framBorder, QStringLiteral("scrlBorder"), Qt::Vertical,
                         -int(StyleRange::kBorderWidthMax), -int(StyleRange::kBorderWidthMin),
                         EditorRange::kBorderLargeStep);
    scrlBorder->setFixedHeight(px(900));
    border->addWidget(scrlBorder, 0, 0, 2, 1);
    lblBorder = makeLabel(framBorder, QStringLiteral("lblBorder"), QStringLiteral("1"));
    lblBorder->setCursor(Qt::PointingHandCursor);
    border->addWidget(lblBorder, 0, 1);
    chkBrdDown = new QCheckBox(tr("Под Текст"), framBorder);
    chkBrdDown->setObjectName(QStringLiteral("chkBrdDown"));
    chkBrdDown->setToolTip(tr("Определяет отрисовку каймы под/поверх текста"));
    border->addWidget(chkBrdDown, 1, 1);
    layout->addWidget(framBorder);

    framShadow = makeFrame(row, QStringLiteral("framShadow"), tr("Смещение тени"));
    auto* shadow = tight(new QGridLayout(framShadow));
    // The bounds are symmetrical and the value is the offset itself, with the negative end at the
    // left. The vertical bar below works the same way, with its negative end at the top.
    scrlShadowX = makeBar(framShadow, QStringLiteral("scrlShadowX"), Qt::Horizontal,
                          -int(StyleRange::kShadowOffsetMax), int(StyleRange::kShadowOffsetMax),
                          EditorRange::kShadowLargeStep);
    shadow->addWidget(scrlShadowX, 0, 0);
    // Three characters are enough for the longest offset, "-15".
    txtShadowX = makeNumberBox(framShadow, QStringLiteral("txtShadowX"), QStringLiteral("0"), 3);
    shadow->addWidget(txtShadowX, 0, 1);
    scrlShadowY = makeBar(framShadow, QStringLiteral("scrlShadowY"), Qt::Vertical,
                          -int(StyleRange::kShadowOffsetMax), int(StyleRange::kShadowOffsetMax),
                          EditorRange::kShadowLargeStep);
    scrlShadowY->setFixedHeight(px(900));
    shadow->addWidget(scrlShadowY, 0, 2, 2, 1);
    txtShadowY = makeNumberBox(framShadow, QStringLiteral("txtShadowY"), QStringLiteral("0"), 3);
    shadow->addWidget(txtShadowY, 1, 1);
    // The boxes just display; the numbers are changed through the bars, to which watchChildren()
    // ties them as focus targets.
    for (QLineEdit* box : {txtShadowX, txtShadowY}) {
        box->setReadOnly(true);
        box->setCursor(Qt::PointingHandCursor);
    }
    shadow->setColumnStretch(0, 1);
    layout->addWidget(framShadow, 1);
    return row;
}

QWidget* frmVid::buildAlignmentRow() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The smoothing box shares the caption's line to keep the window short.
    auto* head = new QHBoxLayout;
    auto* caption = makeLabel(box, {}, tr("---<Выравнивание>---"));
    // The stretch gives the caption all the spare width and so pushes the smoothing box, added to
    // this line further down, to the right edge.
    head->addWidget(caption, 1, Qt::AlignLeft);
    column->addLayout(head);
    auto* row = new QHBoxLayout;
    row->setSpacing(kSpacing);
    // The texts arrive marked with QT_TR_NOOP and are translated in here, because the translation
    // tools collect literals and could not see through the parameters. The array is taken by
    // reference, so the buttons land in the member.
    auto addGroup = [&](const char* frameName, const char* title, const char* name,
                        std::array<QRadioButton*, 3>& buttons, const char* words) {
        auto* frame = makeFrame(box, QString::fromUtf8(frameName), tr(title));
        auto* grid = tight(new QGridLayout(frame));
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QRadioButton(frame);
            buttons[i]->setObjectName(indexed(name, i));
            // The id and the array index are the number that goes into the record:
            // connectControls() stores `i` in alignment or lineAlignment as it is.
            group->addButton(buttons[i], i);
            grid->addWidget(buttons[i], 0, i, Qt::AlignHCenter);
        }
        // One label spans the three columns, so the spaces inside its text are what put the words
        // under their buttons; a translation has to keep that spacing.
        auto* label = makeLabel(frame, {}, tr(words));
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 1, 0, 1, 3);
        row->addWidget(frame, 1);
    };
    addGroup("fram(7)", QT_TR_NOOP("Горизонталь"), "optAlign", optAlign,
             QT_TR_NOOP("Лево Центр Право"));
    addGroup("fram(8)", QT_TR_NOOP("Вертикаль"), "optAlignLine", optAlignLine,
             QT_TR_NOOP("Верх Центр  Низ"));
    column->addLayout(row);
    // Made after the option buttons so that the tab key reaches it after them.
    chkLineJoin = new QCheckBox(tr("Сглаживание"), box);
    chkLineJoin->setObjectName(QStringLiteral("chkLineJoin"));
    chkLineJoin->setToolTip(tr("Сглаживание углов и \"лохматых\" шрифтов"));
    head->addWidget(chkLineJoin);
    return box;
}

// Creates the gallery's frames, the rotation list and the sliders. It also settles the height of
// the gallery's window and gives it back to m_gallery, so thumbnails have to be laid out after
// this has run.
QFrame* frmVid::buildTextureFrame() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("framColor(1)"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    auto* top = new QHBoxLayout;
    top->setSpacing(kSpacing);

    // The gallery: a window (0) onto the frame of thumbnails (1), moved by the bar beside it.
    auto* gallery = new QHBoxLayout;
    gallery->setSpacing(0);
    // The inner frame is a child of the outer one and is clipped by it. It is in no layout, since
    // a layout would undo the move() with which the bar scrolls it.
    framTexture[0] = new QFrame(frame);
    framTexture[0]->setObjectName(QStringLiteral("framTexture(0)"));
    framTexture[1] = new QFrame(framTexture[0]);
    framTexture[1]->setObjectName(QStringLiteral("framTexture(1)"));
    gallery->addWidget(framTexture[0]);
    // The range 0..0 leaves nothing to scroll until there are thumbnails.
    scrlTexture = makeBar(frame, QStringLiteral("scrlTexture"), Qt::Vertical, 0, 0, 1);
    scrlTexture->hide();
    // The bar's width stays reserved while it is hidden, so showing it later does not push the
    // rotation controls aside.
    QSizePolicy keep = scrlTexture->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    scrlTexture->setSizePolicy(keep);
    gallery->addWidget(scrlTexture);
    top->addLayout(gallery);

    auto* side = new QVBoxLayout;
    side->setSpacing(kSpacing);
    const QString rotateTip = tr(kRotateToolTip);
    lblAngle = makeLabel(frame, QStringLiteral("lblAngle"), tr(kAngleCaption));
    lblAngle->setToolTip(rotateTip);
    lblAngle->setWordWrap(true);
    side->addWidget(lblAngle);
    lstRotate = new QListWidget(frame);
    lstRotate->setObjectName(QStringLiteral("lstRotate"));
    for (const char* item : kRotationItems)
        lstRotate->addItem(QString::fromUtf8(item));
    lstRotate->setToolTip(rotateTip);
    // The items must be in the list by now, as sizeHintForRow(0) gives -1 for an empty one. The
    // height holds four rows plus the frame above and below: rows of 17 pixels and a frame of 1
    // make 70.
    lstRotate->setFixedHeight(lstRotate->sizeHintForRow(0) * 4 + 2 * lstRotate->frameWidth());
    // Measured on a text one digit longer than "270°" to leave some air around the items.
    lstRotate->setFixedWidth(lstRotate->fontMetrics().horizontalAdvance(QStringLiteral("2700°")) +
                             2 * lstRotate->frameWidth() + 8);
    // Without bars the whole computed size goes to the items.
    lstRotate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstRotate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->addWidget(lstRotate);
    lblRotateObj = makeLabel(frame, QStringLiteral("lblRotateObj"), QStringLiteral("?"));
    lblRotateObj->setToolTip(rotateTip);
    side->addWidget(lblRotateObj);
    side->addStretch();
    top->addLayout(side, 1);
    column->addLayout(top);

    // The gallery's window is as tall as the rotation controls beside it, with room for three
    // rows of thumbnails at least (the shipped textures take two; more scroll), not the
    // original's 2955 twips: this panel shares its place with the colour panel, which is that
    // much shorter, and the whole editor then fits a 900-pixel screen without scrolling.
    TextureGalleryGeometry g = m_gallery->geometry();
    // As the layout measures rows: each with the gap below it.
    const int threeRows = g.first.y() + 3 * (g.thumbnailSize + g.gap);
    // The gallery's geometry is in twips, 15 to a pixel here, and adding 14 rounds up: 2400 gives
    // 160 pixels, 2401 gives 161. The rotation column has to be complete at this point, because a
    // control added to it later would not be counted in its size hint.
    const int windowHeight = std::max((threeRows + 14) / 15, side->sizeHint().height());
    // Back to twips as a whole number of pixels, so 161 pixels are stored as 2415 and the model
    // and the frame agree on the height.
    g.window.setHeight(windowHeight * 15);
    m_gallery->setGeometry(g);
    // The height is in pixels already, so px() is applied to the width alone.
    framTexture[0]->setFixedSize(px(g.window.width()), windowHeight);
    framTexture[1]->setGeometry(0, 0, px(g.window.width()), windowHeight);

    // The four colour sliders, two to a row.
    auto* sliders = new QGridLayout;
    sliders->setHorizontalSpacing(kSpacing);
    sliders->setVerticalSpacing(1);
    // `text` serves twice, as the first content of the box and, read as a number, as the first
    // value of the bar. Each starting value is the middle of its range.
    struct Row {
        const char* label;
        const char* tip;
        int min, max;
        const char* text;
    };
    const Row rows[] = {{"H", QT_TR_NOOP("Оттенок"), -180, 180, "0"},
                        {"S", QT_TR_NOOP("Насыщенность"), 0, 200, "100"},
                        {"V", QT_TR_NOOP("Величина"), 0, 200, "100"},
                        {"◧", "", -100, 100, "0"}}; // brightness: a dark and a light square
    for (int i = 0; i < 4; ++i) {
        // Every slider takes three columns: label, bar, box. Slider 3 goes to row 1 and columns 3,
        // 4 and 5.
        const int r = i / 2, c = (i % 2) * 3;
        sliders->addWidget(makeLabel(frame, {}, QString::fromUtf8(rows[i].label)), r, c);
        scrlHue[i] =
            makeBar(frame, indexed("scrlHue", i), Qt::Horizontal, rows[i].min, rows[i].max, 10);
        // Set before connectControls() runs, so scrlHue_Change() is not called for it.
        scrlHue[i]->setValue(QString::fromLatin1(rows[i].text).toInt());
        if (*rows[i].tip)
            scrlHue[i]->setToolTip(tr(rows[i].tip));
        sliders->addWidget(scrlHue[i], r, c + 1);
        // Four characters, one more than the shadow boxes have, to hold "-180".
        txtHue[i] = makeNumberBox(frame, indexed("txtHue", i), QString::fromUtf8(rows[i].text), 4);
        txtHue[i]->setReadOnly(true);
        sliders->addWidget(txtHue[i], r, c + 2);
    }
    // Columns 1 and 4 hold the bars, which share the spare width equally.
    sliders->setColumnStretch(1, 1);
    sliders->setColumnStretch(4, 1);
    column->addLayout(sliders);
    chkResetHSV = new QPushButton(tr(kResetCaption), frame);
    chkResetHSV->setObjectName(QStringLiteral("chkResetHSV"));
    chkResetHSV->setToolTip(tr(kResetToolTip));
    chkResetHSV->setAutoDefault(false);
    column->addWidget(chkResetHSV);
    return frame;
}

// Once this has run, setting a control from code calls its handler just as the user's action does,
// because the value and toggle signals do not tell the two apart. Code that merely shows values
// has to block signals or set a guard. Needs all the controls that buildWindow() makes.
void frmVid::connectControls() {
    for (int k : {1, 2, 4}) {
        // Choosing another button sends toggled twice, off for the old one and on for the new one.
        // Acting on "on" alone runs the handler once for each choice.
        connect(OptClr[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on)
                OptClr_Click(k);
        });
        connect(chkVisible[k], &QCheckBox::toggled, this, [this] { chkVisible_Click(); });
    }
    for (int i = 0; i < 2; ++i) {
        connect(OptColor[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptColor_Click(i);
        });
        // Button 1 confirms and button 0 cancels.
        connect(chkOkCancel[i], &QPushButton::clicked, this, [this, i] { UnloadSave(i == 1); });
    }
    connect(scrlTrans, &QScrollBar::valueChanged, this, [this] { scrlTrans_Change(); });
    connect(scrlTransAll, &QScrollBar::valueChanged, this, [this] { scrlTransAll_Change(); });
    connect(scrlBorder, &QScrollBar::valueChanged, this, [this] { scrlBorder_Change(); });
    connect(chkBrdDown, &QCheckBox::toggled, this, [this] { chkBrdDown_Click(); });
    connect(scrlShadowX, &QScrollBar::valueChanged, this, [this] { scrlShadowX_Change(); });
    connect(scrlShadowY, &QScrollBar::valueChanged, this, [this] { scrlShadowY_Change(); });
    for (int i = 0; i < 3; ++i) {
        // As with the element buttons, the one being switched off is ignored; otherwise its index
        // could overwrite the new choice.
        connect(optAlign[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            m_style.alignment = i;
            redraw();
        });
        connect(optAlignLine[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            m_style.lineAlignment = i;
            redraw();
        });
        connect(chkFontAttr[i], &QCheckBox::toggled, this, [this] { chkFontAttr_Click(); });
    }
    // The record keeps this flag as a number, 1 or 0.
    connect(chkLineJoin, &QCheckBox::toggled, this, [this](bool on) {
        m_style.smoothCorners = on ? 1 : 0;
        redraw();
    });
    // The signal also comes with row -1 when the list loses its current row. The row is not passed
    // on, so the handler reads the list itself.
    connect(lstFont, &QListWidget::currentRowChanged, this, [this] { lstFont_Click(); });
    connect(scrlFontSize, &QScrollBar::valueChanged, this, [this] { scrlFontSize_Change(); });
    for (int i = 0; i < 4; ++i)
        connect(scrlHue[i], &QScrollBar::valueChanged, this, [this, i] { scrlHue_Change(i); });
    connect(chkResetHSV, &QPushButton::clicked, this, [this] { chkResetHSV_Click(); });
    connect(lstRotate, &QListWidget::currentRowChanged, this, [this] { lstRotate_Click(); });
    // One step of the bar is 10 twips. The inner frame moves up by that amount under the fixed
    // outer one: at 15 twips to a pixel, value 30 is 300 twips, or 20 pixels.
    connect(scrlTexture, &QScrollBar::valueChanged, this,
            [this](int v) { framTexture[1]->move(0, -px(10.0 * v)); });
}

// Has to run after the whole window is built: the pointers in the map are used straight away, and
// findChildren() sees just the widgets that exist by then. A control created later needs its own
// event filter.
void frmVid::watchChildren() {
    // Maps a widget under the mouse to the one that should get the focus for it. Labels and
    // read-only boxes point to their bar; lists, the swatch and the hue strip point to themselves.
    m_focusTargets = {{lblTrans, scrlTrans},
                      {lblTransAll, scrlTransAll},
                      {lblBorder, scrlBorder},
                      {txtShadowX, scrlShadowX},
                      {txtShadowY, scrlShadowY},
                      {lstRotate, lstRotate},
                      {framFntSize, scrlFontSize},
                      {lblFontSize, scrlFontSize},
                      {lstFont, lstFont},
                      {picClrSet, picClrSet},
                      {picHue, picHue}};
    // A palette cell hands the focus to the swatch, the control of the colour they both show.
    for (QFrame* cell : picColor)
        m_focusTargets.insert(cell, picClrSet);
    // With tracking on, mouse moves arrive even when no button is held. The cast holds because
    // every key put into the map above is a widget; a key of another kind would break it.
    for (QObject* source : m_focusTargets.keys())
        static_cast<QWidget*>(source)->setMouseTracking(true);
    // Esc and Enter reach the window from every control, as do the preset keys of the bars.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}
