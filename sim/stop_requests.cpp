/*
 * Notes why the run must stop before telling the engine to, and sends the first fault down the
 * same path.
 */
#include "sim/stop_requests.h"

#include "sim/unicorn_engine.h"

namespace tavrine::sim {

void StopRequests::request(Stop stop) {
  if (stop_ == Stop::none || stop == Stop::fault) stop_ = stop;
  engine_.stop();
}

void StopRequests::record_fault(Fault fault, std::optional<uint32_t> pc) {
  if (fault_) return;
  fault_ = std::move(fault);
  fault_pc_ = pc;
  request(Stop::fault);
}

}  // namespace tavrine::sim
