/*
 * Declares the profile editor and the accessors that expose its model and main widgets. Edits
 * gather in the model, and save() is the one step that passes them on.
 */
#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/account/profile_model.h"

#include <QCoroTask>
#include <QPointer>

class AccountAvatar;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The signed-in user's own account: names, picture, the help book and the
// wallpaper; "Done" sends them, "Cancel" keeps nothing.
class ProfileDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit ProfileDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    // Creates the dialog and opens it through the given navigator, or the shared one when null;
    // the result is returned while the dialog is still open.
    static ProfileDialog *open(Navigator *navigator = nullptr);

    ProfileModel &model() { return *_model; }
    QLineEdit *firstNameField() const { return _first; }
    QLineEdit *lastNameField() const { return _last; }
    QCheckBox *helpSwitch() const { return _help; }
    QPushButton *doneButton() const { return _done; }
    QPushButton *noWallpaperButton() const { return _noWallpaper; }
    QLabel *wallpaperPreview() const { return _preview; }
    // "Done".
    QCoro::Task<> save();

private:
    void redraw();
    QCoro::Task<> pickPicture();
    QCoro::Task<> pickWallpaper();

    QPointer<Navigator> _navigator;
    // Set in the constructor and never replaced; the name fields keep pointers to its strings.
    ProfileModel *_model;
    AccountAvatar *_avatar = nullptr;
    QLineEdit *_first = nullptr;
    QLineEdit *_last = nullptr;
    QCheckBox *_help = nullptr;
    QPushButton *_done = nullptr;
    QPushButton *_noWallpaper = nullptr;
    QToolButton *_pictureMenu = nullptr;
    QLabel *_preview = nullptr;
    // True from the start of a save until its await ends, failure included; it blocks overlapping
    // saves.
    bool _saving = false;
};
