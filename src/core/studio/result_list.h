#pragma once

#include <QObject>

#include <memory>
#include <vector>

// The notifier of the studio's result lists (a template cannot declare
// signals itself).
class ResultListNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// A list of the server's result summaries as the studio's results view
// shows them, in the server's order; every change replaces the list and
// emits changed(). The server answers for whoever is signed in, so the list
// has no user of its own.
template <typename Record>
class ResultList : public ResultListNotifier {
public:
    using Entry = std::shared_ptr<const Record>;

    explicit ResultList(std::vector<Entry> initial, QObject *parent)
        : ResultListNotifier(parent), _state(std::move(initial))
    {
    }

    const std::vector<Entry> &state() const { return _state; }

protected:
    void publish(std::vector<Entry> list)
    {
        _state = std::move(list);
        emit changed();
    }

private:
    std::vector<Entry> _state;
};
