#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

// The studio's search field: rounded, light grey, a grey hint and a search
// mark at its right end. Every change of the text goes out whole at once.
class StudioSearchBar : public QWidget {
    Q_OBJECT
public:
    StudioSearchBar(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }

private:
    QLineEdit *_field;
};
