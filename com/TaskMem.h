// The task allocator: memory handed across interfaces and freed by the receiver.
#pragma once

#include <cstddef>

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);  // null is allowed
