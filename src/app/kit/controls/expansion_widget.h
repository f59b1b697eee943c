#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class PageStateStorage;
class QVariantAnimation;

// A header row with a turning arrow that opens and closes a block of rows
// beneath it. Space or Enter on the focused header toggles it too.
class ExpansionWidget : public QWidget {
    Q_OBJECT
public:
    // storage/storageKey: where the page keeps the open state, so a control
    // rebuilt on the same page comes back as it was (both optional).
    ExpansionWidget(int durationMs, bool initiallyExpanded, std::function<void(bool)> onExpansionChanged,
                    QWidget *header, QList<QWidget *> children, PageStateStorage *storage = nullptr,
                    QString storageKey = {}, QWidget *parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    // Animation value: 0 closed, 1 open.
    double value() const { return value_; }
    double heightFactor() const;
    // Quarter turn when open.
    double iconTurns() const;
    bool rowsBuilt() const;
    QWidget *headerRow() const { return headerRow_; }

    void toggle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ExpansionHeader;
    void setValue(double v);
    void layoutBody();

    std::function<void(bool)> onExpansionChanged_;
    PageStateStorage *storage_;
    QString storageKey_;
    bool isExpanded_ = false;
    double value_ = 0;
    int durationMs_;
    QVariantAnimation *animation_;
    QWidget *headerRow_;
    QWidget *body_;
    bool inLayout_ = false;
};
