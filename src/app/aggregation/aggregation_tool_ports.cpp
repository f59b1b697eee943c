/*
 * Fills the ports with their working defaults: the tool service, the desktop's URL opener, the
 * built version, the signed-in user's id, the filtered book list and the folder picker. Only the
 * service is created at construction; the others are callables that do their work each time they
 * are called.
 */
#include "app/aggregation/aggregation_tool_ports.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "base/app_info.h"
#include "books/store/sqlite_service.h"
#include "net/aggregation/aggregation_tool_service.h"
#include "platform/file_picking.h"

#include <QDesktopServices>

std::vector<BookPtr> writableOnly(std::vector<BookPtr> books)
{
    // Null pointers go too, so later code may dereference every book that is left.
    std::erase_if(books, [](const BookPtr &book) { return !book || book->permission == 1; });
    return books;
}

AggregationToolPorts::AggregationToolPorts()
    : tool(std::make_shared<AggregationToolService>()),
      openUrl([](QUrl url) { return QDesktopServices::openUrl(url); }),
      programVersion([] { return AppInfo::builtVersion(); }),
      userId([]() -> std::optional<QString> {
          const std::optional<UserBean> user = RecordContext::signedInUser();
          // No signed-in user and a user without an id both end as nullopt.
          return user ? user->userId : std::nullopt;
      }),
      writableBooks([]() -> QCoro::Task<std::vector<BookPtr>> {
          // Whole trees are read on the store's workers when there are many.
          std::vector<BookPtr> books = co_await SQLIteService::getInstance().getBookBeans();
          co_return writableOnly(std::move(books));
      }),
      chooseFolder([] { return FilePicking::getDirectoryPath(); })
{
}
