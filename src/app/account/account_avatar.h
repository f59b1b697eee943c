#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A round picture of an account: its own picture when it has one, else one
// of four colours chosen by its user name with the initials in white.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(int size, QWidget *parent = nullptr);
    // profileImage: Base64 of a picture, or empty.
    void set(const QString &userName, const QString &initials, const QString &profileImage);
    bool hasPicture() const { return !_picture.isNull(); }
    // Drawn in the middle, in place of the initials, while there is no
    // picture (the profile's camera: "choose a picture here").
    void setEmptyIcon(const QString &resource, QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _picture;
    QString _initials;
    QString _emptyIcon;
    QSize _emptyIconSize;
    QColor _colour;
};
