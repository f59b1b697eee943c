#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Stands in for a page of a later part of the program (book list, question
// studio, workgroups, sharing, messages, a book's sections): its title bar
// with the menu button, and a short note of what will be shown here.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &note, QWidget *parent = nullptr);

    QString title() const { return _title; }

signals:
    void menuRequested();
    void backRequested();

public:
    // A page pushed over the main page shows a back button instead of the
    // menu button.
    void setBackButton(bool back);

private:
    QString _title;
    class QToolButton *_menu = nullptr;
    class QToolButton *_back = nullptr;
};
