#pragma once

// Registers the providers of the session, desktop, mail and Bluetooth items with the
// catalogue. Called once by main before any thread starts.
void RegisterDesktopProviders();
