#pragma once

// Applies every option line of the file (-f). False on failure, after any
// message: the file cannot be read, holds an illegal option, a criterion
// without a value, or fills a table.
bool read_option_file(const char* name);
