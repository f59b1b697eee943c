/*
 * Fills two slots of the global configuration, the book list and the maker of the questions page,
 * each only while still empty, so repeated calls or earlier settings are kept.
 */
#include "app/shell/feature_pages_wiring.h"

#include "app/booklist/book_model_keeper.h"
#include "app/session/global_config.h"
#include "app/session/global_model.h"
#include "app/shell/studio_wiring.h"
#include "app/studio/home/questions_home_page.h"

#include <memory>

void installFeaturePages(GlobalConfig &config)
{
    // A child of the configuration, which outlives every main page.
    if (!config.bookList())
        config.setBookList(std::make_unique<BookModelKeeper>(&config));
    if (!config.questionsPageMaker)
        config.questionsPageMaker = [](StateScope &scope, GlobalModel *model, QWidget *parent) {
            // Runs at each request, with the caller's scope, model and parent.
            return new QuestionsHomePage(scope, model, StudioWiring::ports(scope), parent);
        };
}
