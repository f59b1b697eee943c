#pragma once

#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

// A navigator shown at a given size with a home page holding one field, and
// the busy overlay and toasts installed, in English.
class UiTest : public ::testing::Test {
protected:
    // A busy overlay count of this test's own.
    LoadingManager loading;
    void SetUp() override
    {
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(900, 700);
        home = new QWidget;
        auto *layout = new QVBoxLayout(home);
        layout->addWidget(new QLabel(QStringLiteral("Home")));
        homeField = new QLineEdit;
        layout->addWidget(homeField);
        nav->push(home, Navigator::homeRoute());
        BusyOverlay::install(nav);
        nav->show();
        QApplication::setActiveWindow(nav);
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    }
    void TearDown() override
    {
        navigator.reset();
        L10n::load(QLocale(QStringLiteral("en")));
    }

    // Starts a task that nobody awaits and keeps its value for the test.
    template <typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<std::optional<T>>();
        fireAndForget(keep<T>(std::move(task), out));
        return out;
    }

    template <typename T>
    static QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
    {
        T value = co_await std::move(task);
        out->emplace(std::move(value));
    }

    template <typename D>
    D *top() const
    {
        return qobject_cast<D *>(nav->topDialog());
    }

    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    QWidget *home = nullptr;
    QLineEdit *homeField = nullptr;
};
