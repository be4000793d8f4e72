// The output, written in large blocks that end where messages end.
//
// By default writer_put only notes where the bytes lie, and bytes that follow
// the last put in memory extend it, so a run of lines read into one buffer
// goes out in one write, straight from that buffer. The bytes must therefore
// stay as they are until writer_settle (or writer_flush) is called.
//
// Every write ends at a message boundary (writer_boundary) whenever the
// output up to it fits the buffer, and at a line end otherwise. On an output
// opened for appending, each write is then one whole message or more, so two
// runs appending to one file at once never mix inside a message.
//
// For UTF-8 output everything put is converted from CP932 as one stream (a
// character split between two puts is joined) into a buffer of the writer's
// own, so the caller's bytes are never kept; or the caller converts it
// (writer_put_converted), and the UTF-8 goes out from where it lies.
//
// After the first failed write the writer drops everything; the run checks
// writer_failed() to stop early and to report the loss.
#pragma once

#include <string_view>

#include "encoding/text_encoding.h"
#include "host/host.h"

// The encoding of every output opened from now on: the log's own CP932
// bytes until set, or UTF-8 (-8).
void writer_set_encoding(TextEncoding encoding);
TextEncoding writer_encoding();

// Starts a stream of output to fd.
void writer_open(int fd);
// Its bench/run rows: -v to a file, and every other.
void writer_put(std::string_view bytes);
// For UTF-8 output: puts CP932 bytes whose UTF-8 the caller has converted
// already as a stream of its own (begun with no lead byte waiting, ended
// with lead waiting, or 0). The UTF-8 is noted where it lies, as CP932
// output is, and must stay until writer_settle; when the put before ended
// with a lead byte waiting, the CP932 bytes are converted here instead, as
// writer_put would. For CP932 output, as writer_put(cp932).
// Its bench/run rows: -8 -v and -8 -d -u.
void writer_put_converted(std::string_view cp932, std::string_view utf8, unsigned char lead);
// Puts bytes that are already in the output's encoding (a name as the user
// gave it), never converted; the caller's memory may change next.
void writer_put_verbatim(std::string_view bytes);
// A message ends here: what is put next begins another.
void writer_boundary();
// Takes what writer_put noted out of the caller's memory, which may change next.
void writer_settle();
// As writer_settle, except that whole messages put may stay where they lie,
// to go out in one write with what later calls put (up to a quarter of a
// megabyte, or two calls): true while the writer still points into the caller's
// memory, that of this call and, at most, of the writer_kept_parts() - 1
// calls before it (a page cache takes few large writes at far less cost
// than many of the size of one block of input). Any other call that
// writes (writer_settle first) writes them.
bool writer_gather();
int writer_kept_parts();
// Writes out everything put so far, boundary or not, for a reader waiting
// for the output of a live log; the stream goes on. False when this or an
// earlier write failed. Its bench/run rows: -v to a file, and every other.
bool writer_send();
// Writes out everything put and ends the stream: for UTF-8 output a lead
// byte still waiting for its trail byte is written as U+FFFD. False when this
// or an earlier write failed.
bool writer_flush();
// Ends the stream as writer_flush does and begins the next one to the same
// output, but writes only what the usual rules write: the output of many
// small streams (the logs of -o) goes out in few writes, each ending where a
// stream does or a message. writer_flush writes the rest.
void writer_next_stream();
// Whether bytes put are still to be written.
bool writer_holds_bytes();
bool writer_failed();
// Why the first failed write failed.
HostError writer_error();
