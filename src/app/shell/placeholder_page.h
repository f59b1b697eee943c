#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Stands in for a page whose screen does not exist yet (question studio,
// workgroups, sharing, messages): a bar with the menu button, and one line,
// "This function is not available yet." Nothing else is written on it, so
// it promises nothing it does not show.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(QWidget *parent = nullptr);

    // The one text of the page.
    static QString note();

signals:
    void menuRequested();
    void backRequested();

public:
    // A page pushed over the main page shows a back button instead of the
    // menu button.
    void setBackButton(bool back);

private:
    class QToolButton *_menu = nullptr;
    class QToolButton *_back = nullptr;
};
