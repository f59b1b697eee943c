/*
 * Spreads a mailed code over six boxes of which one at a time is enabled. An edit reaches
 * handleChange(), which tidies the box's text and calls next() or prev(); these move the enabled
 * box through setCurrent() and set the focus a moment later. A box waiting for input holds a
 * space, so that Backspace has something to delete and still produces an edit. code() leaves those
 * spaces out.
 */
#include "app/account/verification_code_input.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

VerifyCodeBox::VerifyCodeBox(QWidget *parent) : QLineEdit(parent)
{
    // Two characters leave room for the waiting space or the old character beside the newly typed
    // one; handleChange() then reduces the pair to one.
    setMaxLength(2);
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9B9B9B; border-radius: 4px; background: white; color: black; }"
                                 "QLineEdit:focus { border: 2px solid #0078FF; }"
                                 "QLineEdit:disabled { color: black; background: #F5F6F9; }"));
}

void VerifyCodeBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::SelectAll)) {
        // Accepting the event without passing it on drops the shortcut here and keeps it from
        // reaching the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // Keys such as Shift with an arrow select text in the base class; this undoes the selection
    // right away.
    deselect();
}

void VerifyCodeBox::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }
void VerifyCodeBox::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void VerifyCodeBox::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

VerifyCodeWidget::VerifyCodeWidget(double boxSize, double spacing, const QFont &font, const QString &initialCode,
                                   QWidget *parent)
    : QWidget(parent), _boxSize(boxSize), _spacing(spacing), _gap(spacing)
{
    for (int i = 0; i < boxCount; ++i) {
        auto *box = new VerifyCodeBox(this);
        box->setFont(font);
        box->setFixedSize(int(boxSize), int(boxSize));
        box->installEventFilter(this);
        // textEdited reports user edits only, not setText(), so filling the boxes from a link does
        // not run handleChange() or report a code.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString &text) { handleChange(i, text); });
        _boxes[size_t(i)] = box;
        _recorded << QStringLiteral(" ");
    }
    // A code from a link fills the boxes and waits for the user.
    const QString initial = initialCode.left(boxCount);
    for (int i = 0; i < initial.size(); ++i) {
        _recorded[i] = initial.mid(i, 1);
        setBoxText(i, _recorded[i]);
    }
    if (initial.isEmpty()) {
        setCurrent(0);
    } else if (initial.size() < boxCount) {
        // With "123" boxes 0 to 2 are filled, box 3 gets the waiting space and becomes the current
        // one. A full code leaves the last box current.
        setBoxText(initial.size(), QStringLiteral(" "));
        setCurrent(int(initial.size()));
    } else {
        setCurrent(boxCount - 1);
    }
    setFocusProxy(_boxes[size_t(_current)]);
    layoutBoxes();
}

QString VerifyCodeWidget::code() const
{
    QString out;
    for (const VerifyCodeBox *box : _boxes)
        for (const QChar c : box->text())
            if (c != QLatin1Char(' '))
                out += c;
    return out;
}

double VerifyCodeWidget::gapFor(double width, double boxSize, double spacing)
{
    // With boxes of 40 and a spacing of 10 the row needs 290. A width of 270 gives free = -20, so
    // each of the five gaps loses 4 and becomes 6; at 200 the result would be -8 and is raised to
    // 0. Spare width does not widen the gaps.
    const double free = width - boxCount * boxSize - (boxCount - 1) * spacing;
    return std::max(0.0, spacing + (free <= 0 ? free / (boxCount - 1) : 0.0));
}

void VerifyCodeWidget::setBoxText(int i, const QString &text)
{
    VerifyCodeBox *box = _boxes[size_t(i)];
    _updating = true;
    box->setText(text);
    box->deselect();
    _updating = false;
}

