// The output, gathered and written in large blocks.
//
// After the first failed write the writer drops everything; the run checks
// writer_failed() to stop early and to report the loss.
#pragma once

#include <string_view>

void writer_open(int fd);
void writer_put(std::string_view bytes);
// Writes out what is gathered; false when this or an earlier write failed.
bool writer_flush();
bool writer_failed();
