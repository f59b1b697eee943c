#pragma once

#include "model/question/question_type.h"

#include <QWidget>

class QuestionsHomeLogic;
class StudioAppBar;
class StudioTabRow;

// A view of the studio whose screen is not built yet (the question books and
// the results): the studio's bar and tab row, so the other views stay in
// reach, over the note that the function is not available yet.
class StudioUnavailableView : public QWidget {
    Q_OBJECT
public:
    StudioUnavailableView(QuestionsHomeLogic &home, QuestionsTabState tab, const QString &title,
                          QWidget *parent = nullptr);

    StudioAppBar *appBar() const { return _bar; }
    StudioTabRow *tabRow() const { return _tabs; }

signals:
    void menuRequested();

private:
    StudioAppBar *_bar;
    StudioTabRow *_tabs;
};
