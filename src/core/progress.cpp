#include "core/progress.h"

namespace kx {

OrderedJson progressPayload(std::string_view status, double percent, bool done) {
  OrderedJson payload;
  payload["status"] = status;
  // Whole numbers go as integers, as the fixed steps of every table are.
  if (percent == static_cast<int>(percent)) payload["percent"] = static_cast<int>(percent);
  else payload["percent"] = percent;
  payload["done"] = done;
  return payload;
}

}  // namespace kx
