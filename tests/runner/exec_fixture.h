#pragma once

// The one set-up of the run screen tests: the signed-in client against the
// local server (RunnerServerEnv), a window navigator with a home page, the
// window's holders and the context the shell would hand the run screens, with
// a random source that leaves every list as stored.

#include "runner_core/runner_env.h"

#include "app/kit/navigator.h"
#include "app/runner/abstract_exec_question_page.h"
#include "app/runner/exec_dialogs.h"
#include "app/runner/exec_questions_page.h"
#include "app/runner/question_book_start_page.h"
#include "app/runner/runner_ports.h"
#include "app/session/state_scope.h"
#include "net/api_service.h"
#include "runner/result_data_handler.h"
#include "runner/result_sender.h"
#include "base/async.h"
#include "base/sp_util.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

class ExecScreensEnv : public RunnerServerEnv {
public:
    // The pause records of this test's own.
    SPUtil prefs;
    StateScope scope;
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;

    ExecScreensEnv()
    {
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(800, 700);
        nav->push(new QWidget, Navigator::homeRoute());
        nav->show();
    }
    ~ExecScreensEnv()
    {
        QApplication::processEvents();
        navigator.reset();
        nav = nullptr;
    }

    RunnerPorts context()
    {
        RunnerPorts c;
        c.scope = &scope;
        c.navigator = nav;
        c.pauses = pauses;
        c.sendResult = [](Json request, PublishedQuestionBookPtr book, QString user) {
            return send(std::move(request), std::move(book), std::move(user));
        };
        c.newRandom = [] { return runner_fixture::identity(); };
        c.userId = [this] { return userId; };
        return c;
    }
    static QCoro::Task<ResultSender::Report> send(Json request, PublishedQuestionBookPtr book, QString user)
    {
        ResultSender sender(ApiService::_getInstance());
        const ResultSender::Report report = co_await sender.send(std::move(request), std::move(book), std::move(user));
        co_return report;
    }

    // Opens the start page of the published book on the navigator.
    QuestionBookStartPage *openStart(const PublishedQuestionBookPtr &book)
    {
        scope.currentPublishedQuestionBookProvider.set(book);
        auto *page = new QuestionBookStartPage(context(), false);
        nav->push(page);
        QApplication::processEvents();
        return page;
    }
    // Presses Start and waits for the run page.
    ExecQuestionsPage *startRun(QuestionBookStartPage *page)
    {
        if (!waitUntil([&] { return page->startButton() && page->startButton()->isEnabled(); }))
            return nullptr;
        page->startButton()->click();
        waitUntil([&] { return qobject_cast<ExecQuestionsPage *>(nav->currentPage()) != nullptr; });
        return qobject_cast<ExecQuestionsPage *>(nav->currentPage());
    }
    // The answer page of the run page on top, once it shows the question.
    template <class Page>
    Page *shown()
    {
        Page *page = nullptr;
        waitUntil([&] {
            auto *run = qobject_cast<ExecQuestionsPage *>(nav->currentPage());
            page = run ? qobject_cast<Page *>(run->answerPage()) : nullptr;
            return page != nullptr;
        });
        return page;
    }
    ExecChoiceDialog *dialog()
    {
        waitUntil([&] { return qobject_cast<ExecChoiceDialog *>(nav->topDialog()) != nullptr; });
        return qobject_cast<ExecChoiceDialog *>(nav->topDialog());
    }
    // Chooses in the dialog on top and lets it close.
    void choose(ExecDialogs::Choice choice)
    {
        ExecChoiceDialog *top = dialog();
        ASSERT_TRUE(top);
        ASSERT_TRUE(top->button(choice));
        top->button(choice)->click();
        waitUntil([&] { return nav->topDialog() == nullptr; });
        // The page that asked goes on once the dialog's result reaches it.
        waitUntil([] { return false; }, 50);
    }

    std::shared_ptr<ResultDataHandler> pauses = std::make_shared<ResultDataHandler>();
};
