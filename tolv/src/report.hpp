#pragma once
#include <exception>
#include <string>

namespace tolv {

// The final error report: "Error: " and the outermost message, then, when there are causes,
// an empty line, "Caused by:" and the causes (one: four spaces; several: their index from 0
// right-aligned in five columns and ": ").
std::string error_report(const std::exception_ptr& error);

}  // namespace tolv
