#pragma once

#include "app/runner/runner_ports.h"

#include <QCoroTask>
#include <QWidget>

class BookCoverCache;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StartLogic;

// The page before a run: the book's cover with its kind, title, time,
// number of questions and (exam) total points, the once-only and
// already-answered messages, the start button and, when a paused run is
// kept, the resume box. A published book comes from the scope's
// currentPublishedQuestionBookProvider; a preview (no pause, no sending) from
// currentQuestionBookProvider.
class QuestionBookStartPage : public QWidget {
    Q_OBJECT
public:
    QuestionBookStartPage(RunnerPorts context, bool preview, QWidget *parent = nullptr);

    StartLogic &logic() { return *_logic; }
    // Reads the pause record and draws the page anew.
    QCoro::Task<> reload();
    // The start button's action: starts the run and waits until its page
    // closes, then shows the book's present state.
    QCoro::Task<> start();

    // ---- parts (tests and the gallery) ----
    QPushButton *startButton() const { return _start; }
    QCheckBox *resumeBox() const { return _resume; }
    QToolButton *backButton() const { return _back; }
    QLabel *onceOnlyLabel() const { return _onceOnly; }
    QLabel *answeredLabel() const { return _answered; }
    QWidget *infoRow() const { return _info; }
    // The cover card: the picture it shows, and whether it is decoded.
    QWidget *coverCard() const { return _cover; }
    QString coverPath() const { return _coverPath; }
    bool coverReady() const;
    // What the card says instead of a picture refused for its size; empty
    // otherwise.
    QString coverRefusal() const;
    BookCoverCache &covers() { return *_covers; }

    // "EXAMINATION" / "QUESTIONNAIRE".
    static QString kindWord(bool exam);

signals:
    void closeRequested();

private:
    void rebuild();

    StartLogic *_logic;
    QLabel *_title = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    QToolButton *_back = nullptr;
    QPushButton *_start = nullptr;
    QCheckBox *_resume = nullptr;
    QLabel *_onceOnly = nullptr;
    QLabel *_answered = nullptr;
    QWidget *_info = nullptr;
    QWidget *_cover = nullptr;
    QString _coverPath;
    // Decoded on a worker once, not at every drawing of the page.
    BookCoverCache *_covers = nullptr;
    bool _running = false;
};
