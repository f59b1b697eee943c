#pragma once

#include <QLabel>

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
