#include "app/shell/wiring/feature_pages_wiring.h"

#include "app/booklist/book_model_keeper.h"
#include "app/session/global_config.h"
#include "net/api_service.h"

#include <memory>

void installFeaturePages(GlobalConfig &config)
{
    // A child of the configuration, which outlives every main page.
    if (!config.bookList()) {
        BookListCorePorts services;
        // The quick share's record goes to the server as it is; the server
        // client tells the user of a refusal.
        services.updateSharing = [](Json sharing) -> QCoro::Task<bool> {
            const ResponseBean reply = co_await ApiService::_getInstance().setFolvaneSharingForm(std::move(sharing));
            co_return reply.ok();
        };
        config.setBookList(std::make_unique<BookModelKeeper>(&config, std::move(services)));
    }
}
