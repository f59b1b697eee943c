#pragma once

#include "app/kit/common_app_bar_model.h"
#include "app/kit/edit_bottom_model.h"

#include <QObject>
#include <QPointer>

// The base of the book, section and item page models: the title-bar state
// and the edit bottom bar the page logic sets flags on.
class BasePageModel : public QObject {
    Q_OBJECT
public:
    explicit BasePageModel(QObject *parent = nullptr) : QObject(parent) {}

    CommonAppBarModel appBarModel;

    // The bar hands its model over on every build; the bar owns it, so the
    // page sees none once the bar is gone.
    void setBottomModel(EditBottomModel *model) { bottomModel_ = model; }
    EditBottomModel *bottomModel() const { return bottomModel_; }

signals:
    void changed();

private:
    QPointer<EditBottomModel> bottomModel_;
};
