#include "app/runner/exec_questions_page.h"

#include "app/kit/navigator.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/connect_answer_page.h"
#include "app/runner/exec_dialogs.h"
#include "app/runner/fill_blank_answer_page.h"
#include "app/runner/order_answer_page.h"
#include "app/runner/point_answer_page.h"
#include "app/runner/sel_pic_answer_page.h"
#include "app/runner/run_logic.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "runner/answer_states/question_exec_result.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

ExecQuestionsPage::ExecQuestionsPage(RunnerPorts context, QWidget *parent)
    : QWidget(parent), _logic(new RunLogic(std::move(context), this))
{
    setObjectName(QStringLiteral("execQuestionsPage"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    if (StateScope *scope = _logic->context().scope)
        connect(&scope->currentExecQuestionModel, &StateHolderBase::changed, this, &ExecQuestionsPage::rebuild,
                Qt::QueuedConnection);
    connect(_logic, &RunLogic::closeRequested, this, &ExecQuestionsPage::closeRequested);
    rebuild();
}

AbstractExecQuestionPage *ExecQuestionsPage::answerPage() const
{
    return qobject_cast<AbstractExecQuestionPage *>(_shown.data());
}

AbstractExecQuestionPage *ExecQuestionsPage::pageFor(RunLogic &logic, const ExecQuestionModel &model)
{
    const Question *question = model.currentQuestion();
    const std::optional<QuestionType> type =
        question ? HandleEnum::tryFromStringEnum(question->type.value_or(QString())) : std::nullopt;
    // A page needs the answer state of its question; without one (an unknown
    // type) there is nothing to answer.
    if (!type || !model.resultFor(*question))
        return new ExecUnavailableQuestionsPage(logic, model);
    switch (*type) {
    case QuestionType::Select:
        return new ExecSelectQuestionsPage(logic, model);
    case QuestionType::Scale:
        return new ExecScaleQuestionsPage(logic, model);
    case QuestionType::Selective:
        return new ExecSelectiveQuestionsPage(logic, model);
    case QuestionType::FreeText:
        return new ExecFreeTextQuestionsPage(logic, model);
    case QuestionType::Order:
        return new ExecOrderQuestionsPage(logic, model);
    case QuestionType::Connect:
        return new ExecConnectQuestionsPage(logic, model);
    case QuestionType::FillBlank:
        return new ExecFillBlankQuestionsPage(logic, model);
    case QuestionType::SelPic:
        return new ExecSelPicQuestionsPage(logic, model);
    case QuestionType::Point:
        return new ExecPointQuestionsPage(logic, model);
    default:
        return new ExecUnavailableQuestionsPage(logic, model);
    }
}

void ExecQuestionsPage::rebuild()
{
    const ExecQuestionModelPtr model = _logic->model();
    if (!model)
        return;
    if (_shown) {
        _layout->removeWidget(_shown);
        _shown->hide();
        _shown->deleteLater();
    }
    _result = nullptr;
    _done = nullptr;
    QWidget *page = nullptr;
    if (model->currentIndex < 0)
        page = _result = buildResultScreen(*model);
    else
        page = pageFor(*_logic, *model);
    _shown = page;
    _layout->addWidget(page);
    page->show();
    if (auto *answer = answerPage())
        answer->nextButton()->setFocus();
}

QWidget *ExecQuestionsPage::buildResultScreen(ExecQuestionModel &model)
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("execResultScreen"));
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("execAppBar"));
    bar->setStyleSheet(QStringLiteral("#execAppBar{background:white;}"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addSpacing(34);
    auto *title = new QLabel(model.bookTitle());
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:black;font-size:20px;font-weight:bold;"));
    barRow->addWidget(title, 1);
    _done = new QToolButton;
    _done->setObjectName(QStringLiteral("execDone"));
    _done->setIcon(QIcon(QStringLiteral(":/icons/check.svg")));
    _done->setIconSize(QSize(26, 26));
    _done->setAutoRaise(true);
    _done->setToolTip(tr("Done"));
    barRow->addWidget(_done);
    column->addWidget(bar);
    connect(_done, &QToolButton::clicked, this, [this] { fireAndForget(done()); });

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(12);
    auto *thanks = new QLabel(tr("Thank you for your Participation!"));
    thanks->setObjectName(QStringLiteral("execThanks"));
    thanks->setAlignment(Qt::AlignCenter);
    thanks->setStyleSheet(QStringLiteral("color:black;font-size:20px;font-weight:bold;"));
    list->addWidget(thanks);
    list->addSpacing(8);
    auto *figures = new QHBoxLayout;
    auto figure = [figures](const QString &label, const QString &value, const QString &name) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        auto *top = new QLabel(label + QLatin1Char(':'));
        top->setAlignment(Qt::AlignCenter);
        top->setStyleSheet(QStringLiteral("font-size:13px;"));
        auto *bottom = new QLabel(value);
        bottom->setObjectName(name);
        bottom->setAlignment(Qt::AlignCenter);
        bottom->setStyleSheet(QStringLiteral("font-size:20px;"));
        v->addWidget(top);
        v->addWidget(bottom);
        figures->addWidget(box);
    };
    figures->addStretch(1);
    figure(tr("Time"), tr("%1 Min").arg(model.exectime()), QStringLiteral("execTime"));
    if (model.isExam)
        figure(tr("Total Points"), tr("%1 Pt").arg(model.totalScore()), QStringLiteral("execTotal"));
    figures->addStretch(1);
    list->addLayout(figures);
    if (model.showResult()) {
        for (const Question &question : *model.questions) {
            const QuestionResultPtr state = model.resultFor(question);
            const bool right = state && !state->skip && state->correct();
            auto *card = new QFrame;
            card->setObjectName(QStringLiteral("resultCard"));
            card->setStyleSheet(QStringLiteral("#resultCard{background:white;border-radius:8px;}"));
            auto *row = new QHBoxLayout(card);
            auto *mark = new QLabel;
            mark->setObjectName(right ? QStringLiteral("markCorrect") : QStringLiteral("markWrong"));
            mark->setPixmap(QIcon(right ? QStringLiteral(":/images/questions/correct.svg")
                                        : QStringLiteral(":/images/questions/wrong.svg"))
                                .pixmap(32, 32));
            row->addWidget(mark);
            auto *text = new QLabel;
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            text->setStyleSheet(QStringLiteral("color:black;font-size:17px;"));
            // At most three lines.
            const QString description = question.description.value_or(QString());
            const QString cut = text->fontMetrics().elidedText(description, Qt::ElideRight, 3 * 360);
            text->setText(cut);
            row->addWidget(text, 1);
            if (isExamTypeName(question.type.value_or(QString()))) {
                const qint64 points = right ? model.getScore(question.questionId.value_or(QString())) : 0;
                auto *score = new QLabel(QString::number(points) + tr(" Pt"));
                score->setObjectName(QStringLiteral("cardPoints"));
                row->addWidget(score);
            }
            list->addWidget(card);
        }
    }
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    return screen;
}

