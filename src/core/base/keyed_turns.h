#pragma once

#include "base/completion.h"

#include <QString>

#include <map>
#include <memory>
#include <utility>

// Operations on one key take turns: each starts once every operation asked
// for earlier on the same key has ended, so a read asked for after a write
// sees what that write stored, however slowly the store behind answers.
// Operations on different keys never wait for each other. Used on the
// application's thread only.
//
//     KeyedTurns::Turn turn = turns.enter(key);  // its place in the line
//     co_await turn;                             // the earlier ones ended
//     ...                                        // the operation
//     // the turn ends when `turn` goes, thrown out of or not
class KeyedTurns {
    struct Gate {
        Completion<bool> ended;
    };
    // The last turn asked for on each key; gone once it has ended.
    using Tails = std::map<QString, std::shared_ptr<Gate>>;

public:
    class Turn {
    public:
        Turn(Turn &&other) noexcept = default;
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { end(); }

        // Awaiting a turn waits for the turns before it to end.
        auto operator co_await() const noexcept
        {
            struct Awaiter {
                std::shared_ptr<Gate> before;
                bool await_ready() const noexcept { return !before || before->ended.isComplete(); }
                void await_suspend(std::coroutine_handle<> waiting) const noexcept
                {
                    // Completion's own awaiter, kept by this one for as long
                    // as the wait lasts.
                    auto inner = before->ended.operator co_await();
                    inner.await_suspend(waiting);
                }
                void await_resume() const noexcept {}
            };
            return Awaiter{_before};
        }

        // Lets the next turn on the key start (also done when the turn goes).
        void end()
        {
            if (!_mine)
                return;
            _mine->ended.complete(true);
            --underWay();
            if (const std::shared_ptr<Tails> tails = _tails.lock()) {
                const auto it = tails->find(_key);
                if (it != tails->end() && it->second == _mine)
                    tails->erase(it);
            }
            _mine.reset();
            _before.reset();
        }

    private:
        friend class KeyedTurns;
        Turn(std::weak_ptr<Tails> tails, QString key, std::shared_ptr<Gate> mine, std::shared_ptr<Gate> before)
            : _tails(std::move(tails)), _key(std::move(key)), _mine(std::move(mine)), _before(std::move(before))
        {
        }

        std::weak_ptr<Tails> _tails;
        QString _key;
        std::shared_ptr<Gate> _mine;
        std::shared_ptr<Gate> _before;
    };

    // A place in the line of `key`, after every turn asked for before.
    Turn enter(const QString &key)
    {
        ++underWay();
        auto mine = std::make_shared<Gate>();
        std::shared_ptr<Gate> before;
        const auto it = _tails->find(key);
        if (it != _tails->end())
            before = std::exchange(it->second, mine);
        else
            _tails->emplace(key, mine);
        return Turn(_tails, key, std::move(mine), std::move(before));
    }

    // Whether no turn of any line is under way or waiting: nothing that
    // takes turns (secure storage, stored passwords) is left to finish.
    static bool allEnded() { return underWay() == 0; }

private:
    static int &underWay()
    {
        static int count = 0;
        return count;
    }

    std::shared_ptr<Tails> _tails = std::make_shared<Tails>();
};
