#pragma once

#include <cstddef>

// Raises this process's limit of open descriptors to the most it may have (the soft limit to
// the hard one), so that the data server's connections and the rest of the program do not run
// out early. Returns the limit in force afterwards. Nothing here uses select(), so descriptors
// above 1024 are safe.
std::size_t RaiseDescriptorLimit();

// The limit of open descriptors in force.
std::size_t DescriptorLimit();
