#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;

// Entry of a six-digit code in six one-digit boxes: the focus moves on
// after each digit and back after each deletion. After every change it
// reports the digits entered so far; what they mean is its user's business.
class ExitCodeWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const QString &)> onChanged;
        // The first box takes the focus when the entry is first shown.
        bool autoFocus = false;
        // "Exit Code" stands before the boxes.
        bool showLabel = false;
        // Shown at start, one character per box.
        QString initialCode;
    };

    explicit ExitCodeWidget(Options options, QWidget *parent = nullptr);

    // The digits in the boxes, in order.
    QString code() const;
    // Shows another code in the boxes (the editor after Clear); nothing is
    // reported.
    void setCode(const QString &code);
    QLineEdit *box(int index) const { return _boxes[size_t(index)]; }
    static constexpr int boxCount = 6;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void edited(int index, const QString &raw);
    void focusBox(int index);
    void placeBoxes();

    Options _options;
    QLabel *_label = nullptr;
    std::array<QLineEdit *, boxCount> _boxes{};
    std::array<QString, boxCount> _previous{};
    bool _shown = false;
};
