/*
 * Builds the frame around an answer page and turns its buttons into steps of the run. The
 * constructor takes the question, its answer state and its index from the model, and later actions
 * work with those. Each button starts a coroutine that may wait for a dialog; _busy keeps a second
 * action out during that wait, and _left lets the page step on only once. The answer is written
 * before the run moves on or is paused. Since the page can be destroyed during a wait, the
 * coroutines hold QPointers and test them before they touch the page or the run again.
 */
#include "app/runner/abstract_exec_question_page.h"

#include "app/kit/navigator.h"
#include "app/runner/exec_dialogs.h"
#include "app/runner/question_content_file.h"
#include "app/runner/run_logic.h"
#include "base/async.h"
#include "base/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace exec_frame {

// QIcon accepts a missing file without complaint, and an engine for scalable images may list no
// sizes although it can draw. So the fallback is taken only when the list is empty and a 28x28
// rendering is null too.
QIcon drawnIcon(const QString &asset, QStyle::StandardPixmap fallback, QWidget *widget)
{
    const QIcon icon(asset);
    return icon.availableSizes().isEmpty() && icon.pixmap(28, 28).isNull() ? widget->style()->standardIcon(fallback)
                                                                           : icon;
}

// The button has no parent yet; the layout it is added to hands it to the bar.
QToolButton *barButton(const QString &text, const QIcon &icon, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{color:#007AFF;font-size:13px;font-weight:500;padding:6px;}"
                                         "QToolButton:disabled{color:#8A8A8A;font-weight:400;}"));
    return button;
}

} // namespace exec_frame

bool AbstractExecQuestionPage::isExamType(const QString &type) { return isExamTypeName(type); }

