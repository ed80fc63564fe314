#pragma once

#include <cstdint>

namespace tamrix {

// What the iterative solvers answer when they stop without solving (kSolved,
// in EquationSet.h, when they succeed).
inline constexpr const char* kUserCancelled = "User Cancelled";
inline constexpr const char* kTooDeep = "Too deep";
inline constexpr const char* kNonNumeric = "Something went non-numeric";
inline constexpr const char* kInversionError = "Matrix inversion error";
inline constexpr const char* kNotConverged = "Solution did not converge";
inline constexpr const char* kNoSignChange = "No sign change in range";
inline constexpr const char* kGuessesWithoutValue = "Guessed variables left without a value";
// The labels under which the solvers claim their residuals.
inline constexpr const char* kInnerSolverLabel = "inner solver";
inline constexpr const char* kBisectionLabel = "bisection solve - ";

}  // namespace tamrix
