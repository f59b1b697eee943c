#pragma once

#include "studio/base_question_model.h"

#include <QSize>

#include <array>

// The studio model: ties the studio's lists to the signed-in user and keeps
// the responsive sizes of the question-book grid. The studio page calls
// setContent, reloadQuestions and resize each time it is drawn.
class QuestionModel : public BaseQuestionModel {
    Q_OBJECT
public:
    explicit QuestionModel(QObject *parent = nullptr);

    // A reload of the lists is pending.
    bool needReload = false;
    // Tile width and title font size by size state 0 to 3.
    std::array<double, 4> questionBookWidths{171, 210, 268, 366};
    std::array<double, 4> questionBookTitleFontSizes{15, 17, 22, 22};
    // 1, 2 or 3 once measured.
    int questionBookSizeState = 3;
    // The tile width of the current size state; 0 until measured.
    double questionBookWidth = 0;
    double lastWidth = 0;
    double lastHeight = 0;

    // When a reload is pending: the book and question lists get the current
    // user and reload (not awaited), and so do both result lists.
    void reloadQuestions(QuestionStateAccess &access) override;
    // Starts the questionnaire results' reload, then the exam results'.
    void reloadQuestionResults(QuestionStateAccess &access);
    // The sizes for a window of this logical size; nothing when the size is
    // the one last measured.
    void resize(const QSizeF &window);

    // The title font size of the current size state.
    double questionBookTitleFontSize() const { return questionBookTitleFontSizes[questionBookSizeState]; }

protected:
    void requestReload() override { needReload = true; }
};
