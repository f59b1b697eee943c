#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <utility>

// Base of the named state holders: readers connect to changed().
class StateHolderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The diagnostic name, empty when the holder has none.
    QString name;
signals:
    void changed();
};

// A value that readers watch and writers replace. The initial value is made
// the first time the holder is read; once made, the value lives as long as
// its scope.
template <typename T>
class StateHolder : public StateHolderBase {
public:
    explicit StateHolder(std::function<T()> initial, QString holderName = {}, QObject *parent = nullptr)
        : StateHolderBase(parent), _initial(std::move(initial))
    {
        name = std::move(holderName);
    }

    const T &value()
    {
        if (!_value)
            _value.emplace(_initial());
        return *_value;
    }
    // Replaces the value; readers are told only when something was set.
    void set(T value)
    {
        _value.emplace(std::move(value));
        emit changed();
    }
    // Changes the value in place (list holders: only their notifier does).
    template <typename F>
    void update(F &&change)
    {
        value();
        change(*_value);
        emit changed();
    }
    bool made() const { return _value.has_value(); }

private:
    std::function<T()> _initial;
    std::optional<T> _value;
};
