#include "rpc/olm_utils.h"

#include "rpc/olm_errors.h"

#include <sys/random.h>

#include <cerrno>

namespace olmcpp {

ByteArray getRandomData(int n) {
  ByteArray bytes(n > 0 ? static_cast<size_t>(n) : 0);
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Never hand libolm predictable bytes: a key made from them would be worthless.
      throw new EntropyError("NOT_ENOUGH_RANDOM");
    }
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

std::string toString(const ByteArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

ByteArray toByteArray(const std::string& text) { return ByteArray(text.begin(), text.end()); }

}  // namespace olmcpp
