// How corvella-sqlfmt answers its caller when something is wrong: its name
// before each message on standard error, and its exit statuses.
#ifndef CORVELLA_SQLFMT_MESSAGES_H
#define CORVELLA_SQLFMT_MESSAGES_H

#include <cstdio>
#include <string>

inline constexpr char PROGRAM[] = "corvella-sqlfmt";

// Exit statuses, as formatters in CI use them.
inline constexpr int EXIT_CHANGED = 1;  // --check, --diff: a file would change
inline constexpr int EXIT_TROUBLE = 2;  // a wrong option, or an input that could not be done

// "corvella-sqlfmt: MESSAGE" on standard error.
inline void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str()); }

#endif
