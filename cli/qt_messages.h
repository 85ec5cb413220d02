#pragma once
// Qt's own messages (a picture reader's complaint about the file it reads,
// the platform's start-up notes) reach stderr only with --verbose, each line
// marked as Qt's; otherwise they are dropped, so that a command's failure
// stays the one line the command prints.

namespace velmoran::cli {

void routeQtMessages(bool verbose);

}  // namespace velmoran::cli
