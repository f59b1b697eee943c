#include "app/shell/wiring/feature_pages_wiring.h"

#include "app/booklist/book_model_keeper.h"
#include "app/session/global_config.h"
#include "app/shell/wiring/book_list_wiring.h"

#include <memory>

void installFeaturePages(GlobalConfig &config)
{
    // A child of the configuration, which outlives every main page.
    if (!config.bookList())
        config.setBookList(std::make_unique<BookModelKeeper>(&config, BookListWiring::corePorts()));
}
