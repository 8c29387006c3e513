#pragma once

namespace quorvel {

// Registers the eight list windows with the main window's launchers.
void registerListWindows();

} // namespace quorvel
