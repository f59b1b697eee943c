/*
 * Shows a bar of icon buttons whose actions are enabled by the flags of a shared model. All
 * updates run through build(), called on flag changes, resizes, showing, reparenting and language
 * changes. It makes new buttons only when the set or the labels must differ, and otherwise just
 * refreshes their enabled state. A click goes through trigger(), which checks the flag again
 * before it calls the page's handler with the action code.
 */
#include "app/kit/edit_bottom_page.h"

#include "app/kit/base_page_model.h"
#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

// One action button: icon, an 8-px gap and, on wide windows, the label.
class EditBottomButton : public QAbstractButton {
public:
    EditBottomButton(int code, QString icon, int iconSize, QString label, bool red, bool alwaysEnabled,
                     QWidget *parent)
        : QAbstractButton(parent), code(code), red(red), alwaysEnabled(alwaysEnabled),
          icon_(std::move(icon)), iconSize_(iconSize)
    {
        setText(std::move(label));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The text is set even when no label is painted, so an icon-only button still has a name
        // for screen readers and a tooltip.
        setAccessibleName(text());
        setToolTip(text());
    }

    const int code;
    const bool red;
    const bool alwaysEnabled;
    bool labelShown = false;
    bool flag = false;

    // The order matters: an always enabled button ignores its flag, and the red of a delete button
    // shows only while its flag is set.
    QColor color() const
    {
        if (alwaysEnabled)
            return EditBottomPage::enabledColor;
        if (!flag)
            return EditBottomPage::disabledColor;
        return red ? EditBottomPage::deleteColor : EditBottomPage::enabledColor;
    }

    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
        return f;
    }

    QSize sizeHint() const override
    {
        int w = iconSize_ + 8;
        // The label can widen the button but never narrow it: a 24 px icon gives 32, and a 60 px
        // label raises that to 68.
        if (labelShown)
            w = qMax(w, QFontMetrics(labelFont()).horizontalAdvance(text()) + 8);
        return {w, 70};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = color();
        const QFontMetrics fm(labelFont());
        // Every icon gets the box of the largest, so the labels line up.
        const int box = 28;
        // With a label 16 px high the content is 28 + 8 + 16 = 52, so in a height of 70 it starts
        // at 9; without labels it starts at 21.
        const int contentH = box + (labelShown ? 8 + fm.height() : 0);
        int y = (height() - contentH) / 2;
        const QPixmap pm = controlIcon(icon_, iconSize_, c, devicePixelRatioF());
        // A 24 px icon sits 2 px below the top of the 28 px box, a 28 px icon fills it.
        p.drawPixmap((width() - iconSize_) / 2, y + (box - iconSize_) / 2, pm);
        y += box + 8;
        if (labelShown) {
            p.setFont(labelFont());
            p.setPen(c);
            p.drawText(QRect(0, y, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(text(), Qt::ElideRight, width()));
        }
        if (showsFocusRing(this)) {
            QPen pen(EditBottomPage::enabledColor);
            pen.setWidthF(1.5);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 4, -1, -4), 6, 6);
        }
    }

private:
    QString icon_;
    int iconSize_;
};

namespace {
const char *const iconDir = ":/icons/controls/";

QString iconPath(const char *name)
{
    return QString::fromLatin1(iconDir) + QString::fromLatin1(name);
}
} // namespace

// Without a model from the caller the page makes its own, as its child, so it lives as long as the
// page.
EditBottomPage::EditBottomPage(BasePageModel *model, std::function<void(int)> onAction, int icons,
                               EditBottomModel *bottom, QWidget *parent)
    : QWidget(parent), model_(model), onAction_(std::move(onAction)), icons_(icons),
      bottom_(bottom ? bottom : new EditBottomModel(this))
{
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    connect(bottom_, &EditBottomModel::changed, this, &EditBottomPage::build);
    build();
}

QSize EditBottomPage::sizeHint() const
{
    // One pixel more than the 70 of a button. The fixed vertical size policy makes this hint the
    // height a layout gives the bar.
    return {QWidget::sizeHint().width(), 71};
}

std::vector<int> EditBottomPage::shownCodes() const
{
    std::vector<int> codes;
    for (const EditBottomButton *b : buttons_)
        codes.push_back(b->code);
    return codes;
}

// Null when the current layout has no button of this code. The pointer is good only until the next
// relayout, which deletes the buttons.
QWidget *EditBottomPage::button(int code) const
{
    for (EditBottomButton *b : buttons_)
        if (b->code == code)
            return b;
    return nullptr;
}

