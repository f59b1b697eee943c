#pragma once

#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

// Collects the files whose transfer finished and hands them on together, at
// most once per interval: a section of thousands of files being downloaded
// redraws its tiles a few times a second, not once for every file.
class FinishedTransfers {
public:
    using Deliver = std::function<void(const QString &sectionId, const QString &fileId)>;
    static constexpr int intervalMs = 40;

    explicit FinishedTransfers(Deliver deliver) : deliver_(std::move(deliver))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { flush(); });
    }

    void add(const QString &sectionId, const QString &fileId)
    {
        if (seen_.contains(fileId))
            return;
        seen_.insert(fileId);
        pending_.emplace_back(sectionId, fileId);
        if (!timer_.isActive())
            timer_.start();
    }

    void flush()
    {
        timer_.stop();
        std::vector<std::pair<QString, QString>> pending = std::move(pending_);
        pending_.clear();
        seen_.clear();
        for (const auto &[sectionId, fileId] : pending)
            deliver_(sectionId, fileId);
    }

private:
    Deliver deliver_;
    std::vector<std::pair<QString, QString>> pending_;
    QSet<QString> seen_;
    QTimer timer_;
};
