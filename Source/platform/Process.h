#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line into program and arguments the way the program's command lines have
// always been written: blanks and tabs separate, double quotes group, and inside quotes a
// doubled quote is one literal quote. Before a quote, 2n backslashes give n backslashes and
// the quote groups; 2n+1 give n backslashes and a literal quote; other backslashes are plain.
// The program (first token) ends at the next blank, or at its closing quote when it begins
// with one; backslashes in it are always plain. No shell is involved anywhere.
std::vector<std::string> SplitCommandLine(std::string_view CommandLine);

// The program a bare name stands for, searched along PATH only (empty and relative entries
// skipped: they would mean the current folder). A name holding "/" is taken as it is.
// Empty when nothing executable is found.
std::string FindProgram(const std::string& Name);

// Starts Arguments[0] (found by FindProgram) with the rest as its arguments: no shell, in a
// process group of its own, stdin from /dev/null, stdout and stderr shared, no descriptor from 3
// up inherited, default signal dispositions and an empty signal mask; the program's own
// environment and current folder.
// -1 when it cannot be started. With Wait, blocks until it ends and gives its exit code, or
// 128 + the signal number when a signal ended it. Without Wait, 0; the child is reaped in the
// background when it ends. Safe on any thread.
std::int32_t RunProgram(const std::vector<std::string>& Arguments, bool Wait);

// How many children started without Wait have not yet been reaped.
std::size_t PendingChildren();
