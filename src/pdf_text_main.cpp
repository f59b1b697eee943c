// folvanex-pdftext: extracts the text of PDF pages for the PDF text index,
// one process per core (search/pdf_text_pages.h has the exchange).
#include "search/pdf_text_pages.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
bool fromPdfLibrary(const void *caller)
{
    Dl_info info;
    return ::dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt6Pdf");
}
} // namespace

// The PDF library's allocator gives the memory of its emptied pools back to
// the system many times a page and takes it again for the next page; that
// round trip costs about half of the helper's time. Its requests (and only
// its own: other libraries may use the advice on memory of other kinds) are
// answered by PdfTextPages::releasePages, which leaves the memory reading
// as zeros, as the library expects, without giving it back.
extern "C" __attribute__((visibility("default"))) int madvise(void *address, size_t length, int advice)
{
    if (advice == MADV_DONTNEED && fromPdfLibrary(__builtin_return_address(0)))
        return PdfTextPages::releasePages(address, length);
    return int(::syscall(SYS_madvise, address, length, advice));
}

int main(int argc, char *argv[])
{
    // The helper reads one page after another with much the same memory
    // each time: the C heap keeps what it grew to instead of trimming and
    // mapping anew for every large block. All of it goes back when the
    // index ends a helper that has had no work for a while.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    ::mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    return PdfTextPages::serve(stdin, stdout);
}
