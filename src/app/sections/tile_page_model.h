#pragma once

#include "app/kit/base_page_model.h"
#include "base/records/record_ptr.h"

#include <QString>

class SectionHost;

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// The part of the section and item page models that follows the open book:
// the book is looked up among the loaded books on every use, so a reload by
// the synchronisation is seen at once, and a book that has gone asks once for
// the page to close.
class OpenBookPageModel : public BasePageModel {
    Q_OBJECT
public:
    // host: the section feature's ports and shared state, which the model
    // keeps for as long as it lives.
    explicit OpenBookPageModel(std::shared_ptr<SectionHost> host, QObject *parent = nullptr)
        : BasePageModel(parent), host_(std::move(host))
    {
    }

    SectionHost &host() const { return *host_; }
    const std::shared_ptr<SectionHost> &sharedHost() const { return host_; }

    bool alive = true;

    bool isNormal() const { return appBarModel.mode == EditState::normal; }
    bool isEdit() const { return appBarModel.mode == EditState::edit; }
    bool isReorder() const { return appBarModel.mode == EditState::reorder; }

    BookPtr unsafeBook() const;
    // The current book, or the placeholder "Invalid Book" after asking for
    // the page to close.
    BookPtr book();

signals:
    // The page's data has gone: the page should close (emitted once).
    void closeRequested();

protected:
    void _handleInvalidData();
    // No more redraws once the page is gone.
    void disposeBase();

private:
    std::shared_ptr<SectionHost> host_;
    BookPtr placeholderBook_;
    bool closeAsked_ = false;
};

// A page of tiles over records of type Ptr: one controller per record id
// (the tile's link to the page), the selection in the order of selection and
// the title bar's selection figures. Model is the page model deriving from
// this; it provides isValid() and isAllSelect(). record is the controller's
// field holding its record.
template <class Model, class Controller, class Ptr, Ptr Controller::*record>
class TilePageModel : public OpenBookPageModel {
public:
    explicit TilePageModel(std::shared_ptr<SectionHost> host, QObject *parent = nullptr)
        : OpenBookPageModel(std::move(host), parent)
    {
    }

    std::map<QString, std::shared_ptr<Controller>> controllers;
    // Selected records, by record identity, in the order of selection.
    std::vector<Ptr> selection;

    bool isSelected(const Ptr &item) const
    {
        return std::find(selection.begin(), selection.end(), item) != selection.end();
    }

    CommonAppBarModel &getAppBarModel()
    {
        appBarModel.allSelected = self()->isAllSelect();
        appBarModel.selectedCount = int(selection.size());
        return appBarModel;
    }

    // The controller registered for the record's id, made on first use.
    std::shared_ptr<Controller> controllerFor(const Ptr &item)
    {
        const QString id = item->id.value_or(QString());
        auto it = controllers.find(id);
        if (it == controllers.end())
            it = controllers.emplace(id, std::make_shared<Controller>(item, self())).first;
        else
            (*it->second).*record = item; // a reload brings a new record for the same id
        return it->second;
    }

    // Redraws one tile; nothing when it has no controller.
    void refreshTile(const QString &id)
    {
        if (auto it = controllers.find(id); it != controllers.end())
            it->second->refresh();
    }

    // Redraws the page, or asks for it to close when its data has gone.
    void refresh()
    {
        if (!alive)
            return;
        if (self()->isValid())
            emit changed();
        else
            _handleInvalidData();
    }

private:
    Model *self() { return static_cast<Model *>(this); }
};
