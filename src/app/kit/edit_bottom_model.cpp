/*
 * Keeps the flags that say which bottom bar actions are allowed, looks them up by action code, and
 * announces a change once per update.
 */
#include "app/kit/edit_bottom_model.h"

EditBottomModel::EditBottomModel(QObject *parent) : QObject(parent), logic_(*this) {}

bool EditBottomModel::flag(int code) const
{
    switch (code) {
    case EditCode:
        return edit;
    case CopyCode:
        return copy;
    case ExportCode:
        return export_;
    case InfoCode:
        return info;
    case DeleteCode:
        return delete_;
    case ShareCode:
        return canShare;
    // An unknown code counts as not allowed.
    default:
        return false;
    }
}

void EditBottomLogic::setEdit(bool delete_, bool copy, bool edit, bool export_, bool info, bool canShare)
{
    EditBottomModel &m = model;
    const bool same = m.delete_ == delete_ && m.copy == copy && m.edit == edit && m.export_ == export_
                      && m.info == info && m.canShare == canShare;
    if (same)
        return;
    m.delete_ = delete_;
    m.copy = copy;
    m.edit = edit;
    m.export_ = export_;
    m.info = info;
    m.canShare = canShare;
    // Sent after all six flags are stored, since directly connected slots read them during the
    // emit.
    emit m.changed();
}
