#pragma once

// The one way the process ends on purpose, with the recovery copy written and streams flushed.

namespace quib {

// The one way the process ends on purpose: the recovery copy's pending
// writes are finished and both standard streams flushed, then the process
// stops without running static destructors, so worker threads still
// running never meet a freed global.
[[noreturn]] void exitProcess(int status);

} // namespace quib
