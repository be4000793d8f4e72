// Scratch folders and whole-file reads and writes for the tests.
#pragma once

#include <filesystem>
#include <string>

// A new empty folder under the system's temporary folder, removed with
// everything in it when the test program ends.
std::string scratch_dir();
// Has the folder removed, with everything in it, when the test program ends.
void remove_when_done(const std::string& dir);

// Names are UTF-8 here, on every system, so a test can name any file.
std::filesystem::path utf8_path(const std::string& name);

void write_file(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it does not exist (see file_exists).
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Windows: gives the file the attributes dir leaves a file out for (hidden,
// and system too when asked), and answers whether the file system kept
// them. Elsewhere there are none, and the answer is false.
bool mark_hidden(const std::string& path, bool system);
