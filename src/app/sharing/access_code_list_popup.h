#pragma once

#include "net/records/access_code_bean.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Navigator;
class QPushButton;
class QVBoxLayout;

// The owner's access codes in a small box under the access-code block of
// the share dialog: a tap on a row (or its arrow) closes it with that code;
// a code nobody uses and that is not the current one has a delete button,
// which removes it on the server and, once the server took it, from the
// list; when other books of the owner are shared by such a code, its row
// says that deleting it stops sharing them. With no codes it shows one line
// asking to generate one. A reply of thousands of codes shows the first
// maxRows and a line telling how many more there are.
class AccessCodeListPopup : public QWidget {
    Q_OBJECT
public:
    using Remove = std::function<QCoro::Task<bool>(QString code)>;
    // Code -> how many other books of the owner are shared by it.
    using OtherBooks = QHash<QString, int>;

    static constexpr int boxWidth = 260;
    static constexpr int maxHeight = 260;
    static constexpr int rowHeight = 44;
    static constexpr int maxRows = 100;

    AccessCodeListPopup(QWidget *anchorContext, std::vector<AccessCodeBean> codes, std::optional<QString> currentCode,
                        Remove remove, OtherBooks otherBooks = {}, QWidget *parent = nullptr);

    const std::vector<AccessCodeBean> &codes() const { return _codes; }
    // The row of `code`: its delete button (null when it has none), and the
    // row itself.
    QPushButton *deleteButton(const QString &code) const;
    QWidget *row(const QString &code) const;
    // The "Please generate an Access Code!" line; null while codes are listed.
    QWidget *emptyLine() const;
    // The note of a row whose deletion stops other books being shared; null
    // when it has none.
    QWidget *otherBooksNote(const QString &code) const;
    // The "… and N more" line; null while every code has its row.
    QWidget *moreLine() const;
    int rowsShown() const;
    // Where the box goes in a route of `routeSize` whose origin is
    // `routeOrigin` (global): 270 left of the anchor's right edge, 44 below
    // its top, kept inside the route.
    QRect placement(QSize routeSize, QPoint routeOrigin) const;
    // The height the box needs: its rows, at most 260.
    int boxHeight() const;

    QCoro::Task<> removeCode(QString code);

    // Opens the list in a PopupGroupRoute over the navigator's page and
    // yields the code chosen; none when it was closed without one.
    static QCoro::Task<std::optional<QString>> open(QWidget *anchorContext, std::vector<AccessCodeBean> codes,
                                                    std::optional<QString> currentCode, Remove remove,
                                                    Navigator *navigator = nullptr, OtherBooks otherBooks = {});

signals:
    // A row was tapped (a code), or the empty line (none).
    void chosen(std::optional<QString> code);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    QPointer<QWidget> _anchor;
    std::vector<AccessCodeBean> _codes;
    std::optional<QString> _current;
    Remove _remove;
    OtherBooks _otherBooks;
    QVBoxLayout *_rows = nullptr;
    QWidget *_list = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~AccessCodeListPopup() override;
};
