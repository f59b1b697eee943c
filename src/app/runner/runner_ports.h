#pragma once

#include "app/session/media_widget_ports.h"
#include "runner/question_book_result.h"
#include "runner/result_sender.h"
#include "runner/random_pick.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Navigator;
class ResultDataHandler;
class StateScope;

// What the run screens need of the program around them, handed over by the
// shell's wiring when a start page is opened (a test hands its own).
struct RunnerPorts {
    // The window's holders: the books to start and the run in progress.
    QPointer<StateScope> scope;
    // Where the start page, the run page and their dialogs open.
    QPointer<Navigator> navigator;
    // The pause records.
    std::shared_ptr<ResultDataHandler> pauses;
    // Sends a finished run's result request, keeping it as a file when it
    // does not reach the server.
    std::function<QCoro::Task<ResultSender::Report>(Json request, PublishedQuestionBookPtr book, QString userId)>
        sendResult;
    // A new random source for each run (shuffles).
    std::function<RandomPick()> newRandom;
    // The signed-in user's id, "-1" for nobody.
    std::function<QString()> userId;
    // The platform and program version written into a result.
    std::function<UserEnvironment()> environment;
    // Audio and video of a question.
    MediaWidgetPorts media;
};
