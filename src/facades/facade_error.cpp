/*
 * Gives a caught failure its text form, and an exception of no standard type the text "Unknown
 * error".
 */
#include "facades/facade_error.h"


namespace kalvex::storage {

std::string textForm(const std::exception& e) {
  // Tested before Exception, which NoElementError derives from, so a missing row's text gets no
  // prefix.
  if (dynamic_cast<const NoElementError*>(&e)) return e.what();
  if (dynamic_cast<const Exception*>(&e)) return std::string("Exception: ") + e.what();
  return e.what();
}

std::string textForm(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& inner) {
    return textForm(inner);
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace kalvex::storage
