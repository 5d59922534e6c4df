#pragma once

#include <cstdint>
#include <iostream>

namespace shell {

// `pusher-shell --attach PORT`: the client of a running shell's console (`--console PORT`) on
// 127.0.0.1. On a terminal it reads lines with line editing and history (libedit); otherwise it
// reads stdin line by line, so `echo 'Time.time' | pusher-shell --attach 7000` works in scripts.
// A console that asks for a token gets $PUSHER_CONSOLE_TOKEN, or the token typed without echo.
// Returns 0 at the end of input, 2 when the console cannot be reached or closes the connection
// (after printing why).
int AttachConsole(std::uint16_t port, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace shell
