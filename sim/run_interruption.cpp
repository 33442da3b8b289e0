/*
 * Passes a stop request to the registered processors; the mutex keeps a Watched from removing its
 * engine while request() is stopping it.
 */
#include "sim/run_interruption.h"

#include <algorithm>

#include "sim/unicorn_engine.h"

namespace tavrine::sim {

void RunInterruption::request() {
  // Set before the lock is taken, so an engine registered too late for the loop can still learn of
  // the request through requested().
  requested_ = true;
  const std::lock_guard lock(mutex_);
  for (UnicornEngine* engine : engines_) engine->stop_from_another_thread();
}

RunInterruption::Watched::Watched(RunInterruption* interruption, UnicornEngine& engine)
    : interruption_(interruption), engine_(engine) {
  if (!interruption_) return;
  const std::lock_guard lock(interruption_->mutex_);
  interruption_->engines_.push_back(&engine_);
}

RunInterruption::Watched::~Watched() {
  if (!interruption_) return;
  const std::lock_guard lock(interruption_->mutex_);
  std::erase(interruption_->engines_, &engine_);
}

}  // namespace tavrine::sim
