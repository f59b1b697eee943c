#pragma once

#include <QObject>

#include <memory>

class EditBottomModel;

// Sets the bottom bar's enabling flags from the page logic.
class EditBottomLogic {
public:
    explicit EditBottomLogic(EditBottomModel &model) : model(model) {}

    // Stores the flags; the model notifies only when one of them changed.
    void setEdit(bool delete_, bool copy, bool edit, bool export_, bool info, bool canShare = false);

private:
    EditBottomModel &model;
};

// The observable model of the edit bottom bar: which actions the current
// selection allows. Every flag is false until the page logic sets it, so a
// freshly shown bar offers nothing but the mapping view.
class EditBottomModel : public QObject {
    Q_OBJECT
public:
    explicit EditBottomModel(QObject *parent = nullptr);

    // Action codes handed to the page's handler.
    enum Code { EditCode = 1, CopyCode = 2, ExportCode = 3, InfoCode = 4, DeleteCode = 5, ShareCode = 6 };

    bool edit = false;
    bool copy = false;
    bool export_ = false;
    bool canShare = false;
    bool info = false;
    bool delete_ = false;

    EditBottomLogic &logic() { return logic_; }
    // The flag that enables the action of this code (6 reads canShare).
    bool flag(int code) const;

signals:
    void changed();

private:
    friend class EditBottomLogic;
    EditBottomLogic logic_;
};
