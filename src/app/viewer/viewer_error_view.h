#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QPushButton;

// What a page of the file viewer shows instead of its content when the file
// cannot be shown (a damaged PDF, a clip the player cannot play): one line,
// centred. The viewer around it stays usable.
class ViewerErrorView : public QLabel {
    Q_OBJECT
public:
    explicit ViewerErrorView(QWidget *parent = nullptr);
    ViewerErrorView(const QString &text, QWidget *parent = nullptr);
    // "This file cannot be shown."
    static QString cannotShowText();
    // "This file is empty: there is nothing to show."
    static QString emptyFileText();
};

// What the page of an Office document shows when it has no PDF rendition
// beside it and no document preview service is set: it says so, and offers
// to open the document with the application the system has for it. When no
// application takes it, the page says that instead of doing nothing.
class OfficeWithoutPreviewView : public QWidget {
    Q_OBJECT
public:
    // `open` opens an address outside the program and says whether anything
    // took it.
    OfficeWithoutPreviewView(QString path, std::function<bool(const QUrl &)> open, QWidget *parent = nullptr);

    QLabel *message() const { return _message; }
    QPushButton *openButton() const { return _open; }

    // "No document preview service is set, ..."
    static QString noServiceText();
    // "No application on this computer could open ..."
    static QString notOpenedText();

private:
    void openWithSystem();

    QString _path;
    std::function<bool(const QUrl &)> _openUrl;
    QLabel *_message = nullptr;
    QPushButton *_open = nullptr;
};
