// Whether a failed statement could succeed if it were simply run again a little later.
#pragma once

#include "platform/sys/result.hpp"

namespace quillmoor::platform::pg {

/// True for failures that pass by themselves: the server unreachable or restarting, a
/// connection that broke, a time-out, a lock or resource shortage, a statement the server
/// cancelled. False where the same statement would fail the same way again (a refused login,
/// a permission, a statement the server does not know, an answer that cannot be read) and where
/// the caller itself gave up. Errors of no known kind count as passing, as they always did.
bool mayPassOnRetry(const sys::Error& error);

}  // namespace quillmoor::platform::pg
