#pragma once

#include <cstdint>

namespace tamrix {

class Operator;
class Recording;
class Trace;

// What the propagation driver, the operators' rules and the integral and
// derivative evaluations share while a pass runs on an equation set.
struct PassContext {
  // Integral and derivative evaluations under way, the innermost of them,
  // the samples the outermost one may still take and, once a limit or the
  // budget stopped them, the error text for the outermost call.
  int32_t evaluationDepth = 0;
  const Operator* evaluating = nullptr;
  int64_t samplesLeft = 0;
  const char* limitText = nullptr;
  // The limit error a pass from the top met, which the pass reports as its
  // result (unless an equation was contradicted).
  const char* stoppedByLimit = nullptr;
  // Set while the driver's passes run: integral and derivative calls wait.
  bool holdEvaluations = false;
  // The recording a numeric pass notes its rule applications in, while one
  // is being recorded (see Recording).
  Recording* recording = nullptr;
  // The trace a numeric pass from the top notes its rule applications in,
  // while one is being traced (see Trace).
  Trace* trace = nullptr;
  // The index of the node whose rule the driver is applying.
  int32_t visitingNode = -1;
};

}  // namespace tamrix
