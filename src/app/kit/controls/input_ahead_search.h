#pragma once

#include "app/kit/debounce_clock.h"
#include "base/async.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The type-ahead's searching, apart from its field: waits until the text has
// stood still for the debounce time, then asks for suggestions. Searches are
// numbered and a result is used only when no later search has started since,
// so a slow earlier search can never replace the suggestions of a newer one.
template <typename T>
class InputAheadSearch {
public:
    using SuggestionsCallback = std::function<QCoro::Task<std::vector<T>>(QString)>;
    using ResultHandler = std::function<void(const std::vector<T> &)>;

    InputAheadSearch(SuggestionsCallback suggestionsCallback, int debounceMs,
                     std::shared_ptr<DebounceClock> clock = DebounceClock::system())
        : state_(std::make_shared<State>())
    {
        state_->callback = std::move(suggestionsCallback);
        state_->debounceMs = debounceMs;
        state_->clock = std::move(clock);
    }

    ~InputAheadSearch()
    {
        cancelPending();
        // A search still running finds nobody to hand its result to.
        state_->alive = false;
    }

    InputAheadSearch(const InputAheadSearch &) = delete;
    InputAheadSearch &operator=(const InputAheadSearch &) = delete;

    // Called with each new result that is still current.
    void setResultHandler(ResultHandler handler) { state_->onResult = std::move(handler); }
    // Where the current text is read when the wait is over.
    void setTextSource(std::function<QString()> source) { state_->text = std::move(source); }
    // Run before each search (the list's height limit).
    void setBeforeSearch(std::function<void()> fn) { state_->beforeSearch = std::move(fn); }

    // Each change of the text restarts the wait.
    void textChanged()
    {
        cancelPending();
        std::weak_ptr<State> weak = state_;
        state_->pending = true;
        state_->timer = state_->clock->schedule(state_->debounceMs, [weak] {
            if (auto state = weak.lock()) {
                state->pending = false;
                start(state);
            }
        });
    }

    // Runs one search for the current text now.
    void doSearch() { start(state_); }

    bool waiting() const { return state_->pending; }
    // Number of the latest search started (0: none yet).
    quint64 latestSearch() const { return state_->latest; }
    const std::vector<T> &list() const { return state_->list; }

private:
    struct State {
        SuggestionsCallback callback;
        ResultHandler onResult;
        std::function<QString()> text;
        std::function<void()> beforeSearch;
        int debounceMs = 500;
        std::shared_ptr<DebounceClock> clock;
        DebounceClock::Handle timer = 0;
        bool pending = false;
        bool alive = true;
        quint64 latest = 0;
        std::vector<T> list;
    };

    void cancelPending()
    {
        if (state_->pending) {
            state_->clock->cancel(state_->timer);
            state_->pending = false;
        }
    }

    static void start(const std::shared_ptr<State> &state)
    {
        if (state->beforeSearch)
            state->beforeSearch();
        const quint64 number = ++state->latest;
        const QString text = state->text ? state->text() : QString();
        fireAndForget(run(state, number, text));
    }

    static QCoro::Task<> run(std::shared_ptr<State> state, quint64 number, QString text)
    {
        if (!state->callback)
            co_return;
        std::vector<T> suggestions = co_await state->callback(text);
        if (!state->alive || number != state->latest)
            co_return; // superseded by a later search
        state->list = std::move(suggestions);
        if (state->onResult)
            state->onResult(state->list);
    }

    std::shared_ptr<State> state_;
};