void EditBottomPage::trigger(int code, bool alwaysEnabled)
{
    // The flag is read at the moment of the tap: the selection may have
    // changed since the bar was drawn.
    if (!alwaysEnabled && !bottom_->flag(code))
        return;
    if (onAction_)
        onAction_(code);
}

void EditBottomPage::build()
{
    if (model_)
        model_->setBottomModel(bottom_);

    const int windowWidth = window()->width();
    // Measured on the window, not on the bar. With icons_ at 5 the labels appear from 551 px on,
    // while 550 still shows icons alone.
    const bool labels = windowWidth > icons_ * 110;
    const bool mapping = icons_ == sectionIcons && windowWidth >= 600;
    // Flag changes alone leave this false, so the existing buttons stay and keep keyboard focus.
    const bool relayout = !built_ || labels != labelsShown_ || mapping != mappingShown_;
    labelsShown_ = labels;
    mappingShown_ = mapping;

    if (relayout) {
        built_ = true;
        // The buttons are children of this page, not of the layout, so clearing row_ would not
        // free them. They are deleted first, then the cells and stretches that remain.
        for (EditBottomButton *b : buttons_)
            delete b;
        buttons_.clear();
        while (QLayoutItem *item = row_->takeAt(0))
            delete item;

        struct ButtonDef {
            int code;
            const char *icon;
            int iconSize;
            QString label;
            bool red = false;
            bool always = false;
        };
        std::vector<ButtonDef> defs;
        defs.push_back({1, "Button_Rename.svg", 24, tr("Editor")});
        if (icons_ == bookIcons)
            defs.push_back({2, "Button_Duplicate.svg", 24, tr("Duplicate")});
        else
            defs.push_back({2, "Button_Copy.svg", 24, tr("Copy")});
        if (icons_ == bookIcons)
            defs.push_back({6, "Button_Share.svg", 24, tr("Sharing")});
        // Uses code 6 like Sharing, whose flag is canShare. The last value, always, keeps the
        // button working while that flag is false.
        if (mapping)
            defs.push_back({6, "mapping_view_config.svg", 28, tr("Mapping View"), false, true});
        defs.push_back({3, "icon_button_export.svg", 28, tr("Export")});
        defs.push_back({4, "Button_Info.svg", 24, tr("Info")});
        defs.push_back({5, "Button_Delete.svg", 24, tr("Delete"), true});

        // Equal stretches before, between and after the cells spread the buttons evenly over the
        // bar.
        row_->addStretch(1);
        for (const ButtonDef &s : defs) {
            auto *b = new EditBottomButton(s.code, iconPath(s.icon), s.iconSize, s.label, s.red, s.always, this);
            b->labelShown = labels;
            // Copied because the lambda outlives defs, to which s refers.
            const int code = s.code;
            const bool always = s.always;
            connect(b, &QAbstractButton::clicked, this, [this, code, always] { trigger(code, always); });
            // On wide windows each button keeps 10 px free at its right.
            auto *cell = new QHBoxLayout;
            cell->setContentsMargins(0, 0, labels ? 10 : 0, 0);
            cell->addWidget(b);
            row_->addLayout(cell);
            row_->addStretch(1);
            buttons_.push_back(b);
        }
    }
    for (EditBottomButton *b : buttons_) {
        // Runs on every build, also without a relayout, so both new and kept buttons follow the
        // model. The flag picks the color, and setEnabled blocks clicks.
        b->flag = b->alwaysEnabled || bottom_->flag(b->code);
        // Actions the selection does not allow are skipped by Tab too.
        b->setEnabled(b->flag);
        b->update();
    }
}

void EditBottomPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    build();
}

bool EditBottomPage::event(QEvent *event)
{
    // The bar may now be in another window than at construction, so both the watch and the
    // width-dependent layout are brought up to date.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        windowWatch_.follow();
        build();
    } else if (event->type() == QEvent::LanguageChange) {
        // Labels are translated only when buttons are made, so a relayout is forced even at an
        // unchanged width.
        built_ = false;
        build();
    }
    return QWidget::event(event);
}

bool EditBottomPage::eventFilter(QObject *watched, QEvent *event)
{
    // The window can change its width while the bar keeps its own size, and then resizeEvent does
    // not run. The event is still passed on to the base class.
    if (windowWatch_.isWindowResize(watched, event))
        build();
    return QWidget::eventFilter(watched, event);
}

void EditBottomPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QPen pen(QColor(0, 0, 0, qRound(255 * 0.26)));
    pen.setWidthF(0.5);
    p.setPen(pen);
    // A pen 0.5 wide centered at 0.25 covers 0 to 0.5, so the hairline lies fully inside the top
    // edge.
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}