AbstractExecQuestionPage::AbstractExecQuestionPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent,
                                                   Description shown)
    : QWidget(parent), _logic(logic)
{
    setObjectName(QStringLiteral("execQuestionPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF9));
    setPalette(palette);
    if (const Question *current = model.currentQuestion())
        _question = *current;
    _index = model.currentIndex;
    _state = model.resultFor(_question);
    // _exam follows this question's type, _bookIsExam the model. The skip rules and the abort
    // dialog use the first, the pause and exit dialogs the second, so the two must not be merged.
    _exam = isExamType(_question.type.value_or(QString()));
    _published = model.isPublished;
    _bookIsExam = model.isExam;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // ---- app bar
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("execAppBar"));
    bar->setStyleSheet(QStringLiteral("#execAppBar{background:white;}"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    _exit = new QToolButton;
    _exit->setObjectName(QStringLiteral("execExit"));
    _exit->setIcon(exec_frame::drawnIcon(QStringLiteral(":/images/questions/icon_exit.svg"),
                                         QStyle::SP_DialogCancelButton, this));
    _exit->setIconSize(QSize(26, 26));
    _exit->setAutoRaise(true);
    _exit->setToolTip(tr("Exit"));
    barRow->addWidget(_exit);
    auto *title = new QLabel(model.bookTitle());
    title->setObjectName(QStringLiteral("execTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:black;font-size:20px;font-weight:bold;"));
    barRow->addWidget(title, 1);
    barRow->addSpacing(34);
    column->addWidget(bar);

    // ---- body
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("execBody"));
    _content = new QVBoxLayout(body);
    _content->setContentsMargins(20, 16, 20, 16);
    _content->setSpacing(12);
    const QString kind = ExecDialogs::kindWord(_exam) + QLatin1Char(':');
    // The index counts from 0 and is shown from 1: index 2 of 10 questions reads "3/10".
    QString header = kind + QStringLiteral("   %1/%2").arg(model.currentIndex + 1).arg(model.questionCount());
    if (_exam)
        header += QStringLiteral("   ") + tr("Score") + QStringLiteral(":  %1").arg(model.currentQuestionScore());
    _header = new QLabel(header);
    _header->setObjectName(QStringLiteral("execHeader"));
    _header->setStyleSheet(QStringLiteral("color:black;font-size:17px;font-weight:500;"));
    _content->addWidget(_header);
    _mediaPath = QuestionContentView::contentPath(model, _question);
    // The widget has to exist before it can say whether it shows media. When it does not, it is
    // deleted by hand, as no parent owns it yet, and _media stays null.
    auto *media = new ExecQuestionContentFileWidget(_mediaPath, logic.context().media, logic.pictures());
    if (media->showsMedia()) {
        _media = media;
        _content->addWidget(media);
        connect(media, &ExecQuestionContentFileWidget::enlargeRequested, this, &AbstractExecQuestionPage::openMedia);
    } else {
        delete media;
    }
    // A page that shows the description itself gets an empty, hidden label:
    // a long text would otherwise be wrapped here once for nothing.
    const bool framed = shown == Description::Shown;
    auto *description = new QLabel(framed ? _question.description.value_or(QString()).trimmed() : QString());
    description->setObjectName(QStringLiteral("execDescription"));
    if (!framed)
        description->hide();
    description->setWordWrap(true);
    description->setTextFormat(Qt::PlainText);
    description->setStyleSheet(QStringLiteral("color:black;font-size:17px;font-weight:500;"));
    _content->addWidget(description);
    _content->addSpacing(8);
    // This stretch has to stay the last item, because setAnswerArea() counts back from the end.
    _content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // ---- bottom bar
    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("execBottomBar"));
    bottom->setStyleSheet(QStringLiteral("#execBottomBar{background:white;border-top:1px solid rgba(0,0,0,66);}"));
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(8, 4, 8, 4);
    // An exam question can always be skipped, a questionnaire question only when no answer is
    // required. Otherwise _skip stays null, hence the test before it is connected.
    const bool offerSkip = _exam || !_question.answerRequired();
    if (offerSkip) {
        _skip = exec_frame::barButton(tr("Skip"), exec_frame::drawnIcon(QStringLiteral(":/images/questions/skip.svg"),
                                                                        QStyle::SP_MediaSkipForward, this),
                                      QStringLiteral("execSkip"));
        row->addWidget(_skip, 1, Qt::AlignCenter);
    }
    _next = exec_frame::barButton(tr("Next"), exec_frame::drawnIcon(QStringLiteral(":/images/questions/next.svg"),
                                                                    QStyle::SP_ArrowForward, this),
                                  QStringLiteral("execNext"));
    row->addWidget(_next, 1, Qt::AlignCenter);
    _pause = exec_frame::barButton(tr("Pause"), exec_frame::drawnIcon(QStringLiteral(":/images/questions/pause.svg"),
                                                                      QStyle::SP_MediaPause, this),
                                   QStringLiteral("execPause"));
    // Only a published run can be paused.
    _pause->setEnabled(_published);
    row->addWidget(_pause, 1, Qt::AlignCenter);
    _abort = exec_frame::barButton(tr("Abort"), exec_frame::drawnIcon(QStringLiteral(":/images/questions/abort.svg"),
                                                                      QStyle::SP_BrowserStop, this),
                                   QStringLiteral("execAbort"));
    row->addWidget(_abort, 1, Qt::AlignCenter);
    column->addWidget(bottom);

    // The slots start the coroutines without waiting for them. With the page as context object the
    // connections end with it, so a click cannot reach a destroyed page.
    connect(_next, &QToolButton::clicked, this, [this] { fireAndForget(next()); });
    if (_skip)
        connect(_skip, &QToolButton::clicked, this, [this] { fireAndForget(skip()); });
    connect(_pause, &QToolButton::clicked, this, [this] { fireAndForget(pause()); });
    connect(_abort, &QToolButton::clicked, this, [this] { fireAndForget(abort()); });
    connect(_exit, &QToolButton::clicked, this, [this] { fireAndForget(exit()); });
}

// Header, description, spacing and stretch make four items, five with media, so the area goes in
// at index 3 or 4. A second call would put its area below the first.
void AbstractExecQuestionPage::setAnswerArea(QWidget *area)
{
    // Above the closing stretch.
    _content->insertWidget(_content->count() - 1, area);
}

// Looks only at the answer state, so input the page still holds must be written there first.
// Without a state the question counts as unanswered.
bool AbstractExecQuestionPage::filledIn() const { return _state && _state->filledInAnswer(); }

void AbstractExecQuestionPage::leave(bool skip)
{
    // One step per page: the page stays on screen until the run page
    // rebuilds, and a second click meanwhile must not step again.
    if (_left)
        return;
    // Set before the run is told, so that a call arriving during the step already finds the page
    // left.
    _left = true;
    writeAnswer();
    _logic.setNextQuestionParams(skip, _index);
}

QCoro::Task<> AbstractExecQuestionPage::next()
{
    if (_busy || _left)
        co_return;
    if (!answerable()) {
        leave(true);
        co_return;
    }
    QPointer<AbstractExecQuestionPage> self(this);
    // The answer must reach the state before filledIn() looks at it. leave() writes it again, so
    // an override of writeAnswer() has to bear being called twice for one step.
    writeAnswer();
    // An optional questionnaire question left empty goes on without a dialog. An unanswered exam
    // question asks whether it is required or not.
    const bool mustAsk = asksForAnswer() && (_exam || _question.answerRequired()) && !filledIn();
    if (!mustAsk) {
        leave(false);
        co_return;
    }
    _busy = true;
    const bool canSkip = _exam;
    Navigator *navigator = _logic.context().navigator;
    const bool skipIt = co_await ExecDialogs::answerRequired(navigator, canSkip);
    // The page may be gone once the dialog closes. Both _busy and leave() belong to it, so nothing
    // more can be done then.
    if (!self)
        co_return;
    _busy = false;
    if (skipIt)
        leave(true);
}

// A questionnaire question is skipped at once, an exam question only after a yes. Either way
// leave() still writes the answer held so far.
QCoro::Task<> AbstractExecQuestionPage::skip()
{
    if (_busy || _left)
        co_return;
    if (!_exam) {
        leave(true);
        co_return;
    }
    QPointer<AbstractExecQuestionPage> self(this);
    _busy = true;
    Navigator *navigator = _logic.context().navigator;
    const bool confirmed = co_await ExecDialogs::skip(navigator);
    if (!self)
        co_return;
    _busy = false;
    if (confirmed)
        leave(true);
}

// The function is taken by value so that it lives in the coroutine's frame, captures included,
// while the dialog is open. The answer comes back even when the page has gone meanwhile, so the
// caller must test its own pointers before going on.
template <typename Answer>
QCoro::Task<Answer> AbstractExecQuestionPage::askAlone(std::function<QCoro::Task<Answer>(Navigator *)> question)
{
    QPointer<AbstractExecQuestionPage> self(this);
    _busy = true;
    Answer answer = co_await question(_logic.context().navigator);
    if (self)
        self->_busy = false;
    co_return answer;
}

// Static, so that it can finish without the page. The pointer must not be null on entry, as it is
// not tested here. Only exceptions derived from std::exception turn into false.
QCoro::Task<bool> AbstractExecQuestionPage::keepPause(QPointer<RunLogic> logic)
{
    try {
        co_await logic->pause();
    } catch (const std::exception &error) {
        Log::warning(QStringLiteral("the run could not be paused: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

// The run is tested here because callers may have waited since their own test.
bool AbstractExecQuestionPage::closeRun(QPointer<RunLogic> logic, bool abort)
{
    if (!logic)
        return false;
    if (abort)
        logic->abort();
    emit logic->closeRequested();
    return true;
}

QCoro::Task<> AbstractExecQuestionPage::pause()
{
    if (_busy || !_published)
        co_return;
    QPointer<AbstractExecQuestionPage> self(this);
    QPointer<RunLogic> logic(&_logic);
    std::function<QCoro::Task<bool>(Navigator *)> question = [exam = _bookIsExam](Navigator *navigator) {
        return ExecDialogs::pause(navigator, exam);
    };
    const bool confirmed = co_await askAlone(std::move(question));
    if (!confirmed || !self || !logic)
        co_return;
    // askAlone() has released _busy by now, so it is set again while the pause is saved. A failure
    // releases it and leaves the page usable; after a success it stays set while the page is asked
    // to close.
    writeAnswer();
    _busy = true;
    const bool kept = co_await keepPause(logic);
    if (!kept) {
        if (self)
            _busy = false;
        co_return;
    }
    closeRun(logic, false);
}

// Nothing of the page is used after the dialog, so only the run is watched, and closeRun() tests
// it.
QCoro::Task<> AbstractExecQuestionPage::abort()
{
    if (_busy)
        co_return;
    QPointer<RunLogic> logic(&_logic);
    std::function<QCoro::Task<bool>(Navigator *)> question = [exam = _exam](Navigator *navigator) {
        return ExecDialogs::stop(navigator, exam);
    };
    const bool confirmed = co_await askAlone(std::move(question));
    if (!confirmed)
        co_return;
    closeRun(logic, true);
}

QCoro::Task<bool> AbstractExecQuestionPage::exit()
{
    if (_busy)
        co_return false;
    QPointer<AbstractExecQuestionPage> self(this);
    QPointer<RunLogic> logic(&_logic);
    // Copied now, because the member cannot be read after the dialog if the page has gone.
    const bool published = _published;
    std::function<QCoro::Task<std::optional<bool>>(Navigator *)> question =
        [exam = _bookIsExam, published](Navigator *navigator) { return ExecDialogs::exit(navigator, exam, published); };
    const std::optional<bool> choice = co_await askAlone(std::move(question));
    // No value means the user stays in the run.
    if (!choice || !logic)
        co_return false;
    // Writing the answer needs the page, pausing needs only the run, so the pause goes ahead
    // without the page. If it fails, the run stays open and the result is false.
    if (*choice && published) {
        if (self)
            writeAnswer();
        const bool kept = co_await keepPause(logic);
        if (!kept)
            co_return false;
    }
    co_return closeRun(logic, true);
}

void AbstractExecQuestionPage::openMedia()
{
    Navigator *navigator = _logic.context().navigator;
    if (!navigator)
        return;
    QPointer<Navigator> nav(navigator);
    navigator->pushBuilt([this, nav]() -> QWidget * {
        auto *page = new ExpandExecQuestionContentFileWidget(_mediaPath, _logic.context().media, _logic.pictures());
        QPointer<QWidget> shown(page);
        // Pops only while this page is on top; a second close request would otherwise take away
        // the page beneath it.
        connect(page, &ExpandExecQuestionContentFileWidget::closeRequested, page, [nav, shown] {
            if (nav && shown && nav->currentPage() == shown)
                nav->pop();
        });
        return page;
    });
}
