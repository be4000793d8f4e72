// Messages about the files of the run. At a terminal, and where -o reads
// many files, each message about one is followed by a line that names it
// and says why.
#pragma once

#include "messages/catalogue.h"
#include "host/host.h"

// The reason a user is told for what the system answered.
FileReason reason_of(HostError error);

// Whether a message about a file is followed by the line that names it and
// says why: when standard error is a terminal, or -o is given.
bool file_names_said();

// Emits the message, and where file_names_said() the line naming the file (nullptr: the
// standard stream, said as "-") with the reason.
void say_file_failure(MessageId id, const char* name, FileReason reason);

// The same about a line of a file (an option file's): the line naming it
// gives the file as "name:line".
void say_line_failure(MessageId id, const char* name, long line, FileReason reason);
