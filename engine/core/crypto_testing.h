// A failure the tests put in the way of the system's random source, so that what a caller does when
// it fails can be seen on every platform.
#pragma once

namespace tolzeb::crypto_testing {

// While set, randomBytes fails as it does when the system's generator refuses a request.
void setRandomFailureForTesting(bool fail);

}  // namespace tolzeb::crypto_testing
