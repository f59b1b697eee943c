#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVariantAnimation;

struct MenuItemData {
    struct TextStyle {
        QFont font;
        QColor color;
    };
    QIcon icon;
    QString label;
    // Handed to onSelected.
    QString value;
    std::optional<TextStyle> textStyle;

    // An entry of a page's add menu: the icon drawn 28 wide in the accent
    // blue, the label and the value.
    static MenuItemData addMenuEntry(const QString &iconResource, const QString &label, const QString &value);
};

// The look of the bubble and its entries; every field may be left as is.
struct FabWithBubbleMenuOptions {
    QColor bubbleColor = Qt::white;
    std::optional<QMargins> bubblePadding;
    QColor itemColor = Qt::transparent;
    double itemRadius = 0;
    QMargins itemPadding{8, 14, 8, 14};
    std::function<bool()> canOpen;
    bool showArrow = true;
    std::optional<double> itemSpacing;
};

// Fills the downward triangle under the bubble.
class TrianglePainter {
public:
    explicit TrianglePainter(QColor color) : color(color) {}
    const QColor color;
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const TrianglePainter *old) const { return !old || old->color != color; }
};

// The round floating button at a page's lower right corner that opens a
// small menu in a speech bubble above it. The control covers the area the
// page gives it; while closed only the button takes clicks. The bubble grows
// out of its lower right corner in 250 ms and shrinks back the same way.
// The bubble is never cut off: it is no wider than the room left of the
// control's right edge in its parent, and while it shows, the control
// reaches out to the left and up as far as the bubble needs (that area and
// the bubble itself then take clicks; the page keeps the rest).
// From the keyboard: the button opens, Up/Down pick an entry, Enter takes
// it, Escape closes.
class FabWithBubbleMenu : public QWidget {
    Q_OBJECT
public:
    using Options = FabWithBubbleMenuOptions;

    static constexpr int animationMs = 250;
    static constexpr int buttonSize = 48;

    FabWithBubbleMenu(std::function<void(const QString &)> onSelected, std::vector<MenuItemData> items,
                      Options options = {}, QWidget *parent = nullptr);

    // New entries: their width is measured again.
    void setItems(std::vector<MenuItemData> items);

    // The widest label at font size 20 plus 40 and the entries' side margins.
    static double calculateContentWidth(const std::vector<MenuItemData> &items, const QMargins &itemPadding);
    // The bubble's width for that content on a window of that width.
    static double calculateMenuWidth(double contentWidth, double windowWidth);

    double menuWidth() const { return menuWidth_; }
    double value() const { return value_; }
    bool isAnimating() const { return isAnimating_; }
    bool isOpen() const { return value_ >= 1.0 && !isAnimating_; }
    QAbstractButton *button() const { return button_; }

    // The bubble's box and the entries, in this control's coordinates, at
    // full size (tests).
    QRectF bubbleRect() const;
    QRectF itemRect(int index) const;
    QRectF triangleRect() const;
    int highlighted() const { return highlighted_; }
    // The area the page gave the control (its geometry while closed).
    QRect givenGeometry() const { return given_.isValid() ? given_ : geometry(); }

    void toggleMenu();
    void closeMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // While the bubble shows, a click anywhere else in the window only
    // closes it: the watch is on from opening until it has shrunk away.
    void watchOutside(bool on);
    void updateMenuWidthIfNeeded();
    // Takes the geometry the page set as the given one, then grows to hold
    // the bubble while it shows or returns to the given area.
    void geometrySet();
    void fitBubble();
    void onAnimationStatusChange();
    void setValue(double value);
    void runTo(double target);
    void updateMask();
    void repaintBeneath(QWidget *widget, const QRegion &region);
    double itemHeight(int index) const;
    double bubbleHeight() const;
    int itemAt(QPointF pos) const;
    void select(int index);

    std::function<void(const QString &)> onSelected_;
    std::vector<MenuItemData> items_;
    Options options_;
    QAbstractButton *button_;
    QVariantAnimation *animation_;
    double value_ = 0;
    bool isAnimating_ = false;
    double menuWidth_ = 300;
    std::optional<double> contentWidth_;
    std::optional<QSize> lastScreenSize_;
    int pressedItem_ = -1;
    int highlighted_ = -1;
    QRect given_;
    bool fitting_ = false;
    bool watching_ = false;
    // The release of a press that closed the bubble goes nowhere either.
    bool swallowRelease_ = false;
    // What the mask covered last, in the parent's coordinates: uncovered
    // parts are painted again by the parent.
    QRegion shownArea_;
};
