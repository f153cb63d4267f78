#pragma once

// Registers the providers of every item family and wires the layers' hooks, once at start.
void RegisterAllProviders();
