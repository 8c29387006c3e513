#pragma once

#include <functional>

namespace quorvel {

// Runs a dataset operation of a window, reporting what the record rules and the database say
// (an abort says nothing: its rule has spoken already); true when it ran.
bool attempt(const std::function<void()> &operation);

} // namespace quorvel
