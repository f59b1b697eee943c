#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The white title bar of the studio's views: a leading control (the menu
// button, or the edit views' select-all button), a bold centred title and
// the trailing controls.
class StudioAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 56;

    explicit StudioAppBar(QWidget *parent = nullptr);

    void setLeading(QWidget *leading);
    void setTitle(const QString &title);
    void addTrailing(QWidget *widget);
    QString title() const;

    // The menu button the views that are not in edit mode lead with; it
    // asks for the drawer (menuRequested).
    void addMenuButton();
    // A blue 17-pixel text button (the edit views' select-all and Done).
    static class QPushButton *textButton(const QString &text, QWidget *parent);
    // The bar of an edit view: "Select All" leading (120 wide), the title,
    // "Done" trailing; the two buttons are handed back.
    static StudioAppBar *editBar(const QString &title, class QPushButton *&selectAll, class QPushButton *&done,
                                 QWidget *parent);
    // A 28-pixel black picture button with a tool tip.
    static class QToolButton *iconButton(const QString &resource, const QString &tip, QWidget *parent);

signals:
    void menuRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeTitle();

    QHBoxLayout *_leading;
    QHBoxLayout *_trailing;
    QWidget *_leadingBox;
    QWidget *_trailingBox;
    QLabel *_title;
    QString _fullTitle;
};