void VerifyCodeWidget::setCurrent(int i)
{
    _current = i;
    // Disabled boxes take neither clicks nor focus, so input can only go to the current box.
    for (int k = 0; k < boxCount; ++k)
        _boxes[size_t(k)]->setEnabled(k == i);
    setFocusProxy(_boxes[size_t(i)]);
}

void VerifyCodeWidget::handleChange(int i, const QString &text)
{
    if (_updating || i < 0 || i >= boxCount)
        return;
    const int length = int(text.size());
    if (length == 0) {
        // The first box has nowhere to go back to, so it just stays empty.
        if (i == 0)
            return;
        if (_boxes[size_t(i - 1)]->text().isEmpty())
            setBoxText(i - 1, QStringLiteral(" "));
        prev(i);
        return;
    }
    // One character left in a later box is what remains after deleting from a pair, such as " 5"
    // becoming " ", so the focus stays. A typed character arrives beside the waiting space as a
    // pair; the first box may start without that space and goes on.
    if (length == 1 && i >= 1)
        return;
    if (i == boxCount - 1) {
        emit completed(code());
        return;
    }
    if (_boxes[size_t(i + 1)]->text().isEmpty())
        setBoxText(i + 1, QStringLiteral(" "));
    if (length >= 2) {
        const QString c0 = text.mid(0, 1);
        const QString c1 = text.mid(1, 1);
        QString &r = _recorded[i];
        // The recorded character tells which of the pair is new, wherever the caret stood. With
        // "5" recorded, "57" gives "7", and "75" gives "7" as well.
        if (c0 == r) {
            if (c1 != r)
                r = c1;
        } else {
            r = c0;
        }
        // A leading space is the waiting one, so " 5" is stored as "5".
        if (c0 == QLatin1String(" "))
            r = c1;
        setBoxText(i, r);
    }
    next(i);
}

void VerifyCodeWidget::next(int i)
{
    if (i + 1 >= boxCount)
        return;
    setCurrent(i + 1);
    // The focus moves only after the current key event is done. If the current box has changed
    // again by then, the late call does nothing.
    QTimer::singleShot(0, this, [this, target = i + 1] {
        if (_current == target)
            _boxes[size_t(target)]->setFocus();
    });
}

void VerifyCodeWidget::prev(int i)
{
    if (i <= 0)
        return;
    // Leaving an emptied box backwards also clears the one before it, so a single Backspace on a
    // waiting box removes the previous character.
    if (_boxes[size_t(i)]->text().isEmpty())
        setBoxText(i - 1, QStringLiteral(" "));
    setCurrent(i - 1);
    QTimer::singleShot(0, this, [this, target = i - 1] {
        if (_current == target) {
            _boxes[size_t(target)]->setFocus();
            _boxes[size_t(target)]->end(false);
        }
    });
}

bool VerifyCodeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter reports whatever the boxes hold, even an incomplete code, so the receiver has
            // to check it. The key is consumed and does not go on to the box.
            emit submitted(code());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize VerifyCodeWidget::sizeHint() const
{
    return QSize(int(boxCount * _boxSize + (boxCount - 1) * _spacing), int(_boxSize));
}

QSize VerifyCodeWidget::minimumSizeHint() const { return QSize(int(boxCount * _boxSize), int(_boxSize)); }

void VerifyCodeWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBoxes();
}

void VerifyCodeWidget::layoutBoxes()
{
    _gap = gapFor(width(), _boxSize, _spacing);
    const double row = boxCount * _boxSize + (boxCount - 1) * _gap;
    // Spare width is split evenly at both sides: a row of 290 in a width of 310 starts at 10.
    double x = std::max(0.0, (width() - row) / 2);
    const int y = std::max(0, int((height() - _boxSize) / 2));
    for (int i = 0; i < boxCount; ++i) {
        // The position stays a double and is cut to whole pixels only for each move, so rounding
        // does not add up along the row.
        _boxes[size_t(i)]->move(int(x), y);
        x += _boxSize + _gap;
    }
}
