#pragma once

#include <functional>

// Runs fn on the main thread and waits until it has run. Called on the main thread it runs fn
// at once. Returns false, without running fn, once the program is terminating (or when there
// is no application object to hand over to).
bool RunOnMainThread(const std::function<void()> &fn);
bool IsMainThread();

// Set when the program begins to end; background work stops at its next check.
void SetApplicationTerminating();
bool ApplicationTerminating();
