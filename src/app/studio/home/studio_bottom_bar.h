#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

// The white bar under an edit view: its buttons spread evenly (scrolling
// sideways when the window is too narrow), each a picture and a label in the
// colour that says whether it applies to the selection. A button that does
// not apply stays tappable: its action checks the selection itself.
class StudioBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 70;

    struct Button {
        QString objectName;
        QString label;
        QString icon;
        std::function<void()> action;
    };

    explicit StudioBottomBar(std::vector<Button> buttons, QWidget *parent = nullptr);

    // Draws a button in a colour (active, delete-active or inactive).
    void setColour(int index, const QColor &colour);
    QColor colour(int index) const { return _colours[size_t(index)]; }
    QToolButton *button(int index) const { return _buttons[size_t(index)]; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Button> _entries;
    std::vector<QToolButton *> _buttons;
    std::vector<QColor> _colours;
};