QCoro::Task<> ExecQuestionsPage::done()
{
    if (_sending)
        co_return;
    _sending = true;
    QPointer<ExecQuestionsPage> self(this);
    QPointer<Navigator> navigator = _logic->context().navigator;
    const RunLogic::Finish finish = co_await _logic->finish();
    if (finish.failed) {
        // Nothing reached the server: the result screen stays for another try.
        co_await ExecDialogs::finishFailed(navigator, *finish.failed);
        if (self)
            _sending = false;
        co_return;
    }
    // The file is written and the book marked before the user hears of it.
    if (finish.kept)
        co_await ExecDialogs::sendFailed(navigator);
    else if (finish.notKept)
        co_await ExecDialogs::notKept(navigator, *finish.notKept);
    if (finish.stateNotRecorded)
        co_await ExecDialogs::stateNotRecorded(navigator, *finish.stateNotRecorded);
    if (!self)
        co_return;
    _sending = false;
    emit closeRequested();
}

QCoro::Task<bool> ExecQuestionsPage::confirmLeave()
{
    if (_sending)
        // Done is under way and closes the page itself.
        co_return false;
    if (AbstractExecQuestionPage *answer = answerPage())
        co_return co_await answer->exit();
    const ExecQuestionModelPtr model = _logic->model();
    if (_result && model && model->isPublished) {
        QPointer<ExecQuestionsPage> self(this);
        const bool leave = co_await ExecDialogs::leaveUnsent(_logic->context().navigator, model->isExam);
        if (!leave || !self || self->_sending)
            co_return false;
        self->_logic->abort();
        emit self->closeRequested();
    }
    co_return true;
}

void ExecQuestionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Closing the window would drop the run without a word: it asks first.
    QWidget *top = window();
    if (top == this || top == _watchedWindow)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    top->installEventFilter(this);
}

bool ExecQuestionsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == _watchedWindow && !_windowMayClose) {
        event->ignore();
        if (!_askingClose)
            fireAndForget(askBeforeWindowCloses(_watchedWindow));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ExecQuestionsPage::askBeforeWindowCloses(QPointer<QWidget> window)
{
    QPointer<ExecQuestionsPage> self(this);
    _askingClose = true;
    const bool left = co_await confirmLeave();
    if (self)
        self->_askingClose = false;
    if (!left || !window)
        co_return;
    if (self)
        self->_windowMayClose = true;
    window->close();
}
