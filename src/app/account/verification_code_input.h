#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

// One box of the code input: no selection, no copy, cut or paste, no
// context menu, so a code never reaches the clipboard.
class VerifyCodeBox : public QLineEdit {
    Q_OBJECT
public:
    explicit VerifyCodeBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The six-box input of a mailed code. The focus moves on as characters are
// typed and back when a box is emptied; typing the sixth character reports
// the code (completed). A code handed in from a link only fills the boxes:
// it is reported when the user confirms it (Enter in a box, or the owner's
// button through code()), never by itself.
class VerifyCodeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxCount = 6;

    VerifyCodeWidget(double boxSize, double spacing, const QFont &font, const QString &initialCode = QString(),
                     QWidget *parent = nullptr);

    // Every non-space character of the boxes, in order.
    QString code() const;
    bool isComplete() const { return code().size() == boxCount; }
    int currentBox() const { return _current; }
    VerifyCodeBox *box(int i) const { return _boxes[size_t(i)]; }
    // Left margin of boxes 1 to 5 for a parent `width` wide: the wanted
    // spacing, less a fifth of any shortfall, never below 0.
    static double gapFor(double width, double boxSize, double spacing);
    double gap() const { return _gap; }

    // A change of box i's text to t (what typing does; tests drive it).
    void handleChange(int i, const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The sixth character was typed.
    void completed(const QString &code);
    // Enter was pressed in a box.
    void submitted(const QString &code);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void next(int i);
    void prev(int i);
    void setCurrent(int i);
    void setBoxText(int i, const QString &text);
    void layoutBoxes();

    std::array<VerifyCodeBox *, boxCount> _boxes{};
    QStringList _recorded;
    int _current = 0;
    double _boxSize;
    double _spacing;
    double _gap;
    bool _updating = false;
};
