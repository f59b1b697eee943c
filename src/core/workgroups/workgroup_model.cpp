/*
 * Supplies the default ports, which read the core's signed-in user, and builds the model together
 * with the logic it owns.
 */
#include "workgroups/workgroup_model.h"

#include "workgroups/workgroup_logic.h"

#include "account/record_context.h"
#include "account/user_bean.h"

WorkgroupPorts::WorkgroupPorts()
    : userName([]() -> std::optional<QString> {
          const std::optional<UserBean> user = RecordContext::signedInUser();
          // None both when nobody is signed in and when the user has no name.
          return user ? user->userName : std::nullopt;
      }),
      userKey([] { return RecordContext::signedInUserId(); }),
      refreshTabs([]() -> QCoro::Task<> { co_return; })
{
}

WorkgroupModel::WorkgroupModel(WorkgroupPorts ports, QObject *parent)
    : QObject(parent), _logic(std::make_unique<WorkgroupLogic>(*this, std::move(ports)))
{
}

WorkgroupModel::~WorkgroupModel() = default;
