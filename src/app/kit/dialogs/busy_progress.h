#pragma once

#include "base/loading_manager.h"

#include <QString>

#include <functional>

// The busy overlay for one long operation, with its text and the percentage
// done: shown while this object lives.
class BusyProgress {
public:
    explicit BusyProgress(QString text) : _text(std::move(text)) { LoadingManager::show(_text); }
    ~BusyProgress() { LoadingManager::dismiss(); }
    BusyProgress(const BusyProgress &) = delete;
    BusyProgress &operator=(const BusyProgress &) = delete;

    // What the operation calls with 0 to 100.
    std::function<void(int)> reporter() const
    {
        return [text = _text](int percent) { LoadingManager::setStatus(text + QStringLiteral(" %1%").arg(percent)); };
    }

private:
    QString _text;
};
