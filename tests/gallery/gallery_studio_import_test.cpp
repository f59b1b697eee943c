#include "gallery/gallery_fixture.h"

#include "app/studio/archives/question_import_success_dialog.h"

namespace {

// The dialog that closes an import of questions, with a small and a large
// count.
class StudioImportGallery : public GalleryTest {};

TEST_F(StudioImportGallery, ImportSuccessDialog)
{
    for (int count : {1, 1250}) {
        shootHost(QStringLiteral("question-import-success-%1").arg(count), [count](Navigator *nav) {
            auto *dialog = new QuestionImportSuccessDialog(count);
            Navigator::DialogOptions options;
            fireAndForget(nav->showDialog(dialog, options));
        });
    }
}

} // namespace
