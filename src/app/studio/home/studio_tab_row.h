#pragma once

#include "questions/question_type.h"

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;

// The studio's three tab buttons ("Question", "Books", "Question Result")
// side by side in one bordered box, the current one on white.
class StudioTabRow : public QWidget {
    Q_OBJECT
public:
    StudioTabRow(QuestionsTabState current, std::function<void(QuestionsTabState)> onTap, QWidget *parent = nullptr);

    QuestionsTabState current() const { return _current; }
    QPushButton *button(QuestionsTabState tab) const { return _buttons[size_t(tab)]; }

    // The labels in the active language, in order.
    static QString label(QuestionsTabState tab);

private:
    QuestionsTabState _current;
    std::array<QPushButton *, 3> _buttons{};
};
