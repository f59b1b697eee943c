#include "app/mapview/exit_code_widget.h"

#include "l10n/app_localizations.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {
const QString placeholder = QStringLiteral(" ");
constexpr int boxGap = 16;
constexpr int labelGap = 15;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

ExitCodeWidget::ExitCodeWidget(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    if (_options.showLabel) {
        _label = new QLabel(tr("Exit Code"), this);
        _label->setStyleSheet(QStringLiteral("font-size: 13px; color: black;"));
    }
    for (int i = 0; i < boxCount; ++i) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("exitCodeBox%1").arg(i));
        box->setAlignment(Qt::AlignCenter);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setStyleSheet(QStringLiteral("QLineEdit { font-size: 18px; color: black; padding: 0 0 0 2px;"
                                          " border: 1px solid #9E9E9E; border-radius: 4px; background: white; }"
                                          "QLineEdit:focus { border: 2px solid #0A7AFF; }"));
        const QChar c = i < _options.initialCode.size() ? _options.initialCode.at(i) : QChar();
        box->setText(c.isNull() ? placeholder : QString(c));
        _previous[size_t(i)] = box->text();
        box->installEventFilter(this);
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString &text) { edited(i, text); });
        _boxes[size_t(i)] = box;
    }
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(20);
    int least = boxCount * 25 + (boxCount - 1) * boxGap;
    if (_label) {
        _label->adjustSize();
        least += _label->width() + labelGap;
    }
    setMinimumWidth(least);
}

QString ExitCodeWidget::code() const
{
    QString code;
    for (QLineEdit *box : _boxes)
        for (const QChar c : box->text())
            if (c != QLatin1Char(' '))
                code += c;
    return code;
}

void ExitCodeWidget::edited(int index, const QString &raw)
{
    QLineEdit *box = _boxes[size_t(index)];
    // Only digits, and at most two of them: the one there and the one typed.
    QString digits;
    for (const QChar c : raw)
        if (isDigit(c))
            digits += c;
    QString kept;
    for (const QChar c : _previous[size_t(index)])
        if (isDigit(c))
            kept += c;
    const bool digitAdded = digits != kept;
    digits = digits.left(2);
    if (raw.isEmpty()) {
        // The digit or the placeholder was deleted: back to the box before.
        box->setText(placeholder);
        _previous[size_t(index)] = placeholder;
        if (index > 0) {
            QLineEdit *before = _boxes[size_t(index - 1)];
            if (before->text().isEmpty())
                before->setText(placeholder);
            focusBox(index - 1);
        }
    } else if (digits.isEmpty() || !digitAdded) {
        // A letter or a blank typed, beside the box's digit or not: nothing
        // changes and the focus stays.
        box->setText(_previous[size_t(index)]);
        box->setCursorPosition(box->text().size());
        return;
    } else {
        // The box keeps the character just typed: the one before the cursor
        // once the text was cut to its two digits.
        int before = 0;
        const int cursor = std::min<int>(box->cursorPosition(), int(raw.size()));
        for (int i = 0; i < cursor; ++i)
            if (isDigit(raw.at(i)))
                ++before;
        before = std::min<int>(before, int(digits.size()));
        const QChar typed = before > 0 ? digits.at(before - 1) : digits.back();
        box->setText(QString(typed));
        _previous[size_t(index)] = box->text();
        if (index < boxCount - 1) {
            QLineEdit *next = _boxes[size_t(index + 1)];
            if (next->text().isEmpty())
                next->setText(placeholder);
            focusBox(index + 1);
        } else {
            // The last box gives the focus up, but the entry keeps the
            // keyboard: Backspace still takes the last digit back (after a
            // wrong code, say) and a digit still replaces it.
            box->clearFocus();
            setFocus(Qt::OtherFocusReason);
        }
    }
    if (_options.onChanged)
        _options.onChanged(code());
}

void ExitCodeWidget::focusBox(int index)
{
    QLineEdit *box = _boxes[size_t(index)];
    box->setFocus(Qt::OtherFocusReason);
    box->setCursorPosition(box->text().size());
}

void ExitCodeWidget::keyPressEvent(QKeyEvent *event)
{
    const int last = boxCount - 1;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // As a deletion in the last box.
        _boxes[size_t(last)]->setText(QString());
        edited(last, QString());
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && isDigit(text.front())) {
        // As a digit typed after the last box's digit.
        QLineEdit *box = _boxes[size_t(last)];
        const QString raw = box->text().trimmed() + text;
        box->setText(raw);
        box->setCursorPosition(int(raw.size()));
        edited(last, raw);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExitCodeWidget::setCode(const QString &code)
{
    for (int i = 0; i < boxCount; ++i) {
        const QChar c = i < code.size() ? code.at(i) : QChar();
        _boxes[size_t(i)]->setText(c.isNull() ? placeholder : QString(c));
        _previous[size_t(i)] = _boxes[size_t(i)]->text();
    }
}

bool ExitCodeWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A click or Tab into a box puts the cursor after its character, so the
    // next deletion removes it.
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, box, [box] { box->setCursorPosition(box->text().size()); });
    return QWidget::eventFilter(watched, event);
}

void ExitCodeWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeBoxes();
    if (!_shown && _options.autoFocus)
        focusBox(0);
    _shown = true;
}

void ExitCodeWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
}

void ExitCodeWidget::placeBoxes()
{
    const int size = std::max(20, std::min(25, height()));
    int x = 0;
    const int rowWidth = boxCount * size + (boxCount - 1) * boxGap;
    if (_label) {
        _label->adjustSize();
        _label->move(0, (height() - _label->height()) / 2);
        x = _label->width() + labelGap;
    } else {
        x = std::max(0, (width() - rowWidth) / 2);
    }
    const int y = (height() - size) / 2;
    for (int i = 0; i < boxCount; ++i)
        _boxes[size_t(i)]->setGeometry(x + i * (size + boxGap), y, size, size);
}
