#pragma once

#include "app/kit/dialogs/dialog_frame.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

// The licences of the libraries the program is built on, as toolkits show
// them: the program's icon, name and version over the list of libraries; a
// library opens its licence text. Opened from the About dialog, over it.
class LicencePage : public BaseDialog {
    Q_OBJECT
public:
    struct Library {
        QString name;
        QString licence;
        // Debian's copyright files of the library's package, first match wins
        // ("libqt6core6" finds /usr/share/doc/libqt6core6/copyright).
        QStringList packages;
    };
    // onLogoTap: what a tap on the logo does (the About dialog counts them).
    LicencePage(QString version, std::function<void()> onLogoTap, QWidget *parent = nullptr);

    static const std::vector<Library> &libraries();
    // The text shown for a library: its package's copyright file when the
    // system has one, else its name and licence.
    static QString licenceText(const Library &library);

    QToolButton *logo() const { return _logo; }
    QListWidget *list() const { return _list; }
    QPlainTextEdit *text() const { return _text; }
    QToolButton *backButton() const { return _back; }
    // True while a library's licence text is shown.
    bool showsText() const;

private:
    void showLibrary(int row);
    void showList();

    QToolButton *_back = nullptr;
    QLabel *_title = nullptr;
    QToolButton *_logo = nullptr;
    QListWidget *_list = nullptr;
    QPlainTextEdit *_text = nullptr;
    QStackedWidget *_panes = nullptr;
};
