#pragma once

#include "app/studio/results/question_results_tab_logic.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QToolButton;

// One list of the results tab in its white rounded box: a header row and
// one row per result (cover, book name, revision, count, for exams the
// average, and the download button), or "No results" when empty.
class QuestionResultListBox : public QWidget {
    Q_OBJECT
public:
    // exams: the exam columns (with the average), else the questionnaire
    // columns.
    QuestionResultListBox(bool exams, std::function<void(const QuestionResultsTabLogic::Row &)> onDownload,
                          QWidget *parent = nullptr);

    // Shows these rows; `error` (a list that could not be read) is shown
    // under "No results".
    void setRows(std::vector<QuestionResultsTabLogic::Row> rows, const QString &error);

    int rowCount() const { return int(_rows.size()); }
    QToolButton *downloadButton(int row) const { return _buttons[size_t(row)]; }
    // The texts of a row's cells (tests).
    QStringList rowTexts(int row) const;
    // The cover a row shows: its bytes decoded, or the built-in cover.
    QImage rowCover(int row) const;
    QLabel *emptyLabel() const { return _empty; }

    // The cover of a row at the size shown.
    static QImage coverImage(const QuestionResultsTabLogic::Row &row, const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clear();

    bool _exams;
    std::function<void(const QuestionResultsTabLogic::Row &)> _onDownload;
    QGridLayout *_grid;
    QLabel *_empty = nullptr;
    std::vector<QuestionResultsTabLogic::Row> _rows;
    std::vector<QToolButton *> _buttons;
    std::vector<std::vector<QLabel *>> _cells;
    std::vector<QImage> _covers;
    std::vector<QWidget *> _parts;
};
