#pragma once

#include "app/workgroups/workgroup_page_ports.h"
#include "app/workgroups/workgroup_card.h"
#include "workgroups/workgroup_logic.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

class LoadFailureBar;
class QPushButton;
class QScrollArea;

// The workgroup page: the Owned tab's cards or the Joined tab's rows under
// a title bar with the menu, the tab switch, refresh and add or join. Every
// notification of its model rebuilds it and fetches the current tab again
// (WorkgroupLogic::fetch keeps one fetch in flight).
class WorkgroupPage : public QWidget {
    Q_OBJECT
public:
    WorkgroupPage(std::unique_ptr<WorkgroupModel> model, WorkgroupPagePorts ports = {}, QWidget *parent = nullptr);

    WorkgroupModel &model() { return *_model; }
    // The most Joined rows made; more are told by a line after them.
    static constexpr int maxJoinedRows = 50;
    QPushButton *ownedTab() const { return _ownedTab; }
    QPushButton *joinedTab() const { return _joinedTab; }
    QPushButton *refreshButton() const { return _refresh; }
    // Hidden on a dedicated server.
    QPushButton *addButton() const { return _add; }
    QScrollArea *scrollArea() const { return _scroll; }
    // Why the tab's list could not be fetched, with a button to fetch again.
    LoadFailureBar *failureBar() const { return _failure; }
    // The Owned tab's cards made so far (those below the view come a
    // slice at a time).
    QList<WorkgroupItem *> cards() const;
    // The unavailability text of the Owned tab on a dedicated server, or
    // null.
    QLabel *unavailable() const { return _unavailable; }
    // How many times the body was rebuilt (tests, benchmarks).
    int builds() const { return _builds; }

    QCoro::Task<> addOrJoin();

signals:
    void menuRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void buildBar();
    void buildBody();
    bool wide() const { return width() > 600; }
    int visibleHeight() const;
    bool cardsPending() const;
    // Makes the Owned tab's next cards until they reach `untilHeight`, then
    // for as long as `budgetNs` allows.
    void addCards(int untilHeight, qint64 budgetNs);
    void moreCardsLater();

    WorkgroupModel *_model;
    WorkgroupPagePorts _ports;
    QPushButton *_menu = nullptr;
    QPushButton *_ownedTab = nullptr;
    QPushButton *_joinedTab = nullptr;
    QPushButton *_refresh = nullptr;
    QPushButton *_add = nullptr;
    QWidget *_endGap = nullptr;
    QScrollArea *_scroll = nullptr;
    LoadFailureBar *_failure = nullptr;
    QPointer<QLabel> _unavailable;
    // The Owned tab's cards: the column they go into, how many of the
    // model's workgroups have one, and their height so far.
    QPointer<QVBoxLayout> _cardColumn;
    size_t _cardsBuilt = 0;
    int _cardsHeight = 0;
    bool _narrowCards = false;
    int _bodyGeneration = 0;
    bool _builtWide = false;
    bool _builtNarrow = false;
    int _builds = 0;
};
