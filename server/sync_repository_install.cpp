#include "server/sync_repository.h"

#include "server/folvanex_server.h"

// Apart from the repository's own source: the server's header includes the
// repository's, so the repository's source does not include the server's.
void SyncRepository::install(FolvanexServer &server) { server.setRepository(this); }
