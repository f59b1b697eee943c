#pragma once

#include "app/kit/controls/input_ahead_search.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

// The floating list of suggestions under a type-ahead field. It lives in the
// window above every page and is as high as its rows, up to maxHeight; a
// longer list scrolls.
class SuggestionBox : public QFrame {
    Q_OBJECT
public:
    explicit SuggestionBox(QWidget *window);

    // Replaces the rows: one row per suggestion and, between two rows, the
    // separator made for the upper one.
    void setRows(std::vector<QWidget *> rows, std::vector<QWidget *> separators);
    int rowCount() const { return int(rows_.size()); }
    QWidget *row(int i) const { return rows_.at(size_t(i)); }
    int separatorCount() const;

    double maxHeight() const { return maxHeight_; }
    // Changes the limit; relays out only when it differs.
    void setMaxHeight(double height);

    int highlighted() const { return highlighted_; }
    void setHighlighted(int index);

    // The height the box takes for its rows and its limit.
    int boxHeight() const;

signals:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    QScrollArea *scroll_;
    QWidget *content_;
    QVBoxLayout *column_;
    std::vector<QWidget *> rows_;
    std::vector<QWidget *> separators_;
    double maxHeight_ = std::numeric_limits<double>::infinity();
    int highlighted_ = -1;
};

// A one-line field that offers suggestions while the user types: once the
// text has stood still for the debounce time it asks for suggestions and
// shows them just below itself; the list is up exactly while the field has
// the focus. A click on a suggestion, or Up/Down then Enter, hands it back;
// Escape puts the list away until the text changes.
class InputAheadWidgetBase : public QWidget {
    Q_OBJECT
public:
    explicit InputAheadWidgetBase(QPointF offset, QWidget *parent = nullptr);
    ~InputAheadWidgetBase() override;

    QLineEdit *field() const { return field_; }
    // None until the field was first laid out in a window.
    SuggestionBox *suggestionBox() const { return box_; }
    QPointF offset() const { return offset_; }

    // The room between the list's top and the window's bottom edge (less the
    // bottom inset); infinite before the field is laid out.
    double getMaxHeight(std::optional<double> bottomInset) const;
    // Recomputes the list's height limit.
    void changeHeight();
    // Whether the list is on screen.
    bool suggestionsShown() const;

protected:
    // The row and separator of suggestion i of the current list.
    virtual int suggestionCount() const = 0;
    virtual QWidget *buildRow(int index) = 0;
    virtual QWidget *buildSeparator(int index) = 0;
    virtual void selectIndex(int index) = 0;
    virtual void onTextEdited() = 0;

    // Rebuilds the rows from the current list.
    void showList();

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createOverlayEntry();
    void place();
    void updateVisibility();
    void watchAncestors();

    QLineEdit *field_;
    QPointF offset_;
    QPointer<SuggestionBox> box_;
    QSize fieldSize_;
    bool dismissed_ = false;
    std::vector<QPointer<QWidget>> watched_;
};

template <typename T>
class InputAheadWidget : public InputAheadWidgetBase {
public:
    using Builder = std::function<QWidget *(const T &)>;
    using SuggestionsCallback = typename InputAheadSearch<T>::SuggestionsCallback;
    // Handed the chosen suggestion and the field (its text and its focus).
    using OnSelected = std::function<void(const T &, QLineEdit *)>;

    InputAheadWidget(Builder itemBuilder, Builder separatorBuilder, SuggestionsCallback suggestionsCallback,
                     OnSelected onSelected, int debounceMs = 500, QPointF offset = {0, 10},
                     QString hintText = {}, std::shared_ptr<DebounceClock> clock = DebounceClock::system(),
                     QWidget *parent = nullptr)
        : InputAheadWidgetBase(offset, parent), itemBuilder_(std::move(itemBuilder)),
          separatorBuilder_(std::move(separatorBuilder)), onSelected_(std::move(onSelected)),
          search_(std::move(suggestionsCallback), debounceMs, std::move(clock))
    {
        if (!hintText.isEmpty())
            field()->setPlaceholderText(hintText);
        search_.setTextSource([this] { return field()->text(); });
        search_.setBeforeSearch([this] { changeHeight(); });
        search_.setResultHandler([this](const std::vector<T> &) { showList(); });
    }

    const std::vector<T> &list() const { return search_.list(); }
    InputAheadSearch<T> &search() { return search_; }

protected:
    int suggestionCount() const override { return int(search_.list().size()); }
    QWidget *buildRow(int index) override { return itemBuilder_(search_.list().at(size_t(index))); }
    QWidget *buildSeparator(int index) override
    {
        return separatorBuilder_ ? separatorBuilder_(search_.list().at(size_t(index))) : nullptr;
    }
    void selectIndex(int index) override
    {
        if (index < 0 || index >= suggestionCount())
            return;
        // A copy: the handler may start a change that replaces the list.
        const T chosen = search_.list().at(size_t(index));
        if (onSelected_)
            onSelected_(chosen, field());
    }
    void onTextEdited() override { search_.textChanged(); }

private:
    Builder itemBuilder_;
    Builder separatorBuilder_;
    OnSelected onSelected_;
    InputAheadSearch<T> search_;
};

// A suggestion row showing the text as it is: never read as rich text, since
// suggestions come from the server.
QWidget *plainTextSuggestionRow(const QString &text);

// What both sharing dialogs do with a chosen text suggestion: write it into
// the field, put the cursor at its end and give up the focus.
void writeSuggestionIntoField(const QString &suggestion, QLineEdit *field);
