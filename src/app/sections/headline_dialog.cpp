/*
 * Edits a headline record through a title line, a description field and two rows of colour
 * swatches. color_ holds the current choice, and applyColor() shows it both in the text fields and
 * on the swatches. The texts stay in their widgets until save() copies everything into the record
 * and accepts the dialog. open() shows the dialog, waits for it to close and answers the same
 * record or a null pointer.
 */
#include "app/sections/headline_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/controls/colour_circle.h"
#include "l10n/app_localizations.h"
#include "books/headline.h"
#include "base/async.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QStringList HeadlineDialog::firstColors{"black", "gray", "red", "orange", "yellow"};
const QStringList HeadlineDialog::secondColors{"green", "teal", "blue", "purple", "indigo"};

QString HeadlineDialog::normaliseBreaks(QString text)
{
    // The pairs must go first: replacing single carriage returns before them would turn each pair
    // into two line feeds. "a\r\nb\rc" becomes "a\nb\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

HeadlineDialog::HeadlineDialog(HeadlinePtr headline, QWidget *parent)
    : BaseDialog(712, 746, QColor(greyBackground), true, parent), headline_(std::move(headline))
{
    color_ = headline_->headlineColor.value_or(QStringLiteral("black"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    cancel_ = new QPushButton(tr("Cancel"));
    done_ = new QPushButton(tr("Done"));
    for (QPushButton *b : {cancel_, done_}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 17px; padding: 6px 8px;"));
    }
    TitleBarLook look;
    look.height = 0;
    look.margins = QMargins(12, 6, 12, 6);
    column->addWidget(dialogTitleBar(cancel_, new QLabel(tr("New Headline")), done_, look));
    column->addWidget(dialogTitleLine());

    fields_ = new QWidget;
    auto *form = new QVBoxLayout(fields_);
    // Uses the default margin of 68 until the first resizeEvent() sets the one that fits the real
    // width.
    form->setContentsMargins(sideMargin_, 50, sideMargin_, 0);
    form->setSpacing(12);
    title_ = new QLineEdit(headline_->headlineTitle.value_or(QString()));
    title_->setFixedHeight(44);
    title_->setAccessibleName(tr("Title"));
    description_ = new QPlainTextEdit(normaliseBreaks(headline_->headlineDescription.value_or(QString())));
    description_->setFixedHeight(262);
    description_->setAccessibleName(tr("Description"));
    description_->moveCursor(QTextCursor::End);
    form->addWidget(title_);
    form->addWidget(description_);
    form->addSpacing(36);
    // Both rows feed the one swatches_ vector, so applyColor() updates all the swatches in a
    // single call and a choice in one row replaces a choice in the other.
    for (const QStringList *row : {&firstColors, &secondColors}) {
        auto *swatchRow = new QHBoxLayout;
        swatchRow->setContentsMargins(20, 0, 20, 0);
        for (const QString &name : *row) {
            QToolButton *b = colourChoiceButton(name);
            connect(b, &QToolButton::clicked, this, [this, name] { chooseColor(name); });
            swatches_.push_back(b);
            swatchRow->addWidget(b);
        }
        auto *holder = new QWidget;
        holder->setLayout(swatchRow);
        holder->setMaximumWidth(472);
        form->addWidget(holder, 0, Qt::AlignHCenter);
        form->addSpacing(12);
    }
    form->addStretch(1);
    column->addWidget(fields_, 1);
    setContent(content);
    // Needs the text fields and the swatches to exist already, so it comes after the loop that
    // creates them.
    applyColor();
    title_->setFocus();

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // save() is a coroutine and a click handler cannot wait for it, so it is started here and left
    // to finish alone.
    connect(done_, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    // setPlainText() emits textChanged again, but the normalised text holds no carriage return, so
    // the nested call changes nothing and the recursion ends there.
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = description_->toPlainText();
        if (text.contains(QLatin1Char('\r')))
            description_->setPlainText(normaliseBreaks(text));
    });
}

void HeadlineDialog::chooseColor(const QString &name)
{
    color_ = name;
    applyColor();
}

void HeadlineDialog::applyColor()
{
    const QString css = namedColour(color_).name();
    title_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; font-size: 22px; font-weight: bold; background: white;"
                                         " border: 1px solid #DDDDDD; border-radius: 6px; padding: 0 8px; }")
                              .arg(css));
    description_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: %1; font-size: 16px; background: white; border: 1px solid #DDDDDD;"
                       " border-radius: 6px; padding: 6px; }")
            .arg(css));
    showColourChoices(swatches_, color_, 40, 1);
}

void HeadlineDialog::resizeEvent(QResizeEvent *event)
{
    BaseDialog::resizeEvent(event);
    // A width of 480 still gets the narrow margin of 16; from 481 on it is 68.
    sideMargin_ = width() > 480 ? 68 : 16;
    if (auto *form = qobject_cast<QVBoxLayout *>(fields_->layout()))
        form->setContentsMargins(sideMargin_, 50, sideMargin_, 0);
}

QCoro::Task<> HeadlineDialog::save()
{
    QPointer<HeadlineDialog> self(this);
    // Only a title without any characters is refused; one made of spaces passes. Nothing of the
    // dialog is used after the alert, so it may be closed while the alert is open.
    if (title_->text().isEmpty()) {
        co_await AlertUtil::show(tr("Title") + tr(" can not be empty!"));
        co_return;
    }
    if (!self)
        co_return;
    // The three fields are written together just before accept(), so a cancelled dialog leaves the
    // record as it was. An emptied description is stored as an empty text, not as a missing value.
    headline_->headlineTitle = title_->text();
    headline_->headlineDescription = normaliseBreaks(description_->toPlainText());
    headline_->headlineColor = color_;
    accept();
}

QCoro::Task<HeadlinePtr> HeadlineDialog::open(HeadlinePtr headline, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new HeadlineDialog(headline);
    // The dialog shares the record with the caller, so after Done the returned pointer leads to
    // the object that was passed in, now changed.
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return code == QDialog::Accepted ? headline : HeadlinePtr();
}
